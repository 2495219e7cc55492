/*
 * Checks how follow-ups are grouped into timeline days, from rows in the local database and from
 * JSON answered by the backend. The local tests insert clients and follow-ups through a
 * SyncFixture, fix the current time with ClockAt and run localTimelineDaily by way of localDays.
 * The cloud test routes fake replies and looks at both the parsed days and the recorded request.
 * Zone and clock are scoped objects, so they must be in place before the timeline is asked for and
 * live until the checks are done. A test that needs a database builds its own fixture, so rows
 * don't leak between tests.
 */
#include "followups_test.h"

#include "app/core/api_client.h"
#include "app/crm/contacts/followups/local_timeline.h"
#include "app/data/local_db/local_database.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/zone_scope.h"

#include <QTest>

namespace corvana::test {

namespace {

using TF = LocalFollowupsTable;
using TC = LocalClientsTable;
using TP = LocalPendingItemsTable;

// The defaults describe a follow-up that gets listed, with a company and a summary, so a test
// names just the fields it is about. Designated initialisers must follow the order of declaration,
// so moving a field here breaks the calls below.
struct TimelineRow
{
    QString id;
    std::optional<QString> company = QStringLiteral("k1");
    std::optional<QString> summary = QStringLiteral("聊了报价");
    DateTime created;
    std::optional<DateTime> updated{};
    // This exact text is what the needs filter drops; see the "[ ]" row in localFilters for the
    // contrast.
    QString needs = QStringLiteral("[]");
    std::optional<QString> amount{};
    std::optional<QString> nextAction{};
    std::optional<QString> notes{};
    std::optional<QString> screenshot{};
    std::optional<QString> stage{};
};

// Sets each listed column, also from an empty optional, so a test can store a missing company or
// summary on purpose.
void addTimelineRow(SyncFixture &fx, const TimelineRow &r)
{
    LocalFollowupsCompanion row;
    row.set(TF::id, r.id)
        .set(TF::companyId, r.company)
        .set(TF::summary, r.summary)
        .set(TF::createdAt, r.created)
        .set(TF::updatedAt, r.updated)
        .set(TF::needsJson, r.needs)
        .set(TF::amount, r.amount)
        .set(TF::nextAction, r.nextAction)
        .set(TF::notes, r.notes)
        .set(TF::screenshotId, r.screenshot)
        .set(TF::salesStage, r.stage);
    fx.insert(row);
}

// The creation time matters beyond the name lookup: a client created inside the window counts as a
// new lead and can bring up a day by itself.
void addTimelineClient(SyncFixture &fx, const QString &id, const QString &name, const DateTime &created)
{
    LocalClientsCompanion row;
    row.set(TC::id, id).set(TC::name, name).set(TC::createdAt, created);
    fx.insert(row);
}

std::vector<TimelineDay> localDays(SyncFixture &fx, TimelineDailyRequest request = {})
{
    // A request for 7 days is widened to 30, so this helper can't be used to test a window of
    // exactly seven days. Other lengths, such as 60 or 1000, pass through.
    if (request.days == 7)
        request.days = 30;
    auto days = runTaskValue(localTimelineDaily(fx.db(), request));
    // QVERIFY returns without a value and so can't be used in a function that returns the days. A
    // failed load therefore ends the whole test program.
    if (!days)
        qFatal("local timeline failed");
    return *days;
}

// Flattens days, cards and entries in the order given, with a missing summary as an empty string.
// Day and company are lost, which suits tests that only ask which follow-ups came through.
QStringList summariesOf(const std::vector<TimelineDay> &days)
{
    QStringList out;
    for (const auto &d : days)
        for (const auto &g : d.companyCards)
            for (const auto &e : g.entries)
                out.append(e.summary.value_or(QString()));
    return out;
}

} // namespace

void TimelineDataTest::dayKeyFollowsTheDeviceZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    // 23:30 UTC on 1 March; "now" is noon UTC on 2 March.
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << QStringLiteral("2025-03-02") << QStringLiteral("今天");
    // In New York it is 18:30 on 1 March when the follow-up is made and 7:00 on 2 March now, hence
    // yesterday.
    QTest::newRow("New York") << QByteArray("America/New_York") << QStringLiteral("2025-03-01")
                              << QStringLiteral("昨天");
    // Berlin is one hour ahead of UTC in winter, so 23:30 becomes 0:30 on 2 March, just past
    // midnight.
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << QStringLiteral("2025-03-02") << QStringLiteral("今天");
}

void TimelineDataTest::dayKeyFollowsTheDeviceZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, key);
    QFETCH(QString, label);
    // Set before anything computes a day, and declared first so that it is undone last.
    ZoneScope scope(zone.constData());
    SyncFixture fx;
    ClockAt clock(DateTime::utc(2025, 3, 2, 12));
    addTimelineClient(fx, QStringLiteral("k1"), QStringLiteral("星河科技"), DateTime::utc(2024, 1, 1));
    addTimelineRow(fx, {.id = QStringLiteral("f1"), .created = DateTime::utc(2025, 3, 1, 23, 30)});
    const auto days = localDays(fx);
    QCOMPARE(days.size(), size_t(1));
    QCOMPARE(days[0].date, key);
    QCOMPARE(days[0].dateLabel, label);
    // The key helper must agree with the key the timeline gave for the same instant.
    QCOMPARE(localDateKey(DateTime::utc(2025, 3, 1, 23, 30)), key);
}

// Puts follow-ups close to both ends of a 23-hour day. Code that steps through days by adding or
// taking 24 hours would count some of them on the wrong day.
void TimelineDataTest::dayKeysAcrossTheClockChangeAndOutsideTheSpan()
{
    // New York moves its clocks on 9 March 2025: that day has 23 hours.
    ZoneScope scope("America/New_York");
    SyncFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 10, 12));
    addTimelineClient(fx, QStringLiteral("k1"), QStringLiteral("星河科技"), DateTime::local(2024, 1, 1));
    // Going back 24 hours from midnight of the 10th lands at 23:00 on the 8th, so this one would
    // slip into the 9th.
    addTimelineRow(fx, {.id = QStringLiteral("a"), .summary = QStringLiteral("前一晚"), .created = DateTime::local(2025, 3, 8, 23, 30)});
    addTimelineRow(fx, {.id = QStringLiteral("b"), .summary = QStringLiteral("零点后"), .created = DateTime::local(2025, 3, 9, 0, 30)});
    addTimelineRow(fx, {.id = QStringLiteral("c"), .summary = QStringLiteral("深夜"), .created = DateTime::local(2025, 3, 9, 23, 30)});
    // 24 hours after the 9th's midnight is already 1:00 on the 10th.
    addTimelineRow(fx, {.id = QStringLiteral("f"), .summary = QStringLiteral("今晨"), .created = DateTime::local(2025, 3, 10, 0, 30)});
    // A device clock ahead, and a follow-up older than the window.
    addTimelineRow(fx, {.id = QStringLiteral("d"), .summary = QStringLiteral("明天"), .created = DateTime::local(2025, 3, 11, 9)});
    // About 26 months back: outside the 30-day window, inside the 1000-day one, which reaches to
    // June 2022.
    addTimelineRow(fx, {.id = QStringLiteral("e"), .summary = QStringLiteral("很久以前"), .created = DateTime::local(2023, 1, 5, 10)});
    // Joins date and count, as in "2025-03-09:2", so one comparison covers the days, their order
    // and their counts.
    const auto keysOf = [](const std::vector<TimelineDay> &days) {
        QStringList keys;
        for (const auto &d : days)
            keys.append(d.date + QLatin1Char(':') + QString::number(d.followupCount));
        return keys;
    };
    // Newest day first. The day ahead of the clock is kept, the one from 2023 is not, and the
    // client from 2024 adds no day because it is older than the window.
    QCOMPARE(keysOf(localDays(fx)), (QStringList{QStringLiteral("2025-03-11:1"), QStringLiteral("2025-03-10:1"),
                                                 QStringLiteral("2025-03-09:2"), QStringLiteral("2025-03-08:1")}));
    TimelineDailyRequest years;
    years.days = 1000; // longer than the days listed up front
    // The wider window brings in the client's creation day with 0 follow-ups, placed by date
    // between the follow-up days.
    QCOMPARE(keysOf(localDays(fx, years)),
             (QStringList{QStringLiteral("2025-03-11:1"), QStringLiteral("2025-03-10:1"), QStringLiteral("2025-03-09:2"),
                          QStringLiteral("2025-03-08:1"), QStringLiteral("2024-01-01:0"),
                          QStringLiteral("2023-01-05:1")})); // the client's day as a new lead
}

void TimelineDataTest::localAggregation()
{
    // No zone is set here: rows, clock and expected days are all in local time, so the result
    // holds in whatever zone the machine has.
    SyncFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 10, 12));
    QVERIFY(localDays(fx).empty()); // nothing in the window

    addTimelineClient(fx, QStringLiteral("k1"), QStringLiteral("星河科技"), DateTime::local(2024, 1, 1));
    // Has no follow-up, so the day it brings up on 10 March must come from the lead alone.
    addTimelineClient(fx, QStringLiteral("new"), QStringLiteral("新客户"), DateTime::local(2025, 3, 10, 9));
    // Two follow-ups of one company on one day, one edited later on the next day.
    addTimelineRow(fx, {.id = QStringLiteral("a"), .summary = QStringLiteral("早上"), .created = DateTime::local(2025, 3, 8, 9),
                        .needs = QStringLiteral(R"(["报价单","样品"])"), .stage = QStringLiteral("qualifying")});
    // The amount is one space, to show that the text is not trimmed before it is counted.
    addTimelineRow(fx, {.id = QStringLiteral("b"), .summary = QStringLiteral("下午"), .created = DateTime::local(2025, 3, 8, 15),
                        .needs = QStringLiteral(R"(["报价单"])"), .amount = QStringLiteral(" ")});
    // Created on 1 March and edited on 9 March, both inside the window, so the day it lands on
    // shows which time decides.
    addTimelineRow(fx, {.id = QStringLiteral("c"), .summary = QStringLiteral("改过"), .created = DateTime::local(2025, 3, 1, 9),
                        .updated = DateTime::local(2025, 3, 9, 10), .screenshot = QStringLiteral("s1")});
    // Never listed: an empty summary, no company, outside the window.
    addTimelineRow(fx, {.id = QStringLiteral("d"), .summary = QString(), .created = DateTime::local(2025, 3, 8, 10)});
    addTimelineRow(fx, {.id = QStringLiteral("e"), .company = std::nullopt, .created = DateTime::local(2025, 3, 8, 10)});
    // 68 days before the clock. Company and summary are the listed defaults, so only its date
    // keeps it out.
    addTimelineRow(fx, {.id = QStringLiteral("f"), .created = DateTime::local(2025, 1, 1, 10)});
    // A company without a client row keeps its follow-up, with an empty name.
    addTimelineRow(fx, {.id = QStringLiteral("g"), .company = QStringLiteral("gone"), .summary = QStringLiteral("孤儿"),
                        .created = DateTime::local(2025, 3, 8, 11)});

    const auto days = localDays(fx);
    // Three days, not 30: a day with neither follow-ups nor new leads is left out.
    QCOMPARE(days.size(), size_t(3));
    QCOMPARE(days[0].date, QStringLiteral("2025-03-10"));
    QCOMPARE(days[0].dateLabel, QStringLiteral("今天"));
    QVERIFY(days[0].companyCards.empty());
    QCOMPARE(days[0].newLeadsCount, 1);
    QCOMPARE(days[0].followupCount, 0);
    QCOMPARE(days[1].dateLabel, QStringLiteral("昨天"));
    QCOMPARE(days[1].companyCards.size(), size_t(1));
    // The one thumbnail comes from the row's screenshot id.
    QCOMPARE(days[1].companyCards[0].totalThumbnailCount, 1);
    // The entry carries the time of the edit, not the 1 March creation.
    QCOMPARE(days[1].companyCards[0].entries[0].createdAt, std::optional<DateTime>(DateTime::local(2025, 3, 9, 10)));
    const TimelineDay &eighth = days[2];
    QCOMPARE(eighth.dateLabel, QStringLiteral("3月8日"));
    // Company k1 and the one without a client row make 2; rows a, b and g make 3.
    QCOMPARE(eighth.companyCount, 2);
    QCOMPARE(eighth.followupCount, 3);
    // This card's newest entry is from 15:00, that of the nameless one from 11:00.
    QCOMPARE(eighth.companyCards[0].companyName, QStringLiteral("星河科技"));
    // Within a card the 15:00 entry stands before the 9:00 one.
    QCOMPARE(eighth.companyCards[0].entries[0].summary, std::optional<QString>(QStringLiteral("下午")));
    QCOMPARE(eighth.companyCards[0].followupCount, 2);
    // Row b gives one need and row a two, with one in common: the repeat is dropped and two
    // remain.
    QCOMPARE(eighth.companyCards[0].mergedNeeds, (QStringList{QStringLiteral("报价单"), QStringLiteral("样品")}));
    // The newest entry has no stage, so the card takes it from the older one.
    QCOMPARE(eighth.companyCards[0].salesStage, std::optional<QString>(QStringLiteral("qualifying")));
    QCOMPARE(eighth.companyCards[1].companyName, QString());
    // Two follow-ups have needs, but both belong to k1, so the result of 1 can't be a count of
    // follow-ups.
    QCOMPARE(eighth.needsCount, 1);
    QCOMPARE(eighth.amountCount, 1); // a single space counts as an amount
}

void TimelineDataTest::localFilters_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("needs");
    QTest::addColumn<bool>("amount");
    QTest::addColumn<bool>("risk");
    QTest::addColumn<QStringList>("summaries");
    // The filter compares the stored text, so "[ ]" passes although it decodes to no needs at all.
    QTest::newRow("needs drops [] only") << QString() << true << false << false
                                         << QStringList{QStringLiteral("空格列表"), QStringLiteral("有需求")};
    QTest::newRow("amount of a space") << QString() << false << true << false << QStringList{QStringLiteral("空格金额")};
    // The word stands only in the notes of the first row, so the summary alone would not find it.
    QTest::newRow("risk word in notes") << QString() << false << false << true << QStringList{QStringLiteral("有需求")};
    // Two characters from the middle of the name: the match is on a part, not on the start.
    QTest::newRow("client name") << QStringLiteral("河科") << false << false << false
                                 << QStringList{QStringLiteral("有需求")};
    // The text is not in the follow-up itself. It is found through the pending item that shares
    // its screenshot id s9.
    QTest::newRow("pending text") << QStringLiteral("截图里") << false << false << false
                                  << QStringList{QStringLiteral("空格金额")};
    QTest::newRow("ASCII either case") << QStringLiteral("ABC") << false << false << false
                                       << QStringList{QStringLiteral("abc 500")};
    // Taken as a wildcard, the sign would also let "abc 500" through, since that contains 50.
    QTest::newRow("percent is literal") << QStringLiteral("50%") << false << false << false
                                        << QStringList{QStringLiteral("折扣50%")};
}

// Inserts the same five follow-ups for each row and changes just the request, so each filter also
// has to leave out rows that don't fit.
void TimelineDataTest::localFilters()
{
    QFETCH(QString, keyword);
    QFETCH(bool, needs);
    QFETCH(bool, amount);
    QFETCH(bool, risk);
    QFETCH(QStringList, summaries);
    SyncFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 10, 12));
    addTimelineClient(fx, QStringLiteral("k1"), QStringLiteral("星河科技"), DateTime::local(2024, 1, 1));
    addTimelineClient(fx, QStringLiteral("k2"), QStringLiteral("远山"), DateTime::local(2024, 1, 1));
    const DateTime at = DateTime::local(2025, 3, 9, 10);
    addTimelineRow(fx, {.id = QStringLiteral("1"), .summary = QStringLiteral("有需求"), .created = at,
                        .needs = QStringLiteral(R"(["样品"])"), .notes = QStringLiteral("担心交期")});
    addTimelineRow(fx, {.id = QStringLiteral("2"), .company = QStringLiteral("k2"), .summary = QStringLiteral("空格列表"),
                        .created = at.addSeconds(1), .needs = QStringLiteral("[ ]")});
    addTimelineRow(fx, {.id = QStringLiteral("3"), .company = QStringLiteral("k2"), .summary = QStringLiteral("空格金额"),
                        .created = at.addSeconds(2), .amount = QStringLiteral(" "), .screenshot = QStringLiteral("s9")});
    addTimelineRow(fx, {.id = QStringLiteral("4"), .company = QStringLiteral("k2"), .summary = QStringLiteral("abc 500"),
                        .created = at.addSeconds(3)});
    addTimelineRow(fx, {.id = QStringLiteral("5"), .company = QStringLiteral("k2"), .summary = QStringLiteral("折扣50%"),
                        .created = at.addSeconds(4)});
    // Already confirmed, so the keyword search has to look at recognised text whatever the item's
    // status.
    LocalPendingItemsCompanion p;
    p.set(TP::id, QStringLiteral("p1")).set(TP::screenshotId, QStringLiteral("s9"))
        .set(TP::rawText, std::optional<QString>(QStringLiteral("截图里的字")))
        .set(TP::status, QStringLiteral("confirmed")).set(TP::createdAt, at);
    fx.insert(p);
    TimelineDailyRequest r;
    r.keyword = keyword;
    r.filterNeeds = needs;
    r.filterAmount = amount;
    r.filterRisk = risk;
    QStringList got = summariesOf(localDays(fx, r));
    // Both sides are sorted because this test is about which follow-ups pass, not their order.
    got.sort();
    summaries.sort();
    QCOMPARE(got, summaries);
}

void TimelineDataTest::keywordMatchingManyPendingRows()
{
    // A short keyword can match more recognised texts than one statement may
    // bind values: the pending ids go in as a subquery, not a list.
    SyncFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 10, 12));
    addTimelineClient(fx, QStringLiteral("k1"), QStringLiteral("星河科技"), DateTime::local(2024, 1, 1));
    const DateTime at = DateTime::local(2025, 3, 9, 10);
    auto insertMany = [at](LocalDbSession &s) {
        // The count has to stay above what one statement can bind. With fewer rows a plain list of
        // ids would pass too and the test would prove nothing.
        for (int i = 0; i < 40000; ++i) {
            LocalPendingItemsCompanion p;
            p.set(TP::id, QStringLiteral("p%1").arg(i)).set(TP::screenshotId, QStringLiteral("s%1").arg(i))
                .set(TP::rawText, std::optional<QString>(QStringLiteral("华东区报价")))
                .set(TP::status, QStringLiteral("pending")).set(TP::createdAt, at);
            s.insert(p);
        }
    };
    // One transaction for all the rows, which spares a commit for each of the 40000.
    runTask(fx.db()->transaction(insertMany));
    // Points at the last pending row, so a search that stopped after the first matches would miss
    // it.
    addTimelineRow(fx, {.id = QStringLiteral("hit"), .summary = QStringLiteral("看截图"), .created = at,
                        .screenshot = QStringLiteral("s39999")});
    // No pending item has this screenshot id and the keyword is not in the summary, so it must
    // stay out.
    addTimelineRow(fx, {.id = QStringLiteral("miss"), .summary = QStringLiteral("别的"), .created = at,
                        .screenshot = QStringLiteral("zz")});
    TimelineDailyRequest r;
    r.keyword = QStringLiteral("华");
    QCOMPARE(summariesOf(localDays(fx, r)), QStringList{QStringLiteral("看截图")});
}

void TimelineDataTest::cloudAnswers()
{
    SyncFixture fx;
    const QString path = QStringLiteral("/api/v1/contacts/timeline/daily");
    TimelineDailyRequest r;
    r.days = 60;
    // The spaces are there on purpose: the request must carry the keyword as it is, untrimmed.
    r.keyword = QStringLiteral(" 星河 ");
    r.filterRisk = true;
    fx.backend().route("GET", path, FakeReply::json(R"({"other":1})"));
    const auto none = runTaskValue(apiTimelineDaily(r));
    // A reply without "days" is a success with an empty list, unlike the failures further down,
    // which give no list.
    QVERIFY(none && none->empty());
    const RecordedRequest sent = fx.backend().requestsTo(path).last();
    QCOMPARE(sent.query(QStringLiteral("days")), QStringLiteral("60"));
    QCOMPARE(sent.query(QStringLiteral("keyword")), QStringLiteral(" 星河 "));
    QCOMPARE(sent.query(QStringLiteral("filter_risk")), QStringLiteral("true"));
    // A filter that is off is left out of the query instead of being sent as false.
    QVERIFY(sent.url.query().indexOf(QStringLiteral("filter_needs")) < 0);

    fx.backend().route("GET", path, FakeReply::json({}, 204));
    // A 204 is a success status but has no body to read, so it counts as failed here.
    QVERIFY(!runTaskValue(apiTimelineDaily(r)));
    fx.backend().route("GET", path, FakeReply::json(R"({"detail":"x"})", 500));
    QVERIFY(!runTaskValue(apiTimelineDaily(r)));

    // A day without "date" is left out with a warning; the rest still reads.
    fx.backend().route("GET", path, FakeReply::json(R"({"days":[
        {"date_label":"今天","followup_count":1},
        {"date":"2025-03-09","date_label":"昨天","followup_count":2.9,"company_cards":[
            {"company_id":"k1","company_name":"星河","followup_count":2,"latest_followup_time":"2025-03-09T10:00:00Z",
             "entries":[{"followup_id":"f1","summary":"谈了","screenshot_count":1},{"followup_id":"f2","screenshot_count":1.5}]},
            {"company_name":"没有id"}]}]})"));
    // Compared as a difference, so warnings logged earlier don't matter.
    const int before = SyncFixture::logCount(QStringLiteral("时间线日期无法读取"));
    const auto days = runTaskValue(apiTimelineDaily(r));
    QVERIFY(days);
    QCOMPARE(days->size(), size_t(1));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("时间线日期无法读取")), before + 1);
    const TimelineDay &d = days->front();
    // 2.9 is cut to 2, not rounded to 3.
    QCOMPARE(d.followupCount, 2);
    // The card without a company id is dropped while its neighbour stays.
    QCOMPARE(d.companyCards.size(), size_t(1));
    // The entry with 1.5 screenshots is dropped whole, although the day's own fractional count was
    // accepted.
    QCOMPARE(d.companyCards[0].entries.size(), size_t(1));
    // The reply names no source, so this is the value filled in.
    QCOMPARE(d.companyCards[0].entries[0].source, QStringLiteral("ai_archive"));
}

void TimelineDataTest::helpers()
{
    // The day is neither of the two dates passed after it, so it gets month and day without
    // leading zeros.
    QCOMPARE(timelineDayLabel(QStringLiteral("2025-03-07"), QStringLiteral("2025-03-09"), QStringLiteral("2025-03-08")),
             QStringLiteral("3月7日"));
    // A number in the list is turned into text; an object or broken text gives an empty list
    // instead of an error.
    QCOMPARE(decodeNeedsJson(QStringLiteral(R"(["a",2])")), (QStringList{QStringLiteral("a"), QStringLiteral("2")}));
    QVERIFY(decodeNeedsJson(QStringLiteral("{\"a\":1}")).isEmpty());
    QVERIFY(decodeNeedsJson(QStringLiteral("not json")).isEmpty());
    QVERIFY(decodeNeedsJson(QStringLiteral("[ ]")).isEmpty());
}

} // namespace corvana::test
