/*
 * Checks the contract write and read paths at three levels: the local repository over a fixture
 * database, the cloud data source over a fake HTTP server, and the registry slot that loads a
 * client's contracts. The local tests seed clients and deals, run a repository call to completion
 * with runTaskValue, then compare the table rows, the client's counters and the queued outbox
 * entries, since one write has to keep these in step. The cloud tests set the fake server's status
 * or paging switches before a call and read back the request it received. Each test builds its own
 * SyncFixture, while the clock override and the registry are shared and are reset in cleanup.
 */
#include "contracts_test.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contracts/contract_api.h"
#include "app/crm/contracts/contracts_module.h"
#include "app/crm/contracts/local_contract_repo.h"
#include "app/data/local_db/local_query.h"
#include "app/shell_api/shell_registry.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_contract_routes.h"

#include <QTest>

namespace corvana::test {

using T = LocalContractsTable;
using P = LocalProjectsTable;
using C = LocalClientsTable;
using contract_routes::ContractServer;
using contract_routes::contractJson;

namespace {

// Scans the deal rows for the id and gives nullopt when none matches. Callers dereference the
// result at once, so they must ask only for a deal they have added.
std::optional<LocalProject> dealOf(SyncFixture &fx, const QString &id)
{
    for (const auto &raw : fx.rows(P::def)) {
        LocalProject row(raw);
        if (row.get(P::id) == id)
            return row;
    }
    return std::nullopt;
}

// Reads the table afresh on each call, so a result shows the state after the latest write. Tests
// take front() for the first contract created and back() for the last.
std::vector<LocalContract> contractRows(SyncFixture &fx)
{
    std::vector<LocalContract> out;
    for (const auto &raw : fx.rows(T::def))
        out.emplace_back(raw);
    return out;
}

// One contract of client k1 with an amount and an end date.
Contract seeded(SyncFixture &fx, LocalContractRepo &repo)
{
    // The client is added here, so a test that calls this adds only further clients. The create
    // also leaves one contract:create in the outbox, which puts the next queued entry at index 1.
    addClient(fx, QStringLiteral("k1"));
    const auto made = runTaskValue(repo.create(Json{{"company_id", "k1"},
                                                    {"title", "维护"},
                                                    {"amount", "100"},
                                                    {"end_date", "2025-12-31T00:00:00"}}));
    return *made;
}

} // namespace

// Qt Test runs this after each test function and after each data row, also when a check has
// failed. Without it the pinned clock of listAndStatistics and the slots registered by
// clientPageLoadsThroughTheSlot would reach later tests.
void ContractRepoTest::cleanup()
{
    DateTime::setClockOverride({});
    ShellRegistry::instance().reset();
}

void ContractRepoTest::createMovesTheDealToWon()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("negotiating"));
    addProject(fx, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("另一个"), QStringLiteral("initial"));
    LocalContractRepo repo(fx.db());
    // The amount goes in as a JSON number and is expected back as text: 2000 becomes "2000".
    const auto created = runTaskValue(repo.createWithDeal(
        Json{{"company_id", "k1"}, {"project_id", "p1"}, {"title", "年度合同"}, {"amount", 2000}}));
    QVERIFY(created.contract);
    QCOMPARE(created.contract->title, QStringLiteral("年度合同"));
    QCOMPARE(created.contract->amount, std::optional<QString>(QStringLiteral("2000")));
    QVERIFY(created.dealMove);
    QCOMPARE(created.dealMove->dealId, QStringLiteral("p1"));
    // The stage held before the move is kept in the result, because remove needs it to put the
    // deal back.
    QCOMPARE(created.dealMove->priorStage, QStringLiteral("negotiating"));
    // The order is part of the check: the contract is queued ahead of the deal, and the payload
    // lookups below use indexes 0 and 1 accordingly.
    QCOMPARE(outboxLines(fx), QStringList({QStringLiteral("contract:create"), QStringLiteral("project:update")}));
    // The caller's company_id is queued under the name client_id.
    QVERIFY(outboxPayload(fx, 0)["client_id"] == Json("k1"));
    QVERIFY(outboxPayload(fx, 1)["sales_stage"] == Json("won"));
    QCOMPARE(dealOf(fx, QStringLiteral("p1"))->get(P::salesStage), QStringLiteral("won"));
    const auto client = clientOf(fx, QStringLiteral("k1"));
    // The counters on the client row are checked too, as the create has to refresh them along with
    // the contract and the deal.
    QCOMPARE(client->get(C::contractCount), qint64(1));
    QCOMPARE(client->get(C::activeProjectCount), qint64(1)); // p2 only
}

void ContractRepoTest::createDefaultsAndAWonDeal()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("已赢"), QStringLiteral("won"));
    LocalContractRepo repo(fx.db());
    const auto created = runTaskValue(repo.createWithDeal(Json{{"company_id", "k1"}, {"project_id", "p1"}}));
    QVERIFY(created.contract);
    // A deal that is already won has no stage to change, so no move is reported and no
    // project:update is queued. An undo then has nothing to restore.
    QVERIFY(!created.dealMove);
    QCOMPARE(outboxLines(fx), QStringList({QStringLiteral("contract:create")}));
    // The table would say "active"; the repository's own defaults hold.
    const Contract &c = *created.contract;
    QCOMPARE(c.status, QStringLiteral("draft"));
    QCOMPARE(c.contractType, QStringLiteral("one_time"));
    QCOMPARE(c.currency, QStringLiteral("CNY"));
    QVERIFY(!c.isRenewable);
    QVERIFY(c.tags.isEmpty());
    QCOMPARE(contractRows(fx).front().get(T::tagsJson), QStringLiteral("[]"));
    // A missing deal is left alone too.
    QVERIFY(runTaskValue(repo.create(Json{{"company_id", "k1"}, {"project_id", "gone"}, {"customer_id", ""}})));
    // Two creates give two entries in all, so the unknown project id "gone" neither failed the
    // create nor queued a deal update.
    QCOMPARE(outboxLines(fx).size(), 2);
    // An empty customer_id is stored as null, not as an empty string that would look like a
    // contact id.
    QVERIFY(!contractRows(fx).back().get(T::contactId));
}

// The contract row, the deal's stage, the client's counter and the outbox entry stand or fall
// together. With the enqueue made to fail, the create must throw and the first three must read as
// they did before the call.
void ContractRepoTest::outboxFailureLeavesNothing()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("negotiating"));
    breakOutbox(fx);
    LocalContractRepo repo(fx.db());
    QVERIFY_THROWS_EXCEPTION(LocalWriteError,
                             (void)runTaskValue(repo.create(Json{{"company_id", "k1"}, {"project_id", "p1"}})));
    QVERIFY(contractRows(fx).empty());
    QCOMPARE(dealOf(fx, QStringLiteral("p1"))->get(P::salesStage), QStringLiteral("negotiating"));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::contractCount), qint64(0));
    // The failure is logged exactly once, in addition to being thrown to the caller.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_contract_repo: outbox enqueue failed")), 1);
}

void ContractRepoTest::undoPutsTheDealBack()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("甲"), QStringLiteral("negotiating"));
    addProject(fx, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("乙"), QStringLiteral("proposing"));
    LocalContractRepo repo(fx.db());
    const auto first = runTaskValue(repo.createWithDeal(Json{{"company_id", "k1"}, {"project_id", "p1"}}));
    // Handing back the dealMove from the create is what lets remove restore the stage; the
    // contract id alone says nothing about the earlier one.
    QVERIFY(runTaskValue(repo.remove(first.contract->id, first.dealMove)));
    QCOMPARE(dealOf(fx, QStringLiteral("p1"))->get(P::salesStage), QStringLiteral("negotiating"));
    // The first two entries belong to the create, so mid(2) leaves those of the undo, and the
    // restored stage is at index 3.
    QCOMPARE(outboxLines(fx).mid(2), QStringList({QStringLiteral("contract:delete"), QStringLiteral("project:update")}));
    QVERIFY(outboxPayload(fx, 3)["sales_stage"] == Json("negotiating"));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::contractCount), qint64(0));
    // Both deals are open again: p1 is back in negotiating and p2 was never moved, so the count
    // rises from 1 to 2.
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::activeProjectCount), qint64(2));

    // A deal the user moved on since stays where they put it.
    const auto second = runTaskValue(repo.createWithDeal(Json{{"company_id", "k1"}, {"project_id", "p2"}}));
    // This writes straight to the database instead of through the repository, to stand for a later
    // stage change made elsewhere.
    QVERIFY(runTaskValue(fx.db()->update(
        [] {
            LocalProjectsCompanion lost;
            lost.set(P::salesStage, QStringLiteral("lost"));
            return lost;
        }(),
        byId(P::id.index, QStringLiteral("p2")))));
    // Taken after the direct update, so the difference below counts only what remove queues.
    const auto before = fx.outbox().size();
    QVERIFY(runTaskValue(repo.remove(second.contract->id, second.dealMove)));
    QCOMPARE(dealOf(fx, QStringLiteral("p2"))->get(P::salesStage), QStringLiteral("lost"));
    // One entry more is the contract's delete. A restored deal would have added a second.
    QCOMPARE(fx.outbox().size(), before + 1);

    // An unknown id deletes nothing and queues nothing.
    QVERIFY(!runTaskValue(repo.remove(QStringLiteral("nope"))));
    QCOMPARE(fx.outbox().size(), before + 1);
}

void ContractRepoTest::update_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QString>("cleared");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("hasEndDate");
    QTest::newRow("amount null") << QByteArray(R"({"amount":null})") << false << "amount" << "<none>" << true;
    // Paired with the row above: an absent key leaves the amount at 100, while an explicit null
    // clears it.
    QTest::newRow("no amount key") << QByteArray(R"({"title":"新标题"})") << false << "" << "100" << true;
    QTest::newRow("end date empty") << QByteArray(R"({"end_date":""})") << false << "end_date" << "100" << false;
    QTest::newRow("end date null") << QByteArray(R"({"end_date":null})") << false << "end_date" << "100" << false;
    // The null amount is valid on its own, yet the amount must stay 100, which shows that one bad
    // field refuses the whole update.
    QTest::newRow("end date words") << QByteArray(R"({"end_date":"下个月","amount":null})") << true << "" << "100" << true;
    QTest::newRow("end date number") << QByteArray(R"({"end_date":20250101})") << true << "" << "100" << true;
    QTest::newRow("reminder text") << QByteArray(R"({"reminder_days":"x"})") << true << "" << "100" << true;
    // A fractional number is cut, not rounded: 7.9 is stored as 7, where rounding would give 8.
    QTest::newRow("reminder truncated") << QByteArray(R"({"reminder_days":7.9})") << false << "" << "100" << true;
}

void ContractRepoTest::update()
{
    QFETCH(QByteArray, fields);
    QFETCH(bool, raises);
    QFETCH(QString, cleared);
    QFETCH(QString, amount);
    QFETCH(bool, hasEndDate);
    SyncFixture fx;
    LocalContractRepo repo(fx.db());
    const Contract c = seeded(fx, repo);
    const Json input = *json::parse(fields);
    if (raises) {
        QVERIFY_THROWS_EXCEPTION(LocalWriteError, (void)runTaskValue(repo.update(c.id, input)));
        // Only the seed's own entry remains, so a refused update queues nothing.
        QCOMPARE(outboxLines(fx), QStringList({QStringLiteral("contract:create")}));
    } else {
        const auto after = runTaskValue(repo.update(c.id, input));
        QVERIFY(after);
        // Index 0 is the seed's create, so the update is at index 1.
        const Json payload = outboxPayload(fx, 1);
        QVERIFY(payload["op"] == Json("update"));
        // A payload without cleared_fields reads as an empty array and joins to "", matching the
        // rows that clear nothing.
        QCOMPARE(json::toStringList(payload.value("cleared_fields", Json::array())).join(QLatin1Char(',')), cleared);
        if (input.contains("reminder_days"))
            QCOMPARE(after->reminderDays, std::optional<qint64>(7));
    }
    // Read from the table in both branches, so a refused update is checked for leaving the row as
    // it was.
    const LocalContract row = contractRows(fx).front();
    QCOMPARE(row.get(T::amount).value_or(QStringLiteral("<none>")), amount);
    QCOMPARE(row.get(T::endDate).has_value(), hasEndDate);
}

void ContractRepoTest::updateMovesBetweenClients()
{
    SyncFixture fx;
    LocalContractRepo repo(fx.db());
    const Contract c = seeded(fx, repo);
    addClient(fx, QStringLiteral("k2"));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::contractCount), qint64(1));
    // Moving the contract has to recount both clients: k2 goes from 0 to 1 and k1 from 1 to 0.
    // Refreshing only the new owner would leave k1 at 1.
    const auto moved = runTaskValue(repo.update(c.id, Json{{"company_id", "k2"}}));
    QCOMPARE(moved->companyId, QStringLiteral("k2"));
    QCOMPARE(clientOf(fx, QStringLiteral("k2"))->get(C::contractCount), qint64(1));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::contractCount), qint64(0));
    // An unknown id answers none and queues nothing; an update never touches a deal.
    QVERIFY(!runTaskValue(repo.update(QStringLiteral("nope"), Json{{"title", "x"}})));
    QCOMPARE(outboxLines(fx), QStringList({QStringLiteral("contract:create"), QStringLiteral("contract:update")}));
}

void ContractRepoTest::listAndStatistics()
{
    SyncFixture fx;
    // "Expiring soon" depends on the current time, so the clock is pinned to noon on 1 June 2024.
    // The end date used below, noon on 11 June, is then ten days ahead on every run.
    DateTime::setClockOverride([] { return DateTime::local(2024, 6, 1, 12).microsecondsSinceEpoch(); });
    addClient(fx, QStringLiteral("k1"));
    LocalContractRepo repo(fx.db());
    QVERIFY(runTaskValue(repo.create(Json{{"company_id", "k1"}, {"status", "active"}, {"amount", "1000"},
                                          {"title", "人民币合同"}, {"contract_no", "HT-001"}})));
    // The currency is trimmed and upper-cased before grouping, so " usd " is counted under "USD".
    QVERIFY(runTaskValue(repo.create(Json{{"company_id", "k1"}, {"status", "active"}, {"amount", "10"},
                                          {"currency", " usd "}, {"end_date", "2024-06-11T12:00:00"}})));
    // No status is given, so this one is a draft: it counts in the total of 4, but its 5 is
    // missing from the CNY sum, which stays 1000.
    QVERIFY(runTaskValue(repo.create(Json{{"company_id", "k1"}, {"amount", "5"}, {"title", "草稿"}})));
    // The amount is text that is not a number. The contract still counts as active and adds
    // nothing to the sums.
    QVERIFY(runTaskValue(repo.create(Json{{"company_id", "k1"}, {"status", "active"}, {"amount", "面议"}})));
    const auto stats = runTaskValue(repo.statistics());
    QVERIFY(stats);
    QCOMPARE(stats->total, qint64(4));
    QCOMPARE(stats->active, qint64(3));
    QCOMPARE(stats->expiringSoon, qint64(1));
    // The outer parentheses keep the commas in the template arguments and braces from being split
    // into separate macro arguments.
    QCOMPARE(stats->amountsByCurrency, (QMap<QString, double>{{QStringLiteral("CNY"), 1000}, {QStringLiteral("USD"), 10}}));
    // The total equals the CNY sum alone; adding across currencies would give 1010.
    QCOMPARE(stats->totalAmount, 1000.0);

    QCOMPARE(runTaskValue(repo.list(0, QStringLiteral("active"), std::nullopt, std::nullopt)).total, qint64(3));
    // The search matches part of a contract number: "HT-0" finds "HT-001".
    const ContractPage found = runTaskValue(repo.list(0, std::nullopt, std::nullopt, QStringLiteral("HT-0")));
    QCOMPARE(found.items.size(), size_t(1));
    QCOMPARE(found.items.front().title, QStringLiteral("人民币合同"));
    QCOMPARE(runTaskValue(repo.list(0, std::nullopt, QStringLiteral("service"), std::nullopt)).total, qint64(0));
    QCOMPARE(runTaskValue(repo.listForClient(QStringLiteral("k1"))).size(), size_t(4));
    QVERIFY(runTaskValue(repo.listForClient(QStringLiteral("k2"))).empty());
}

void ContractRepoTest::cloudCalls()
{
    SyncFixture fx;
    ContractServer server(fx.backend());
    ContractDataSource cloud;
    // A create answered 201 is a success (and its retry would duplicate).
    server.createStatus = 201;
    const auto created = runTaskValue(cloud.create(Json{{"company_id", "k1"}, {"title", "云端"}}));
    QVERIFY(created);
    QCOMPARE(created->title, QStringLiteral("云端"));
    QCOMPARE(fx.backend().requests().back().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    server.createStatus = 500;
    // A failed create comes back as an empty result instead of an exception.
    QVERIFY(!runTaskValue(cloud.create(Json{{"company_id", "k1"}})));

    // A server that ignores "skip": page one only.
    server.contracts.clear();
    for (int i = 0; i < 100; ++i)
        server.contracts.append(contractJson(QStringLiteral("c%1").arg(i), QStringLiteral("k1")));
    server.ignoresSkip = true;
    // The 100 contracts fill the first page, so a second one is asked for and repeats the same
    // rows. The repeats must neither lengthen the list nor keep the loop going.
    QCOMPARE(runTaskValue(cloud.listForClient(QStringLiteral("k1"))).size(), size_t(100));
    server.ignoresSkip = false;
    server.contracts.append(contractJson(QStringLiteral("c100"), QStringLiteral("k1")));
    server.contracts.append(contractJson(QStringLiteral("x"), QStringLiteral("k2")));
    // With skip honoured, c100 arrives on the second page and makes 101, while x is left out
    // because it belongs to k2.
    QCOMPARE(runTaskValue(cloud.listForClient(QStringLiteral("k1"))).size(), size_t(101));
    server.failingSkip = 0;
    const ContractPage failed = runTaskValue(cloud.list(0, std::nullopt, std::nullopt, std::nullopt));
    // A single page reports failure through its flag, unlike listForClient below, which throws.
    QVERIFY(failed.failed);
    QVERIFY(failed.items.empty());
    // A failed page of the client's list is an error, not a shorter list.
    server.failingSkip = 100;
    QVERIFY_THROWS_EXCEPTION(std::exception, runTaskValue(cloud.listForClient(QStringLiteral("k1"))));
    server.failingSkip = 0;

    // An id in a path is one segment.
    // (The fake backend sees the path decoded.)
    fx.backend().route("PUT", QStringLiteral("/api/v1/contracts/a/b"),
                       FakeReply::json(json::dumpBytes(contractJson(QStringLiteral("a/b"), QStringLiteral("k1")))));
    QVERIFY(runTaskValue(cloud.update(QStringLiteral("a/b"), Json{{"title", "x"}})));
    // The fully encoded form is needed here, as a decoded path would read a/b whether or not the
    // slash had been escaped.
    QCOMPARE(fx.backend().requests().back().url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/contracts/a%2Fb"));
    // A 204 reply with no content must count as a successful delete.
    fx.backend().route("DELETE", QStringLiteral("/api/v1/contracts/a/b"), FakeReply::json({}, 204));
    QVERIFY(runTaskValue(cloud.remove(QStringLiteral("a/b"))));

    // Statistics that fail are none, not zeros.
    server.statistics = Json{{"total_count", 2}, {"total_amount_by_currency", {{"CNY", 3}}}};
    QCOMPARE(runTaskValue(cloud.statistics())->total, qint64(2));
    server.statisticsStatus = 500;
    QVERIFY(!runTaskValue(cloud.statistics()));
}

void ContractRepoTest::clientPageLoadsThroughTheSlot()
{
    SyncFixture fx;
    ContractServer server(fx.backend());
    server.contracts.append(contractJson(QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("服务合同甲")));
    auto &registry = ShellRegistry::instance();
    // The registry is one shared instance, so it is emptied first to make sure the slot found
    // below comes from registerContractsInto.
    registry.reset();
    registerContractsInto(registry);
    const auto load = registry.slot<AreaSlot::clientContracts>();
    QVERIFY(load);
    const std::vector<QVariant> items = runTaskValue(load(QStringLiteral("k1")));
    QCOMPARE(items.size(), size_t(1));
    // The slot returns QVariants, and value<Contract>() gives a default Contract when the stored
    // type differs, so the title check also proves the type.
    QCOMPARE(items.front().value<Contract>().title, QStringLiteral("服务合同甲"));
    QCOMPARE(fx.backend().requests().back().query(QStringLiteral("company_id")), QStringLiteral("k1"));
}

} // namespace corvana::test
