/*
 * Checks the calendar's date arithmetic, day layout, editor state and conversions by calling plain
 * functions on values; no dialog is opened and nothing is loaded. Table-driven tests take their
 * rows from the slot with the _data suffix, which Qt Test runs first. The tests share no data, but
 * many depend on the local time zone. Those create a ZoneScope before they build or convert any
 * DateTime, and moving it further down would change the instants being compared. Current time is
 * passed in as an argument, so results don't depend on the clock.
 */
#include "calendar_test.h"

#include "app/crm/deals/calendar_subscription.h"
#include "app/insights/calendar/calendar_layout.h"
#include "app/insights/calendar/event_editor_dialog.h"
#include "tests/support/zone_scope.h"

#include <QTest>

using namespace corvana;

namespace {

// Sets only the id, title and times. A test that depends on a client, rule, reminder or type
// assigns it afterwards.
ScheduleEvent calEvent(const QString &id, const DateTime &start, const DateTime &end)
{
    ScheduleEvent e;
    e.id = id;
    e.title = QStringLiteral("事件 ") + id;
    e.startTime = start;
    e.endTime = end;
    return e;
}

// Reads its parts as wall time in the local zone, so the same call names a different instant under
// another ZoneScope.
DateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return DateTime::local(y, m, d, h, min, s);
}

} // namespace

void CalendarTest::ranges_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("focused");
    QTest::addColumn<int>("step");
    QTest::addColumn<QDateTime>("focusAfter");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("label");
    // Rows hold wall times as QDateTime; ranges() turns the focus into a DateTime only once its
    // zone is set.
    const auto dt = [](int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); };
    const int day = int(ScheduleViewMode::day), week = int(ScheduleViewMode::week), month = int(ScheduleViewMode::month);
    // A month step lands on the first of the target month at 00:00 and drops day and time: 10
    // December 15:00 becomes 1 January. That also keeps 31 January + 1 from spilling past February
    // in the next row.
    QTest::newRow("December → January") << month << dt(2024, 12, 10, 15) << 1 << dt(2025, 1, 1) << dt(2025, 1, 1)
                                        << dt(2025, 2, 1) << QStringLiteral("2025年1月");
    QTest::newRow("31 January → 1 February") << month << dt(2025, 1, 31, 9, 30) << 1 << dt(2025, 2, 1)
                                             << dt(2025, 2, 1) << dt(2025, 3, 1) << QStringLiteral("2025年2月");
    // Weeks run Monday to Sunday, so Sunday the 23rd belongs to the week of the 17th. The range's
    // end is exclusive, midnight on the 24th, while the label names the last day included, the
    // 23rd.
    QTest::newRow("a Sunday's week") << week << dt(2025, 3, 23, 10) << 0 << dt(2025, 3, 23, 10) << dt(2025, 3, 17)
                                     << dt(2025, 3, 24) << QStringLiteral("3月17日 - 3月23日");
    // The label carries years only when the week crosses from one year into another; the other
    // week rows show month and day alone.
    QTest::newRow("New-Year week") << week << dt(2024, 12, 31, 8) << 0 << dt(2024, 12, 31, 8) << dt(2024, 12, 30)
                                   << dt(2025, 1, 6) << QStringLiteral("2024年12月30日 - 2025年1月5日");
    // Unlike a month step, week and day steps keep the wall time: 14:05 on the 19th moves back
    // seven days to 14:05 on the 12th.
    QTest::newRow("week step keeps the time") << week << dt(2025, 3, 19, 14, 5) << -1 << dt(2025, 3, 12, 14, 5)
                                              << dt(2025, 3, 10) << dt(2025, 3, 17) << QStringLiteral("3月10日 - 3月16日");
    QTest::newRow("day step") << day << dt(2025, 2, 28, 7) << 1 << dt(2025, 3, 1, 7) << dt(2025, 3, 1)
                              << dt(2025, 3, 2) << QStringLiteral("2025年3月1日");
}

void CalendarTest::ranges()
{
    QFETCH(int, mode);
    QFETCH(QDateTime, focused);
    QFETCH(int, step);
    QFETCH(QDateTime, focusAfter);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, label);
    test::ZoneScope zone("Asia/Shanghai");
    const auto m = ScheduleViewMode(mode);
    const DateTime f = DateTime::fromQDateTime(focused);
    // Rows with step 0 bypass shiftedFocus, so they test the range and label for the focus as
    // given.
    const DateTime moved = step == 0 ? f : shiftedFocus(m, f, step);
    QCOMPARE(moved.toQDateTime(), focusAfter);
    const ScheduleRange r = scheduleRangeFor(m, moved);
    QCOMPARE(r.start.toQDateTime(), start);
    QCOMPARE(r.end.toQDateTime(), end);
    QCOMPARE(scheduleRangeLabel(m, moved), label);
}

void CalendarTest::berlinSpringWeekKeepsSevenDaysAndTwentyFourRows()
{
    test::ZoneScope zone("Europe/Berlin");
    // Sunday 30 March 2025 lasts 23 hours.
    const DateTime sunday = at(2025, 3, 30, 12);
    const ScheduleRange r = scheduleRangeFor(ScheduleViewMode::week, sunday);
    // This week has only 167 hours. Adding 7 * 24 hours to Monday's midnight would end at 01:00 on
    // the 31st, so the range has to be counted in calendar days.
    QCOMPARE(r.start.toQDateTime(), QDateTime(QDate(2025, 3, 24), QTime(0, 0)));
    QCOMPARE(r.end.toQDateTime(), QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    // The list stops at Sunday: the range's exclusive end, the 31st, is not one of its days.
    const QList<QDate> days = scheduleRangeDays(ScheduleViewMode::week, sunday);
    QCOMPARE(days.size(), 7);
    QCOMPARE(days.last(), QDate(2025, 3, 30));
    // The same trap for one day: 24 hours after Sunday's midnight is already 01:00 on Monday.
    QCOMPARE(scheduleRangeFor(ScheduleViewMode::day, sunday).end.toQDateTime(),
             QDateTime(QDate(2025, 3, 31), QTime(0, 0)));
    // 03:30 on the wall sits at 3.5 rows although only 2.5 hours have passed.
    const ScheduleEvent e = calEvent(QStringLiteral("dst"), at(2025, 3, 30, 3, 30), at(2025, 3, 30, 4, 30));
    const auto blocks = laneBlocks(QDate(2025, 3, 30), dayLayoutItems(QDate(2025, 3, 30), {e}, {}), 104);
    QCOMPARE(blocks.size(), size_t(1));
    // An hour is 56 units high, so the top is 3.5 * 56 = 196. Placing by elapsed time would give
    // 2.5 * 56 = 140 and put the block beside the wrong hour label.
    QCOMPARE(blocks[0].top, 3.5 * 56);
    QCOMPARE(blocks[0].height, 56.0 - 2);
    // A day step from the Saturday lands on Sunday at the same wall time.
    QCOMPARE(shiftedFocus(ScheduleViewMode::day, at(2025, 3, 29, 9), 1).toQDateTime(),
             QDateTime(QDate(2025, 3, 30), QTime(9, 0)));
}

void CalendarTest::dayMembership_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("belongs");
    const auto dt = [](int d, int h) { return QDateTime(QDate(2025, 3, d), QTime(h, 0)); };
    // An event's end is exclusive: one that stops at 00:00 on the 18th belongs to the 17th alone.
    QTest::newRow("22:00–00:00 first day") << dt(17, 22) << dt(18, 0) << QDate(2025, 3, 17) << true;
    QTest::newRow("22:00–00:00 not the next") << dt(17, 22) << dt(18, 0) << QDate(2025, 3, 18) << false;
    // An event without length still belongs to its start day. A bare overlap test would lose it,
    // because its end is not later than the day's beginning.
    QTest::newRow("00:00–00:00 same date") << dt(17, 0) << dt(17, 0) << QDate(2025, 3, 17) << true;
    // Days strictly between start and end count too, though the event neither begins nor ends on
    // them.
    QTest::newRow("Mon 23:00–Wed 01:00 Tue") << dt(17, 23) << dt(19, 1) << QDate(2025, 3, 18) << true;
    QTest::newRow("Mon 23:00–Wed 01:00 Wed") << dt(17, 23) << dt(19, 1) << QDate(2025, 3, 19) << true;
    QTest::newRow("before start") << dt(17, 23) << dt(19, 1) << QDate(2025, 3, 16) << false;
}

void CalendarTest::dayMembership()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QDate, day);
    QFETCH(bool, belongs);
    test::ZoneScope zone("Asia/Shanghai");
    QCOMPARE(eventOccursOnDay(calEvent(QStringLiteral("e"), DateTime::fromQDateTime(start), DateTime::fromQDateTime(end)),
                              day),
             belongs);
}

// Follows the layout in its order of work: dayLayoutItems gathers a day's events and actions,
// overlapClusters groups those that touch through others, and laneBlocks turns the groups into
// positions within a column of the given width.
void CalendarTest::lanes()
{
    test::ZoneScope zone("Asia/Shanghai");
    const QDate d(2025, 3, 17);
    // A chain: the first and third do not overlap, yet all three share one group.
    const QList<ScheduleEvent> chain{calEvent(QStringLiteral("a"), at(2025, 3, 17, 9), at(2025, 3, 17, 10)),
                                     calEvent(QStringLiteral("b"), at(2025, 3, 17, 9, 30), at(2025, 3, 17, 11)),
                                     calEvent(QStringLiteral("c"), at(2025, 3, 17, 10, 30), at(2025, 3, 17, 11, 30))};
    // b (9:30–11:00) overlaps both a (9:00–10:00) and c (10:30–11:30), which is what joins them.
    const auto groups = overlapClusters(dayLayoutItems(d, chain, {}));
    QCOMPARE(groups.size(), size_t(1));
    QCOMPARE(groups[0].size(), size_t(3));
    const auto blocks = laneBlocks(d, dayLayoutItems(d, chain, {}), 304);
    // Three lanes of 100 fill 300 of the 304 units, and the third begins at 2 * 100 + 2 = 202. c
    // stays in its own lane even though a has ended by 10:30 and left lane 0 free.
    QCOMPARE(blocks[2].left, 2 * 100.0 + 2);
    QCOMPARE(blocks[2].width, 100.0);

    // An event and an action at 14:00: the event takes lane 0.
    SalesAction action;
    action.id = QStringLiteral("act");
    action.title = QStringLiteral("回访");
    action.status = QStringLiteral("scheduled");
    action.dueAt = at(2025, 3, 17, 14);
    const auto mixed = dayLayoutItems(d, {calEvent(QStringLiteral("m"), at(2025, 3, 17, 14), at(2025, 3, 17, 15))},
                                      {action});
    // Both start at 14:00, so the start time can't decide the order; the tie has to go to the
    // event.
    QVERIFY(mixed[0].isEvent());
    QVERIFY(!mixed[1].isEvent());

    // Due at 23:30: half an hour to the end of the day.
    action.dueAt = at(2025, 3, 17, 23, 30);
    const auto late = laneBlocks(d, dayLayoutItems(d, {}, {action}), 104);
    // An action has a due time but no end, and its block may not run past row 24. The top is 23.5
    // * 56 = 1316 and the remaining half row gives 28, less a gap of 2.
    QCOMPARE(late[0].top, 23.5 * 56);
    QCOMPARE(late[0].height, 28.0 - 2);

    // No duration: listed for the month, not drawn in the time grid; 15 minutes drawn half an hour high.
    const auto zero = dayLayoutItems(d, {calEvent(QStringLiteral("z"), at(2025, 3, 17, 10), at(2025, 3, 17, 10))}, {});
    // Membership and drawing are separate steps: dayLayoutItems keeps the event without length,
    // and overlapClusters leaves it out.
    QCOMPARE(zero.size(), size_t(1));
    QVERIFY(overlapClusters(zero).empty());
    const auto quarter =
        laneBlocks(d, dayLayoutItems(d, {calEvent(QStringLiteral("q"), at(2025, 3, 17, 8), at(2025, 3, 17, 8, 15))}, {}), 104);
    // By time alone, 15 minutes would be 14 units high. The half-row minimum of 28 applies first
    // and the gap comes off afterwards, leaving 26.
    QCOMPARE(quarter[0].height, 28.0 - 2);

    // Overnight: 22:00 to the column's end.
    const auto night =
        laneBlocks(d, dayLayoutItems(d, {calEvent(QStringLiteral("n"), at(2025, 3, 17, 22), at(2025, 3, 18, 0))}, {}), 104);
    // The end at 00:00 on the 18th counts as row 24 of the 17th, not row 0: top 22 * 56 = 1232,
    // height 112 - 2 = 110.
    QCOMPARE(night[0].top, 22.0 * 56);
    QCOMPARE(night[0].height, 2 * 56.0 - 2);

    // Done actions are not open.
    action.status = QStringLiteral("done");
    QVERIFY(!isOpenScheduledAction(action));
}

void CalendarTest::defaultStart_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("initial");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QDateTime>("expected");
    const auto dt = [](int d, int h, int m = 0) { return QDateTime(QDate(2025, 3, d), QTime(h, m)); };
    // An invalid QDateTime stands for no initial time. The start is then the next full hour, which
    // from 23:40 falls on the following date.
    QTest::newRow("none at 23:40") << dt(17, 23, 40) << QDateTime() << false << dt(18, 0);
    QTest::newRow("14:35 kept") << dt(17, 9, 10) << dt(20, 14, 35) << false << dt(20, 14, 35);
    // Without the exact flag, midnight is taken as a date with no chosen time and becomes 10:00
    // that day. The flag in the next row marks 00:00 as meant, so it stays.
    QTest::newRow("midnight, not exact") << dt(17, 9, 10) << dt(20, 0) << false << dt(20, 10);
    QTest::newRow("midnight, exact") << dt(17, 9, 10) << dt(20, 0) << true << dt(20, 0);
}

void CalendarTest::defaultStart()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, initial);
    QFETCH(bool, exact);
    QFETCH(QDateTime, expected);
    test::ZoneScope zone("Asia/Shanghai");
    const std::optional<DateTime> init =
        initial.isValid() ? std::optional<DateTime>(DateTime::fromQDateTime(initial)) : std::nullopt;
    const EventEditorState s = EventEditorState::opening(std::nullopt, init, exact, DateTime::fromQDateTime(now));
    QCOMPARE(s.start.toQDateTime(), expected);
    // The end follows the start that was finally chosen, one hour later, not the initial value
    // passed in.
    QCOMPARE(s.end.toQDateTime(), expected.addSecs(3600));
}

void CalendarTest::customRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("choice");
    // An interval of 1 adds nothing to plain weekly repetition, so the rule is not custom.
    QTest::newRow("weekly interval 1") << QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=1") << false << QStringLiteral("WEEKLY");
    // Case and the spaces around parts are ignored. A count makes the rule custom, yet its
    // frequency still selects the daily choice.
    QTest::newRow("lower-case count") << QStringLiteral("rrule: FREQ=DAILY; count=5") << true << QStringLiteral("DAILY");
    // The interval is compared as text, not as a number: 01 is not the plain 1 and makes the rule
    // custom.
    QTest::newRow("interval 01") << QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=01") << true << QStringLiteral("WEEKLY");
    // The two answers are independent: a yearly rule is not custom, but no repeat choice matches
    // it, so it reads as none.
    QTest::newRow("yearly") << QStringLiteral("RRULE:FREQ=YEARLY") << false << QStringLiteral("none");
}

void CalendarTest::customRules()
{
    QFETCH(QString, rule);
    QFETCH(bool, custom);
    QFETCH(QString, choice);
    QCOMPARE(isCustomRecurrenceRule(rule), custom);
    QCOMPARE(repeatChoiceOf(rule), choice);
}

void CalendarTest::eventChanges()
{
    test::ZoneScope zone("Asia/Shanghai");
    ScheduleEvent e = calEvent(QStringLiteral("e1"), at(2025, 3, 17, 9), at(2025, 3, 17, 10));
    e.recurrenceRule = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO");
    e.remindOffsetMinutes = 10;
    e.eventType = ScheduleEventType::unknown;
    EventEditorState s = EventEditorState::opening(e, std::nullopt, false, at(2025, 3, 1));
    QCOMPARE(s.repeat, QStringLiteral("WEEKLY"));
    Json c = buildEventChanges(s, false);
    // The editor holds only the choice WEEKLY and can't express BYDAY=MO. Leaving an untouched
    // rule out of the changes is what preserves that detail on save.
    QVERIFY(!c.contains("recurrence_rule"));
    QVERIFY(!c.contains("start_time"));
    QVERIFY(!c.contains("end_time"));
    // An unknown type is left out, so saving doesn't overwrite a type this code could not read.
    QVERIFY(!c.contains("event_type"));
    // The reminder is sent even when unchanged, unlike the times and the rule.
    QCOMPARE(c["remind_offset_minutes"].get<int>(), 10);
    QVERIFY(c["description"].is_null());
    QVERIFY(c["client_id"].is_null());
    // This holds only while the JSON object keeps insertion order; sorted keys would put client_id
    // ahead of title.
    QCOMPARE(QString::fromStdString(c.begin().key()), QStringLiteral("title"));

    s.repeatChanged = true; // "每周" tapped again
    c = buildEventChanges(s, false);
    // Once repeatChanged is set, the rule is rebuilt from the choice, even if the choice is the
    // same as before, and BYDAY=MO is gone.
    QCOMPARE(QString::fromStdString(c["recurrence_rule"].get<std::string>()), QStringLiteral("RRULE:FREQ=WEEKLY"));
    s.repeat = QStringLiteral("none");
    c = buildEventChanges(s, false);
    QVERIFY(c["recurrence_rule"].is_null());

    s.start = at(2025, 3, 17, 11);
    s.end = at(2025, 3, 17, 12);
    c = buildEventChanges(s, false);
    // Times go out in UTC with milliseconds: 11:00 in Shanghai, eight hours ahead, is 03:00Z.
    QCOMPARE(QString::fromStdString(c["start_time"].get<std::string>()), QStringLiteral("2025-03-17T03:00:00.000Z"));

    // Local mode sends neither the rule nor the reminder.
    c = buildEventChanges(s, true);
    QVERIFY(!c.contains("recurrence_rule"));
    QVERIFY(!c.contains("remind_offset_minutes"));
}

void CalendarTest::newEventInLocalMode()
{
    EventEditorState s = EventEditorState::opening(std::nullopt, at(2025, 3, 17, 9), true, at(2025, 3, 1));
    s.title = QStringLiteral("  拜访  ");
    s.repeat = QStringLiteral("DAILY");
    s.remindOffsetMinutes = 15;
    // The title is trimmed, and the rule and reminder are dropped from the result only. The state
    // keeps both, so the cloud build below still finds them.
    const ScheduleEvent local = buildNewEvent(s, true);
    QCOMPARE(local.title, QStringLiteral("拜访"));
    QVERIFY(!local.recurrenceRule);
    QVERIFY(!local.remindOffsetMinutes);
    QVERIFY(!local.description);
    const ScheduleEvent cloud = buildNewEvent(s, false);
    QCOMPARE(cloud.recurrenceRule.value_or(QString()), QStringLiteral("RRULE:FREQ=DAILY"));
    QCOMPARE(cloud.remindOffsetMinutes.value_or(-1), 15);
}

void CalendarTest::duplicates_data()
{
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<bool>("duplicate");
    // Titles are compared without surrounding spaces, and the starts must be less than 60 seconds
    // apart in either direction: 30 and -59 match, exactly 60 does not.
    QTest::newRow("30 s later, padded title") << 30 << QStringLiteral("  回访星河  ") << QStringLiteral("c1") << true;
    QTest::newRow("a minute later") << 60 << QStringLiteral("回访星河") << QStringLiteral("c1") << false;
    QTest::newRow("59.9 s earlier") << -59 << QStringLiteral("回访星河") << QStringLiteral("c1") << true;
    // The same title and start are not enough: an event without a client never matches a candidate
    // that has one.
    QTest::newRow("no client") << 0 << QStringLiteral("回访星河") << QString() << false;
    QTest::newRow("other title") << 0 << QStringLiteral("回访") << QStringLiteral("c1") << false;
}

void CalendarTest::duplicates()
{
    QFETCH(int, offsetSeconds);
    QFETCH(QString, title);
    QFETCH(QString, clientId);
    QFETCH(bool, duplicate);
    ScheduleEvent candidate = calEvent(QString(), at(2025, 3, 17, 9), at(2025, 3, 17, 10));
    candidate.title = QStringLiteral("回访星河");
    candidate.clientId = QStringLiteral("c1");
    // Only the start moves; the end is 10:00 in every row, so the offset tests the start window
    // alone.
    ScheduleEvent existing = calEvent(QStringLiteral("x"), at(2025, 3, 17, 9).addSeconds(offsetSeconds),
                                      at(2025, 3, 17, 10));
    existing.title = title;
    if (!clientId.isEmpty())
        existing.clientId = clientId;
    QCOMPARE(findDuplicateEvent({existing}, candidate).has_value(), duplicate);
}

void CalendarTest::actionToEvent()
{
    SalesAction a;
    a.id = QStringLiteral("a1");
    a.title = QStringLiteral("发送方案");
    a.actionType = QStringLiteral("send_proposal");
    a.priority = QStringLiteral("urgent");
    a.clientId = QStringLiteral("c1");
    a.clientNameSnapshot = QStringLiteral("星河科技");
    const DateTime now = at(2025, 3, 17, 9, 12);
    ScheduleEvent e = actionToScheduleEvent(a, now);
    QCOMPARE(e.eventType, ScheduleEventType::training);
    QCOMPARE(e.priority, 5);
    // Without a due time the event starts at now, kept at 9:12 and not rounded up to the hour as
    // the editor's default start is.
    QCOMPARE(e.startTime, now);
    QCOMPARE(e.endTime, now.addSeconds(3600));
    QVERIFY(e.aiGenerated);
    // The action's id a1 is not carried over; the event is a new one without an id.
    QVERIFY(e.id.isEmpty());
    QCOMPARE(e.clientName.value_or(QString()), QStringLiteral("星河科技"));
    a.actionType = QStringLiteral("visit");
    a.priority = QStringLiteral("low");
    a.dueAt = at(2025, 3, 18, 9);
    e = actionToScheduleEvent(a, now);
    QCOMPARE(e.eventType, ScheduleEventType::visit);
    QCOMPARE(e.priority, 2);
    // A due time takes precedence over now.
    QCOMPARE(e.startTime, at(2025, 3, 18, 9));
    a.priority.reset();
    // A missing priority maps to 3, between low at 2 and urgent at 5.
    QCOMPARE(actionToScheduleEvent(a, now).priority, 3);
}

void CalendarTest::subscriptionLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    // Base and link are joined by exactly one slash, whether both bring one or neither does.
    QTest::newRow("slash on both") << QStringLiteral("/feed/abc.ics") << QStringLiteral("https://api.example.test/")
                                   << QStringLiteral("https://api.example.test/feed/abc.ics");
    QTest::newRow("no slash on either") << QStringLiteral("feed/abc.ics") << QStringLiteral("https://api.example.test")
                                        << QStringLiteral("https://api.example.test/feed/abc.ics");
    // A link that already has its own scheme and host is returned as it is, and the base is
    // ignored.
    QTest::newRow("absolute") << QStringLiteral("https://cdn.example.test/x.ics") << QStringLiteral("https://api.example.test/")
                              << QStringLiteral("https://cdn.example.test/x.ics");
}

void CalendarTest::subscriptionLink()
{
    QFETCH(QString, link);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(calendarSubscriptionUrl(link, base), expected);
}

void CalendarTest::subscriptionReading()
{
    QVERIFY(CalendarSubscription::fromJson(Json::parse(R"({"enabled": true, "url": "/f"})")).enabled);
    // Only a JSON boolean enables the feed: the text "true" counts as off, and so does a missing
    // field.
    QVERIFY(!CalendarSubscription::fromJson(Json::parse(R"({"enabled": "true"})")).enabled);
    QVERIFY(!CalendarSubscription::fromJson(Json::parse(R"({})")).enabled);
    // A url of the wrong type reads as absent and does not make the whole reading fail.
    QVERIFY(!CalendarSubscription::fromJson(Json::parse(R"({"url": 3})")).url);
}
