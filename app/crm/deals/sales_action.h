#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// One planned step towards a client. Score and reason come only from the
// backend and never go back.
struct SalesAction
{
    QString id{};
    std::optional<QString> clientId{};
    std::optional<QString> clientNameSnapshot{};
    std::optional<QString> contactId{};
    std::optional<QString> projectId{};
    std::optional<QString> followupId{};
    QStringList screenshotIds{};
    QString actionType = QStringLiteral("other");
    QString title{};
    std::optional<QString> detail{};
    QString status = QStringLiteral("draft");
    std::optional<DateTime> dueAt{};
    std::optional<QString> priority{};
    std::optional<qint64> estMinutes{};
    std::optional<QString> location{};
    QString source = QStringLiteral("manual");
    std::optional<double> aiConfidence{};
    QStringList aiExtractedFields{};
    std::optional<DateTime> completedAt{};
    std::optional<QString> resultFollowupId{};
    std::optional<QString> skipReason{};
    std::optional<QString> parentActionId{};
    DateTime createdAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<qint64> score{};
    std::optional<QString> reason{};

    // Throws JsonReadError for a number field of another kind; dates that do
    // not parse and lists of other kinds read as none and empty.
    [[nodiscard]] static SalesAction fromJson(const Json &data);
    [[nodiscard]] static SalesAction fromLocalRow(const LocalSalesAction &row);
};

// Null, empty, undecodable or non-list text gives an empty list.
[[nodiscard]] QStringList decodeStringList(const std::optional<QString> &jsonText);

// "拜访", "电话", …; other types unchanged.
[[nodiscard]] QString salesActionTypeLabel(const QString &actionType);

// The answer of a reschedule: the old and the new action.
struct RescheduleResult
{
    std::optional<QString> oldActionId{};
    std::optional<QString> newActionId{};
    std::optional<QString> title{};
    std::optional<DateTime> newDueAt{};
    std::optional<QString> batchId{};

    // Throws JsonReadError unless the answer is an object whose five keys are texts or absent.
    [[nodiscard]] static RescheduleResult fromJson(const Json &data);
};

} // namespace corvana
