/*
 * Drives the work log page in a real window over a scripted repository and checks what its views,
 * cards, report bars and dialogs show. Each test builds an InsightsFixture first, then, where
 * needed, pins the clock or stores reports, and then creates and starts the page. Loads can be
 * held at gates and backend replies at a ReplyHold, which lets a test look at the state in between
 * and choose the order of answers. Since loads and dialogs finish through the event loop, checks
 * come after waitUntil, settle or processEvents.
 */
#include "work_log_test.h"
#include "work_log_fixture.h"

#include "insights_fixture.h"
#include "app/core/preferences_store.h"
#include "app/data/sync/sync_runner.h"
#include "app/insights/notifications/notifications_module.h"
#include "app/insights/reports/timeline_report_cache.h"
#include "app/insights/reports/war_report_bar.h"
#include "app/insights/reports/war_report_view.h"
#include "app/insights/timeline/timeline_cards.h"
#include "app/insights/timeline/work_log_page.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/lazy_card_list.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/clock_at.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace corvana::test {

namespace {

// A main-window stand-in that records what the page asks of it.
struct WorkLogShell : QWidget, ShellServices
{
    void showSection(SectionId) override {}
    void switchSection(SectionId) override {}
    void openInSection(const SectionRequest &) override {}
    void reloadSection(SectionId, bool) override {}
    void openPending(const std::optional<QString> &, bool) override {}
    void openClient(const QString &, const std::optional<QString> &, const std::optional<QString> &) override {}
    void focusClient(const std::optional<QString> &) override {}
    void openTimeline(int) override {}
    void openAgentWorkspace(bool) override {}
    void pushRoute(const QString &) override {}
    void refreshPendingCount() override {}
    void reportPendingCount(int) override {}
    void reportClientOpened(const QString &, const std::optional<QString> &) override {}
    void reportNavigationConsumed() override {}
    void showPendingForCompany(const QString &company, const QDate &first, const QDate &last) override
    {
        // One string per call, company|first|last with ISO dates, so that a single comparison
        // covers the whole request, such as 星河科技|2025-03-03|2025-03-09.
        pending.append(company + QLatin1Char('|') + first.toString(Qt::ISODate) + QLatin1Char('|')
                       + last.toString(Qt::ISODate));
    }
    QStringList pending;
};

// A page in a themed window, started over a scripted repository.
struct PageHost
{
    ThemedWindow host;
    std::shared_ptr<ScriptedTimelineRepo> repo = std::make_shared<ScriptedTimelineRepo>();
    // Raw because the window, as its Qt parent, owns the page.
    WorkLogPage *page = nullptr;

    // Shows the page but does not start it, so a test can still set days, answer or hold before
    // the first load. Period 0 groups by day and 1 by week.
    explicit PageHost(bool dark = true, int period = 0)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 800))
    {
        host.column->setContentsMargins(0, 0, 0, 0);
        page = new WorkLogPage(period, repo, &host.window);
        host.column->addWidget(page);
        (void)host.show();
    }
    void start(std::vector<TimelineDay> days)
    {
        // Set before the page starts, since the first load reads them. They have no effect while
        // repo->answer is set.
        repo->days = std::move(days);
        page->start();
        settle();
    }
    void settle()
    {
        // Returns at once if no load is running, so the load has to be triggered before settle is
        // called. The events processed afterwards let queued updates reach the widgets before a
        // test reads them.
        QVERIFY(waitUntil([&] { return !page->state().isLoading(); }));
        QCoreApplication::processEvents();
    }
    TimelineGroupCard *card(const QString &key) const { return page->cardFor(key); }
};

// Looks at the topmost route alone: the result is null when no dialog is open and also when the
// top one holds something else, such as the confirm dialog.
WarReportView *openView()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? qobject_cast<WarReportView *>(route->content()) : nullptr;
}

// Stores a finished report under the page's cache key. The fixed time is the source of the 09:05
// in the expected texts. The count is the number of follow-ups the report covered, and none means
// there is no baseline to compare with. Callers do this after the fixture exists and before the
// page is built.
void putReport(const QString &key, std::optional<int> count, const QString &text = QStringLiteral("# 日报\n- 星河：已报价"))
{
    PreferencesStore &prefs = PreferencesStore::instance();
    (void)TimelineReportCacheStore(reportCacheScope(prefs), prefs)
        .put(key, count, DateTime::local(2025, 3, 7, 9, 5), text);
}

void closeRoutes()
{
    // Ends only when no route is left, so it depends on finish taking the route off the top before
    // it returns. The result 0 means not confirmed.
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    QCoreApplication::processEvents();
}

// Three days, newest first, that all fall in the week from Monday 2025-03-03 to Sunday 2025-03-09:
// three daily groups, but a single weekly one keyed 2025-03-03 with 2 + 0 + 1 = 3 follow-ups.
std::vector<TimelineDay> sampleDays()
{
    TimelineDay today = dayOf(QStringLiteral("2025-03-07"), QStringLiteral("今天"), {QStringLiteral("星河科技"), QStringLiteral("远山贸易")});
    today.companyCards[0].salesStage = QStringLiteral("proposing");
    today.companyCards[0].customerLevel = QStringLiteral("A");
    // Three names, though the card is expected to show just the first two; pictures() checks for
    // 王经理、李工.
    today.companyCards[0].mergedContactNames = {QStringLiteral("王经理"), QStringLiteral("李工"), QStringLiteral("赵总")};
    today.companyCards[0].entries[0].needs = {QStringLiteral("样品"), QStringLiteral("报价单")};
    today.companyCards[0].entries[0].amount = QStringLiteral("12万");
    today.companyCards[0].entries[0].nextAction = QStringLiteral("周五前发合同");
    // Gives the entry the screenshot chip that companyAndScreenshotTaps activates.
    today.companyCards[0].entries[0].screenshotCount = 2;
    // The control character is there to be stripped: pictures() checks that it does not reach the
    // label, and also expects this card to be the one at risk.
    today.companyCards[1].entries[0].summary = QStringLiteral("客户担心交期\x01，要再确认");
    today.companyCards[1].entries[0].source = QStringLiteral("manual");
    // The day's totals are set by hand, as dayOf fills in the company, follow-up and lead counts
    // but does not derive these from the entries.
    today.needsCount = 1;
    today.amountCount = 1;
    today.nextActionCount = 1;
    today.newLeadsCount = 1;
    // No companies and two new leads: a day with content but without a card or follow-up.
    TimelineDay leads = dayOf(QStringLiteral("2025-03-06"), QStringLiteral("昨天"), {}, {}, 2);
    TimelineDay older = dayOf(QStringLiteral("2025-03-03"), QStringLiteral("3月3日"), {QStringLiteral("海川")});
    return {today, leads, older};
}

} // namespace

void WorkLogPageTest::staleAnswersAreDropped()
{
    InsightsFixture fx;
    PageHost h;
    h.repo->days = sampleDays();
    // The page is started directly here, because PageHost::start would settle and so wait for an
    // answer that the gate keeps back.
    h.repo->hold = true;
    h.page->start();
    QVERIFY(waitUntil([&] { return h.repo->gates.size() == 1; }));
    QCOMPARE(h.page->view(), WorkLogPage::View::loading);
    // "日" → "周" while the daily load runs: the daily answer is dropped.
    h.page->state().setPeriod(1);
    // A second gate shows that the weekly load went out without waiting for the daily one.
    QVERIFY(waitUntil([&] { return h.repo->gates.size() == 2; }));
    QCOMPARE(h.repo->requests[1].days, 60);
    // Affects later calls alone. The two already waiting stay held until their own gates open.
    h.repo->hold = false;
    // The newer answer arrives first and the older one last, the order in which a stale answer
    // would overwrite the list if it were accepted.
    h.repo->gates[1]->open();
    QVERIFY(waitUntil([&] { return !h.page->state().isLoading(); }));
    h.repo->gates[0]->open();
    QCoreApplication::processEvents();
    QCOMPARE(h.page->state().periodIndex(), 1);
    // Tells the two answers apart: the weekly list starts with its Monday, while the same days
    // grouped daily would start with 2025-03-07.
    QCOMPARE(h.page->list()->rowKeys().value(0), QStringLiteral("2025-03-03"));

    // Typing and a tag tap: the tap loads at once with the keyword, the
    // debounce loads again when it fires.
    h.repo->requests.clear();
    h.page->searchBar()->search()->setText(QStringLiteral("abc"));
    h.page->searchBar()->chip(TimelineState::needsTag)->activate();
    // Checked without waiting: with hold off, the repository records the request during the tap
    // itself. Exactly one also shows that typing alone has not loaded yet.
    QCOMPARE(h.repo->requests.size(), 1);
    QCOMPARE(h.repo->requests[0].keyword, QStringLiteral("abc"));
    QVERIFY(h.repo->requests[0].filterNeeds);
    QVERIFY(h.page->state().debounceTimer()->isActive());
    // Stopped and then fired by hand, so the test neither waits out the interval nor sees a
    // second, real timeout. The empty braces build the private argument that Qt gives this signal.
    h.page->state().debounceTimer()->stop();
    Q_EMIT h.page->state().debounceTimer()->timeout({});
    h.settle();
    QVERIFY(h.repo->requests.size() >= 2);
}

void WorkLogPageTest::filtersAndEmptyViews()
{
    InsightsFixture fx;
    PageHost h;
    // The answer depends on the filter: risk finds nothing, amount fails, and anything else
    // returns one day with two new leads. An empty list and nullopt must stay distinct, because
    // they lead to different views.
    h.repo->answer = [](const TimelineDailyRequest &r) -> std::optional<std::vector<TimelineDay>> {
        if (r.filterRisk)
            return std::vector<TimelineDay>{};
        if (r.filterAmount)
            return std::nullopt;
        return std::vector{dayOf(QStringLiteral("2025-03-06"), QStringLiteral("昨天"), {}, {}, 2)};
    };
    h.start({});
    // A week of new leads only stays without a filter, and says so.
    QCOMPARE(h.page->view(), WorkLogPage::View::list);
    QVERIFY(h.card(QStringLiteral("2025-03-06"))->summaryTexts().contains(QStringLiteral("仅新线索")));
    // A keyword of spaces goes to the source but filters nothing.
    h.page->state().setKeyword(QStringLiteral("   "));
    Q_EMIT h.page->state().debounceTimer()->timeout({});
    h.settle();
    // The spaces arrive untrimmed, yet the list view below shows that they do not count as an
    // active filter.
    QCOMPARE(h.repo->requests.last().keyword, QStringLiteral("   "));
    QCOMPARE(h.page->view(), WorkLogPage::View::list);
    h.page->state().toggleTag(TimelineState::riskTag);
    h.settle();
    // The load succeeded with no days. With a filter on that is noMatch, which offers to clear the
    // filters, rather than empty.
    QCOMPARE(h.page->view(), WorkLogPage::View::noMatch);
    QCOMPARE(h.page->stateView()->actionButton()->label(), QStringLiteral("清除筛选"));
    h.page->stateView()->actionButton()->activate();
    h.settle();
    QVERIFY(!h.page->state().hasActiveFilter());
    QCOMPARE(h.page->view(), WorkLogPage::View::list);
    h.page->state().toggleTag(TimelineState::amountTag);
    h.settle();
    QCOMPARE(h.page->view(), WorkLogPage::View::error);
    QCOMPARE(h.page->state().error(), std::optional<QString>(QStringLiteral("加载工作日志失败，请重试")));
    // The reset button takes the amount filter off again, so the next request gets the answer with
    // the leads and the error view goes away.
    h.page->searchBar()->resetButton()->activate();
    h.settle();
    QCOMPARE(h.page->view(), WorkLogPage::View::list);
    // Clearing the function makes the repository fall back to its list. That list is empty and no
    // filter is left, so this time the view is empty and not noMatch.
    h.repo->answer = {};
    h.repo->days = {};
    h.page->pullToRefresh();
    h.settle();
    QCOMPARE(h.page->view(), WorkLogPage::View::empty);
}

void WorkLogPageTest::pullOnTheListReloads()
{
    InsightsFixture fx;
    PageHost h;
    h.start(sampleDays());
    // Later checks count from here, so they do not depend on how many loads starting the page
    // takes.
    const qsizetype loads = h.repo->requests.size();
    QWidget *viewport = h.page->list()->viewport();
    // One wheel notch upwards: an angle of 120 and no pixel distance, so the list has to work from
    // the angle.
    const auto turnUp = [viewport] {
        const QPointF at(300, 100);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    };
    // Half a turn's angle counts towards the 80 pixels: one turn at the top is not yet a pull.
    turnUp();
    // No settle here, as no load is expected. The events are processed so that a reload, had one
    // been asked for, could show up in the count.
    QCoreApplication::processEvents();
    QCOMPARE(h.repo->requests.size(), loads);
    // The second notch brings the sum from 60 to 120, past the 80 pixels, and causes exactly one
    // reload.
    turnUp();
    h.settle();
    QCOMPARE(h.repo->requests.size(), loads + 1);
    // The drag runs from y 40 to y 120, exactly 80 pixels, so reaching the threshold is enough and
    // it need not be passed.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 40));
    // Built by hand to carry the held left button. A move has no button of its own, hence NoButton
    // first and LeftButton in the set of pressed ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 120), viewport->mapToGlobal(QPointF(300, 120)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(300, 120));
    h.settle();
    QCOMPARE(h.repo->requests.size(), loads + 2);
}

// Follow-ups another device wrote arrive with a sync pull while the page is
// open: it reads its period again with the filters on; an unstarted page waits.
void WorkLogPageTest::syncPullReloadsTheFilteredPeriod()
{
    InsightsFixture fx;
    PageHost h(true, 1);
    // Exists at the same time as the started page, so the same sync report could reach both.
    PageHost unstarted;
    h.start({});
    QCOMPARE(h.page->view(), WorkLogPage::View::empty);
    h.page->state().toggleTag(TimelineState::needsTag);
    h.settle();
    QCOMPARE(h.page->view(), WorkLogPage::View::noMatch);
    // Changes what the next load will return. Nothing reloads by itself, so the view stays on
    // noMatch until the sync report.
    h.repo->days = sampleDays();
    SyncResult run;
    // A run that applied something, which is what gives the page a reason to read again.
    run.applied = 3;
    SyncRunNotifier::instance().reportRun(run);
    // Waits for the view and not for loading to end: if the reload starts a little after the
    // report, settle alone could return before it has begun.
    QVERIFY(waitUntil([&] { return h.page->view() == WorkLogPage::View::list; }));
    h.settle();
    // The repository returns its days whatever the filter flags say, so the list view proves just
    // the reload. That the filter survived has to be read from the request.
    QVERIFY(h.repo->requests.last().filterNeeds);
    QCOMPARE(h.repo->requests.last().days, h.repo->requests.first().days);
    QCOMPARE(h.page->periodSwitch()->selectedIndex(), 1);
    QVERIFY(unstarted.repo->requests.isEmpty());
}

void WorkLogPageTest::companyAndScreenshotTaps()
{
    InsightsFixture fx;
    // The id is the one dayOf makes from the company name, so tapping the card leads to this
    // route.
    fx.backend->route("GET", QStringLiteral("/api/v1/clients/id-星河科技"),
                      FakeReply::json(R"({"id":"id-星河科技","name":"星河科技"})"));
    // The page gets this shell as its parent instead of a PageHost window, so that its request for
    // the pending list ends up in shell.pending.
    WorkLogShell shell;
    shell.resize(1100, 800);
    auto *column = new QVBoxLayout(&shell);
    auto repo = std::make_shared<ScriptedTimelineRepo>();
    repo->days = sampleDays();
    auto *page = new WorkLogPage(1, repo, &shell);
    column->addWidget(page);
    shell.show();
    page->start();
    QVERIFY(waitUntil([&] { return page->state().isLoaded() && !page->state().isLoading(); }));
    QCoreApplication::processEvents();
    // The page was built with period 1, so the key is the Monday of the week and not the day of
    // the follow-up.
    TimelineGroupCard *week = page->cardFor(QStringLiteral("2025-03-03"));
    QVERIFY(week);
    TimelineCompanyCard *company = week->companyCards().value(0);
    QCOMPARE(company->companyId(), QStringLiteral("id-星河科技"));
    company->tap();
    QVERIFY(waitUntil([&] { return fx.backend->countTo(QStringLiteral("/api/v1/clients/id-星河科技")) == 1; }));
    // The screenshot chip asks for the pending list over the week.
    auto *tile = company->findChild<TimelineEntryTile *>();
    QVERIFY(tile && tile->screenshotChip());
    auto *chip = qobject_cast<Clickable *>(tile->screenshotChip());
    QVERIFY(chip);
    chip->activate();
    // The range is the card's whole week, Monday to Sunday, although the entry tapped is from
    // 2025-03-07.
    QCOMPARE(shell.pending, QStringList{QStringLiteral("星河科技|2025-03-03|2025-03-09")});

    // Local data mode without local screenshots: a plain chip with the tooltip.
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    // Toggled on and off again: each toggle loads anew, so the cards are built again under the
    // changed mode while the filter ends as it was.
    page->state().toggleTag(TimelineState::needsTag);
    page->state().toggleTag(TimelineState::needsTag);
    QVERIFY(waitUntil([&] { return !page->state().isLoading(); }));
    QCoreApplication::processEvents();
    // Looked up from the page again, since the reloads may have replaced the card, tile and chip
    // found above.
    auto *plain = page->cardFor(QStringLiteral("2025-03-03"))->findChild<TimelineEntryTile *>()->screenshotChip();
    QVERIFY(!qobject_cast<Clickable *>(plain));
    QCOMPARE(plain->toolTip(), QStringLiteral("本地模式下需开启截图本地化后才能查看原图"));
    // The tier is shared by the whole process and would otherwise carry over into the next test.
    UserTierState::reset();
}

// Regression: a tap on a company whose client cannot be read did nothing at
// all: no toast, no log line.
void WorkLogPageTest::unreadableCompanyTapSaysSo_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("status");
    QTest::newRow("cloud: gone") << false << 404;
    QTest::newRow("cloud: server error") << false << 500;
    // The status is not used in this row: in local mode no route is set up, and no request is
    // expected.
    QTest::newRow("local: not stored") << true << 0;
}

void WorkLogPageTest::unreadableCompanyTapSaysSo()
{
    QFETCH(bool, local);
    QFETCH(int, status);
    InsightsFixture fx;
    const QString path = QStringLiteral("/api/v1/clients/id-星河科技");
    if (local) {
        // The mode and tier are in place before the repositories are reset and before the page is
        // built, so neither starts out in cloud mode.
        FeatureFlags::setLocalMode(true);
        UserTierState::set(UserTier::free);
        resetRepositoriesForTenant(QStringLiteral("t1"));
    } else {
        fx.backend->route("GET", path, FakeReply::json(R"({"detail":"x"})", status));
    }
    PageHost h;
    h.start(sampleDays());
    TimelineGroupCard *today = h.card(QStringLiteral("2025-03-07"));
    QVERIFY(today);
    TimelineCompanyCard *company = today->companyCards().value(0);
    QVERIFY(company && company->isVisible());
    // On the card's name box, where nothing of its own takes the click.
    const QPoint at(24, 24);
    // The click below is sent straight to the card, whatever lies on top of it. This lookup proves
    // that a real click at the point would land on the card or inside it.
    QWidget *hit = h.host.window.childAt(company->mapTo(&h.host.window, at));
    QVERIFY(hit == company || company->isAncestorOf(hit));
    QTest::mouseClick(company, Qt::LeftButton, {}, at);
    // A banner that is already marked removed can still be a child of the window, so those are
    // left out. What remains is compared as title|message.
    const auto shown = [&h] {
        QStringList out;
        for (NoticeBanner *banner : h.host.window.findChildren<NoticeBanner *>())
            if (!banner->isRemoved())
                out << banner->title() + QLatin1Char('|') + banner->message();
        return out;
    };
    QVERIFY(waitUntil([&] { return !shown().isEmpty(); }));
    // Comparing the full list also rules out a second banner for the same tap.
    QCOMPARE(shown(), QStringList{QStringLiteral("无法打开客户|该客户可能已被删除，或暂时无法读取，请稍后重试")});
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("无法打开工作日志中的客户，ID: id-星河科技")).size(), 1);
    // One request in cloud mode, so the failure is reported without a retry, even after a 500.
    // Local mode never asks the backend.
    QCOMPARE(fx.backend->countTo(path), local ? 0 : 1);
    UserTierState::reset();
}

// Regression: a week across the new year carries a year on its second line,
// and the 80-pixel column cut its last character ("～2027年1月3E").
void WorkLogPageTest::weekBadgeFitsItsLabel_data()
{
    // The label depends on the current date as well as the week. Seen from 2026, the week of
    // 2026-12-29 needs a year on its end alone; seen from February 2027, the start needs 2026 and
    // the end still keeps its year.
    QTest::addColumn<DateTime>("now");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("label");
    QTest::newRow("within a year") << DateTime::local(2025, 3, 7, 12) << QStringLiteral("2025-03-05")
                                   << QStringLiteral("3月3日\n～3月9日");
    QTest::newRow("into next year") << DateTime::local(2026, 12, 30, 12) << QStringLiteral("2026-12-29")
                                    << QStringLiteral("12月28日\n～2027年1月3日");
    QTest::newRow("last year's new year") << DateTime::local(2027, 2, 1, 12) << QStringLiteral("2026-12-29")
                                          << QStringLiteral("2026年12月28日\n～2027年1月3日");
}

void WorkLogPageTest::weekBadgeFitsItsLabel()
{
    QFETCH(DateTime, now);
    QFETCH(QString, day);
    QFETCH(QString, label);
    InsightsFixture fx;
    ClockAt clock(now);
    PageHost h(true, 1);
    // The day's own label is left empty, because the weekly badge has to work out its text from
    // the date.
    h.start({dayOf(day, QString(), {QStringLiteral("星河科技")})});
    QCOMPARE(h.page->state().visibleGroups().size(), size_t(1));
    // The key is taken from the state, as it is the Monday of the week and differs from the day in
    // the row.
    TimelineGroupCard *week = h.card(h.page->state().visibleGroups().front().key);
    QVERIFY(week && week->isVisible());
    QCOMPARE(week->badgeText(), label);
    auto *badge = week->findChild<QLabel *>(QStringLiteral("groupBadge"));
    QVERIFY(badge);
    // Measured with the badge's own font, as if no line were wrapped. The larger of the two widths
    // has to fit, so text drawn slightly wider than its advance is caught too.
    const UnbrokenWidths measured = unbrokenLineWidths(label, badge->font());
    const qreal needed = std::max(measured.natural, qreal(measured.advance));
    QVERIFY2(needed <= badge->contentsRect().width(),
             qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(badge->contentsRect().width())));
    // The column keeps its 80 pixels where the label fits them.
    if (needed + badge->contentsMargins().left() + badge->contentsMargins().right() <= 80)
        QCOMPARE(week->badgeRect().width(), 80);
    // The company card stays right of the badge.
    TimelineCompanyCard *company = week->companyCards().value(0);
    // Both positions are in the week card's coordinates, so a badge that grew wider must have
    // pushed the company card along.
    QVERIFY(company && company->mapTo(week, QPoint(0, 0)).x() > week->badgeRect().right());
}

void WorkLogPageTest::barAndView_data()
{
    // count is the number of follow-ups stored with the report and followups the number the day
    // has now. The bar and the view are checked against the difference.
    QTest::addColumn<std::optional<int>>("count");
    QTest::addColumn<int>("followups");
    QTest::addColumn<bool>("hasReport");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("headerRegenerate");
    QTest::addColumn<QString>("info");
    // 5 now against 3 stored gives the 2 in the info text. The regenerate button then sits in the
    // update box and not in the header.
    QTest::newRow("grew by two") << std::optional<int>(3) << 5 << true << QStringLiteral("已生成日报") << true << false
                                 << QStringLiteral("生成于 3月7日 09:05\n此后新增 2 条跟进，报告未包含");
    // Without a stored count no growth can be told, so there is no badge even with 5 follow-ups,
    // and regenerating is offered in the header.
    QTest::newRow("no baseline") << std::optional<int>() << 5 << true << QStringLiteral("已生成日报") << false << true
                                 << QStringLiteral("生成于 3月7日 09:05");
    // 3 now against 5 stored is a drop, which must not read as new follow-ups: the view looks the
    // same as without a baseline.
    QTest::newRow("follow-ups removed") << std::optional<int>(5) << 3 << true << QStringLiteral("已生成日报") << false
                                        << true << QStringLiteral("生成于 3月7日 09:05");
    QTest::newRow("nothing to generate") << std::optional<int>() << 0 << false << QStringLiteral("无可生成日报") << false
                                         << false << QString();
    // A stored report stays readable when the day has no follow-ups. It takes precedence over the
    // nothing-to-generate state in the row before.
    QTest::newRow("report of an empty day") << std::optional<int>() << 0 << true << QStringLiteral("已生成日报") << false
                                            << true << QStringLiteral("生成于 3月7日 09:05");
    QTest::newRow("generate") << std::optional<int>() << 2 << false << QStringLiteral("生成日报") << false << false
                              << QString();
}

void WorkLogPageTest::barAndView()
{
    QFETCH(std::optional<int>, count);
    QFETCH(int, followups);
    QFETCH(bool, hasReport);
    QFETCH(QString, bar);
    QFETCH(bool, update);
    QFETCH(bool, headerRegenerate);
    QFETCH(QString, info);
    InsightsFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 7, 12));
    // Has to match the key the page forms for the day's group, otherwise the bar would not find
    // the stored report.
    const QString key = QStringLiteral("2025-03-07_daily");
    if (hasReport)
        putReport(key, count);
    PageHost h;
    TimelineDay day = dayOf(QStringLiteral("2025-03-07"), QStringLiteral("今天"), {});
    // Each card is lifted out of a throwaway day, with a numbered name so that the ids differ:
    // id-公司0, id-公司1 and so on.
    for (int i = 0; i < followups; ++i)
        day.companyCards.push_back(dayOf(day.date, {}, {QStringLiteral("公司%1").arg(i)}).companyCards[0]);
    // dayOf counted no companies, so the totals have to be set to match the cards added
    // afterwards.
    day.followupCount = followups;
    day.companyCount = followups;
    // With no follow-ups the day gets one new lead, which keeps it a day with content, like the
    // leads-only day in filtersAndEmptyViews.
    day.newLeadsCount = followups == 0 ? 1 : 0;
    h.start({day});
    auto *reportBar = h.card(QStringLiteral("2025-03-07"))->findChild<WarReportBar *>();
    QVERIFY(reportBar);
    QCOMPARE(reportBar->text(), bar);
    QCOMPARE(reportBar->showsUpdateBadge(), update);
    QCOMPARE(reportBar->hasAction(), reportBar->kind() != WarReportBar::Kind::unavailable);
    // The rest concerns the opened report, so rows without one end here.
    if (!hasReport)
        return;
    QCOMPARE(reportBar->detailText(), QStringLiteral("点击查看 · 09:05"));
    reportBar->activate();
    QVERIFY(waitUntil([] { return openView() != nullptr; }));
    WarReportView *view = openView();
    QCOMPARE(view->title(), QStringLiteral("AI 日报"));
    // The buttons are null when not offered, and this turns that into the row's flag. No row
    // expects both at once.
    QCOMPARE(bool(view->headerRegenerateButton()), headerRegenerate);
    QCOMPARE(bool(view->boxRegenerateButton()), update);
    QCOMPARE(view->infoText(), info);
    QCOMPARE(view->heightFraction(), 0.85);
    // A thousand pixels is more than the height of the 800-pixel window, so each drag runs into a
    // limit: upwards at 0.95, downwards at 0.5.
    view->dragHandleBy(-1000);
    QCOMPARE(view->heightFraction(), 0.95);
    view->dragHandleBy(1000);
    QCOMPARE(view->heightFraction(), 0.5);
    view->copyButton()->activate();
    // The clipboard gets the report's stored Markdown, not the text as rendered.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("# 日报\n- 星河：已报价"));
    view->closeButton()->activate();
    QVERIFY(waitUntil([] { return openView() == nullptr; }));
}

void WorkLogPageTest::confirmDialogsStartOnlyOnConfirm()
{
    InsightsFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 7, 12));
    const QString path = QStringLiteral("/api/v1/contacts/timeline/generate-report");
    // Keeps the reply back until release, which gives the test time to see the generating state.
    auto hold = std::make_shared<ReplyHold>();
    fx.backend->route("POST", path, FakeReply::json(R"({"report":"新的"})").heldBy(hold));
    PageHost h;
    h.start(sampleDays());
    // Finds the bar anew at each use, since the card may be rebuilt between the steps.
    auto bar = [&] { return h.card(QStringLiteral("2025-03-07"))->findChild<WarReportBar *>(); };
    // Two ways of not confirming: the dialog finishes with 0, or its route is deleted without
    // finishing, which the waiting code gets as DialogRoute::gone. Neither may send a request.
    for (int answer : {0, DialogRoute::gone}) {
        bar()->activate();
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("生成日报"));
        QVERIFY(frame->hasCloseIcon());
        if (answer == 0)
            DialogRoute::topmost()->finish(0);
        else
            delete DialogRoute::topmost();
        // Gives the code waiting on the dialog its chance to go on, otherwise the count of 0 would
        // prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(fx.backend->countTo(path), 0);
    }
    bar()->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    DialogRoute::topmost()->finish(1);
    QVERIFY(waitUntil([&] { return fx.backend->countTo(path) == 1; }));
    QCoreApplication::processEvents();
    QCOMPARE(bar()->kind(), WarReportBar::Kind::generating);
    QCOMPARE(bar()->text(), QStringLiteral("日报生成中..."));
    bar()->activate(); // no action while generating
    QCOMPARE(DialogRoute::topmost(), nullptr);
    // Another group starts its own at the same time.
    auto *other = h.card(QStringLiteral("2025-03-03"))->findChild<WarReportBar *>();
    // Generating is tracked by group key, so the bar of 2025-03-03 still offers its own report
    // while the other one runs.
    QCOMPARE(other->kind(), WarReportBar::Kind::generate);
    hold->release();
    // The key leaves the set once the reply has been handled, and from then on the bar counts the
    // report as ready.
    QVERIFY(waitUntil([&] { return h.page->state().generatingKeys().isEmpty(); }));
    QCoreApplication::processEvents();
    QCOMPARE(bar()->kind(), WarReportBar::Kind::ready);
    closeRoutes();
}

void WorkLogPageTest::notices()
{
    InsightsFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 7, 12));
    // The baseline of 2 equals the day's two follow-ups, while the weekly report's 1 is below the
    // week's three.
    putReport(QStringLiteral("2025-03-07_daily"), 2, QStringLiteral("日报正文"));
    putReport(QStringLiteral("2025-03-03_weekly"), 1, QStringLiteral("周报正文"));
    putReport(QStringLiteral("2024-01_monthly"), 1, QStringLiteral("很久以前"));
    PageHost h;
    h.start(sampleDays());

    // A merged notice opens its newest report.
    AppNotification merged;
    merged.data = Json{{"merged_targets", {"2025-03-03_weekly", "2025-03-07_daily"}}, {"cache_key", "2025-03-03_weekly"}};
    const auto key = reportKeyOf(merged);
    // The daily key has to come out although cache_key names the weekly one.
    QCOMPARE(key, std::optional<QString>(QStringLiteral("2025-03-07_daily")));
    h.page->open({SectionId::workLog, section_target::report.toString(), {{QStringLiteral("key"), *key},
                                                                          {QStringLiteral("period"), 0}}});
    QVERIFY(waitUntil([] { return openView() != nullptr; }));
    QCOMPARE(openView()->inputs().report, QStringLiteral("日报正文"));
    closeRoutes();

    // Another period: the key waits for that load, then scrolls and opens.
    h.repo->hold = true;
    h.page->open({SectionId::workLog, section_target::report.toString(),
                  {{QStringLiteral("key"), QStringLiteral("2025-03-03_weekly")}, {QStringLiteral("period"), 1}}});
    QVERIFY(waitUntil([&] { return !h.repo->gates.isEmpty(); }));
    QCOMPARE(h.page->state().pendingReportKey(), std::optional<QString>(QStringLiteral("2025-03-03_weekly")));
    QCOMPARE(openView(), nullptr);
    h.repo->hold = false;
    // Opens the gate of the weekly load. With hold already off, a further load would not get
    // stuck.
    h.repo->gates.last()->open();
    QVERIFY(waitUntil([] { return openView() != nullptr; }));
    QCOMPARE(openView()->title(), QStringLiteral("AI 周报"));
    // The group is among the loaded days, so there is something to generate from. The cache-only
    // case below has no such group and gets no callback.
    QVERIFY(openView()->inputs().onRegenerate);
    closeRoutes();

    // A key outside the loaded days opens from the cache alone.
    h.page->open({SectionId::workLog, section_target::report.toString(),
                  {{QStringLiteral("key"), QStringLiteral("2024-01_monthly")}, {QStringLiteral("period"), 1}}});
    QVERIFY(waitUntil([] { return openView() != nullptr; }));
    QCOMPARE(openView()->title(), QStringLiteral("AI 月报"));
    QVERIFY(!openView()->inputs().onRegenerate);
    // With no loaded group there is no current count to compare with the baseline, so no new
    // follow-ups are claimed.
    QCOMPARE(openView()->inputs().newFollowupCount, 0);
    closeRoutes();
}

void WorkLogPageTest::pictures()
{
    // Each theme gets a fixture, clock and stored report of its own, so nothing carries over from
    // the dark round to the light one.
    for (const bool dark : {true, false}) {
        InsightsFixture fx;
        ClockAt clock(DateTime::local(2025, 3, 7, 12));
        // The baseline of 0 lies below the week's three follow-ups, so the weekly bar shows its
        // update badge and the view its update box.
        putReport(QStringLiteral("2025-03-03_weekly"), 0, QStringLiteral("# 本周战报\n\n## 重点\n- 星河科技：已报价 12 万\n- 远山贸易：担心交期\n\n> 下周跟进合同"));
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        const QString suffix = paletteSuffix(dark);
        {
            // The block ends the life of this window before the next one is built.
            PageHost h(dark);
            h.start(sampleDays());
            TimelineGroupCard *today = h.card(QStringLiteral("2025-03-07"));
            QVERIFY(today && today->isVisible());
            QCOMPARE(today->badgeText(), QStringLiteral("今天"));
            // A daily badge has one short line at 12 pixels; the weekly one further down has two
            // lines and drops to 10.
            QCOMPARE(today->badgePixelSize(), 12);
            const auto companies = today->companyCards();
            QCOMPARE(companies.size(), 2);
            QVERIFY(!companies[0]->isRisk());
            QVERIFY(companies[1]->isRisk());
            QCOMPARE(companies[0]->tagTexts(), (QStringList{QStringLiteral("王经理、李工"), QStringLiteral("A级客户"),
                                                            QStringLiteral("方案报价")}));
            QVERIFY(today->summaryTexts().contains(QStringLiteral("跟进 2 家")));
            QVERIFY(today->summaryTexts().contains(QStringLiteral("📝 1 项待办")));
            QVERIFY(!companies[1]->findChild<QLabel *>()->text().contains(QChar(1)));
            QCoreApplication::processEvents();
            const QImage image = h.host.window.grab().toImage();
            // The risk bar on the left edge of the at-risk card, in the danger colour.
            const QPoint riskBar = companies[1]->mapTo(&h.host.window, QPoint(1, companies[1]->height() / 2));
            QCOMPARE(image.pixelColor(riskBar).name(), palette.danger.name());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("work-log-daily-") + suffix + QStringLiteral(".png")));

            h.page->state().setPeriod(1);
            h.settle();
            TimelineGroupCard *week = h.card(QStringLiteral("2025-03-03"));
            QCOMPARE(week->badgeText(), QStringLiteral("3月3日\n～3月9日"));
            QCOMPARE(week->badgePixelSize(), 10);
            auto *weekBar = week->findChild<WarReportBar *>();
            QCOMPARE(weekBar->text(), QStringLiteral("已生成周报"));
            QVERIFY(weekBar->showsUpdateBadge());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("work-log-weekly-") + suffix + QStringLiteral(".png")));
            weekBar->activate();
            QVERIFY(waitUntil([] { return openView() != nullptr; }));
            WarReportView *view = openView();
            QVERIFY(view->updateBox() && view->updateBox()->isVisible());
            QVERIFY(view->boxRegenerateButton()->isVisible());
            QCoreApplication::processEvents();
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("work-log-report-") + suffix + QStringLiteral(".png")));
            closeRoutes();
        }
        {
            PageHost h(dark);
            h.repo->hold = true;
            h.repo->days = sampleDays();
            h.page->start();
            QVERIFY(waitUntil([&] { return !h.repo->gates.isEmpty(); }));
            h.repo->gates[0]->open();
            h.settle();
            h.repo->hold = false;
            auto hold = std::make_shared<ReplyHold>();
            fx.backend->route("POST", QStringLiteral("/api/v1/contacts/timeline/generate-report"),
                              FakeReply::json(R"({"report":"x"})").heldBy(hold));
            // Calls the state directly and so skips the confirm dialog. The task is kept because
            // the reply is still held, and it is run to its end below.
            auto generating = h.page->state().generateReport(h.page->state().visibleGroups().front());
            QVERIFY(waitUntil([&] { return !h.page->state().generatingKeys().isEmpty(); }));
            QCoreApplication::processEvents();
            auto *bar = h.card(QStringLiteral("2025-03-07"))->findChild<WarReportBar *>();
            QCOMPARE(bar->text(), QStringLiteral("日报生成中..."));
            QVERIFY(bar->isVisible());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("work-log-generating-") + suffix + QStringLiteral(".png")));
            // Released before runTask, which would otherwise wait for a reply that cannot come.
            hold->release();
            QVERIFY(runTask(std::move(generating)));
        }
        for (const auto &[name, view] : {std::pair{"empty", WorkLogPage::View::empty},
                                         std::pair{"no-match", WorkLogPage::View::noMatch},
                                         std::pair{"error", WorkLogPage::View::error}}) {
            PageHost h(dark);
            // Captured as view = view because a structured binding cannot be captured by its plain
            // name before C++20.
            h.repo->answer = [view = view](const TimelineDailyRequest &) -> std::optional<std::vector<TimelineDay>> {
                if (view == WorkLogPage::View::error)
                    return std::nullopt;
                return std::vector<TimelineDay>{};
            };
            h.start({});
            // Uses the same empty answer as the empty case; the active filter alone turns the view
            // into noMatch.
            if (view == WorkLogPage::View::noMatch) {
                h.page->state().toggleTag(TimelineState::riskTag);
                h.settle();
            }
            QCOMPARE(h.page->view(), view);
            QVERIFY(h.page->stateView()->isVisible());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("work-log-") + QLatin1String(name)
                                                         + QLatin1Char('-') + suffix + QStringLiteral(".png")));
        }
    }
}

} // namespace corvana::test
