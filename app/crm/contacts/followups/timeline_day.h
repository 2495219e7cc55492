#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

// One follow-up of a work-log day.
struct TimelineEntry
{
    QString followupId{};
    QString source = QStringLiteral("ai_archive");
    std::optional<QString> summary{};
    QStringList needs{};
    std::optional<QString> amount{};
    std::optional<QString> nextAction{};
    std::optional<QString> contactName{};
    std::optional<QString> notes{};
    std::optional<DateTime> createdAt{};
    QStringList thumbnailUrls{};
    int screenshotCount = 0;
};

// One company on one day (or, merged, in one week or month).
struct TimelineDayGroup
{
    QString companyId{};
    QString companyName{};
    std::optional<QString> customerLevel{};
    std::optional<QString> salesStage{};
    int followupCount = 0;
    std::optional<DateTime> latestFollowupTime{};
    std::vector<TimelineEntry> entries{};
    int totalThumbnailCount = 0;
    QStringList mergedNeeds{};
    QStringList mergedContactNames{};
};

// One calendar day of the work log.
struct TimelineDay
{
    QString date{};
    QString dateLabel{};
    int companyCount = 0;
    int followupCount = 0;
    int needsCount = 0;
    int amountCount = 0;
    int nextActionCount = 0;
    int newLeadsCount = 0;
    std::vector<TimelineDayGroup> companyCards{};
};

// Readers of the backend's records: none when a required text is missing or a
// field has the wrong kind. A day's unreadable cards (a card's unreadable
// entries) are left out, each with one warning.
[[nodiscard]] std::optional<TimelineEntry> timelineEntryFromJson(const Json &value);
[[nodiscard]] std::optional<TimelineDayGroup> timelineDayGroupFromJson(const Json &value);
[[nodiscard]] std::optional<TimelineDay> timelineDayFromJson(const Json &value);
// The days of an answer's "days" list; an unreadable day is left out with a warning.
[[nodiscard]] std::vector<TimelineDay> timelineDaysFromJson(const Json &list);

// The device zone's calendar date of the time, "YYYY-MM-DD".
[[nodiscard]] QString localDateKey(const DateTime &time);
[[nodiscard]] QString localDateKey(const QDate &date);
// "今天", "昨天", else "M月D日".
[[nodiscard]] QString timelineDayLabel(const QString &dayKey, const QString &todayKey, const QString &yesterdayKey);
// A JSON list's elements as text; anything else gives an empty list.
[[nodiscard]] QStringList decodeNeedsJson(const QString &text);

} // namespace corvana
