/*
 * Runs the loading, paging and reloading of a FollowupTimelineState against two kinds of source.
 * One is a fake server reached through ApiFollowupRepo, for tests on the requests themselves; the
 * other is an in-memory coroutine whose delays, failures and repeats a test sets per offset.
 * PagingHost joins a shown window, the state and a selection that a test may change between loads.
 * The server is built on the fixture's backend before each test and goes before it afterwards.
 * Several tests start a load without awaiting it, change something, and then check that the late
 * answer left the list alone.
 */
#include "followup_ui_test.h"

#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_followup_pages.h"

#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

namespace corvana::test {

namespace {

std::unique_ptr<SyncFixture> fixture;
std::unique_ptr<FollowupPageServer> server;

const QString followupsPath = QStringLiteral("/api/v1/clients/k1/followups");

QStringList idsOf(const std::vector<Followup> &list)
{
    QStringList out;
    for (const auto &f : list)
        out.append(f.id);
    return out;
}

// All rows share one creation time, so the order seen in a test comes from the position in the
// page, not from sorting by time.
std::vector<Followup> dummies(int count, const QString &prefix = QStringLiteral("x"))
{
    std::vector<Followup> out;
    for (int i = 0; i < count; ++i) {
        Followup f;
        f.id = prefix + QString::number(i);
        f.createdAt = DateTime::local(2024, 1, 1);
        out.push_back(f);
    }
    return out;
}

// Follow-ups "<prefix><n>" behind a fetch that caps pages at 50 and answers
// each page after the delay chosen for its offset, counting pages in flight.
struct SlowPages
{
    // Total number of rows behind the fetch; a page that reaches this count comes back short, and
    // one starting beyond it comes back empty.
    int stored = 1000;
    QString prefix = QStringLiteral("x");
    // Read once when a page is asked, so replacing it later leaves the requests already waiting on
    // their old delay.
    std::function<int(qint64 offset)> delayMs = [](qint64) { return 0; };
    std::optional<qint64> failAt{};
    bool failByThrowing = false;
    // The page at this offset repeats the follow-up before it.
    std::optional<qint64> repeatAt{};
    // Raised on asking and lowered after the delay; maxInFlight keeps the highest value reached.
    int inFlight = 0;
    int maxInFlight = 0;
    // Offset and limit as the state asked for them, recorded before the delay, so in the order of
    // asking and with the limit not yet capped.
    QList<QPair<qint64, qint64>> asked;
};

// The shared pointer is taken by value so the coroutine frame keeps the pages alive while it
// sleeps, even if the test's own pointer is gone.
QCoro::Task<std::optional<std::vector<Followup>>> answerSlowly(std::shared_ptr<SlowPages> pages, FollowupPageRequest r)
{
    pages->asked.append({r.offset, r.limit});
    pages->maxInFlight = std::max(pages->maxInFlight, ++pages->inFlight);
    // Copied before the wait: a page asked under "x" still answers with "x" ids when the test has
    // switched the prefix to "y" meanwhile.
    const QString prefix = pages->prefix;
    co_await QCoro::sleepFor(std::chrono::milliseconds(pages->delayMs(r.offset)));
    // Counted down before the failure branches, so a page that fails or throws doesn't stay
    // counted as in flight.
    --pages->inFlight;
    // An empty failAt equals no offset, so nothing fails unless a test sets it.
    if (pages->failAt == r.offset) {
        if (pages->failByThrowing)
            throw std::runtime_error("connection reset");
        co_return std::nullopt;
    }
    std::vector<Followup> page;
    // With repeatAt 100 the page holds x99 to x148: still 50 rows, but just 49 new ones when the
    // list already ends at x99.
    const qint64 first = pages->repeatAt == r.offset ? r.offset - 1 : r.offset;
    // A limit of 400 at offset 0 yields x0 to x49, as the cap wins over the limit asked for.
    const qint64 end = std::min<qint64>(pages->stored, first + std::min<qint64>(r.limit, 50));
    for (qint64 i = first; i < end; ++i) {
        Followup f;
        f.id = prefix + QString::number(i);
        f.createdAt = DateTime::local(2024, 1, 1);
        page.push_back(f);
    }
    co_return page;
}

// The returned function shares the pages with the test, which can therefore change delays, prefix
// or failures between two requests.
FollowupPageFetch slowFetch(const std::shared_ptr<SlowPages> &pages)
{
    return [pages](FollowupPageRequest r) { return answerSlowly(pages, std::move(r)); };
}

// Builds the expected ids in the same scheme as answerSlowly, so comparing with it checks order,
// gaps and repeats at once.
QStringList numbered(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

// A shown page with its follow-up state over the fake backend.
struct PagingHost
{
    // The callbacks capture this, so a host has to stay where it was constructed; copying or
    // moving it would leave them pointing at the old object.
    explicit PagingHost(FollowupPageFetch fetch = {})
        : host(AppThemeMode::light, QSize(600, 400))
    {
        (void)host.show();
        FollowupTimelineState::Sources sources;
        sources.companyId = QStringLiteral("k1");
        // An empty fetch selects the path through ApiFollowupRepo and the fake backend; a given
        // one bypasses both.
        sources.fetch = fetch ? std::move(fetch) : repositoryFollowupFetch(std::make_shared<ApiFollowupRepo>());
        sources.selection = [this] { return selection; };
        sources.changed = [this] { ++redraws; };
        state = new FollowupTimelineState(std::move(sources), &host.window);
    }
    ThemedWindow host;
    FollowupTimelineState *state = nullptr;
    // Starting selection, which reaches the server as project_id=p1 with
    // include_null_project=true. It is read through a callback, so assigning to it affects the
    // next load.
    FollowupSelection selection{true, QStringLiteral("p1")};
    int redraws = 0;
};

} // namespace

// Animations are off so that dialogs and banners don't make a test wait for a transition. The
// fixture comes first because the server is constructed with its backend.
void FollowupPagingTest::init()
{
    motion::setAnimationsEnabled(false);
    fixture = std::make_unique<SyncFixture>();
    server = std::make_unique<FollowupPageServer>(fixture->backend(), QStringLiteral("k1"));
}

void FollowupPagingTest::cleanup()
{
    server.reset();
    fixture.reset();
}

// The page size is 50, and a full page counts as "more may follow" even when the server holds
// exactly 50 rows; 49 is short and ends the list.
void FollowupPagingTest::firstPageSetsHasMore_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    QTest::newRow("50") << 50 << true;
    QTest::newRow("49") << 49 << false;
}

void FollowupPagingTest::firstPageSetsHasMore()
{
    QFETCH(int, count);
    QFETCH(bool, hasMore);
    server->fill(count, QStringLiteral("p1"));
    PagingHost h;
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    QCOMPARE(int(h.state->followups().size()), count);
    QCOMPARE(h.state->hasMore(), hasMore);
    QVERIFY(!h.state->isLoading() && !h.state->error());
    QCOMPARE(server->pagesAsked(), (QList<QPair<int, int>>{{0, 50}}));
    const auto asked = fixture->backend().requestsTo(followupsPath).first();
    QCOMPARE(asked.query(QStringLiteral("project_id")), QStringLiteral("p1"));
    QCOMPARE(asked.query(QStringLiteral("include_null_project")), QStringLiteral("true"));
}

// A 500 status on the first page counts as an answer without a page: the 50 rows shown before are
// cleared, and hasMore goes with them. A fetch that throws is treated differently, see
// thrownFirstPageKeepsTheList.
void FollowupPagingTest::failedAnswerEmptiesTheList()
{
    server->fill(60, QStringLiteral("p1"));
    PagingHost h;
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    QVERIFY(h.state->hasMore());
    server->setStatus(500);
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    QVERIFY(h.state->followups().empty());
    QVERIFY(!h.state->hasMore());
    QCOMPARE(h.state->error(), std::optional<QString>(QStringLiteral("跟进记录加载失败，请重试")));
}

void FollowupPagingTest::thrownFirstPageKeepsTheList()
{
    // Captured by reference in a function the host keeps a copy of, so it is declared before the
    // host and outlives it.
    int calls = 0;
    FollowupPageFetch fetch = [&calls](FollowupPageRequest) -> QCoro::Task<std::optional<std::vector<Followup>>> {
        if (++calls > 1)
            throw std::runtime_error("database is locked");
        co_return dummies(3);
    };
    PagingHost h(fetch);
    // The first call delivers x0 to x2 and the second throws. The exception stays inside the load,
    // which still completes, sets the error, clears the loading flag and writes one log line.
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    QCOMPARE(idsOf(h.state->followups()), (QStringList{QStringLiteral("x0"), QStringLiteral("x1"), QStringLiteral("x2")}));
    QCOMPARE(h.state->error(), std::optional<QString>(QStringLiteral("跟进记录加载失败，请重试")));
    QVERIFY(!h.state->isLoading());
    QCOMPARE(SyncFixture::logCount(QStringLiteral("加载跟进记录失败")), 1);
}

void FollowupPagingTest::furtherPageAsksForWhatIsMissing()
{
    server->fill(100, QStringLiteral("p1"));
    PagingHost h;
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    // Two deleted from the full page: the next page asks only for those.
    auto shown = h.state->followups();
    shown.erase(shown.begin(), shown.begin() + 2);
    h.state->replaceFollowups(shown);
    // The same two rows go on the server, so offset 48 is the first row not shown. Were they still
    // there, offset 48 would return the two last rows already in the list.
    server->items().erase(server->items().begin(), server->items().begin() + 2);
    QVERIFY(h.state->hasMore());
    server->clearAsked();
    QCOMPARE(runTaskValue(h.state->loadMoreFollowups()), 2);
    // The limit is what is missing up to the next full page: 50 - 48 = 2.
    QCOMPARE(server->pagesAsked(), (QList<QPair<int, int>>{{48, 2}}));
    QCOMPARE(int(h.state->followups().size()), 50);
    QVERIFY(h.state->hasMore());
    QVERIFY(!h.state->isLoadingMore() && !h.state->pager().loading);
    // A second request while one runs does nothing.
    auto first = h.state->loadMoreFollowups();
    // The first task has already run up to its wait and marked the state as loading, so this one
    // returns 0 without a request. That is why two requests are counted since clearAsked, not
    // three.
    QCOMPARE(runTaskValue(h.state->loadMoreFollowups()), 0);
    QVERIFY(runTaskValue(std::move(first)) > 0);
    QCOMPARE(server->pagesAsked().size(), 2);
}

// The next page starts at offset 50. With 50 new rows on top it holds the 50 shown ones again;
// with 20 on top it holds the last 20 of them and then the server's list ends.
void FollowupPagingTest::fullPageOfKnownItems_data()
{
    QTest::addColumn<int>("newOnTop");
    QTest::addColumn<bool>("toast");
    QTest::newRow("full page of known ones") << 50 << true;
    QTest::newRow("short page of known ones") << 20 << false;
}

// Neither case adds a row, so the next offset would stay at 50. After a full page more rows exist
// that can't be reached this way, hence the banner asking for a refresh; a short page is simply
// the end and stays silent.
void FollowupPagingTest::fullPageOfKnownItems()
{
    QFETCH(int, newOnTop);
    QFETCH(bool, toast);
    server->fill(50, QStringLiteral("p1"));
    PagingHost h;
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    const QStringList before = idsOf(h.state->followups());
    // New follow-ups on the server push the shown ones into the next page.
    QList<Json> items;
    for (int i = 0; i < newOnTop; ++i)
        items.append(FollowupPageServer::followup(QStringLiteral("new%1").arg(i), QStringLiteral("k1"), QStringLiteral("p1"), -i - 1));
    items.append(server->items());
    server->setItems(items);
    QCOMPARE(runTaskValue(h.state->loadMoreFollowups()), 0);
    QCOMPARE(idsOf(h.state->followups()), before);
    QCOMPARE(shownBanners(&h.host.window).contains(QStringLiteral("操作失败|跟进记录有更新，请刷新后继续加载")), toast);
    QVERIFY(!h.state->isLoadingMore());
}

void FollowupPagingTest::dealSwitchDropsTheFurtherPage()
{
    server->fill(60, QStringLiteral("p1"), QStringLiteral("a"));
    server->fill(5, QStringLiteral("p2"), QStringLiteral("b"));
    PagingHost h;
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    server->setDelayMs(300);
    auto further = h.state->loadMoreFollowups();
    QVERIFY(h.state->isLoadingMore());
    // The further page must have reached the server before the delay goes back to 0, so that it is
    // under way when the selection changes.
    QVERIFY(waitUntil([] { return server->pagesAsked().size() == 2; }));
    server->setDelayMs(0);
    h.selection = {false, QStringLiteral("p2")};
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    QCOMPARE(int(h.state->followups().size()), 5);
    // The answer for the old deal would bring the 10 remaining "a" rows; it is dropped, reports 0
    // added, and the list stays at the 5 "b" rows.
    QCOMPARE(runTaskValue(std::move(further)), 0);
    QCOMPARE(int(h.state->followups().size()), 5);
    QVERIFY(h.state->followups().front().id.startsWith(u'b'));
    QVERIFY(!h.state->isLoadingMore());
}

void FollowupPagingTest::mergeAppendsOnlyNewOnes()
{
    std::vector<Followup> shown = dummies(3);
    std::vector<Followup> page = dummies(5);
    page.erase(page.begin()); // x1..x4: x1, x2 repeat
    std::swap(page[2], page[3]); // x1 x2 x4 x3: page order, not id order
    page.push_back(page[2]); // and a repeat inside the page
    // The two x4 entries get different summaries after the copy was made, which shows below that
    // the first one is kept.
    page[2].summary = QStringLiteral("first");
    page.back().summary = QStringLiteral("repeat");
    QCOMPARE(appendFollowupPage(shown, page), 2);
    QCOMPARE(idsOf(shown), (QStringList{QStringLiteral("x0"), QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x4"),
                                        QStringLiteral("x3")}));
    QCOMPARE(shown[3].summary, std::optional<QString>(QStringLiteral("first")));
    // Merging the same page again adds nothing, so the result 0 tells the caller that the page was
    // entirely known.
    QCOMPARE(appendFollowupPage(shown, page), 0);
    QCOMPARE(shown.size(), size_t(5));
}

void FollowupPagingTest::reloadAfterChange_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("after");
    // Loading and loaded; the further pages add their start and one at the end, however many.
    QTest::addColumn<int>("redraws");
    QTest::newRow("limit honoured: one request") << 200 << 120 << 0 << false << 1 << 120 << 2;
    QTest::newRow("fewer than a page shown") << 30 << 12 << 0 << false << 1 << 30 << 2;
    // The answers hold 50, 50 and 20 rows, which makes 120 after three requests.
    QTest::newRow("capped at 50: pages until shown") << 120 << 120 << 50 << false << 3 << 120 << 4;
    // One first page plus the limit of 100 further ones gives 101 x 50 = 5050 rows; the reload
    // stops there, short of the 10000 shown before.
    QTest::newRow("capped, always more: 100 further loads") << 0 << 10000 << 50 << true << 101 << 5050 << 4;
}

void FollowupPagingTest::reloadAfterChange()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, cap);
    QFETCH(bool, endless);
    QFETCH(int, requests);
    QFETCH(int, after);
    QFETCH(int, redraws);
    server->fill(stored);
    server->setEndless(endless);
    if (cap > 0)
        server->setServerCap(cap);
    PagingHost h;
    h.selection = {};
    h.state->replaceFollowups(dummies(shown));
    // Setting up the list may have redrawn already; from here on just the reload is counted.
    h.redraws = 0;
    QVERIFY(runTask(h.state->reloadFollowupsAfterChange(), std::chrono::seconds(60)));
    QCOMPARE(int(server->pagesAsked().size()), requests);
    // The reload asks for as many rows as are shown, but at least one page: 12 shown rows ask for
    // 50, 120 ask for 120.
    QCOMPARE(server->pagesAsked().first(), (QPair<int, int>{0, std::max(50, shown)}));
    QCOMPARE(int(h.state->followups().size()), after);
    QCOMPARE(h.redraws, redraws);
}

void FollowupPagingTest::reloadPagesKeepOrder_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("repeatAt");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("after");
    QTest::newRow("later pages answer first") << QStringLiteral("reverse") << 1000 << -1 << 20 << 1000;
    QTest::newRow("pages answer in order") << QStringLiteral("ordered") << 1000 << -1 << 20 << 1000;
    // Further pages are asked as whole pages of 50, so 420 shown rows need 9 pages and end at 450.
    QTest::newRow("answers mixed, a last full page") << QStringLiteral("mixed") << 420 << -1 << 9 << 450;
    // The page repeats one shown already: the pages asked after it were one
    // offset too far (how many depends on the answers' timing), so the rest
    // is asked again from where the list ends.
    QTest::newRow("a repeat moves the offsets") << QStringLiteral("reverse") << 400 << 100 << -1 << 449;
}

void FollowupPagingTest::reloadPagesKeepOrder()
{
    QFETCH(QString, answers);
    QFETCH(int, shown);
    QFETCH(int, repeatAt);
    QFETCH(int, requests);
    QFETCH(int, after);
    auto pages = std::make_shared<SlowPages>();
    // In "reverse", offset 50 waits 58 ms and offset 950 waits 13 ms. In "ordered" the wait grows
    // by 1 ms a page. In "mixed", offsets 50, 100 and 150 wait 14, 5 and 19 ms.
    if (answers == u"reverse")
        pages->delayMs = [](qint64 offset) { return offset == 0 ? 0 : int(60 - offset / 20); };
    else if (answers == u"ordered")
        pages->delayMs = [](qint64 offset) { return int(offset / 50); };
    else
        pages->delayMs = [](qint64 offset) { return int((offset / 50) * 37 % 23); };
    if (repeatAt >= 0)
        pages->repeatAt = repeatAt;
    PagingHost h(slowFetch(pages));
    // The "old" rows set how many to reload; since the result holds "x" ids alone, it also shows
    // that they were replaced rather than merged.
    h.state->replaceFollowups(dummies(shown, QStringLiteral("old")));
    QVERIFY(runTask(h.state->reloadFollowupsAfterChange()));
    QCOMPARE(idsOf(h.state->followups()), numbered(QStringLiteral("x"), after));
    // Equality checks both sides: the reload fills its allowance of parallel pages and doesn't
    // exceed it.
    QCOMPARE(pages->maxInFlight, FollowupTimelineState::reloadPagesInFlight);
    if (requests >= 0)
        QCOMPARE(int(pages->asked.size()), requests);
    QCOMPARE(pages->asked.first(), (QPair<qint64, qint64>{0, shown}));
    // After the repeat at 100 the list ends at 149 rows, so paging goes on from there: 149, 199
    // and so on up to 399, whose page brings it to 449.
    if (repeatAt >= 0)
        QVERIFY(pages->asked.contains(QPair<qint64, qint64>{repeatAt + 49, 50}));
    QVERIFY(h.state->hasMore());
    QVERIFY(!h.state->isLoadingMore() && !h.state->pager().loading);
    QVERIFY(shownBanners(&h.host.window).isEmpty());
}

void FollowupPagingTest::reloadStopsAtAFailedPage_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("no answer") << false;
    QTest::newRow("thrown") << true;
}

void FollowupPagingTest::reloadStopsAtAFailedPage()
{
    QFETCH(bool, throws);
    auto pages = std::make_shared<SlowPages>();
    // The failing page answers last: the pages after it are back already.
    pages->delayMs = [](qint64 offset) { return offset == 200 ? 80 : 0; };
    // Offsets 0 to 150 succeed and give 200 rows. Answers from behind the gap are not appended, as
    // that would break the order.
    pages->failAt = 200;
    pages->failByThrowing = throws;
    PagingHost h(slowFetch(pages));
    h.state->replaceFollowups(dummies(400, QStringLiteral("old")));
    QVERIFY(runTask(h.state->reloadFollowupsAfterChange()));
    // The pages before it stay merged, as page by page.
    QCOMPARE(idsOf(h.state->followups()), numbered(QStringLiteral("x"), 200));
    QVERIFY(h.state->hasMore());
    // A failed further page is told by a banner and leaves the error empty; hasMore stays true, so
    // the missing part can be asked for again.
    QVERIFY(!h.state->error());
    QVERIFY(!h.state->isLoadingMore() && !h.state->pager().loading);
    QCOMPARE(shownBanners(&h.host.window), QStringList{QStringLiteral("操作失败|加载更多跟进失败，请重试")});
    QCOMPARE(SyncFixture::logCount(QStringLiteral("加载更多跟进记录失败")), throws ? 1 : 0);
}

void FollowupPagingTest::newerReloadOvertakesTheOlderPages()
{
    auto pages = std::make_shared<SlowPages>();
    // The older reload's pages from 200 on hang back.
    pages->delayMs = [](qint64 offset) { return offset >= 200 ? 300 : 0; };
    PagingHost h(slowFetch(pages));
    h.state->replaceFollowups(dummies(400, QStringLiteral("old")));
    auto older = h.state->reloadFollowupsAfterChange();
    // Waits until the pages at 0, 50, 100 and 150 are merged, so the older reload hangs on its
    // late pages when the newer one begins.
    QVERIFY(waitUntil([&] { return h.state->followups().size() == 200; }));
    QVERIFY(h.state->isLoadingMore());

    pages->prefix = QStringLiteral("y");
    pages->delayMs = [](qint64) { return 0; };
    // The newer reload takes its target from the 200 rows shown now, not from the 400 the older
    // one started with.
    QVERIFY(runTask(h.state->reloadFollowupsAfterChange()));
    QCOMPARE(idsOf(h.state->followups()), numbered(QStringLiteral("y"), 200));
    QVERIFY(!h.state->isLoadingMore() && !h.state->pager().loading);

    // The older answers come back and change nothing.
    QVERIFY(runTask(std::move(older)));
    QCOMPARE(idsOf(h.state->followups()), numbered(QStringLiteral("y"), 200));
    QVERIFY(!h.state->isLoadingMore() && !h.state->pager().loading);
    QVERIFY(shownBanners(&h.host.window).isEmpty());
}

void FollowupPagingTest::deleteDropsWithoutReload()
{
    // Records the ids and reports success without a request, so requests seen by the server can
    // come from the state alone.
    class Repo : public ApiFollowupRepo
    {
    public:
        QCoro::Task<bool> remove(QString id) override
        {
            removed.append(id);
            co_return true;
        }
        QStringList removed;
    };
    server->fill(50, QStringLiteral("p1"));
    PagingHost h;
    QVERIFY(runTask(h.state->loadProjectFollowups()));
    server->clearAsked();
    auto repo = std::make_shared<Repo>();
    // The task runs up to its confirmation dialog and waits there; the rest happens once the
    // button is activated.
    auto deleting = h.state->confirmDeleteFollowup(h.state->followups().at(3), repo);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    // The cast is unchecked: the widget named confirmButton has to be a Clickable.
    static_cast<Clickable *>(DialogRoute::topmost()->findChild<QWidget *>(QStringLiteral("confirmButton")))->activate();
    QVERIFY(waitUntil([&] { return deleting.isReady(); }));
    QCOMPARE(repo->removed, QStringList{QStringLiteral("f3")});
    QCOMPARE(int(h.state->followups().size()), 49);
    QVERIFY(!idsOf(h.state->followups()).contains(QStringLiteral("f3")));
    // 49 rows are less than a page, yet the flag keeps what the full first page said, as dropping
    // a row tells nothing about the server's end.
    QVERIFY(h.state->hasMore());
    QVERIFY(server->pagesAsked().isEmpty());
    QVERIFY(shownBanners(&h.host.window).isEmpty());
}

} // namespace corvana::test
