#pragma once

#include "app/core/host_channels.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// The contact data a business card or contact profile shows. Exists only
// with a name or a company.
struct ContactCard
{
    std::optional<QString> name{};
    std::optional<QString> company{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
};

struct LocalOcrResult
{
    std::optional<ContactCard> contactCard{};
    QString fullText;
};

// Picks a contact card out of on-device recognised lines; pure, no state.
class LocalOcrParser
{
public:
    [[nodiscard]] static LocalOcrResult parse(const OcrResult &ocr);
    [[nodiscard]] static std::optional<ContactCard> extractContactCard(const QStringList &lines);
};

} // namespace corvana
