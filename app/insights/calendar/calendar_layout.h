#pragma once

#include "app/crm/deals/sales_action.h"
#include "app/insights/schedule/schedule_event.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace corvana {

enum class ScheduleViewMode { day, week, month };

// "ScheduleViewMode.week" …
[[nodiscard]] QString scheduleViewModeText(ScheduleViewMode mode);

// Half-open: start included, end excluded. Both are local midnights; day and
// week ends count calendar days, so a 23- or 25-hour day is still one day.
struct ScheduleRange
{
    DateTime start;
    DateTime end;
};

[[nodiscard]] DateTime localMidnight(const QDate &date);
[[nodiscard]] ScheduleRange scheduleRangeFor(ScheduleViewMode mode, const DateTime &focused);
// The days a view shows: one for the day view, seven from Monday for the week.
[[nodiscard]] QList<QDate> scheduleRangeDays(ScheduleViewMode mode, const DateTime &focused);
[[nodiscard]] QString scheduleRangeLabel(ScheduleViewMode mode, const DateTime &focused);
// Month steps land on the 1st at midnight; week and day steps keep the time of day.
[[nodiscard]] DateTime shiftedFocus(ScheduleViewMode mode, const DateTime &focused, int step);

// Still open (not done, skipped or auto-declined) and with a due time.
[[nodiscard]] bool isOpenScheduledAction(const SalesAction &action);

// An event ending exactly at midnight after its start date does not reach
// into that next day.
[[nodiscard]] bool eventOccursOnDay(const ScheduleEvent &event, const QDate &day);

// One drawn item of a day column: an event (eventIndex) or an action (actionIndex).
struct DayLayoutItem
{
    DateTime spanStart;
    DateTime spanEnd;
    int eventIndex = -1;
    int actionIndex = -1;
    [[nodiscard]] bool isEvent() const { return eventIndex >= 0; }
};

// Items of `day`, by span start, events before actions at equal starts.
// `actions` are expected to be open ones (isOpenScheduledAction).
[[nodiscard]] std::vector<DayLayoutItem> dayLayoutItems(const QDate &day, const QList<ScheduleEvent> &events,
                                                        const std::vector<SalesAction> &actions);

// Chains of overlapping items; empty spans are left out.
[[nodiscard]] std::vector<std::vector<DayLayoutItem>> overlapClusters(const std::vector<DayLayoutItem> &items);

inline constexpr double calendarHourHeight = 56.0;

// Where one item sits in its column: wall-clock hours place it, so a DST day
// still has 24 rows of 56.
struct LaneBlock
{
    DayLayoutItem item;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Wall-clock hours from the day's midnight; an instant on a later date counts as 24.
[[nodiscard]] double wallHoursInto(const QDate &day, const DateTime &at);
[[nodiscard]] std::vector<LaneBlock> laneBlocks(const QDate &day, const std::vector<DayLayoutItem> &items,
                                                double columnWidth);

// Same start within a minute, same trimmed title, same client id.
[[nodiscard]] std::optional<ScheduleEvent> findDuplicateEvent(const QList<ScheduleEvent> &events,
                                                              const ScheduleEvent &candidate);
[[nodiscard]] ScheduleEvent actionToScheduleEvent(const SalesAction &action, const DateTime &now);

// A rule that says more than one of the editor's three frequencies.
[[nodiscard]] bool isCustomRecurrenceRule(const std::optional<QString> &rule);
// "DAILY", "WEEKLY", "MONTHLY" or "none".
[[nodiscard]] QString repeatChoiceOf(const std::optional<QString> &rule);
// Proposed start of a new event.
[[nodiscard]] DateTime editorDefaultStart(const std::optional<DateTime> &initialStart, bool exactStart,
                                          const DateTime &now);

} // namespace corvana
