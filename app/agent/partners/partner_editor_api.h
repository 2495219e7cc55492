#pragma once

#include "app/agent/partners/partner.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace corvana {

// A failed partner save; the text is ready for a toast.
class PartnerSaveException : public std::runtime_error
{
public:
    explicit PartnerSaveException(QString text);
    [[nodiscard]] const QString &text() const { return m_text; }

private:
    QString m_text;
};

// POST of a new partner. None for an answer that is not a 2xx object; an
// HTTP-layer failure reaches the caller.
QCoro::Task<std::optional<Partner>> createPartner(QString displayName, QString systemPrompt,
                                                  std::optional<QString> avatar, std::optional<QStringList> toolIds,
                                                  QString partnerKind, QString depthTier);

// PATCH of the fields given; "tool_ids_json" is always sent (null: every
// tool). Throws PartnerSaveException.
QCoro::Task<Partner> updatePartner(QString partnerId, std::optional<QString> avatar,
                                   std::optional<QString> displayName, std::optional<QString> systemPrompt,
                                   std::optional<QStringList> toolIds);

// The improved role prompt, or none when the answer holds none; HTTP-layer
// failures are logged and passed on.
QCoro::Task<std::optional<QString>> optimizePartnerPrompt(QString displayName, QString draftPrompt,
                                                          QString partnerKind);

// The stored image's address, or none after a logged failure.
QCoro::Task<std::optional<QString>> uploadPartnerAvatar(QString filePath);

} // namespace corvana
