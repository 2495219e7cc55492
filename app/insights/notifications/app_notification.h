#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace corvana {

// What a notification is about; the main window routes a tap by it and the
// banner picks its icon. The order is the stored index.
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

// p0 urgent (never merged), p1 important, p2 normal.
enum class NotificationPriority { p0, p1, p2 };

// The stored name ("aiSummaryComplete"), and back; nullopt for a name no value has.
[[nodiscard]] QString notificationTypeName(NotificationType type);
[[nodiscard]] std::optional<NotificationType> notificationTypeFromName(const QString &name);
[[nodiscard]] QString notificationPriorityName(NotificationPriority priority);
[[nodiscard]] std::optional<NotificationPriority> notificationPriorityFromName(const QString &name);

// One entry of the in-app notification list. `data` (null or an object) carries
// what the sender knows ("project_id", "client_id", "merged_targets", "silent");
// readers check each value's type.
struct AppNotification
{
    QString id{};
    NotificationType type = NotificationType::aiSummaryComplete;
    NotificationPriority priority = NotificationPriority::p2;
    QString title{};
    std::optional<QString> subtitle{};
    std::optional<QString> actionTarget{};
    DateTime createdAt{};
    std::optional<DateTime> readAt{};
    bool isMerged = false;
    // Notices folded into this one: 2 after one merge.
    int mergedCount = 1;
    Json data{};

    [[nodiscard]] bool isRead() const { return readAt.has_value(); }
    // data "silent" is true: listed, never popped up.
    [[nodiscard]] bool isSilent() const;
    // A text of data, nullopt when absent or not a text.
    [[nodiscard]] std::optional<QString> dataText(const char *key) const;

    // The burst merge: this notice keeps its id, title and creation time, the
    // subtitles and action targets are joined, and it is unread again.
    [[nodiscard]] AppNotification mergeWith(const AppNotification &incoming) const;

    // The eleven keys; times as ISO-8601 texts of the local time.
    [[nodiscard]] Json toJson() const;
    // nullopt without a text id or a readable creation time; an unknown type
    // reads as screenshotDetected and an unknown priority as p2.
    [[nodiscard]] static std::optional<AppNotification> fromJson(const Json &value);
};

// Subtitles of a merge: "A、B", cut to 48 UTF-16 units and "…" (a surrogate
// pair at the cut stays whole).
[[nodiscard]] std::optional<QString> mergeSubtitles(const std::optional<QString> &existing,
                                                    const std::optional<QString> &incoming);

} // namespace corvana

Q_DECLARE_METATYPE(corvana::AppNotification)
