// The reload after a follow-up save with 1,000 follow-ups shown: the cloud
// against the fake backend on loopback (limit honoured, and a server capping
// pages at 50), the local repository over a 1,000-row tenant database. Floor
// in the same run: one GET of the same 1,000 follow-ups decoded by the
// follow-up reader right before each cloud reload (cloud), one query of them
// (local). The capped reload is
// also set against the bare pages: the same 20 GETs to the same capped server,
// at most four at a time, decoded and dropped. Then the deal panel's
// re-layout with the reloaded list (cards kept) and from scratch.
// The cloud's fake backend runs on a thread of its own, as a real server is
// another process: the UI thread then does only the client's work, on both
// sides of each ratio. The cloud runs twice: over plain HTTP, and over TLS
// with a throwaway loopback certificate, as the service is reached over https.
// On a plain socket Qt's HTTP/1 reader takes each byte of an answer's status
// line and headers with a read() of its own (about 70 per answer here, on its
// network thread); over TLS it takes them from the decrypted buffer. A capped
// reload has 20 answers to the floor's one, so the plain figure carries that
// cost twenty times.

#include "tests/data/sync/sync_fixture.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/service_locator.h"
#include "app/core/http/http_client.h"
#include "app/crm/clients/detail/client_deal_parts.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/crm/deals/panel/deals_column.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/fake_followup_pages.h"
#include "bench/bench_await.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <deque>

using namespace corvana;
using namespace corvana::test;
// Ends as the task does: the tests' waiting helper polls every millisecond.
using corvana::bench::await;

namespace {

constexpr int shownCount = 1'000;
constexpr int runs = 5;
// The state's change calls: on the client page each one takes the list and
// lays out the panel again.
int redraws = 0;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *name, double value, double floor, int requests)
{
    std::printf("%-36s %8.2f ms   floor %8.2f ms   ratio %.2f   requests %d\n", name, value, floor,
                floor > 0 ? value / floor : 0.0, requests);
}

std::vector<Followup> placeholders(int count)
{
    std::vector<Followup> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[size_t(i)].id = QStringLiteral("old%1").arg(i);
    return out;
}

struct Timing
{
    double reload = 0;
    double floor = 0;
    int requests = 0;
};

// Median times of the reload (1,000 shown before each run) and of its floor,
// and the requests of one run. The floor runs right before each reload: on a
// loaded machine both then see the same load, and the ratio holds still.
Timing timeReload(FollowupTimelineState &state, const std::function<int()> &requests,
                  const std::function<void()> &floor = {})
{
    std::vector<double> times;
    std::vector<double> floors;
    int asked = 0;
    for (int run = 0; run < runs; ++run) {
        if (floor) {
            QElapsedTimer f;
            f.start();
            floor();
            floors.push_back(ms(f));
        }
        state.replaceFollowups(placeholders(shownCount));
        const int before = requests();
        QElapsedTimer t;
        t.start();
        await(state.reloadFollowupsAfterChange());
        times.push_back(ms(t));
        asked = requests() - before;
        if (int(state.followups().size()) < shownCount)
            std::printf("  (only %d follow-ups after the reload)\n", int(state.followups().size()));
    }
    return {median(times), floors.empty() ? 0.0 : median(floors), asked};
}

double timeFloor(const std::function<void()> &once)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        once();
        times.push_back(ms(t));
    }
    return median(times);
}

FollowupTimelineState *stateOver(QWidget *page, FollowupPageFetch fetch)
{
    FollowupTimelineState::Sources sources;
    sources.companyId = QStringLiteral("k1");
    sources.fetch = std::move(fetch);
    sources.selection = [] { return FollowupSelection{true, QStringLiteral("p1")}; };
    sources.changed = [] { ++redraws; };
    return new FollowupTimelineState(std::move(sources), page);
}

void insertLocalRows(SyncFixture &fx, int count)
{
    for (int i = 0; i < count; ++i) {
        LocalFollowupsCompanion row;
        row.set(LocalFollowupsTable::id, QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0')))
            .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k1")))
            .set(LocalFollowupsTable::projectId, std::optional<QString>(QStringLiteral("p1")))
            .set(LocalFollowupsTable::summary, std::optional<QString>(QStringLiteral("电话沟通报价与交付时间 %1").arg(i)))
            .set(LocalFollowupsTable::createdAt, DateTime::local(2024, 6, 1, 12).addSeconds(-60LL * i));
        fx.insert(row);
    }
}

// The follow-up page server on its own thread. Every call to it goes through
// that thread's queue, so nothing of it is touched from two threads.
class ServerThread
{
public:
    explicit ServerThread(std::optional<FakeBackendTls> tls = std::nullopt)
    {
        m_thread.start();
        m_context->moveToThread(&m_thread);
        onServer([this, tls] {
            m_backend = std::make_unique<FakeBackend>(tls);
            m_pages = std::make_unique<FollowupPageServer>(*m_backend, QStringLiteral("k1"));
        });
    }
    ~ServerThread()
    {
        onServer([this] {
            m_pages.reset();
            m_backend.reset();
        });
        m_context->deleteLater(); // goes as the thread ends
        m_thread.quit();
        m_thread.wait();
    }

    [[nodiscard]] QString baseUrl() const { return m_backend->baseUrl(); }

    template<typename Work>
    void onServer(Work work)
    {
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::BlockingQueuedConnection);
    }
    void fill(int count, const QString &projectId) { onServer([this, count, projectId] { m_pages->fill(count, projectId); }); }
    void setServerCap(std::optional<int> cap) { onServer([this, cap] { m_pages->setServerCap(cap); }); }
    int pagesAsked()
    {
        int asked = 0;
        onServer([this, &asked] { asked = int(m_pages->pagesAsked().size()); });
        return asked;
    }

private:
    QThread m_thread;
    QObject *m_context = new QObject;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<FollowupPageServer> m_pages;
};

// Points the app's clients at `url` while it lives.
class BaseUrlScope
{
public:
    explicit BaseUrlScope(const QString &url, const QString &restore)
        : m_restore(restore)
    {
        ServiceLocator::sharedClient().setBaseUrl(url);
        ApiClient::instance().setBaseUrl(url);
    }
    ~BaseUrlScope()
    {
        ServiceLocator::sharedClient().setBaseUrl(m_restore);
        ApiClient::instance().setBaseUrl(m_restore);
    }

private:
    QString m_restore;
};

struct CloudFigures
{
    Timing honoured;
    Timing capped;
    double pagesFloor = 0;
    int cappedRedraws = 0;
};

CloudFigures timeCloud(ServerThread &server, QWidget &window, const QString &restoreUrl)
{
    BaseUrlScope cloudUrl(server.baseUrl(), restoreUrl);
    auto cloudRequests = [&server] { return server.pagesAsked(); };
    FollowupTimelineState *cloud = stateOver(&window, repositoryFollowupFetch(std::make_shared<ApiFollowupRepo>()));
    // The floor asks the uncapped server, the capped reload the capped one.
    std::optional<int> cap;
    auto cloudFloorOnce = [&server, &cap] {
        server.setServerCap(std::nullopt);
        FollowupListQuery q;
        q.projectId = QStringLiteral("p1");
        q.includeWithoutProject = true;
        q.limit = shownCount;
        (void)await(apiFetchCompanyFollowups(QStringLiteral("k1"), q));
        server.setServerCap(cap);
    };
    CloudFigures out;
    out.honoured = timeReload(*cloud, cloudRequests, cloudFloorOnce);
    cap = 50;
    server.setServerCap(cap);
    const int redrawsBefore = redraws;
    out.capped = timeReload(*cloud, cloudRequests, cloudFloorOnce);
    // Each run starts with the 1,000 placeholders shown: one redraw of its own.
    out.cappedRedraws = (redraws - redrawsBefore) / runs - 1;
    out.pagesFloor = timeFloor([] {
        std::deque<QCoro::Task<std::optional<std::vector<Followup>>>> pending;
        for (int offset = 0; offset < shownCount; offset += 50) {
            if (pending.size() == size_t(FollowupTimelineState::reloadPagesInFlight)) {
                (void)await(std::move(pending.front()));
                pending.pop_front();
            }
            FollowupListQuery q;
            q.projectId = QStringLiteral("p1");
            q.includeWithoutProject = true;
            q.offset = offset;
            q.limit = offset == 0 ? shownCount : 50;
            pending.push_back(apiFetchCompanyFollowups(QStringLiteral("k1"), q));
        }
        for (auto &task : pending)
            (void)await(std::move(task));
    });
    server.setServerCap(std::nullopt);
    delete cloud;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    motion::setAnimationsEnabled(false);
    SyncFixture fx;
    ThemeController controller(AppThemeMode::light);
    QWidget window;
    ThemeProvider provider(&controller, &window);
    window.resize(900, 900);
    window.show();

    // ---- cloud, over plain HTTP and over TLS
    CloudFigures plain;
    {
        ServerThread server;
        server.fill(shownCount, QStringLiteral("p1"));
        plain = timeCloud(server, window, fx.backend().baseUrl());
    }
    CloudFigures tls;
    {
        trustLoopbackTls();
        ServerThread server(loopbackTls());
        server.fill(shownCount, QStringLiteral("p1"));
        tls = timeCloud(server, window, fx.backend().baseUrl());
    }

    // ---- local
    resetRepositorySingletons();
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    insertLocalRows(fx, shownCount);
    auto repo = std::make_shared<LocalFollowupRepo>(fx.db());
    int localQueries = 0;
    FollowupPageFetch localFetch = [repo, &localQueries](FollowupPageRequest r) {
        ++localQueries;
        return repositoryFollowupFetch(repo)(std::move(r));
    };
    FollowupTimelineState *local = stateOver(&window, localFetch);
    const auto [localTime, unused, localAsked] = timeReload(*local, [&localQueries] { return localQueries; });
    (void)unused;
    const double localFloor = timeFloor([&repo] {
        FollowupListQuery q;
        q.projectId = QStringLiteral("p1");
        q.includeWithoutProject = true;
        q.limit = shownCount;
        (void)await(repo->listByCompany(QStringLiteral("k1"), q));
    });

    // ---- the panel's re-layout over the reloaded list
    DealsPanelState state;
    Project deal;
    deal.id = QStringLiteral("p1");
    deal.companyId = QStringLiteral("k1");
    deal.name = QStringLiteral("年度采购");
    deal.salesStage = QStringLiteral("negotiating");
    state.deals = {deal};
    state.selectedDeal = deal;
    state.defaultProjectId = deal.id;
    auto *column = new DealsColumn(clientDealPanelParts({}), {}, local, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(column);
    QElapsedTimer t;
    t.start();
    column->refresh(state);
    const double firstLayout = ms(t);
    std::vector<double> relayouts;
    for (int run = 0; run < runs; ++run) {
        await(local->reloadFollowupsAfterChange());
        t.restart();
        column->refresh(state);
        relayouts.push_back(ms(t));
    }
    // A second column from scratch: the first one paid for the fonts and styles.
    auto *again = new DealsColumn(clientDealPanelParts({}), {}, local, &window);
    layout->addWidget(again);
    t.restart();
    again->refresh(state);
    const double warmFirst = ms(t);
    const int cards = column->stagePanel() && column->stagePanel()->list() ? int(column->stagePanel()->list()->builtCards().size()) : 0;

    std::printf("reload after a save with %d follow-ups shown (median of %d)\n", shownCount, runs);
    for (const auto &[transport, figures] : {std::pair{"http", &plain}, std::pair{"https", &tls}}) {
        std::printf("cloud over %s\n", transport);
        report("  limit honoured", figures->honoured.reload, figures->honoured.floor, figures->honoured.requests);
        report("  server caps pages at 50", figures->capped.reload, figures->capped.floor, figures->capped.requests);
        report("    the same against its bare pages", figures->capped.reload, figures->pagesFloor, figures->capped.requests);
        std::printf("%-36s %8d\n", "    redraws of the page in one reload", figures->cappedRedraws);
    }
    report("local, 1,000-row tenant database", localTime, localFloor, localAsked);
    std::printf("%-36s %8.2f ms   goal < 100 ms (cards built %d)\n", "panel re-layout, first build", firstLayout, cards);
    std::printf("%-36s %8.2f ms   goal < 100 ms\n", "panel first build, a second column", warmFirst);
    std::printf("%-36s %8.2f ms   goal < 100 ms\n", "panel re-layout after a reload", median(relayouts));
    return plain.honoured.requests == 1 && tls.honoured.requests == 1 && localAsked == 1 ? 0 : 1;
}
