/*
 * Checks the sales funnel at each layer: the JSON record, the start times of periods, the counting
 * over local rows, the chart painter, the page, and the hub tab that holds it. Qt Test runs init()
 * and cleanup() around each test and each data row, so every row begins with a new fixture and the
 * same clock. A page test first prepares its source, either rows in the local database or a route
 * on the fake backend, then builds a FunnelHost, waits for the load to end and reads what the page
 * shows. That order matters because the page loads without being asked once it exists. Feature
 * flags, the user tier, the shell registry and the clock are process-wide, so a test that changes
 * them does so before building its host.
 */
#include "funnel_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_tables.h"
#include "app/data/sync/sync_runner.h"
#include "app/insights/funnel/funnel_chart.h"
#include "app/insights/funnel/funnel_module.h"
#include "app/insights/funnel/local_funnel_calculator.h"
#include "app/insights/funnel/sales_funnel.h"
#include "app/insights/funnel/sales_funnel_page.h"
#include "app/insights/funnel/sales_funnel_state.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "insights_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_insights_routes.h"
#include "tests/support/zone_scope.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace std::chrono_literals;
namespace fr = corvana::test::funnel_routes;

namespace {

// Owns the fake backend that the cloud tests route through. It lives from init() to cleanup(), so
// references taken from it must not outlast one test.
std::unique_ptr<test::InsightsFixture> g_funnelFixture;

// Switches the page's source from the backend to the local database. Call it before building a
// FunnelHost, since the first load starts with the page.
void useLocalMode()
{
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
}

// Stores one project that differs from the others in id, stage and creation time; those last two
// are what the funnel counts by. The insert runs to its end before this returns, so a later
// compute() sees the row.
void addProject(const QString &id, const QString &stage, const DateTime &createdAt)
{
    using P = LocalProjectsTable;
    LocalProjectsCompanion row;
    row.set(P::id, id)
        .set(P::clientId, QStringLiteral("c1"))
        .set(P::name, QStringLiteral("商机 ") + id)
        .set(P::salesStage, stage)
        .set(P::createdAt, createdAt)
        .set(P::syncStatus, QStringLiteral("synced"));
    std::ignore = test::runTaskValue(LocalDatabase::current()->insert(row));
}

void addProjects(const QString &stage, int count, const DateTime &createdAt)
{
    // The counter is static so that ids stay distinct across calls: after three "initial" rows p1
    // to p3, a following call for "won" goes on with p4. Restarting at 1 would repeat primary ids
    // within one test.
    static int serial = 0;
    for (int i = 0; i < count; ++i)
        addProject(QStringLiteral("p") + QString::number(++serial), stage, createdAt);
}

// A themed window holding the page, as the hub's tab.
struct FunnelHost
{
    // Declaration order matters here: the provider takes pointers to the controller and the
    // window, so it comes after both and is destroyed before them.
    ThemeController controller{AppThemeMode::dark};
    QWidget window;
    ThemeProvider provider{&controller, &window};
    // Owned by the window through Qt's parent link, so it is not deleted here and is gone once the
    // host leaves scope.
    SalesFunnelPage *page;

    explicit FunnelHost(bool dark = true)
    {
        controller.setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        window.resize(1000, 900);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new SalesFunnelPage(&window);
        column->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // True after a failed load as well as a good one, so tests follow it with a check of
    // shownView(). It can also be true before a reload has begun; where that could happen, tests
    // wait for the expected view or period instead.
    bool settled() const { return !page->state()->isLoading(); }
};

QStringList stageLabels(const SalesFunnel &f)
{
    QStringList out;
    for (const FunnelStageStat &s : f.stages)
        out.append(s.label);
    return out;
}

} // namespace

void FunnelTest::init()
{
    g_funnelFixture = std::make_unique<test::InsightsFixture>();
    // Fixes "now" at 17 March 2025, 10:00, for tests that don't set their own clock. With it, the
    // "week" period starts on 10 March.
    test::ClockAt::set(DateTime::local(2025, 3, 17, 10, 0, 0));
}

void FunnelTest::cleanup()
{
    ShellRegistry::instance().reset();
    UserTierState::reset();
    g_funnelFixture.reset();
}

// ---------------------------------------------------------------- record

void FunnelTest::readsFunnel_data()
{
    // Each row damages one field of a good body by text replacement. The columns hold whether
    // parsing succeeds and how many stages and conversions remain; the two counts are not looked
    // at when it must throw.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<int>("stages");
    QTest::addColumn<int>("conversions");

    // Three stages give two conversions, initial to qualifying and qualifying to won. The counts
    // 3, 2 and 1 differ, so each replacement below hits a single place in the text.
    const QByteArray good = fr::funnelJson({{"initial", 3}, {"qualifying", 2}, {"won", 1}});
    QTest::newRow("whole") << good << true << 3 << 2;
    QByteArray mistypedTop = good;
    mistypedTop.replace("\"total_won\":1", "\"total_won\":\"1\"");
    QTest::newRow("mistyped total") << mistypedTop << false << 0 << 0;
    QByteArray noPeriod = good;
    noPeriod.replace(",\"period\":\"all\"", "");
    QTest::newRow("no period") << noPeriod << false << 0 << 0;
    QByteArray stagesNotList = good;
    // Two replacements are needed, one for each bracket, so that the body stays valid JSON with an
    // object where the list should be. Otherwise json::parse would fail before fromJson is
    // reached.
    stagesNotList.replace("\"stages\":[", "\"stages\":{\"x\":[").replace("],\"total_active\"", "]},\"total_active\"");
    QTest::newRow("stages not a list") << stagesNotList << false << 0 << 0;
    QByteArray badStage = good;
    badStage.replace("\"count\":2", "\"count\":\"2\"");
    // A bad list entry costs that entry alone: two of three stages survive, and both conversions
    // stay because they are read from their own list. A bad top-level field, as in the rows above,
    // rejects the whole record.
    QTest::newRow("one stage mistyped") << badStage << true << 2 << 2;
    QByteArray badConversion = good;
    badConversion.replace("\"count_from\":3", "\"count_from\":null");
    QTest::newRow("one conversion mistyped") << badConversion << true << 3 << 1;
    QByteArray realPercent = good;
    realPercent.replace("\"avg_duration_days\":3.5", "\"avg_duration_days\":4");
    // A whole number in JSON is accepted for a fractional field, so a stay of 4 days reads like
    // one of 3.5 and the stage is kept.
    QTest::newRow("integer stay") << realPercent << true << 3 << 2;
}

void FunnelTest::readsFunnel()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, reads);
    QFETCH(int, stages);
    QFETCH(int, conversions);
    const Json json = json::parse(body).value();
    if (!reads) {
        // Parsing of the text itself has succeeded by now, so the exception comes from the field
        // checks in fromJson.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, SalesFunnel::fromJson(json));
        return;
    }
    const SalesFunnel f = SalesFunnel::fromJson(json);
    QCOMPARE(int(f.stages.size()), stages);
    QCOMPARE(int(f.conversionRates.size()), conversions);
    QCOMPARE(f.period, QStringLiteral("all"));
}

void FunnelTest::writesFunnelInTableOrder()
{
    const SalesFunnel f = SalesFunnel::fromJson(json::parse(fr::funnelJson({{"initial", 3}, {"qualifying", 1}})).value());
    const Json j = f.toJson();
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // The expected order is not alphabetical, so this also fails if the JSON type starts sorting
    // its keys.
    QCOMPARE(keys, (test::utf8List({"stages", "total_active", "total_won", "total_lost", "conversion_rates", "period"})));
    QStringList stageKeys;
    for (auto it = j["stages"][0].begin(); it != j["stages"][0].end(); ++it)
        stageKeys.append(QString::fromStdString(it.key()));
    QCOMPARE(stageKeys, (test::utf8List({"stage", "label", "count", "percentage", "avg_duration_days"})));
    // Reading back what was written and writing it again must give equal JSON, which shows that no
    // field is lost on the way.
    QVERIFY(SalesFunnel::fromJson(j).toJson() == j);
}

void FunnelTest::sinceTimeCountsCalendarDays()
{
    // Europe/Berlin moves its clocks forward on 30 March 2025.
    test::ZoneScope zone("Europe/Berlin");
    // Built after the zone is set, because local() reads the wall clock in the current zone. The
    // span back to 11 March crosses the clock change.
    const DateTime now = DateTime::local(2025, 4, 10, 9, 30);
    const auto month = funnelSinceTime(QStringLiteral("month"), now);
    QVERIFY(month);
    QCOMPARE(month->toLocal().date(), QDate(2025, 3, 11));
    // Thirty calendar days keep the wall time at 9:30. Subtracting 720 hours would cross the
    // 23-hour day and land at 8:30.
    QCOMPARE(month->toLocal().hour(), 9);
    QCOMPARE(month->toLocal().minute(), 30);
    QCOMPARE(funnelSinceTime(QStringLiteral("week"), now)->toLocal().date(), QDate(2025, 4, 3));
    // A quarter is 90 days back, not three months: 10 April minus 90 days is 10 January, which
    // here happens to be the same date.
    QCOMPARE(funnelSinceTime(QStringLiteral("quarter"), now)->toLocal().date(), QDate(2025, 1, 10));
    QCOMPARE(funnelSinceTime(QStringLiteral("quarter"), now)->toLocal().hour(), 9);
    // No start time means no lower limit. An unknown period such as "year" gives the same result
    // as "all" and does not raise an error.
    QVERIFY(!funnelSinceTime(QStringLiteral("all"), now));
    QVERIFY(!funnelSinceTime(QStringLiteral("year"), now));
}

void FunnelTest::isFunnelEmptyRules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("empty");
    QTest::newRow("no stages") << fr::funnelJson({}) << true;
    QTest::newRow("all zero") << fr::funnelJson({{"initial", 0}, {"won", 0}}) << true;
    QTest::newRow("a count") << fr::funnelJson({{"initial", 0}, {"lost", 2}}) << false;
    QByteArray totalsOnly = fr::funnelJson({{"initial", 0}});
    totalsOnly.replace("\"total_active\":0", "\"total_active\":3");
    // Stage counts and totals are looked at separately: every count is 0 here, but a total of 3
    // active deals is enough to make the funnel not empty.
    QTest::newRow("a total without counts") << totalsOnly << false;
}

void FunnelTest::isFunnelEmptyRules()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, empty);
    QCOMPARE(isFunnelEmpty(SalesFunnel::fromJson(json::parse(body).value())), empty);
}

// ---------------------------------------------------------------- local mode

void FunnelTest::localFunnel_data()
{
    QTest::addColumn<QList<int>>("counts"); // initial, qualifying, proposing, negotiating, won, lost
    QTest::addColumn<int>("unknown");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("percentages");
    QTest::addColumn<QStringList>("rates");
    QTest::addColumn<QString>("winRate");

    QTest::newRow("no projects") << QList<int>{0, 0, 0, 0, 0, 0} << 0 << "all" << "empty" << QStringList{}
                                 << QStringList{} << QString();
    // Shares are taken over all counted deals, closed ones included: 2 of 5 is 40.0 and 3 of 5 is
    // 60.0. With no active deals the page lists three rates, without the overall one that ends the
    // next row's list.
    QTest::newRow("only won and lost") << QList<int>{0, 0, 0, 0, 2, 3} << 0 << "all" << "content"
                                       << test::utf8List({"0.0", "0.0", "0.0", "0.0", "40.0", "60.0"})
                                       << test::utf8List({"0.0%", "0.0%", "0.0%"}) << QStringLiteral("40.0%");
    // The three deals in the unknown stage must not enter the sum. The shares use 4+2+1+0+1+2 =
    // 10, so 4 gives 40.0; with 13 it would be 30.8. The first three rates compare neighbours, 2
    // of 4, 1 of 2 and 0 of 1, and the last is won over all, 1 of 10.
    QTest::newRow("4/2/1/0/1/2 and an unknown stage")
        << QList<int>{4, 2, 1, 0, 1, 2} << 3 << "all" << "content"
        << test::utf8List({"40.0", "20.0", "10.0", "0.0", "10.0", "20.0"})
        << test::utf8List({"50.0%", "50.0%", "0.0%", "10.0%"}) << QStringLiteral("10.0%");
    QTest::newRow("month, old projects left out")
        << QList<int>{1, 0, 0, 0, 0, 0} << 0 << "month" << "content"
        << test::utf8List({"100.0", "0.0", "0.0", "0.0", "0.0", "0.0"})
        << test::utf8List({"0.0%", "0.0%", "0.0%", "0.0%"}) << QStringLiteral("0.0%");
}

void FunnelTest::localFunnel()
{
    QFETCH(QList<int>, counts);
    QFETCH(int, unknown);
    QFETCH(QString, period);
    QFETCH(QString, view);
    QFETCH(QStringList, percentages);
    QFETCH(QStringList, rates);
    QFETCH(QString, winRate);
    // A daylight-saving change inside the month: 30 calendar days, not 30 × 24 hours.
    test::ZoneScope zone("Europe/Berlin");
    // Set after the zone and before any load: this moment is both the test's reference and,
    // through the clock below, the one the calculator measures the period from.
    const DateTime now = DateTime::local(2025, 4, 10, 9, 30);
    test::ClockAt clock(now);
    useLocalMode();
    // The counts column is matched to this order by index, so a change in the stage order means
    // reordering every row's counts too.
    const QStringList keys = salesStageOrder();
    for (int i = 0; i < keys.size(); ++i)
        addProjects(keys.at(i), counts.at(i), DateTime::local(2025, 4, 1));
    addProjects(QStringLiteral("stalled"), unknown, DateTime::local(2025, 4, 1));
    if (period == u"month") {
        addProjects(QStringLiteral("initial"), 1, DateTime::local(2025, 3, 11, 9, 30)); // exactly at the start: in
        addProjects(QStringLiteral("won"), 2, DateTime::local(2025, 3, 11, 9, 29));      // a minute before: out
        addProjects(QStringLiteral("lost"), 1, DateTime::local(2025, 3, 11, 8, 45));     // 30 × 24 h would count it
        const SalesFunnel month = test::runTaskValue(LocalFunnelCalculator(LocalDatabase::current()).compute(period));
        // One deal from the row's counts plus the one exactly at the start makes 2. The start is
        // 11 March 9:30 local time, so the bound is inclusive and the deals at 9:29 and 8:45 stay
        // out.
        QCOMPARE(month.totalActive, 2);
        QCOMPARE(month.totalWon, 0);
        QCOMPARE(month.totalLost, 0);
        const SalesFunnel all = test::runTaskValue(LocalFunnelCalculator(LocalDatabase::current()).compute(QStringLiteral("all")));
        // Shows that the excluded deals are really stored: 1 + 1 + 2 + 1 = 5 without a time limit.
        QCOMPARE(all.totalActive + all.totalWon + all.totalLost, 5);
        return;
    }

    const SalesFunnel f = test::runTaskValue(LocalFunnelCalculator(LocalDatabase::current()).compute(period));
    QCOMPARE(f.period, period);
    // All six known stages are present even with zero deals, and the unknown one adds no seventh.
    QCOMPARE(int(f.stages.size()), 6);
    // The one label helper's labels, not the old "初步接触" and "商务谈判".
    QCOMPARE(stageLabels(f), (test::utf8List({"初接触", "需求确认", "方案报价", "谈判中", "已成交", "已流失"})));
    QStringList shares;
    for (const FunnelStageStat &s : f.stages) {
        shares.append(QString::number(s.percentage, 'f', 1));
        QVERIFY(!s.avgDurationDays);
    }
    // An empty list in the data row means the shares are not compared, as for the funnel without
    // projects.
    if (!percentages.isEmpty())
        QCOMPARE(shares, percentages);
    // Active covers the first four stages; won and lost, at indexes 4 and 5, have totals of their
    // own.
    QCOMPARE(f.totalActive, qint64(counts[0] + counts[1] + counts[2] + counts[3]));

    // Built after the rows are stored, so that the page's own first load, over its default period,
    // counts the same deals as the direct compute() above.
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), view);
    if (view == u"empty") {
        QVERIFY(isFunnelEmpty(f));
        return;
    }
    QStringList shownRates;
    for (const QStringList &t : host.page->conversionTexts())
        shownRates.append(t.at(1));
    QCOMPARE(shownRates, rates);
    QCOMPARE(host.page->statTiles().at(3)->value(), winRate);
    // Picks out the 4/2/1/0/1/2 row. Its overall rate reads 10 → 1, which leaves the three unknown
    // deals out of the left side.
    if (counts.at(0) == 4) {
        const QStringList last = host.page->conversionTexts().last();
        QCOMPARE(last.at(0), QStringLiteral("全部 → 已成交"));
        QCOMPARE(last.at(2), QStringLiteral("10 → 1"));
        QCOMPARE(host.page->conversionTexts().first().at(0), QStringLiteral("初接触 → 需求确认"));
        QVERIFY(!host.page->chart()->showsEmpty());
    }
    // Picks out the row with closed deals alone. The page shows its content and a win rate while
    // the chart inside it is empty, since there is no active deal to draw.
    if (counts.at(0) == 0 && counts.at(4) == 2) {
        QVERIFY(host.page->chart()->showsEmpty());
        QCOMPARE(host.page->statTiles().at(0)->value(), QStringLiteral("0"));
    }
}

void FunnelTest::localFailureShowsErrorCard()
{
    useLocalMode();
    // A database that cannot open: its folder is a file.
    const QString dir = QFileInfo(LocalDatabase::filePathFor(LocalDatabase::currentTenantKey())).absolutePath();
    // Creates the parent folder but not the folder itself, whose path the next lines take up with
    // a plain file. The parent is needed because QFile does not create missing folders.
    QDir().mkpath(QFileInfo(dir).absolutePath());
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), QStringLiteral("error"));
    QCOMPARE(host.page->state()->error(), QStringLiteral("加载失败，请重试"));
    QVERIFY(Logger::ringLines().join(u'\n').contains(QStringLiteral("加载销售漏斗数据失败")));
}

// Deals another device made arrive with a pull while the tab is open: it
// counts them, over the period the user chose.
void FunnelTest::pullReloadsTheOpenPeriod()
{
    useLocalMode();
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), QStringLiteral("empty"));
    // Leaves the default period, so that the checks below can tell a reload of the chosen period
    // from a reload of "all", which would count the two won deals as well.
    host.page->state()->choosePeriod(QStringLiteral("week"));
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    addProjects(QStringLiteral("initial"), 3, DateTime::local(2025, 3, 16));
    addProjects(QStringLiteral("won"), 2, DateTime::local(2025, 2, 20)); // before the week
    SyncResult run;
    run.applied = 5;
    // Nothing tells the page about the inserted rows; this report of a run with applied changes is
    // what makes it load again.
    SyncRunNotifier::instance().reportRun(run);
    // Waits for the view and not for settled(), which may still be true from the load before.
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"content"; }));
    QCOMPARE(host.page->state()->period(), QStringLiteral("week"));
    QCOMPARE(host.page->statTiles().at(0)->value(), QStringLiteral("3"));
    QCOMPARE(host.page->statTiles().at(1)->value(), QStringLiteral("0"));
}

// ---------------------------------------------------------------- cloud mode

void FunnelTest::cloudRequestAndAnswers_data()
{
    QTest::addColumn<int>("kind"); // 0 ok, 1 no content, 2 server error, 3 mistyped
    QTest::addColumn<QString>("view");
    QTest::newRow("200") << 0 << "content";
    QTest::newRow("204") << 1 << "error";
    QTest::newRow("500") << 2 << "error";
    QTest::newRow("mistyped body") << 3 << "error";
}

void FunnelTest::cloudRequestAndAnswers()
{
    QFETCH(int, kind);
    QFETCH(QString, view);
    auto &backend = *g_funnelFixture->backend;
    switch (kind) {
    case 0:
        fr::routeFunnel(backend, fr::funnelJson({{"initial", 3}, {"qualifying", 1}, {"won", 1}}));
        break;
    case 1:
        fr::routeNoContent(backend);
        break;
    case 2:
        fr::routeServerError(backend);
        break;
    default:
        fr::routeMistyped(backend);
        break;
    }
    // The route has to be in place by now, because building the page sends the request.
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), view);
    const auto r = backend.requestsTo(fr::funnelPath).last();
    QCOMPARE(r.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(r.query(QStringLiteral("period")), QStringLiteral("all"));
    if (view == u"error") {
        QVERIFY(host.page->errorCard()->isVisible());
        QCOMPARE(host.page->state()->error(), QStringLiteral("加载失败，请重试"));
        // The log keeps the failed operation, while the card shows the user a general message.
        QVERIFY(Logger::ringLines().join(u'\n').contains(QStringLiteral("获取销售漏斗数据")));
        // "重新加载" loads again.
        fr::routeFunnel(backend, fr::funnelJson({{"initial", 1}}));
        QTest::mouseClick(host.page->errorCard()->reloadButton(), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"content"; }));
    } else {
        // The active tile sums 3 and 1. The win rate is the one won deal over all five, 20.0%.
        QCOMPARE(host.page->statTiles().at(0)->value(), QStringLiteral("4"));
        QCOMPARE(host.page->statTiles().at(3)->value(), QStringLiteral("20.0%"));
    }
}

void FunnelTest::secondPeriodChoiceWins()
{
    auto &backend = *g_funnelFixture->backend;
    auto hold = std::make_shared<test::ReplyHold>();
    // The count tells which answer is on screen: 7 for the week, 30 for the month and 1 for the
    // first load. Only the week's reply is held back, so it can arrive after the month's.
    backend.route("GET", fr::funnelPath, [hold](const test::RecordedRequest &r) {
        const QString period = r.query(QStringLiteral("period"));
        const int n = period == u"week" ? 7 : period == u"month" ? 30 : 1;
        test::FakeReply reply = test::FakeReply::json(fr::funnelJson({{"initial", n}}, period));
        if (period == u"week")
            reply.hold = hold;
        return reply;
    });
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    host.page->periodSelect()->pick(QStringLiteral("week"));
    // Makes sure the week's request has reached the backend before the second choice, otherwise
    // there would be no late answer to drop.
    QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));
    host.page->periodSelect()->pick(QStringLiteral("month"));
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->state()->data()->period, QStringLiteral("month"));
    hold->release();
    // Gives the released week reply time to arrive. The month's data and its 30 deals must still
    // be there afterwards.
    QTest::qWait(100);
    QCOMPARE(host.page->state()->data()->period, QStringLiteral("month"));
    QCOMPARE(host.page->statTiles().at(0)->value(), QStringLiteral("30"));
    QCOMPARE(host.page->periodSelect()->shownText(), QStringLiteral("近30天"));
    // The current value again does nothing.
    const int requests = backend.countTo(fr::funnelPath);
    host.page->periodSelect()->pick(QStringLiteral("month"));
    // Leaves a moment for an unwanted request to show up before the counts are compared.
    QTest::qWait(30);
    QCOMPARE(backend.countTo(fr::funnelPath), requests);
}

void FunnelTest::oneMistypedStageIsSkipped()
{
    auto &backend = *g_funnelFixture->backend;
    QByteArray body = fr::funnelJson({{"initial", 3}, {"qualifying", 2}, {"proposing", 1}});
    body.replace("\"count\":2", "\"count\":\"2\"");
    fr::routeFunnel(backend, body);
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), QStringLiteral("content"));
    // The "qualifying" entry was dropped in parsing, so initial and proposing remain, and the log
    // holds one line for the skipped entry.
    QCOMPARE(host.page->chart()->activeStages().size(), 2);
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("无法解析，已跳过")).size(), 1);
}

// ---------------------------------------------------------------- painter

void FunnelTest::painterWidths()
{
    const AppPalette &palette = AppPalette::dark();
    QList<FunnelStageStat> stages;
    // The middle stage is empty on purpose, to test the minimum width between two filled rows. The
    // percentage is not filled in, so the expected widths follow from the counts.
    for (const auto &[key, count] : QList<std::pair<const char *, int>>{{"initial", 6}, {"qualifying", 0}, {"proposing", 2}}) {
        FunnelStageStat s;
        s.stage = QString::fromLatin1(key);
        s.label = salesStageLabel(s.stage);
        s.count = count;
        stages.append(s);
    }
    const QSize size(540, 320);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read; its destructor finishes the
        // drawing.
        QPainter painter(&image);
        FunnelChartPainter(stages, palette).paint(painter, size);
    }
    // maxWidth 500: the empty stage's row starts at 30 % of it, the last row keeps its width.
    const qreal h = (size.height() - 20) / 3.0;
    // Measures the painted width of one pixel line as the distance between the first and last
    // pixel that is not black. A line with nothing on it gives 1, not 0.
    auto spanAt = [&](int y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < size.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::black)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        return right - left + 1;
    };
    // The rows are (320 - 20) / 3 = 100 high after a 10 pixel margin, so the second begins at 110
    // and the third at 210. Sampling a pixel or two inside avoids the edge between rows.
    const int zeroTop = int(10 + h) + 1;
    QVERIFY2(qAbs(spanAt(zeroTop) - 150) <= 3, qPrintable(QString::number(spanAt(zeroTop))));
    const int lastTop = int(10 + 2 * h) + 2;
    const int lastBottom = int(10 + 3 * h) - 2;
    // The width is 30% of 500 plus the stage's share of the remaining 350: 2 of 8 deals gives 150
    // + 87.5, cut to 237. The tolerance of 3 covers smoothed and slanted edges.
    const int expectedLast = int(150 + 350 * 2 / 8.0);
    QVERIFY2(qAbs(spanAt(lastTop) - expectedLast) <= 3, qPrintable(QString::number(spanAt(lastTop))));
    QVERIFY(qAbs(spanAt(lastBottom) - spanAt(lastTop)) <= 1);
    // The fill is the stage colour at 0.7 over the canvas.
    const QColor fill = image.pixelColor(size.width() / 2 - 100, 20);
    const QColor stage = stageBadgeStyle(QStringLiteral("initial"), palette).foreground;
    // The black canvas adds nothing to the blend, so the red channel should be 0.7 times the stage
    // colour's, within rounding.
    QVERIFY2(qAbs(fill.red() - qRound(stage.red() * 0.7)) <= 2, qPrintable(fill.name()));
}

// ---------------------------------------------------------------- wiring

void FunnelTest::reportButtonHandsTheError()
{
    auto &backend = *g_funnelFixture->backend;
    fr::routeServerError(backend);
    {
        // No opener: the button is inert.
        FunnelHost host;
        QVERIFY(test::waitUntil([&] { return host.settled(); }));
        QVERIFY(!host.page->errorCard()->reportButton()->isActive());
    }
    QList<std::pair<QString, QString>> reports;
    // Set before the second host is built, which must then offer an active button. The lambda
    // refers to the local list, so it may be called only while this test runs.
    ShellRegistry::instance().setFeedbackOpener([&](QWidget *, const FeedbackRequest &request) {
        reports.append({request.page, request.errorContext.value_or(QString())});
    });
    FunnelHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QVERIFY(host.page->errorCard()->reportButton()->isActive());
    QTest::mouseClick(host.page->errorCard()->reportButton(), Qt::LeftButton);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).first, QStringLiteral("销售漏斗"));
    QCOMPARE(reports.at(0).second, QStringLiteral("加载失败，请重试"));
}

void FunnelTest::hubRebuildsOnEpoch()
{
    auto &backend = *g_funnelFixture->backend;
    // The reply repeats the requested period, which lets the checks on data()->period show which
    // request the page is displaying.
    backend.route("GET", fr::funnelPath, [](const test::RecordedRequest &r) {
        return test::FakeReply::json(fr::funnelJson({{"initial", 2}}, r.query(QStringLiteral("period"))));
    });
    registerFunnelInto(ShellRegistry::instance());
    ThemeController controller{AppThemeMode::dark};
    QWidget window;
    ThemeProvider provider{&controller, &window};
    window.resize(1100, 800);
    auto *column = new QVBoxLayout(&window);
    auto *hub = new ClientHub(QStringLiteral("client_hub_1"), &window);
    column->addWidget(hub);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    hub->switchTab(5);
    auto *first = qobject_cast<SalesFunnelPage *>(hub->tabPage(5));
    QVERIFY(first);
    QCOMPARE(first->objectName(), QStringLiteral("funnel_epoch_0"));
    QVERIFY(test::waitUntil([&] { return !first->state()->isLoading(); }));
    first->periodSelect()->pick(QStringLiteral("quarter"));
    // Both conditions are needed: the page already holds data for "all", so not loading alone
    // could be true before the new choice is loaded.
    QVERIFY(test::waitUntil([&] { return !first->state()->isLoading() && first->state()->data()->period == u"quarter"; }));
    // Taken before the rebuild, since the plain pointer may dangle afterwards. QPointer turns null
    // when the page is destroyed, which the last check waits for.
    QPointer<SalesFunnelPage> old(first);
    hub->refreshContractsTab();
    auto *fresh = qobject_cast<SalesFunnelPage *>(hub->tabPage(5));
    QVERIFY(fresh && fresh != first);
    QCOMPARE(fresh->objectName(), QStringLiteral("funnel_epoch_1"));
    // The rebuilt page starts over with its default period; the "quarter" chosen on the old page
    // is not carried across.
    QCOMPARE(fresh->state()->period(), QStringLiteral("all"));
    QVERIFY(test::waitUntil([&] { return !fresh->state()->isLoading(); }));
    QCOMPARE(fresh->state()->data()->period, QStringLiteral("all"));
    QVERIFY(test::waitUntil([&] { return old.isNull(); }));
}

void FunnelTest::screenshots()
{
    auto &backend = *g_funnelFixture->backend;
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        auto hold = std::make_shared<test::ReplyHold>();
        QByteArray body = fr::funnelJson({{"initial", 8}, {"qualifying", 5}, {"proposing", 3}, {"negotiating", 2},
                                          {"won", 4}, {"lost", 2}});
        fr::routeFunnel(backend, body);
        // Replaces the route just set with one whose reply waits, so that the loading view stays
        // up long enough to be grabbed.
        backend.route("GET", fr::funnelPath, test::FakeReply::json(body).heldBy(hold));
        FunnelHost host(dark);
        QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));
        QCOMPARE(host.page->shownView(), QStringLiteral("loading"));
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("funnel-loading") + suffix)));
        hold->release();
        QVERIFY(test::waitUntil([&] { return host.settled(); }));
        QCOMPARE(host.page->shownView(), QStringLiteral("content"));
        // Lets pending layout and paint events run before the window is grabbed.
        QTest::qWait(30);
        QWidget *canvas = host.page->chart()->canvas();
        QVERIFY(canvas && canvas->isVisible());
        const QImage shot = host.window.grab().toImage();
        // The first row's middle, in the first stage's colour at 0.7 over the card.
        const QPoint mid = canvas->mapTo(&host.window, QPoint(canvas->width() / 2 - 60, 20));
        const QColor sampled = shot.pixelColor(mid);
        const QColor stage = stageBadgeStyle(QStringLiteral("initial"), palette).foreground;
        // Compares the hue because the fill is translucent and its brightness depends on the card
        // beneath, which differs by theme. QColor gives -1 as the hue of a grey, and for such a
        // stage colour the check is skipped.
        QVERIFY2(qAbs(sampled.hue() - stage.hue()) <= 12 || stage.hue() < 0, qPrintable(sampled.name()));
        QCOMPARE(host.page->statTiles().at(1)->value(), QStringLiteral("4"));
        QVERIFY(shot.save(test::artifactPath(QStringLiteral("funnel-content") + suffix)));

        fr::routeFunnel(backend, fr::funnelJson({{"initial", 0}}));
        // Loads through the state directly, so the same window moves from content to empty and
        // then to error. The result is expected to be true for the server error below as well, so
        // it does not mean that data arrived; the view check does that.
        QVERIFY(test::runTask(host.page->state()->load()));
        QCOMPARE(host.page->shownView(), QStringLiteral("empty"));
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("funnel-empty") + suffix)));

        fr::routeServerError(backend);
        QVERIFY(test::runTask(host.page->state()->load()));
        QCOMPARE(host.page->shownView(), QStringLiteral("error"));
        QVERIFY(host.page->errorCard()->reloadButton()->isVisible());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("funnel-error") + suffix)));
    }
}

#include "moc_funnel_test.cpp"
