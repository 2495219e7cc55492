/*
 * Turns a focused date and a view mode into a shown range, days and label, and lays one day's
 * events and actions out as side-by-side blocks. The functions keep no state between calls, and
 * days are local calendar days, so instants are converted to local time before their date is read.
 * For layout, dayLayoutItems clips and sorts a day's entries, and laneBlocks passes that list
 * through overlapClusters before computing positions. That order matters because the grouping
 * relies on sorted starts. The rest compares events, converts actions to events and reads
 * recurrence rules for the editor.
 */
#include "app/insights/calendar/calendar_layout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace corvana {

namespace {

constexpr qint64 usPerHour = 3600LL * 1'000'000;

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday (3) moves back two days and a
// Monday stays put.
QDate mondayOf(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

QString monthDay(const QDate &date)
{
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

// Rebuilds the wall-clock time on another date instead of adding 24-hour steps, so a daylight
// saving change in between does not shift the hour. `focused` must already be local, since its
// time is read as is.
DateTime sameTimeOn(const DateTime &focused, const QDate &date)
{
    const QTime t = focused.time();
    return DateTime::local(date.year(), date.month(), date.day(), t.hour(), t.minute(), t.second(),
                           t.msec() * 1000 + focused.microsecond());
}

} // namespace

QString scheduleViewModeText(ScheduleViewMode mode)
{
    switch (mode) {
    case ScheduleViewMode::day:
        return QStringLiteral("ScheduleViewMode.day");
    case ScheduleViewMode::week:
        return QStringLiteral("ScheduleViewMode.week");
    case ScheduleViewMode::month:
        break;
    }
    return QStringLiteral("ScheduleViewMode.month");
}

DateTime localMidnight(const QDate &date)
{
    return DateTime::local(date.year(), date.month(), date.day());
}

// The end is the midnight after the last day, found by calendar arithmetic, so days of 23 or 25
// hours and months of any length come out right.
ScheduleRange scheduleRangeFor(ScheduleViewMode mode, const DateTime &focused)
{
    const QDate date = focused.toLocal().date();
    switch (mode) {
    case ScheduleViewMode::day:
        return {localMidnight(date), localMidnight(date.addDays(1))};
    case ScheduleViewMode::week: {
        const QDate monday = mondayOf(date);
        return {localMidnight(monday), localMidnight(monday.addDays(7))};
    }
    case ScheduleViewMode::month:
        break;
    }
    const QDate first(date.year(), date.month(), 1);
    return {localMidnight(first), localMidnight(first.addMonths(1))};
}

QList<QDate> scheduleRangeDays(ScheduleViewMode mode, const DateTime &focused)
{
    const QDate date = focused.toLocal().date();
    // Every mode but day gets the seven days from Monday, month mode included.
    if (mode == ScheduleViewMode::day)
        return {date};
    QList<QDate> days;
    const QDate monday = mondayOf(date);
    for (int j = 0; j < 7; ++j)
        days.append(monday.addDays(j));
    return days;
}

QString scheduleRangeLabel(ScheduleViewMode mode, const DateTime &focused)
{
    const QDate date = focused.toLocal().date();
    switch (mode) {
    case ScheduleViewMode::month:
        return QStringLiteral("%1年%2月").arg(date.year()).arg(date.month());
    case ScheduleViewMode::day:
        return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    case ScheduleViewMode::week:
        break;
    }
    const QDate first = mondayOf(date);
    const QDate last = first.addDays(6);
    // The years appear only when the week crosses into a new one: 30 December 2024 to 5 January
    // 2025 names both, other weeks show just month and day.
    if (first.year() != last.year())
        return QStringLiteral("%1年%2 - %3年%4").arg(first.year()).arg(monthDay(first)).arg(last.year()).arg(monthDay(last));
    return monthDay(first) + QStringLiteral(" - ") + monthDay(last);
}

DateTime shiftedFocus(ScheduleViewMode mode, const DateTime &focused, int step)
{
    const QDate date = focused.toLocal().date();
    switch (mode) {
    case ScheduleViewMode::month:
        // Stepping from the first of the month avoids clamping: 31 January plus one month would
        // become the end of February and lose the day. The time of day is dropped here, while week
        // and day steps keep it.
        return localMidnight(QDate(date.year(), date.month(), 1).addMonths(step));
    case ScheduleViewMode::week:
        return sameTimeOn(focused.toLocal(), date.addDays(7 * step));
    case ScheduleViewMode::day:
        break;
    }
    return sameTimeOn(focused.toLocal(), date.addDays(step));
}

bool isOpenScheduledAction(const SalesAction &action)
{
    return action.dueAt.has_value() && action.status != QLatin1String("done") &&
           action.status != QLatin1String("skipped") && action.status != QLatin1String("auto_declined");
}

bool eventOccursOnDay(const ScheduleEvent &event, const QDate &day)
{
    const QDate s = event.startTime.toLocal().date();
    QDate e = event.endTime.toLocal().date();
    // An end at exactly midnight belongs to the day before, so 22:00 to 00:00 fills one day only.
    // The `e > s` check keeps a zero-length event at midnight on its own day.
    if (event.endTime == localMidnight(e) && e > s)
        e = e.addDays(-1);
    return day >= s && day <= e;
}

// Each item holds an index into `events` or `actions` and -1 for the other, so it is valid only
// with the same lists in the same order. Actions are taken whatever their status; filtering is up
// to the caller.
std::vector<DayLayoutItem> dayLayoutItems(const QDate &day, const QList<ScheduleEvent> &events,
                                          const std::vector<SalesAction> &actions)
{
    const DateTime dayStart = localMidnight(day);
    const DateTime dayEnd = localMidnight(day.addDays(1));
    std::vector<DayLayoutItem> items;
    for (int i = 0; i < events.size(); ++i) {
        const ScheduleEvent &e = events[i];
        if (!eventOccursOnDay(e, day))
            continue;
        items.push_back({std::max(e.startTime, dayStart), std::min(e.endTime, dayEnd), i, -1});
    }
    for (int i = 0; i < int(actions.size()); ++i) {
        const SalesAction &a = actions[size_t(i)];
        if (!a.dueAt || a.dueAt->toLocal().date() != day)
            continue;
        // An action has only a due time, so it is given one hour, cut at midnight: one due at
        // 23:30 spans 30 minutes.
        items.push_back({std::max(*a.dueAt, dayStart), std::min(a.dueAt->addMicroseconds(usPerHour), dayEnd), -1, i});
    }
    std::stable_sort(items.begin(), items.end(), [](const DayLayoutItem &a, const DayLayoutItem &b) {
        if (a.spanStart != b.spanStart)
            return a.spanStart < b.spanStart;
        // At equal starts events go before actions; the stable sort leaves remaining ties in input
        // order, so lanes do not swap between calls.
        return a.isEvent() && !b.isEvent();
    });
    return items;
}

// Expects items sorted by start. Groups are chains: 9:00-11:00, 10:00-10:30 and 10:45-12:00 form
// one group, though the last two never meet. An item starting exactly when the group ends opens a
// new one, and empty spans are dropped.
std::vector<std::vector<DayLayoutItem>> overlapClusters(const std::vector<DayLayoutItem> &items)
{
    std::vector<std::vector<DayLayoutItem>> groups;
    DateTime latestEnd;
    for (const DayLayoutItem &item : items) {
        if (!(item.spanStart < item.spanEnd))
            continue;
        if (!groups.empty() && item.spanStart < latestEnd) {
            groups.back().push_back(item);
            // The maximum is needed because a later item can end earlier; taking its end would
            // split off items still overlapping a longer one.
            latestEnd = std::max(latestEnd, item.spanEnd);
        } else {
            groups.push_back({item});
            latestEnd = item.spanEnd;
        }
    }
    return groups;
}

// Reads the clock, not elapsed time, so positions fit a 24-hour column on daylight saving days
// too. 13:30 gives 13.5, and the next midnight gives 24 rather than 0.
double wallHoursInto(const QDate &day, const DateTime &at)
{
    const QDateTime local = at.toLocal().toQDateTime();
    const qint64 days = day.daysTo(local.date());
    if (days < 0)
        return 0;
    if (days > 0)
        return 24;
    const QTime t = local.time();
    return t.hour() + t.minute() / 60.0 + (t.second() + t.msec() / 1000.0) / 3600.0;
}

std::vector<LaneBlock> laneBlocks(const QDate &day, const std::vector<DayLayoutItem> &items, double columnWidth)
{
    std::vector<LaneBlock> blocks;
    for (const auto &group : overlapClusters(items)) {
        // Each group member gets its own equal lane: a width of 200 with three items gives lanes
        // of about 65.3, starting at 2, 67.3 and 132.7.
        const double w = (columnWidth - 4) / double(group.size());
        for (size_t k = 0; k < group.size(); ++k) {
            const DayLayoutItem &item = group[k];
            const double top = wallHoursInto(day, item.spanStart);
            // Short items are drawn as half an hour. The lower bound also covers a clock set back
            // within the item, where the difference can be negative.
            const double length = std::clamp(wallHoursInto(day, item.spanEnd) - top, 0.5, 24.0);
            blocks.push_back({item, double(k) * w + 2, top * calendarHourHeight, w, calendarHourHeight * length - 2});
        }
    }
    return blocks;
}

// Returns the first event with the same trimmed title and client that starts less than a minute
// away in either direction. A missing client equals an empty one, and end times are not compared.
std::optional<ScheduleEvent> findDuplicateEvent(const QList<ScheduleEvent> &events, const ScheduleEvent &candidate)
{
    const QString title = candidate.title.trimmed();
    const QString client = candidate.clientId.value_or(QString());
    for (const ScheduleEvent &e : events) {
        const qint64 diffMs =
            (e.startTime.microsecondsSinceEpoch() - candidate.startTime.microsecondsSinceEpoch()) / 1000;
        if (std::llabs(diffMs) < 60000 && e.title.trimmed() == title && e.clientId.value_or(QString()) == client)
            return e;
    }
    return std::nullopt;
}

ScheduleEvent actionToScheduleEvent(const SalesAction &action, const DateTime &now)
{
    ScheduleEvent e;
    e.title = action.title;
    e.description = action.detail;
    e.startTime = action.dueAt.value_or(now);
    e.endTime = e.startTime.addMicroseconds(usPerHour);
    const QString &type = action.actionType;
    e.eventType = type == QLatin1String("visit")     ? ScheduleEventType::visit
                  : type == QLatin1String("call")    ? ScheduleEventType::call
                  : type == QLatin1String("meeting") ? ScheduleEventType::meeting
                                                     : ScheduleEventType::training;
    e.clientId = action.clientId;
    e.clientName = action.clientNameSnapshot;
    const QString priority = action.priority.value_or(QString());
    e.priority = priority == QLatin1String("urgent") ? 5
                 : priority == QLatin1String("high") ? 4
                 : priority == QLatin1String("low")  ? 2
                                                     : 3;
    e.aiGenerated = true;
    e.status = ScheduleEventStatus::confirmed;
    return e;
}

bool isCustomRecurrenceRule(const std::optional<QString> &rule)
{
    if (!rule)
        return false;
    // Without removing the prefix, the first key would read as "RRULE:COUNT" and match nothing.
    static const QRegularExpression prefix(QStringLiteral("^\\s*RRULE:"), QRegularExpression::CaseInsensitiveOption);
    QString rest = *rule;
    rest.remove(prefix);
    for (const QString &part : rest.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toUpper();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == QLatin1String("COUNT") || key == QLatin1String("UNTIL") ||
            (key == QLatin1String("INTERVAL") && value != QLatin1String("1")))
            return true;
    }
    return false;
}

QString repeatChoiceOf(const std::optional<QString> &rule)
{
    if (rule && !rule->isEmpty())
        for (const char *choice : {"DAILY", "WEEKLY", "MONTHLY"})
            if (rule->contains(QStringLiteral("FREQ=") + QLatin1String(choice)))
                return QLatin1String(choice);
    return QStringLiteral("none");
}

// At 14:20 a start without a time becomes 15:00 on its date. Midnight counts as "no time given"
// unless `exactStart` is set, which lets a caller ask for 00:00 itself. Given times are kept to
// the minute, with seconds dropped.
DateTime editorDefaultStart(const std::optional<DateTime> &initialStart, bool exactStart, const DateTime &now)
{
    const DateTime localNow = now.toLocal();
    // 23:xx rolls over to 00:00 of the next day.
    const auto nextHourOn = [&localNow](const QDate &date) {
        const QDate d = localNow.hour() == 23 ? date.addDays(1) : date;
        return DateTime::local(d.year(), d.month(), d.day(), (localNow.hour() + 1) % 24);
    };
    if (!initialStart)
        return nextHourOn(localNow.date());
    const DateTime start = initialStart->toLocal();
    if (exactStart || start.hour() != 0 || start.minute() != 0)
        return DateTime::local(start.year(), start.month(), start.day(), start.hour(), start.minute());
    return nextHourOn(start.date());
}

} // namespace corvana
