#include "work_log_test.h"
#include "work_log_fixture.h"

#include "insights_fixture.h"
#include "app/core/preferences_store.h"
#include "app/crm/contacts/followups/local_timeline.h"
#include "app/insights/reports/timeline_report_api.h"
#include "app/insights/reports/timeline_report_cache.h"
#include "app/insights/timeline/timeline_state.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_insights_routes.h"
#include "tests/support/zone_scope.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace corvana::test {

namespace {

const QString generatePath = QStringLiteral("/api/v1/contacts/timeline/generate-report");
const QString fromDataPath = QStringLiteral("/api/v1/contacts/timeline/generate-report-from-data");

QStringList liveToasts(QWidget *window)
{
    QStringList out;
    for (NoticeBanner *b : window->findChildren<NoticeBanner *>()) {
        if (!b->isRemoved())
            out.append(b->title() + QLatin1Char('|') + b->message());
    }
    return out;
}

int timelineLogCount(const QString &text)
{
    int n = 0;
    for (const QString &line : Logger::ringLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// A started state over a scripted repository, with a window for its toasts.
struct GenerationHost
{
    QWidget window;
    std::shared_ptr<ScriptedTimelineRepo> repo = std::make_shared<ScriptedTimelineRepo>();
    TimelineState *state = nullptr;

    explicit GenerationHost(int period = 0)
    {
        window.resize(800, 600);
        window.show();
        state = new TimelineState(period, &window, &window);
        state->setRepository(repo);
    }
    void start(std::vector<TimelineDay> days)
    {
        repo->days = std::move(days);
        state->start();
        QVERIFY(waitUntil([&] { return state->isLoaded() && !state->isLoading(); }));
    }
    TimelinePeriodGroup group(int index = 0) const { return state->visibleGroups().at(size_t(index)); }
    void generate(int index = 0) { QVERIFY(runTask(state->generateReport(group(index)))); }
};

} // namespace

// ---------------------------------------------------------------- groups

void TimelineGroupsTest::weeksAndMonths()
{
    ClockAt clock(DateTime::local(2025, 3, 12, 12));
    TimelineDay mon = dayOf(QStringLiteral("2025-03-10"), QStringLiteral("3月10日"), {QStringLiteral("星河")});
    TimelineDay sun = dayOf(QStringLiteral("2025-03-09"), QStringLiteral("3月9日"), {QStringLiteral("远山")});
    TimelineDay sat = dayOf(QStringLiteral("2025-03-08"), QStringLiteral("3月8日"), {QStringLiteral("远山")}, QStringLiteral("旧的"));
    sun.companyCards[0].salesStage = std::nullopt;
    sat.companyCards[0].salesStage = QStringLiteral("proposing");
    sun.companyCards[0].mergedNeeds = {QStringLiteral("样品")};
    sat.companyCards[0].mergedNeeds = {QStringLiteral("样品"), QStringLiteral("报价")};
    TimelineDay leads = dayOf(QStringLiteral("2025-01-05"), QStringLiteral("1月5日"), {}, {}, 3);
    const std::vector<TimelineDay> days{mon, sun, sat, leads};

    const auto weeks = groupDaysByWeek(days);
    QCOMPARE(weeks.size(), size_t(3));
    QCOMPARE(weeks[0].key, QStringLiteral("2025-03-10"));
    QCOMPARE(weeks[1].key, QStringLiteral("2025-03-03"));
    QCOMPARE(weeks[1].label, QStringLiteral("3月3日\n～3月9日"));
    // One company on two days of a week: one card, the newer day's entries first.
    QCOMPARE(weeks[1].cards.size(), size_t(1));
    const TimelineDayGroup &card = weeks[1].cards[0];
    QCOMPARE(card.followupCount, 2);
    QCOMPARE(card.entries[0].summary, std::optional<QString>(QStringLiteral("聊了报价")));
    QCOMPARE(card.entries[1].summary, std::optional<QString>(QStringLiteral("旧的")));
    QCOMPARE(card.salesStage, std::optional<QString>(QStringLiteral("proposing")));
    QCOMPARE(card.mergedNeeds, (QStringList{QStringLiteral("样品"), QStringLiteral("报价")}));
    QCOMPARE(weeks[1].followupCount, 2);
    QCOMPARE(weeks[1].companyCount, 1);

    const auto months = groupDaysByMonth(days);
    QCOMPARE(months.size(), size_t(2));
    QCOMPARE(months[0].label, QStringLiteral("3月"));
    QCOMPARE(months[1].key, QStringLiteral("2025-01"));
    QVERIFY(months[1].cards.empty()); // only new leads
    QCOMPARE(months[1].companyCount, 0);
    QCOMPARE(months[1].newLeadsCount, 3);
    QCOMPARE(groupsForPeriod(days, 0).size(), size_t(4));
}

void TimelineGroupsTest::weekAcrossTheClockChange()
{
    // Berlin moves its clocks on Sunday 30 March 2025: that day stays in the
    // week of Monday 24 March and the next Monday starts a new one.
    ZoneScope zone("Europe/Berlin");
    ClockAt clock(DateTime::local(2025, 4, 2, 12));
    const std::vector<TimelineDay> days{dayOf(QStringLiteral("2025-03-31"), {}, {QStringLiteral("A")}),
                                        dayOf(QStringLiteral("2025-03-30"), {}, {QStringLiteral("B")}),
                                        dayOf(QStringLiteral("2025-03-24"), {}, {QStringLiteral("C")})};
    const auto weeks = groupDaysByWeek(days);
    QCOMPARE(weeks.size(), size_t(2));
    QCOMPARE(weeks[0].key, QStringLiteral("2025-03-31"));
    QCOMPARE(weeks[1].key, QStringLiteral("2025-03-24"));
    QCOMPARE(weeks[1].label, QStringLiteral("3月24日\n～3月30日"));
    QCOMPARE(weeks[1].cards.size(), size_t(2));
    const auto range = periodKeyRange(QStringLiteral("2025-03-30"), true);
    QCOMPARE(range.first, QDate(2025, 3, 24));
    QCOMPARE(range.second, QDate(2025, 3, 30));
}

void TimelineGroupsTest::labelsAndTitles_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    QTest::newRow("week at the year's turn")
        << weekLabel(QDate(2024, 12, 30), QDate(2025, 1, 5), 2025) << QStringLiteral("2024年12月30日\n～2025年1月5日");
    QTest::newRow("week this year") << weekLabel(QDate(2025, 3, 3), QDate(2025, 3, 9), 2025)
                                    << QStringLiteral("3月3日\n～3月9日");
    QTest::newRow("month of another year") << monthLabel(2024, 12, 2025) << QStringLiteral("2024年12月");
    QTest::newRow("title of a month, weekly") << periodTitle(QStringLiteral("2025-03"), true) << QStringLiteral("2025年3月");
    QTest::newRow("title of a month") << periodTitle(QStringLiteral("2025-03"), false) << QStringLiteral("2025年3月");
    QTest::newRow("title of a short key") << periodTitle(QStringLiteral("abc"), false) << QStringLiteral("abc");
    QTest::newRow("title of a day") << periodTitle(QStringLiteral("2025-03-07"), false) << QStringLiteral("2025年3月7日");
    QTest::newRow("title of a week") << periodTitle(QStringLiteral("2025-03-05"), true)
                                     << QStringLiteral("2025年3月3日～3月9日");
    QTest::newRow("title of a week at the year's turn") << periodTitle(QStringLiteral("2024-12-30"), true)
                                                        << QStringLiteral("2024年12月30日～2025年1月5日");
    QTest::newRow("date key") << formatDateKey(QDate(2025, 3, 7)) << QStringLiteral("2025-03-07");
}

void TimelineGroupsTest::labelsAndTitles()
{
    QFETCH(QString, got);
    QFETCH(QString, want);
    QCOMPARE(got, want);
}

void TimelineGroupsTest::rangesCountsAndDigest()
{
    QCOMPARE(periodKeyRange(QStringLiteral("2024-02"), false), std::make_pair(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    QCOMPARE(periodKeyRange(QStringLiteral("2025-03-07"), false), std::make_pair(QDate(2025, 3, 7), QDate(2025, 3, 7)));
    std::vector<TimelineDay> days{dayOf(QStringLiteral("2025-03-10"), {}, {QStringLiteral("A")}),
                                  dayOf(QStringLiteral("2025-03-09"), {}, {QStringLiteral("B"), QStringLiteral("C")}),
                                  dayOf(QStringLiteral("2025-03-02"), {}, {QStringLiteral("D")})};
    QCOMPARE(unfilteredFollowupCount(days, QStringLiteral("2025-03-05"), QStringLiteral("weekly")), 2);
    QCOMPARE(unfilteredFollowupCount(days, QStringLiteral("2025-03"), QStringLiteral("monthly")), 4);

    TimelinePeriodGroup g;
    TimelineDayGroup blank;
    blank.companyName = QStringLiteral("空白");
    blank.entries.push_back({.summary = QStringLiteral("   ")});
    g.cards.push_back(blank);
    QVERIFY(!periodDigest(g));
    TimelineDayGroup full;
    full.companyName = QStringLiteral("星河");
    full.entries.push_back({.summary = QStringLiteral("  谈了价格  "), .amount = QStringLiteral(" 5万 "),
                            .nextAction = QStringLiteral("发合同")});
    full.entries.push_back({.summary = QStringLiteral("第二条不用")});
    g.cards.push_back(full);
    const auto digest = periodDigest(g);
    QVERIFY(digest);
    QCOMPARE(digest->companyCount, 1);
    QCOMPARE(digest->text, QStringLiteral("公司：星河\n摘要：谈了价格\n待办：发合同\n金额：5万\n"));
}

// ---------------------------------------------------------------- cache

void ReportCacheTest::scopes()
{
    TestEnv env;
    PreferencesStore prefs(QDir(env.home()).filePath(QStringLiteral("p.json")));
    QCOMPARE(reportCacheScope(prefs), QStringLiteral("anonymous"));
    QCOMPARE(TimelineReportCacheStore(reportCacheScope(prefs), prefs).reportsEntry(),
             QStringLiteral("anonymous_timeline_reports"));
    prefs.setString(QStringLiteral("auth_tenant_id"), QStringLiteral(" 42 "));
    QCOMPARE(reportCacheScope(prefs), QStringLiteral("-__42"));
    prefs.setString(QStringLiteral("device_id"), QStringLiteral("dev"));
    QCOMPARE(reportCacheScope(prefs), QStringLiteral("dev__42"));
}

void ReportCacheTest::readsOnlyWellFormedMembers()
{
    TestEnv env;
    Logger::resetForTests();
    PreferencesStore prefs(QDir(env.home()).filePath(QStringLiteral("p.json")));
    TimelineReportCacheStore store(QStringLiteral("s"), prefs);
    prefs.setString(store.reportsEntry(), QStringLiteral(R"({"a":"  ","b":3,"c":"  正文  "})"));
    prefs.setString(store.countsEntry(), QStringLiteral(R"({"a":3,"b":-1,"c":"4","d":2.5})"));
    prefs.setString(store.timesEntry(), QStringLiteral("{not json"));
    const TimelineReportCache cache = store.read();
    QCOMPARE(cache.reports.keys(), QStringList{QStringLiteral("c")});
    QCOMPARE(cache.reports.value(QStringLiteral("c")), QStringLiteral("正文"));
    QCOMPARE(cache.counts.keys(), QStringList{QStringLiteral("a")});
    QVERIFY(cache.times.isEmpty());
    QCOMPARE(timelineLogCount(QStringLiteral("时间线缓存解析失败，忽略本地缓存")), 1);
}

void ReportCacheTest::prunesAfter190Days()
{
    TestEnv env;
    ClockAt clock(DateTime::local(2025, 9, 1, 12));
    PreferencesStore prefs(QDir(env.home()).filePath(QStringLiteral("p.json")));
    TimelineReportCacheStore store(QStringLiteral("s"), prefs);
    TimelineReportCache cache;
    const DateTime now = DateTime::now();
    for (const auto &[key, days] : {std::pair{"old", 191}, std::pair{"kept", 189}}) {
        cache.reports.insert(QLatin1String(key), QStringLiteral("r"));
        cache.times.insert(QLatin1String(key), DateTime::fromQDateTime(now.toQDateTime().addDays(-days)));
        cache.counts.insert(QLatin1String(key), 2);
    }
    cache.reports.insert(QStringLiteral("timeless"), QStringLiteral("r"));
    const TimelineReportCache saved = store.save(cache);
    QCOMPARE(saved.reports.keys(), (QStringList{QStringLiteral("kept"), QStringLiteral("timeless")}));
    QCOMPARE(saved.times.keys(), QStringList{QStringLiteral("kept")});
    QCOMPARE(saved.counts.keys(), QStringList{QStringLiteral("kept")});
    // Written as local time without a zone; read back the same.
    QVERIFY(!prefs.getString(store.timesEntry())->contains(QLatin1Char('Z')));
    QCOMPARE(store.read().times.value(QStringLiteral("kept")), saved.times.value(QStringLiteral("kept")));
}

void ReportCacheTest::legacyEntriesGoOnce()
{
    TestEnv env;
    Logger::resetForTests();
    PreferencesStore prefs(QDir(env.home()).filePath(QStringLiteral("p.json")));
    prefs.setString(QStringLiteral("timeline_reports"), QStringLiteral("{}"));
    TimelineReportCacheStore store(QStringLiteral("s"), prefs);
    (void)store.load();
    (void)store.load();
    QVERIFY(!prefs.containsKey(QStringLiteral("timeline_reports")));
    QCOMPARE(timelineLogCount(QStringLiteral("已清除升级前的全局战报缓存")), 1);
}

void ReportCacheTest::putKeepsOtherKeys()
{
    TestEnv env;
    PreferencesStore prefs(QDir(env.home()).filePath(QStringLiteral("p.json")));
    TimelineReportCacheStore store(QStringLiteral("A"), prefs);
    (void)store.put(QStringLiteral("2025-03-07_daily"), 3, DateTime::now(), QStringLiteral("一"));
    (void)store.put(QStringLiteral("2025-03_monthly"), std::nullopt, DateTime::now(), QStringLiteral("二"));
    const auto cache = store.read();
    QCOMPARE(cache.reports.size(), 2);
    QCOMPARE(cache.counts.keys(), QStringList{QStringLiteral("2025-03-07_daily")});
    QVERIFY(TimelineReportCacheStore(QStringLiteral("B"), prefs).read().reports.isEmpty());
}

// ---------------------------------------------------------------- generation

void ReportGenerationTest::cloudReportIsStoredAndAnnounced()
{
    InsightsFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 7, 9, 5));
    timeline_routes::routeReport(*fx.backend, R"({"report":"  \n# 日报\n正文\n "})");
    GenerationHost host;
    host.start({dayOf(QStringLiteral("2025-03-07"), QStringLiteral("今天"), {QStringLiteral("星河")})});
    host.generate();
    const QString key = QStringLiteral("2025-03-07_daily");
    QCOMPARE(host.state->reports().value(key), QStringLiteral("# 日报\n正文"));
    QCOMPARE(host.state->reportTimes().value(key), DateTime::local(2025, 3, 7, 9, 5));
    QCOMPARE(host.state->reportCounts().value(key), 1);
    QVERIFY(host.state->generatingKeys().isEmpty());
    const RecordedRequest sent = fx.backend->requestsTo(generatePath).last();
    QCOMPARE(sent.query(QStringLiteral("period")), QStringLiteral("daily"));
    QCOMPARE(sent.query(QStringLiteral("date")), QStringLiteral("2025-03-07"));
    const auto notices = NotificationService::instance().items();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].title, QStringLiteral("日报生成完成"));
    QCOMPARE(notices[0].dataText("cache_key"), std::optional<QString>(key));
    QCOMPARE(notices[0].actionTarget, std::optional<QString>(key));
    // Kept on disk for the scope.
    PreferencesStore &prefs = PreferencesStore::instance();
    QCOMPARE(TimelineReportCacheStore(reportCacheScope(prefs), prefs).read().reports.value(key),
             QStringLiteral("# 日报\n正文"));
}

void ReportGenerationTest::failureMessages_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<QString>("message");
    const QString kept = QStringLiteral("重新生成失败，仍保留上次报告");
    QTest::newRow("cloud, report not a text") << false << QByteArray(R"({"report":5})") << 200 << false
                                              << QStringLiteral("报告生成失败：响应格式异常");
    QTest::newRow("local, report not a text") << true << QByteArray(R"({"report":5})") << 200 << false
                                              << QStringLiteral("报告生成失败：内容为空");
    QTest::newRow("Chinese detail") << false << QByteArray(R"({"detail":"积分不足，请充值"})") << 402 << false
                                    << QStringLiteral("积分不足，请充值");
    QTest::newRow("Chinese detail, regeneration") << false << QByteArray(R"({"detail":"积分不足，请充值"})") << 402
                                                  << true << kept + QStringLiteral("\n原因：积分不足，请充值");
    QTest::newRow("detail without Chinese") << false << QByteArray(R"({"detail":"quota exceeded"})") << 429 << false
                                            << QStringLiteral("生成失败，请稍后重试");
    QTest::newRow("detail without Chinese, regeneration")
        << false << QByteArray(R"({"detail":"quota exceeded"})") << 429 << true << kept;
    const QString long300 = QString(299, QChar(u'长')) + QStringLiteral("。");
    QTest::newRow("300 characters") << false << (R"({"detail":")" + long300.toUtf8() + R"("})") << 500 << false
                                    << long300;
    QTest::newRow("301 characters") << false << (R"({"detail":")" + long300.toUtf8() + R"(长"})") << 500 << false
                                    << QStringLiteral("生成失败，请稍后重试");
}

void ReportGenerationTest::failureMessages()
{
    QFETCH(bool, local);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, previous);
    QFETCH(QString, message);
    InsightsFixture fx;
    if (local) {
        FeatureFlags::setLocalMode(true);
        UserTierState::set(UserTier::free);
    }
    fx.backend->route("POST", local ? fromDataPath : generatePath, FakeReply::json(body, status));
    GenerationHost host;
    const QString key = QStringLiteral("2025-03-07_daily");
    if (previous) {
        PreferencesStore &prefs = PreferencesStore::instance();
        (void)TimelineReportCacheStore(reportCacheScope(prefs), prefs).put(key, 1, DateTime::now(), QStringLiteral("旧"));
    }
    host.start({dayOf(QStringLiteral("2025-03-07"), QStringLiteral("今天"), {QStringLiteral("星河")})});
    host.generate();
    QCOMPARE(liveToasts(&host.window), QStringList{QStringLiteral("报告生成失败|") + message});
    QCOMPARE(host.state->reports().value(key), previous ? QStringLiteral("旧") : QString());
    QVERIFY(host.state->generatingKeys().isEmpty());
    QVERIFY(NotificationService::instance().items().isEmpty());
    UserTierState::reset();
}

void ReportGenerationTest::localDigestAndTitle()
{
    InsightsFixture fx;
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    ClockAt clock(DateTime::local(2025, 3, 12, 12));
    timeline_routes::routeReportFromData(*fx.backend, R"({"report":"周报"})");
    {
        // Only blank summaries: nothing is sent.
        GenerationHost host;
        host.start({dayOf(QStringLiteral("2025-03-12"), QStringLiteral("今天"), {QStringLiteral("星河")}, QStringLiteral("  "))});
        host.generate();
        QCOMPARE(fx.backend->countTo(fromDataPath), 0);
        QCOMPARE(liveToasts(&host.window),
                 QStringList{QStringLiteral("报告生成失败|今天暂无已汇总的跟进记录，无法生成日。请先在「识别列表」确认归档并生成跟进摘要，或选择有跟进条目的日期。")});
    }
    GenerationHost host(1);
    host.start({dayOf(QStringLiteral("2025-03-05"), QStringLiteral("3月5日"), {QStringLiteral("星河")})});
    host.generate();
    const Json body = *json::parse(fx.backend->requestsTo(fromDataPath).last().body);
    QCOMPARE(json::stringAt(body, "date_label"), std::optional<QString>(QStringLiteral("2025年3月3日～3月9日")));
    QCOMPARE(json::stringAt(body, "period"), std::optional<QString>(QStringLiteral("weekly")));
    QCOMPARE(json::intAt(body, "company_count"), std::optional<qint64>(1));
    QCOMPARE(host.state->reports().value(QStringLiteral("2025-03-03_weekly")), QStringLiteral("周报"));
    QCOMPARE(NotificationService::instance().items().value(0).subtitle, std::optional<QString>(QStringLiteral("3月3日～3月9日")));
    UserTierState::reset();
}

void ReportGenerationTest::localDigestComesFromUnfilteredDays()
{
    // Under a filter the shown group lacks companies; the report must not.
    InsightsFixture fx;
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    timeline_routes::routeReportFromData(*fx.backend, R"({"report":"日报"})");
    GenerationHost host;
    const TimelineDay all = dayOf(QStringLiteral("2025-03-07"), QStringLiteral("3月7日"), {QStringLiteral("星河"), QStringLiteral("远山")});
    const TimelineDay risky = dayOf(QStringLiteral("2025-03-07"), QStringLiteral("3月7日"), {QStringLiteral("星河")});
    bool failUnfiltered = false;
    host.repo->answer = [&](const TimelineDailyRequest &r) -> std::optional<std::vector<TimelineDay>> {
        if (!r.filterRisk)
            return failUnfiltered ? std::nullopt : std::optional<std::vector<TimelineDay>>(std::vector{all});
        return std::vector{risky};
    };
    host.start({});
    host.state->toggleTag(TimelineState::riskTag);
    QVERIFY(waitUntil([&] { return !host.state->isLoading(); }));
    QCOMPARE(host.group().cards.size(), size_t(1));
    host.generate();
    const Json body = *json::parse(fx.backend->requestsTo(fromDataPath).last().body);
    QCOMPARE(json::intAt(body, "company_count"), std::optional<qint64>(2));
    QVERIFY(json::stringAt(body, "data_block")->contains(QStringLiteral("公司：远山")));
    QCOMPARE(host.state->reportCounts().value(QStringLiteral("2025-03-07_daily")), 2);

    // The unfiltered load fails under the filter: nothing is sent.
    failUnfiltered = true;
    fx.backend->clearRequests();
    host.generate();
    QCOMPARE(fx.backend->countTo(fromDataPath), 0);
    QVERIFY(liveToasts(&host.window).contains(QStringLiteral("报告生成失败|生成失败，请稍后重试")));
    QVERIFY(host.state->generatingKeys().isEmpty());
    UserTierState::reset();
}

void ReportGenerationTest::failedSaveKeepsTheReport()
{
    InsightsFixture fx;
    timeline_routes::routeReport(*fx.backend, R"({"report":"日报"})");
    GenerationHost host;
    host.start({dayOf(QStringLiteral("2025-03-07"), QStringLiteral("3月7日"), {QStringLiteral("星河")})});
    const QString good = PreferencesStore::instance().filePath();
    const QString scope = *host.state->cacheScope();
    // A store whose folder is a file: every write fails, whoever runs the test.
    const QString blocker = QDir(QFileInfo(good).path()).filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    PreferencesStore::resetInstanceForTests(blocker + QStringLiteral("/prefs.json"));
    Logger::resetForTests();
    host.generate();
    const QString key = QStringLiteral("2025-03-07_daily");
    QCOMPARE(host.state->reports().value(key), QStringLiteral("日报"));
    QVERIFY(host.state->generatingKeys().isEmpty());
    QVERIFY(host.state->hasUnsavedReports());
    QCOMPARE(timelineLogCount(QStringLiteral("战报落盘失败(2025-03-07_daily)")), 1);
    QCOMPARE(liveToasts(&host.window),
             QStringList{QStringLiteral("请注意|战报已生成，但未能保存到本机，稍后会自动重试")});
    QCOMPARE(NotificationService::instance().items().size(), 1);

    PreferencesStore::resetInstanceForTests(good);
    QVERIFY(runTask(host.state->refreshOnShow()));
    QVERIFY(!host.state->hasUnsavedReports());
    PreferencesStore &prefs = PreferencesStore::instance();
    QCOMPARE(TimelineReportCacheStore(scope, prefs).read().reports.value(key), QStringLiteral("日报"));
}

void ReportGenerationTest::spaceSwitchKeepsTheOldScope()
{
    InsightsFixture fx;
    auto hold = std::make_shared<ReplyHold>();
    fx.backend->route("POST", generatePath, FakeReply::json(R"({"report":"A 的日报"})").heldBy(hold));
    GenerationHost host;
    host.start({dayOf(QStringLiteral("2025-03-07"), QStringLiteral("3月7日"), {QStringLiteral("星河")})});
    const QString scopeA = *host.state->cacheScope();
    auto generating = host.state->generateReport(host.group());
    QVERIFY(waitUntil([&] { return fx.backend->countTo(generatePath) == 1; }));
    PreferencesStore::instance().setString(QStringLiteral("auth_tenant_id"), QStringLiteral("t2"));
    QVERIFY(runTask(host.state->refreshOnShow()));
    QVERIFY(host.state->reports().isEmpty());
    hold->release();
    QVERIFY(runTask(std::move(generating)));
    const QString key = QStringLiteral("2025-03-07_daily");
    QVERIFY(!host.state->reports().contains(key));
    QVERIFY(host.state->generatingKeys().isEmpty());
    QVERIFY(NotificationService::instance().items().isEmpty());
    PreferencesStore &prefs = PreferencesStore::instance();
    QCOMPARE(TimelineReportCacheStore(scopeA, prefs).read().reports.value(key), QStringLiteral("A 的日报"));
}

} // namespace corvana::test
