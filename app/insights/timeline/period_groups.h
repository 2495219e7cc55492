#pragma once

#include "app/crm/contacts/followups/timeline_day.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

// The work log's periods by index: 0 daily "日" (30 days), 1 weekly "周" (60), 2 monthly "月" (180).
[[nodiscard]] QString periodName(int periodIndex);
[[nodiscard]] QString periodLabel(int periodIndex);
[[nodiscard]] int periodDays(int periodIndex);
// The index of "daily", "weekly" or "monthly"; -1 for another name.
[[nodiscard]] int periodIndexOfName(const QString &name);

// One card of the work-log page: a day, a week or a month.
struct TimelinePeriodGroup
{
    QString label{};
    QString key{};
    int companyCount = 0;
    int followupCount = 0;
    int needsCount = 0;
    int amountCount = 0;
    int nextActionCount = 0;
    int newLeadsCount = 0;
    std::vector<TimelineDayGroup> cards{};
};

[[nodiscard]] std::vector<TimelinePeriodGroup> groupsForPeriod(const std::vector<TimelineDay> &days, int periodIndex);
// Newest first; weeks keyed by their Monday's date, months by "YYYY-MM".
[[nodiscard]] std::vector<TimelinePeriodGroup> groupDaysByWeek(const std::vector<TimelineDay> &days);
[[nodiscard]] std::vector<TimelinePeriodGroup> groupDaysByMonth(const std::vector<TimelineDay> &days);
[[nodiscard]] TimelinePeriodGroup mergeDaysIntoGroup(const std::vector<const TimelineDay *> &days, const QString &label,
                                                     const QString &key);
// `newer` is the card held so far.
[[nodiscard]] TimelineDayGroup mergeDayGroups(const TimelineDayGroup &newer, const TimelineDayGroup &older);
[[nodiscard]] QStringList mergeDistinct(const QStringList &first, const QStringList &second);
[[nodiscard]] QString weekLabel(const QDate &monday, const QDate &sunday, int currentYear);
[[nodiscard]] QString monthLabel(int year, int month, int currentYear);
[[nodiscard]] QString formatDateKey(const QDate &date);
[[nodiscard]] QString formatDateKey(const DateTime &time);
// The first and last calendar day of a period key.
[[nodiscard]] std::pair<QDate, QDate> periodKeyRange(const QString &key, bool weekly);
[[nodiscard]] QString periodTitle(const QString &key, bool weekly);
[[nodiscard]] int unfilteredFollowupCount(const std::vector<TimelineDay> &days, const QString &key,
                                          const QString &periodName);

struct PeriodDigest
{
    int companyCount = 0;
    QString text;
};
// The input text of a report generated from the device's own follow-ups.
[[nodiscard]] std::optional<PeriodDigest> periodDigest(const TimelinePeriodGroup &group);

} // namespace corvana
