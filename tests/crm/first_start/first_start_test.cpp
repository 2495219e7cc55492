/*
 * Drives the copy of a tenant's server records into its local database, with a fake page source or
 * a fake backend answering, and checks counts, stored rows and the per-tenant done flag. seed()
 * captures the current tenant scope and runs one LocalDataSeeder over a given source; the later
 * tests enter through runFirstStartImport, retriggerFirstStartImport or the shell's start step.
 * The session, clock override, user tier and shell registry are process-wide state, so cleanup()
 * puts back what a test may have changed. SyncFixture supplies the database, the outbox and the
 * backend, and has to exist before a run starts.
 */
#include "first_start_test.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/crm/first_start/first_start_import.h"
#include "app/crm/first_start/first_start_module.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/server_records.h"
#include "app/shell_api/shell_registry.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_client_routes.h"
#include "tests/support/fake_contract_routes.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/fake_import_routes.h"
#include "tests/support/fake_intake_routes.h"

#include <QScopeGuard>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace corvana::test {

namespace {

using C = LocalClientsTable;

// The creation time is fixed and the name follows from the id, so the same id gives the same
// record on every call.
Json clientRecord(const QString &id)
{
    return Json{{"id", json::toStd(id)}, {"name", json::toStd(QStringLiteral("客户") + id)},
                {"created_at", "2024-05-01T08:00:00Z"}};
}

// An in-memory backend: `clientCount` clients, one follow-up and one deal
// each, the listed actions; pages that fail and a hook per client page.
class FakeSource : public SeedSource
{
public:
    // Ids run from c0 to c(clientCount - 1).
    int clientCount = 0;
    // Filled on entry, before the delay or a failure, so a page that fails is listed too.
    QList<qint64> clientOffsets;
    QStringList followupsAskedFor;
    // An empty optional equals no offset, so by default no page fails.
    std::optional<qint64> failingClientOffset;
    std::optional<qint64> failingContractSkip;
    bool failingProjects = false;
    QStringList actionIds;
    // Runs before the page is built and returned, so a tenant switch made here happens while the
    // seeder is still waiting for that page.
    std::function<void(qint64)> onClientPage;
    std::chrono::milliseconds delay{0};

    // An empty optional stands for a page that could not be fetched, an empty vector for a page
    // past the end. The seeder has to tell them apart, because only the first leaves the run
    // incomplete.
    QCoro::Task<std::optional<std::vector<Client>>> clients(qint64 offset) override
    {
        clientOffsets.append(offset);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (onClientPage)
            onClientPage(offset);
        if (failingClientOffset == offset)
            co_return std::nullopt;
        std::vector<Client> page;
        // With 450 clients and pages of 200, offset 400 stops at min(450, 600) and gives 50 rows.
        // At or past the count the loop does not run and the page is empty.
        for (qint64 i = offset; i < std::min<qint64>(clientCount, offset + clientPageSize); ++i)
            page.push_back(Client::fromJson(clientRecord(QStringLiteral("c%1").arg(i))));
        co_return page;
    }
    // The offset is ignored, so a second request for the same client would bring the same row
    // again. The tests rely on a short page ending the listing.
    QCoro::Task<std::optional<std::vector<Followup>>> followups(QString clientId, qint64) override
    {
        followupsAskedFor.append(clientId);
        std::vector<Followup> page{followupFromJson(Json{{"id", json::toStd(QStringLiteral("f-") + clientId)},
                                                         {"company_id", json::toStd(clientId)},
                                                         {"summary", "拜访"},
                                                         {"created_at", "2024-05-02T08:00:00Z"}})};
        co_return page;
    }
    // The id is derived from the client's, which lets a test queue a local change for a deal
    // before it is imported, such as p-c2.
    QCoro::Task<std::optional<std::vector<Project>>> projects(QString clientId) override
    {
        if (failingProjects)
            co_return std::nullopt;
        std::vector<Project> page{Project::fromJson(Json{{"id", json::toStd(QStringLiteral("p-") + clientId)},
                                                         {"company_id", json::toStd(clientId)},
                                                         {"name", "项目"},
                                                         {"created_at", "2024-05-02T08:00:00Z"}})};
        co_return page;
    }
    QCoro::Task<std::optional<std::vector<Contract>>> contracts(qint64 skip) override
    {
        if (failingContractSkip == skip)
            co_return std::nullopt;
        co_return std::vector<Contract>{};
    }
    // Actions are on the first page only. A later offset gives an empty page, not a failure.
    QCoro::Task<std::optional<std::vector<SalesAction>>> salesActions(qint64 offset) override
    {
        std::vector<SalesAction> page;
        if (offset == 0)
            for (const auto &id : actionIds)
                page.push_back(SalesAction::fromJson(Json{{"id", json::toStd(id)}, {"title", "回访"},
                                                          {"created_at", "2024-05-02T08:00:00Z"}}));
        co_return page;
    }
};

// The coroutine owns its share of the source, so the source outlives every suspension even if the
// caller passed a temporary. Without a tenant scope the result is a default SeedResult and the
// source is never asked.
QCoro::Task<SeedResult> seed(std::shared_ptr<SeedSource> source)
{
    auto capturing = TenantScope::capture();
    const auto scope = co_await capturing;
    if (!scope)
        co_return SeedResult{};
    // The seeder lives in this coroutine's frame and run() is awaited here, so it cannot be
    // destroyed while its own task is still going.
    LocalDataSeeder seeder(*scope, std::move(source));
    auto running = seeder.run();
    co_return co_await running;
}

// The cast is there because QCOMPARE wants both sides of one type and SeedResult's counters are
// compared as qint64.
qint64 countOf(SyncFixture &fx, const localdb::TableDef &table)
{
    return qint64(fx.rows(table).size());
}

// A flag that was never written reads as false, the same as one stored as false.
bool flagOf(const QString &tenant)
{
    return PreferencesStore::instance().getBool(seedDoneKey(tenant)).value_or(false);
}

// Rows of a tenant's file, read once its (closing) database lets go of it.
qint64 clientsInFile(const QString &tenant)
{
    // -1 means not read yet, since 0 is a valid count. If no attempt succeeds, -1 is returned and
    // matches no expected count.
    qint64 count = -1;
    (void)waitUntil([&] {
        // Each attempt opens the file anew, so a failed try leaves nothing behind for the next.
        RawDb raw(LocalDatabase::filePathFor(tenant));
        const auto rows = raw.rows(QStringLiteral("SELECT count(*) FROM local_clients"));
        if (!rows.isEmpty() && !rows.front().isEmpty())
            count = rows.front().front().toLongLong();
        return count >= 0;
    });
    return count;
}

// The session id changes first, so code run by the reset already finds the new tenant there.
void switchTo(const QString &tenant)
{
    ApiClient::instance().session().tenantId = tenant;
    resetRepositoriesForTenant(tenant);
}

} // namespace

// Qt Test calls this after each test function and data row, also when a check failed and returned
// early. The clock override is dropped first because it may refer to locals of the test that has
// just ended.
void FirstStartTest::cleanup()
{
    DateTime::setClockOverride({});
    resetFirstStartRetriggerForTests();
    UserTierState::reset();
    ShellRegistry::instance().reset();
}

// The offsets are the requests expected with pages of 200. A short page ends the listing, so 450
// takes 200, 200 and 50. A full page cannot show that it was the last, so exactly 200 clients cost
// a second request, which comes back empty.
void FirstStartTest::clientPages_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::newRow("450") << 450 << QList<qint64>{0, 200, 400};
    QTest::newRow("exactly 200") << 200 << QList<qint64>{0, 200};
    QTest::newRow("none") << 0 << QList<qint64>{0};
}

void FirstStartTest::clientPages()
{
    QFETCH(int, clients);
    QFETCH(QList<qint64>, offsets);
    SyncFixture fx;
    auto source = std::make_shared<FakeSource>();
    source->clientCount = clients;
    // 450 clients also mean at least 450 requests for follow-ups and 450 for deals, hence the
    // longer limit.
    const SeedResult result = runTaskValue(seed(source), std::chrono::seconds(60));
    QCOMPARE(source->clientOffsets, offsets);
    QCOMPARE(result.clients, qint64(clients));
    QCOMPARE(result.followups, qint64(clients));
    QCOMPARE(result.projects, qint64(clients));
    QCOMPARE(countOf(fx, C::def), qint64(clients));
    QVERIFY(result.complete);
    // The flag is checked as the stored preference of t1 and then through isLocalSeedDone(), which
    // takes no tenant.
    QVERIFY(flagOf(QStringLiteral("t1")));
    QVERIFY(isLocalSeedDone());
    QVERIFY(fx.outbox().empty()); // imports queue nothing
    // Both %1 take the same number, which works because the source gives one follow-up per client.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("LocalDataSeeder: 导入完成 clients=%1 followups=%1").arg(clients)), 1);
}

// The server offers c0, c1 and c2. c1 has a queued change and is passed over with its children,
// which leaves two clients. Of their deals p-c2 has a queued change too, so only p-c0 is written,
// and the skipped count is 2.
void FirstStartTest::entitiesWithLocalChangesAreSkipped()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("c1"));
    fx.queue(QStringLiteral("client"), QStringLiteral("c1"), QStringLiteral("update"), Json::object(), DateTime::now());
    // Only the deal is pending here. Its client c2 is still imported and still asked for
    // follow-ups.
    fx.queue(QStringLiteral("project"), QStringLiteral("p-c2"), QStringLiteral("update"), Json::object(),
             DateTime::now());
    auto source = std::make_shared<FakeSource>();
    source->clientCount = 3;
    const SeedResult result = runTaskValue(seed(source));
    QCOMPARE(result.clients, qint64(2));
    QCOMPARE(result.projects, qint64(1));
    QCOMPARE(result.skippedPending, qint64(2));
    // The local row stays as the user left it; its children are not fetched.
    QCOMPARE(clientOf(fx, QStringLiteral("c1"))->get(C::name), QStringLiteral("客户c1"));
    QVERIFY(!source->followupsAskedFor.contains(QStringLiteral("c1")));
    QCOMPARE(source->followupsAskedFor.size(), 2);
    // The two changes queued above are still there: the import neither sends them off nor adds its
    // own.
    QCOMPARE(fx.outbox().size(), size_t(2));
}

void FirstStartTest::aFailingActionIsSkipped()
{
    SyncFixture fx;
    (void)runTaskValue(fx.db()->count(C::def));
    {
        // CREATE TRIGGER needs its table in the file, so a query goes through the database first.
        // The inner block closes this second connection before the import starts writing.
        RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
        // Only the insert of a2 is aborted. a1 comes before it and a3 after it, so the test shows
        // that a refused row neither undoes earlier rows nor ends the loop.
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER bad_action BEFORE INSERT ON local_sales_actions "
                                        "WHEN NEW.id = 'a2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    auto source = std::make_shared<FakeSource>();
    source->actionIds = {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
    const SeedResult result = runTaskValue(seed(source));
    QCOMPARE(result.actions, qint64(2));
    QStringList ids;
    for (const auto &raw : fx.rows(LocalSalesActionsTable::def))
        ids.append(LocalSalesAction(raw).get(LocalSalesActionsTable::id));
    // Sorted because the order in which rows are read back is not under test.
    ids.sort();
    QCOMPARE(ids, QStringList({QStringLiteral("a1"), QStringLiteral("a3")}));
}

void FirstStartTest::secondRunWhileRunningAnswersZeros()
{
    SyncFixture fx;
    auto source = std::make_shared<FakeSource>();
    source->clientCount = 2;
    // Keeps the first run waiting in its client page while the second one is started.
    source->delay = std::chrono::milliseconds(100);
    // A QCoro task starts when it is called, not when it is awaited, so the first run is already
    // under way when the next line starts another.
    auto first = seed(source);
    const SeedResult second = runTaskValue(seed(std::make_shared<FakeSource>()));
    QCOMPARE(second.clients, qint64(0));
    // The second source has no clients, so the zero alone proves little. An empty run that was
    // allowed to finish would be complete, as the "none" row of clientPages shows; a refused one
    // is not.
    QVERIFY(!second.complete);
    const SeedResult done = runTaskValue(std::move(first));
    QCOMPARE(done.clients, qint64(2));
    // Once it ended the next run goes ahead.
    QCOMPARE(runTaskValue(seed(source)).clients, qint64(2));
}

// The first page of 200 is already stored when the request for offset 200 switches the tenant. The
// page that then arrives must be dropped: t1 stays at 200 rows, offset 400 is never asked for, and
// neither tenant gets its flag.
void FirstStartTest::switchDuringPageTwoStopsTheRun()
{
    SyncFixture fx;
    auto source = std::make_shared<FakeSource>();
    source->clientCount = 450;
    source->onClientPage = [](qint64 offset) {
        if (offset == 200)
            switchTo(QStringLiteral("t2"));
    };
    const SeedResult stale = runTaskValue(seed(source), std::chrono::seconds(60));
    // A run cut off by a tenant change reports stale, which sets it apart from one that merely had
    // failing pages.
    QVERIFY(stale.stale);
    QCOMPARE(stale.clients, qint64(200));
    QCOMPARE(clientsInFile(QStringLiteral("t1")), qint64(200));
    QCOMPARE(source->clientOffsets, (QList<qint64>{0, 200}));
    QVERIFY(!flagOf(QStringLiteral("t1")));
    QVERIFY(!flagOf(QStringLiteral("t2")));

    // The new space's own run is not blocked by the old one and imports in full.
    source->onClientPage = {};
    const SeedResult fresh = runTaskValue(seed(source), std::chrono::seconds(60));
    QCOMPARE(fresh.clients, qint64(450));
    // Read through current(), which after the switch is the database of t2.
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(C::def)), qint64(450));
    // Counted again after the second import, to show that none of its 450 clients went into the
    // old tenant's file.
    QCOMPARE(clientsInFile(QStringLiteral("t1")), qint64(200));
    QVERIFY(flagOf(QStringLiteral("t2")));
    QVERIFY(!flagOf(QStringLiteral("t1")));
}

// Each row breaks another kind of request: a later page, the first page of a listing, and a
// request made per client.
void FirstStartTest::failedPagesLeaveTheFlagUnset_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("second client page") << "clients";
    QTest::newRow("first contract page") << "contracts";
    QTest::newRow("a client's deals") << "projects";
}

void FirstStartTest::failedPagesLeaveTheFlagUnset()
{
    QFETCH(QString, failing);
    SyncFixture fx;
    auto source = std::make_shared<FakeSource>();
    // 250 clients make two pages, so the first 200 are stored before the page at offset 200 can
    // fail.
    source->clientCount = 250;
    if (failing == QLatin1String("clients"))
        source->failingClientOffset = 200;
    else if (failing == QLatin1String("contracts"))
        source->failingContractSkip = 0;
    else
        source->failingProjects = true;
    const SeedResult result = runTaskValue(seed(source), std::chrono::seconds(60));
    QVERIFY(!result.complete);
    // The tenant did not change, so the run is incomplete but not stale.
    QVERIFY(!result.stale);
    QVERIFY(!flagOf(QStringLiteral("t1")));
    // Only a lower bound, because the number depends on the row: with the second client page
    // failing just the first 200 can arrive, while the other failures do not touch the client
    // pages.
    QVERIFY(result.clients >= 200); // what arrived is kept
}

// The import writes what a pull writes of the same record.
void FirstStartTest::importedRowsEqualPulledRows()
{
    SyncFixture fx;
    // The import and the pull stamp rows with the time: one instant for both,
    // or a run across a second boundary compares two stamps.
    const qint64 pinned = DateTime::now().microsecondsSinceEpoch();
    // The value is captured by copy, so the override does not depend on the local variable.
    DateTime::setClockOverride([pinned] { return pinned; });
    const auto unpin = qScopeGuard([] { DateTime::setClockOverride({}); });
    // The same parsed records feed the routes here and the upserts further down, so a difference
    // between the rows can only come from how each path reads and writes them.
    const Json client = *json::parse(client_routes::clientJson(QStringLiteral("k1"), QStringLiteral("甲公司")));
    client_routes::routeListClients(fx.backend(), client_routes::clientListJson({json::dumpBytes(client)}, 1));
    const Json followup = *json::parse(deal_routes::followupJson(QStringLiteral("f1"), QStringLiteral("k1")));
    deal_routes::routeCompanyFollowups(fx.backend(), QStringLiteral("k1"), json::dumpBytes(Json::array({followup})));
    Json project = *json::parse(deal_routes::projectJson(QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("项目"),
                                                          QStringLiteral("proposing")));
    // Optional fields are filled in so that the comparison covers them. Left out, they would be
    // empty on both sides and match whatever the readers do.
    project["budget"] = "10万";
    project["start_date"] = "2024-05-03T00:00:00Z";
    deal_routes::routeCompanyProjects(fx.backend(), QStringLiteral("k1"), json::dumpBytes(Json::array({project})));
    contract_routes::ContractServer contracts(fx.backend());
    Json contract = contract_routes::contractJson(QStringLiteral("ct1"), QStringLiteral("k1"), QStringLiteral("年度"));
    contract.update(Json{{"amount", 1200.5}, {"tags", {"续约"}}, {"end_date", "2025-01-01T00:00:00Z"},
                         {"owner_name", "王"}, {"reminder_days", 30}});
    contracts.contracts.append(contract);
    Json action = deal_routes::salesActionJson(QStringLiteral("a1"));
    action.update(Json{{"client_id", "k1"}, {"due_at", "2024-06-01T09:00:00Z"}, {"screenshot_ids", {"s1"}},
                       {"est_minutes", 30}, {"created_at", "2024-05-02T08:00:00Z"}});
    fx.backend().route("GET", QStringLiteral("/api/v1/agent/sales-actions"),
                       FakeReply::json(json::dumpBytes(Json{{"items", Json::array({action})}})));

    intake_routes::routePendingWindow(fx.backend(), 1);
    import_routes::routeHistory(fx.backend(),
                                [](int, int) { return FakeReply::json(import_routes::historyJson(1, 1, 1)); });

    // CloudSeedSource fetches through the routes set up above, so request building and parsing are
    // covered as well as the writing.
    const SeedResult result = runTaskValue(seed(std::make_shared<CloudSeedSource>()));
    QCOMPARE(result.importBatches, qint64(1));
    QCOMPARE(result.clients, qint64(1));
    QCOMPARE(result.followups, qint64(1));
    QCOMPARE(result.projects, qint64(1));
    QCOMPARE(result.contracts, qint64(1));
    QCOMPARE(result.actions, qint64(1));
    QCOMPARE(result.pendingItems, qint64(1));
    QVERIFY(result.complete);
    // The pending list is asked for once, without a status filter and with a limit of 200.
    const auto pendingAsked = fx.backend().requestsTo(QStringLiteral("/api/v1/pending"));
    QCOMPARE(pendingAsked.size(), 1);
    QVERIFY(pendingAsked.front().query(QStringLiteral("status")).isEmpty());
    QCOMPARE(pendingAsked.front().query(QStringLiteral("limit")), QStringLiteral("200"));

    const std::vector<const localdb::TableDef *> tables{&LocalClientsTable::def,   &LocalFollowupsTable::def,
                                                        &LocalProjectsTable::def,  &LocalContractsTable::def,
                                                        &LocalSalesActionsTable::def, &LocalPendingItemsTable::def};
    // Copied before the upserts, which write to the same ids and would replace the rows to compare
    // with.
    std::vector<std::vector<LocalRow>> imported;
    for (const auto *t : tables)
        imported.push_back(fx.rows(*t));
    // The pull's readers and writes over the same records.
    QVERIFY(runTask(fx.db()->transaction([=](LocalDbSession &s) {
        server_upsert::client(s, clientFromServerJson(client));
        server_upsert::followup(s, followupFromServerJson(followup));
        server_upsert::project(s, projectFromServerJson(project));
        server_upsert::contract(s, contractFromServerJson(contract));
        server_upsert::salesAction(s, salesActionFromServerJson(action));
        // The id has to be the one routePendingWindow served, or this would add a second row and
        // fail the size check below.
        server_upsert::pendingItem(s, pendingItemFromServerJson(intake_routes::pendingJson(QStringLiteral("p0"))));
    })));
    for (size_t i = 0; i < tables.size(); ++i) {
        const auto pulled = fx.rows(*tables[i]);
        // Still one row: the upsert met the imported row by id instead of adding another.
        QCOMPARE(pulled.size(), size_t(1));
        // Compared by hand so that the failure names the table and prints both rows.
        if (!(pulled.front() == imported[i].front()))
            QFAIL(qPrintable(QStringLiteral("%1 differs:\n%2\n%3")
                                 .arg(QLatin1String(tables[i]->name), imported[i].front().toString(),
                                      pulled.front().toString())));
    }
}

// Three runs build on each other with the same source and options, so their order matters: rebuilt
// goes to 1, then 2, and stays there when the tenant changes.
void FirstStartTest::followOnsInTheLocalModeOnly()
{
    SyncFixture fx;
    auto source = std::make_shared<FakeSource>();
    source->clientCount = 1;
    FirstStartOptions options;
    options.source = source;
    int rebuilt = 0;
    // Takes the place of the real index build and only counts that it was started.
    options.rebuildIndex = [&rebuilt](std::shared_ptr<LocalDatabase>) -> QCoro::Task<> {
        ++rebuilt;
        co_return;
    };
    // Cloud mode: no device-made default deals.
    (void)runTaskValue(runFirstStartImport(options));
    QVERIFY(!clientOf(fx, QStringLiteral("c0"))->get(C::defaultProjectId));
    QCOMPARE(rebuilt, 1);

    UserTierState::set(UserTier::pro);
    FeatureFlags::setLocalMode(true);
    QVERIFY(isLocalDataMode());
    // This client is not among the source's records and has no deal, so a default deal on it can
    // only have been made on the device.
    addClient(fx, QStringLiteral("own"));
    (void)runTaskValue(runFirstStartImport(options));
    QVERIFY(clientOf(fx, QStringLiteral("own"))->get(C::defaultProjectId));
    QCOMPARE(rebuilt, 2);

    // A switch during the copy skips everything after it.
    source->onClientPage = [](qint64) { switchTo(QStringLiteral("t2")); };
    (void)runTaskValue(runFirstStartImport(options));
    QCOMPARE(rebuilt, 2);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("导入期间租户已变更，跳过本次 RAG 索引重建")), 1);
}

void FirstStartTest::agentRetriggerWaitsFiveMinutes()
{
    SyncFixture fx;
    fx.emptyPulls();
    const qint64 start = DateTime::local(2024, 6, 1, 9).microsecondsSinceEpoch();
    qint64 now = start;
    // Captured by reference, so assigning to now moves the clock.
    DateTime::setClockOverride([&now] { return now; });
    QVERIFY(!retriggerFirstStartImport()); // a team space has no local data
    UserTierState::set(UserTier::free);
    auto finished = [] { return SyncFixture::logCount(QStringLiteral("LocalDataSeeder: 导入完成")); };
    // The refused call above did not start the waiting time: at the same instant this one goes
    // ahead.
    QVERIFY(retriggerFirstStartImport());
    // The trigger returns before the import is done. Waiting for its end makes sure that the next
    // refusal comes from the waiting time and not from a run still going.
    QVERIFY(waitUntil([&] { return finished() == 1; }));
    // The clock counts microseconds: 299 seconds is still too early, exactly 300 is enough. The
    // refused attempt in between does not prolong the wait, which runs from the accepted one.
    now = start + 299'000'000;
    QVERIFY(!retriggerFirstStartImport());
    now = start + 300'000'000;
    QVERIFY(retriggerFirstStartImport());
    QVERIFY(waitUntil([&] { return finished() == 2; }));
}

void FirstStartTest::moduleTakesTheStartStep()
{
    SyncFixture fx;
    auto &registry = ShellRegistry::instance();
    // Emptied first, so the step found below can only come from this registration.
    registry.reset();
    registerFirstStartInto(registry);
    QVERIFY(registry.hasStartStep(StartStep::firstStartImport));
    UserTierState::set(UserTier::pro);
    QVERIFY(runTask(registry.runStartSteps(StepPhase::signIn, true)));
    // The start steps finishing does not mean the import has, so its end is awaited through the
    // log.
    QVERIFY(waitUntil([] { return SyncFixture::logCount(QStringLiteral("LocalDataSeeder: 导入完成")) == 1; }));
}

namespace {

// The fake source for everything but the import history, which comes from
// the backend through the cloud source.
class HistoryFromBackend : public FakeSource
{
public:
    QCoro::Task<std::optional<ImportBatchPage>> importBatches(int page) override
    {
        // The cloud source is a local of this coroutine and must last until the listing has been
        // awaited.
        CloudSeedSource cloud;
        auto listing = cloud.importBatches(page);
        co_return co_await listing;
    }
};

} // namespace

// Both passes ask for two pages of 50. When the second fails, the first 50 batches stay stored but
// the run is not complete.
void FirstStartTest::cloudImportHistoryIsCopied()
{
    for (const bool secondFails : {false, true}) {
        SyncFixture fx;
        QList<int> sizes;
        import_routes::routeHistory(fx.backend(), [&](int page, int size) {
            sizes.append(size);
            if (secondFails && page == 2)
                return FakeReply::json(R"({"detail":"x"})", 500);
            // Page 1 starts at 1 and page 2 at 51, each 50 long, out of a total of 100.
            return FakeReply::json(import_routes::historyJson((page - 1) * size + 1, size, 100));
        });
        const SeedResult result = runTaskValue(seed(std::make_shared<HistoryFromBackend>()));
        // No third request follows although page 2 is full, since the total of 100 is reached. The
        // same list in the failing pass shows that the failed page is not asked for again.
        QCOMPARE(sizes, (QList<int>{50, 50}));
        QCOMPARE(result.importBatches, secondFails ? qint64(50) : qint64(100));
        QCOMPARE(countOf(fx, LocalImportBatchesTable::def), secondFails ? qint64(50) : qint64(100));
        // A page that did not arrive keeps the space from counting as imported.
        QCOMPARE(result.complete, !secondFails);
    }
}

} // namespace corvana::test

#include "moc_first_start_test.cpp"
