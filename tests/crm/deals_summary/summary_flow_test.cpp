#include "summary_fixture.h"
#include "summary_test.h"

#include "app/core/feature_flags.h"
#include "app/crm/deals/summary/sales_summary_dialog.h"
#include "app/crm/deals/summary/sales_summary_state.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_summary_routes.h"

#include <QTest>

#include <memory>

namespace corvana::test {

namespace {

const QString client = QStringLiteral("k1");

struct FlowWorld
{
    SyncFixture fx;
    std::unique_ptr<ThemedWindow> window;
    std::shared_ptr<PageDeals> page = std::make_shared<PageDeals>();
    QPointer<ClientSalesSummaryState> state;
    std::unique_ptr<NoticeCatcher> notices = std::make_unique<NoticeCatcher>();

    FlowWorld()
        : window(std::make_unique<ThemedWindow>(AppThemeMode::dark, QSize(1000, 760)))
    {
        (void)window->show();
        SalesSummaryPageContext context;
        context.clientId = client;
        context.clientName = QStringLiteral("华星科技");
        context.deals = [page = page] { return page->deals; };
        context.selectedDeal = [page = page] { return page->selected(); };
        state = new ClientSalesSummaryState(std::move(context), &window->window);
        state->setPollWait(std::chrono::milliseconds(5));
    }

    // One deal of the fixed pair: p1 "一期" won, p2 "二期" lost.
    void selectOne(const QString &id)
    {
        const bool first = id == QStringLiteral("p1");
        select({deal(id, first ? QStringLiteral("一期") : QStringLiteral("二期"),
                     first ? QStringLiteral("won") : QStringLiteral("lost"))},
               id);
    }

    // A generation the backend accepts, then the review list in these states.
    void serve(const QList<QList<Json>> &states)
    {
        summary_routes::routeGenerate(fx.backend(), client);
        summary_routes::routeSummaryStates(fx.backend(), client, states);
    }

    void select(std::vector<Project> deals, const QString &selected)
    {
        page->deals = std::move(deals);
        page->selectedId = selected;
    }

    [[nodiscard]] int listed() { return fx.backend().countTo(summary_routes::listPath(client)); }
    [[nodiscard]] int generated() { return fx.backend().countTo(summary_routes::generatePath(client)); }
    [[nodiscard]] QStringList banners() const { return bannerTexts(&window->window); }

    // Starts from the deal panel the way the button does, after the confirm.
    void startFromPanel()
    {
        state->setSalesSummaryGenerating(true);
        QVERIFY(runTask(state->startSalesSummaryGeneration()));
    }
    [[nodiscard]] bool pollEnds() const
    {
        return waitUntil([this] { return state && !state->isGenerating(); });
    }
};

std::unique_ptr<FlowWorld> world;

Json review(const QString &id, const QString &deal, const QString &status, const QString &at = QStringLiteral("2024-05-01T08:00:00Z"))
{
    const QString outcome = deal == QStringLiteral("p2") ? QStringLiteral("lost") : QStringLiteral("won");
    return summary_routes::summaryJson(id, deal, outcome, status, at);
}

NoticeBanner *bannerTitled(QWidget *w, const QString &title)
{
    for (auto *b : w->window()->findChildren<NoticeBanner *>())
        if (!b->isRemoved() && b->title() == title)
            return b;
    return nullptr;
}

} // namespace

void SalesSummaryFlowTest::init()
{
    world = std::make_unique<FlowWorld>();
}

void SalesSummaryFlowTest::cleanup()
{
    world.reset();
    UserTierState::reset();
}

void SalesSummaryFlowTest::loadNeedsAClosedDeal()
{
    auto &w = *world;
    w.select({deal(QStringLiteral("p1"), QStringLiteral("一期"), QStringLiteral("initial")),
              deal(QStringLiteral("p2"), QStringLiteral("二期"), QStringLiteral("negotiating"))},
             QStringLiteral("p1"));
    const auto none = runTaskValue(w.state->loadSalesSummaries());
    QVERIFY(none && none->isEmpty());
    QCOMPARE(w.listed(), 0);

    w.page->deals.push_back(deal(QStringLiteral("p3"), QStringLiteral("三期"), QStringLiteral("won")));
    summary_routes::routeSummaries(w.fx.backend(), client, {review(QStringLiteral("s3"), QStringLiteral("p3"), QStringLiteral("done"))});
    QVERIFY(runTaskValue(w.state->loadSalesSummaries()));
    QCOMPARE(w.state->salesSummaries().size(), 1);
    QVERIFY(!w.state->loadFailed());

    w.fx.backend().route("GET", summary_routes::listPath(client), FakeReply::json("{}", 500));
    QVERIFY(!runTaskValue(w.state->loadSalesSummaries()));
    QVERIFY(w.state->loadFailed());
    QVERIFY(!w.state->isLoading());
    QVERIFY(w.banners().contains(QStringLiteral("销售总结|总结加载失败，请重试")));
}

void SalesSummaryFlowTest::localModeRefusesAndAsksNothing()
{
    auto &w = *world;
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    w.selectOne(QStringLiteral("p1"));
    w.state->onSalesSummariesLoaded({fullSummary()});

    w.startFromPanel();
    QVERIFY(!w.state->isGenerating());
    QVERIFY(w.banners().contains(QStringLiteral("请注意|本地模式暂不支持生成 AI 销售总结")));
    QVERIFY(runTask(w.state->regenerateSalesSummary()));
    QVERIFY(runTaskValue(w.state->loadSalesSummaries()));
    QVERIFY(w.state->salesSummaries().isEmpty());
    QCOMPARE(w.generated(), 0);
    QCOMPARE(w.listed(), 0);
}

void SalesSummaryFlowTest::refusalShowsTheServersDetail()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    summary_routes::routeGenerate(w.fx.backend(), client, FakeReply::json(R"({"detail":"本月AI额度已用完"})", 403));
    w.startFromPanel();
    QVERIFY(!w.state->isGenerating());
    QVERIFY(w.banners().contains(QStringLiteral("操作失败|本月AI额度已用完")));

    summary_routes::routeGenerate(w.fx.backend(), client, FakeReply::json(R"({"success":false})"));
    w.startFromPanel();
    QVERIFY(!w.state->isGenerating());
    QVERIFY(w.banners().contains(QStringLiteral("操作失败|启动生成失败，请重试")));
    QCOMPARE(w.fx.backend().requestsTo(summary_routes::generatePath(client)).back().query(QStringLiteral("project_id")),
             QStringLiteral("p1"));
    QCOMPARE(w.listed(), 2); // each start's baseline, no poll after a refusal
}

void SalesSummaryFlowTest::regenerateOverAnOldReviewWaitsForProcessing()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    const Json old = review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("done"));
    summary_routes::routeSummaries(w.fx.backend(), client, {old});
    QVERIFY(runTaskValue(w.state->loadSalesSummaries()));
    w.fx.backend().clearRequests();

    // The server keeps the review's id and time: only "processing" tells the runs apart.
    w.serve({{old}, {review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("processing"))}, {old}});
    w.startFromPanel();
    QVERIFY(w.banners().contains(QStringLiteral("已开始生成AI总结，完成后将发送通知|")));
    QVERIFY(w.pollEnds());
    QCOMPARE(w.listed(), 3);
    QCOMPARE(w.notices->jobs().size(), 1);
    QCOMPARE(w.notices->jobs().front().companyName, QStringLiteral("华星科技"));
    NoticeBanner *done = bannerTitled(&w.window->window, QStringLiteral("AI总结已生成完成"));
    QVERIFY(done);
    QCOMPARE(done->actionLabel(), QStringLiteral("查看"));
}

// A deal closed during the visit had no baseline (the page listed no reviews
// while it was open): won → reopened → won reported the old review at once.
void SalesSummaryFlowTest::reopenedDealWaitsForTheNewReview()
{
    auto &w = *world;
    w.select({deal(QStringLiteral("p1"), QStringLiteral("一期"), QStringLiteral("negotiating"))}, QStringLiteral("p1"));
    QVERIFY(runTaskValue(w.state->loadSalesSummaries()));
    QCOMPARE(w.listed(), 0);
    w.selectOne(QStringLiteral("p1")); // won again

    w.serve({{review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("done"))},
             {review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("processing"))},
             {review(QStringLiteral("s9"), QStringLiteral("p1"), QStringLiteral("done"), QStringLiteral("2024-05-03T08:00:00Z"))}});
    w.startFromPanel();
    QVERIFY(w.pollEnds());
    QCOMPARE(w.listed(), 3);
    QCOMPARE(w.state->salesSummaries().size(), 1);
    QCOMPARE(w.state->salesSummaries().front().id, QStringLiteral("s9"));
    QCOMPARE(w.notices->jobs().size(), 1);
    QVERIFY(bannerTitled(&w.window->window, QStringLiteral("AI总结已生成完成")));
}

void SalesSummaryFlowTest::dealSwitchKeepsThePolledDeal()
{
    auto &w = *world;
    w.select({deal(QStringLiteral("p1"), QStringLiteral("一期"), QStringLiteral("won")),
              deal(QStringLiteral("p2"), QStringLiteral("二期"), QStringLiteral("lost"))},
             QStringLiteral("p1"));
    const Json other = review(QStringLiteral("s2"), QStringLiteral("p2"), QStringLiteral("done"));
    w.state->onSalesSummariesLoaded({SalesSummary::fromJson(other)});
    w.serve({{other, review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("processing"))},
             {other, review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("done"))}});
    w.startFromPanel();
    w.page->selectedId = QStringLiteral("p2"); // the user looks at the lost deal meanwhile
    QVERIFY(w.pollEnds());
    QCOMPARE(w.listed(), 2);
    QCOMPARE(w.notices->jobs().size(), 1);
    const SalesSummaryJob job = w.notices->jobs().front();
    QVERIFY(job.deal);
    QCOMPARE(job.deal->id, QStringLiteral("p1"));
    QCOMPARE(job.deal->name, QStringLiteral("一期"));
    QCOMPARE(job.deal->stageKey, QStringLiteral("won"));
}

void SalesSummaryFlowTest::processingTooLongTimesOut()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    w.serve({{review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("processing"))}});
    w.startFromPanel();
    QVERIFY(w.pollEnds());
    QCOMPARE(w.listed(), 1 + ClientSalesSummaryState::panelAttempts); // the baseline, then every attempt
    QVERIFY(w.banners().contains(QStringLiteral("请注意|生成超时，请稍后刷新查看")));
    QVERIFY(w.notices->jobs().isEmpty());
}

void SalesSummaryFlowTest::closedPageStopsSilently()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    w.serve({{review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("processing"))}});
    w.startFromPanel();
    QVERIFY(waitUntil([&] { return w.listed() >= 2; }));
    w.window.reset();
    QVERIFY(!w.state);
    QTest::qWait(60);
    const int settled = w.listed();
    QTest::qWait(60);
    QCOMPARE(w.listed(), settled);
    QVERIFY(w.notices->jobs().isEmpty());
}

void SalesSummaryFlowTest::staleTenantStopsWithoutNotice()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    summary_routes::routeSummaries(w.fx.backend(), client, {review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("done"))});
    auto hold = std::make_shared<ReplyHold>();
    summary_routes::routeGenerate(w.fx.backend(), client, FakeReply::json(R"({"success":true})").heldBy(hold));
    w.state->setSalesSummaryGenerating(true);
    auto starting = w.state->startSalesSummaryGeneration();
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    resetRepositoriesForTenant(QStringLiteral("t2")); // a space switch before the first attempt
    hold->release();
    QVERIFY(runTask(std::move(starting)));
    QVERIFY(w.pollEnds());
    QCOMPARE(w.listed(), 1); // the baseline only: no attempt lists after the switch
    QVERIFY(w.notices->jobs().isEmpty());
    QVERIFY(!bannerTitled(&w.window->window, QStringLiteral("AI总结已生成完成")));
}

void SalesSummaryFlowTest::failedReviewShowsItsReason()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p2"));
    Json failed = review(QStringLiteral("s2"), QStringLiteral("p2"), QStringLiteral("failed"));
    failed["error_message"] = "模型超时";
    w.serve({{}, {failed}});
    w.startFromPanel();
    QVERIFY(w.pollEnds());
    QVERIFY(w.banners().contains(QStringLiteral("生成失败|AI总结生成失败: 模型超时")));
    QVERIFY(w.notices->jobs().isEmpty());
}

void SalesSummaryFlowTest::confirmThenStart()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p2"));
    w.serve({{}, {review(QStringLiteral("s2"), QStringLiteral("p2"), QStringLiteral("done"))}});
    auto press = [](const char *name) {
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
        QVERIFY(frame);
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("生成流失分析"));
        auto *button = DialogRoute::topmost()->findChild<CorvanaButton *>(QString::fromLatin1(name));
        QVERIFY(button);
        button->activate();
    };

    auto cancelled = w.state->confirmAndStartSalesSummary();
    press("cancelButton");
    QVERIFY(runTask(std::move(cancelled)));
    QVERIFY(!w.state->isGenerating());

    auto confirmed = w.state->confirmAndStartSalesSummary();
    press("confirmButton");
    QVERIFY(runTask(std::move(confirmed)));
    QVERIFY(w.state->isGenerating());
    QCOMPARE(w.generated(), 0); // the start waits for the next turn
    QVERIFY(waitUntil([&] { return w.generated() == 1; }));
    QVERIFY(w.pollEnds());
    QCOMPARE(w.notices->jobs().size(), 1);
    QCOMPARE(w.notices->jobs().front().deal->stageKey, QStringLiteral("lost"));
}

void SalesSummaryFlowTest::dialogRegenerateReopensWithTheFreshReview()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    Json failed = review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("failed"));
    failed["error_message"] = "旧错误";
    summary_routes::routeSummaries(w.fx.backend(), client, {failed});
    QVERIFY(runTask(w.state->openSalesSummaryDialog()));
    QPointer<SalesSummaryDialog> first = w.state->dialog();
    QVERIFY(first);
    QCOMPARE(first->body(), SalesSummaryDialog::Body::failed);
    QCOMPARE(first->generateButton()->label(), QStringLiteral("重新生成"));

    w.serve({{failed},
             {review(QStringLiteral("s9"), QStringLiteral("p1"), QStringLiteral("done"), QStringLiteral("2024-05-02T08:00:00Z"))}});
    w.fx.backend().clearRequests();
    first->generateButton()->activate();
    QCOMPARE(first->body(), SalesSummaryDialog::Body::busy);
    QVERIFY(first->laterButton()->isVisibleTo(first->window()));
    QVERIFY(!first->generateButton()->isVisibleTo(first->window()));
    QVERIFY(waitUntil([&] { return w.state->dialog() && w.state->dialog() != first.data(); }));
    SalesSummaryDialog *fresh = w.state->dialog();
    QCOMPARE(fresh->body(), SalesSummaryDialog::Body::review);
    QCOMPARE(fresh->summary()->id, QStringLiteral("s9"));
    // The baseline read the old failed review; the first attempt found the new one, then the reload.
    QCOMPARE(w.listed(), 3);
    QVERIFY(w.banners().contains(QStringLiteral("已开始生成AI总结，请稍候...|")));
    QVERIFY(w.banners().contains(QStringLiteral("生成完成|AI总结已生成完成")));
    QCOMPARE(w.notices->jobs().size(), 1);
}

void SalesSummaryFlowTest::openAfterAFailedLoadOffersRetry()
{
    auto &w = *world;
    w.selectOne(QStringLiteral("p1"));
    w.fx.backend().route("GET", summary_routes::listPath(client), FakeReply::json("{}", 500));
    QVERIFY(!runTaskValue(w.state->loadSalesSummaries()));
    QVERIFY(runTask(w.state->openSalesSummaryDialog()));
    QVERIFY(!w.state->dialog());
    NoticeBanner *failed = bannerTitled(&w.window->window, QStringLiteral("加载失败"));
    QVERIFY(failed);
    QCOMPARE(failed->message(), QStringLiteral("销售总结加载失败"));
    QCOMPARE(failed->actionLabel(), QStringLiteral("重试"));

    summary_routes::routeSummaries(w.fx.backend(), client, {review(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("done"))});
    QTest::mouseClick(failed, Qt::LeftButton, {}, failed->actionButtonRect().center());
    QVERIFY(waitUntil([&] { return w.state->dialog() != nullptr; }));
    QCOMPARE(w.state->dialog()->body(), SalesSummaryDialog::Body::review);
}

} // namespace corvana::test
