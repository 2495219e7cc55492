#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// What a notification is about; the main window routes a tap by it.
enum class NotificationType {
    aiSummaryComplete,
    aiSalesSummaryComplete,
    recurringAiSummaryComplete,
    recurringAiSummaryFailed,
    archiveSuccess,
    archiveError,
    screenshotDetected,
    followUpReminder,
    eventReminder,
    storageWarning,
    reportDailyGenerated,
    reportWeeklyGenerated,
    reportMonthlyGenerated,
    automationCompleted,
    automationFailed,
    contractExpiring,
    actionOverdue,
};

// The stored name ("aiSummaryComplete"), and back; nullopt for a name no value has.
[[nodiscard]] QString notificationTypeName(NotificationType type);
[[nodiscard]] std::optional<NotificationType> notificationTypeFromName(const QString &name);

// One entry of the in-app notification list. `data` carries what the sender
// knows ("project_id", "client_id", "merged_targets", "cache_key", "silent",
// "is_merged", "merged_count"); readers check each value's type.
struct AppNotification
{
    QString id{};
    NotificationType type = NotificationType::aiSummaryComplete;
    QString title{};
    std::optional<QString> subtitle{};
    std::optional<QString> actionTarget{};
    DateTime createdAt{};
    std::optional<DateTime> readAt{};
    Json data = Json::object();

    [[nodiscard]] bool isRead() const { return readAt.has_value(); }
    // data "silent" is true: listed, never popped up.
    [[nodiscard]] bool isSilent() const;
    [[nodiscard]] bool isMerged() const;
    // data "merged_count", 1 when absent.
    [[nodiscard]] int mergedCount() const;
    // A text of data, nullopt when absent or not a text.
    [[nodiscard]] std::optional<QString> dataText(const char *key) const;

    // snake_case keys; times as ISO-8601 texts.
    [[nodiscard]] Json toJson() const;
    // nullopt when the id, a known type or the creation time is missing.
    [[nodiscard]] static std::optional<AppNotification> fromJson(const Json &value);
};

} // namespace corvana
