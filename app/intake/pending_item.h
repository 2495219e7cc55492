#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// What one recognised screenshot became: contact data, needs, the recognised
// text and the state of the server's AI work on it.
struct PendingItem
{
    QString id;
    QString screenshotId;
    std::optional<QString> customerName{};
    std::optional<QString> company{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    std::optional<QString> companyAddress{};
    QStringList needs{};
    std::optional<QString> amount{};
    std::optional<QString> notes{};
    QString aiStatus = QStringLiteral("done");
    std::optional<QString> aiError{};
    QString screenshotType = QStringLiteral("contact");
    std::optional<QString> rawText{};
    QString status;
    DateTime createdAt{};
    std::optional<DateTime> confirmedAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<QString> thumbnailUrl{};
    bool thumbnailIsLocalFile = false;
    std::optional<QString> localImagePath{};
    std::optional<QString> matchedContactId{};
    std::optional<double> matchScore{};
    std::optional<QString> matchedContactName{};

    // Throws JsonReadError for a missing required key or a value of the wrong type.
    [[nodiscard]] static PendingItem fromJson(const Json &json);
    // A local row with its thumbnail and original (none when not kept here).
    [[nodiscard]] static PendingItem fromRow(const LocalPendingItem &row, const std::optional<QString> &thumbnail,
                                             const std::optional<QString> &original);
    // The backend's key order; thumbnails, the local original and the contact
    // name are not written.
    [[nodiscard]] Json toJson() const;
    // The row a server item replaces (no outbox entry).
    [[nodiscard]] LocalPendingItemsCompanion toRow() const;
};

// The fields an archive confirms; none clears a column.
struct PendingConfirmation
{
    std::optional<QString> customerName{};
    std::optional<QString> company{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    std::optional<QString> companyAddress{};
    std::optional<QStringList> needs{};
    std::optional<QString> amount{};
    std::optional<QString> notes{};
};

// --- outbox payloads of pending items; times are UTC ISO-8601 ---
[[nodiscard]] Json pendingDeletePayload(const QString &id, const DateTime &at);
[[nodiscard]] Json pendingEditPayload(const QString &id, const std::optional<QString> &rawText, const QString &status,
                                      const DateTime &at);
// Fields the confirmation empties that held a non-empty text before; an empty
// new text is no clearing.
[[nodiscard]] QStringList pendingClearedFields(const LocalPendingItem &before, const PendingConfirmation &after);
// "cleared_fields" only when the list is not empty.
[[nodiscard]] Json pendingItemOutboxPayload(const QString &id, const PendingConfirmation &fields, const DateTime &at,
                                            const QStringList &clearedFields);

} // namespace corvana
