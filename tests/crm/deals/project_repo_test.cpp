/*
 * Checks the rules for creating, changing and deleting deals in the local and the cloud
 * repository, and the helpers that keep a default deal on each client. A test builds its own
 * SyncFixture, seeds rows with addClient() and addProject(), and runs one or more calls to their
 * end with runTaskValue(). It then compares the answer, the client's default and count columns,
 * and the outbox of changes waiting for the backend. Seeding queues nothing, so the outbox lines
 * come from the calls under test and appear in call order.
 */
#include "deals_test.h"
#include "deal_fixture.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/project_api.h"
#include "app/data/sync/default_project.h"
#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/support/fake_deal_routes.h"

#include <QTest>

namespace corvana::test {

using P = LocalProjectsTable;
using C = LocalClientsTable;

namespace {

// The stage stays unset, so a create made with it shows the repository's own starting stage,
// initial.
ProjectCreateRequest request(const QString &clientId, const QString &name)
{
    ProjectCreateRequest r;
    r.clientId = clientId;
    r.name = name;
    return r;
}

} // namespace

// A name is taken if the same client has a deal with exactly that text. A trailing space makes
// another name, and another client may use the same one. Of the five creates here three succeed,
// and just those three are queued.
void ProjectRepoTest::namesAreUniquePerClient()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addClient(fx, QStringLiteral("k2"));
    LocalProjectRepo repo(fx.db());
    const auto first = runTaskValue(repo.create(request(QStringLiteral("k1"), QStringLiteral("名称"))));
    QVERIFY(first);
    QCOMPARE(first->salesStage, QStringLiteral("initial"));
    QVERIFY(!runTaskValue(repo.create(request(QStringLiteral("k1"), QStringLiteral("名称")))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_project_repo: 同客户已存在同名商机「名称」，创建被拒")), 1);
    QVERIFY(runTaskValue(repo.create(request(QStringLiteral("k1"), QStringLiteral("名称 ")))));
    QVERIFY(runTaskValue(repo.create(request(QStringLiteral("k2"), QStringLiteral("名称")))));
    // A deal without a client is refused as well.
    QVERIFY(!runTaskValue(repo.create(request(QString(), QStringLiteral("x")))));
    QCOMPARE(outboxLines(fx), QStringList(3, QStringLiteral("project:create")));
    // k1 now holds 名称 and the variant with the trailing space; the deal of k2 does not count here.
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::activeProjectCount), qint64(2));
    // Renaming to its own name is no duplicate; to a sibling's it is.
    QVERIFY(runTaskValue(repo.update(first->id, request(QStringLiteral("k1"), QStringLiteral("名称")))));
    // The variant with the trailing space already belongs to the sibling, so this rename is
    // refused; the next one fails because its id is unknown.
    QVERIFY(!runTaskValue(repo.update(first->id, request(QStringLiteral("k1"), QStringLiteral("名称 ")))));
    QVERIFY(!runTaskValue(repo.update(QStringLiteral("nope"), request(QStringLiteral("k1"), QStringLiteral("y")))));
}

// A deal with follow-ups or contracts, or one that does not exist, is not deleted. The caller gets
// a message naming the reason, and a refused delete must leave the outbox empty, or the backend
// would be told to delete the deal anyway.
void ProjectRepoTest::deleteRefusals()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("有跟进"));
    addProject(fx, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("有合同"));
    LocalFollowupsCompanion f;
    // Tied to p1 by the project id alone, which is enough to block the delete.
    f.set(LocalFollowupsTable::id, QStringLiteral("f1"))
        .set(LocalFollowupsTable::projectId, std::optional<QString>(QStringLiteral("p1")))
        .set(LocalFollowupsTable::createdAt, DateTime::now());
    fx.insert(f);
    // Two contracts, because the message states their number.
    addContract(fx, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("p2"));
    addContract(fx, QStringLiteral("c2"), QStringLiteral("k1"), QStringLiteral("p2"));
    LocalProjectRepo repo(fx.db());
    auto r = runTaskValue(repo.remove(QStringLiteral("p1")));
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("该商机有跟进记录，无法删除"));
    r = runTaskValue(repo.remove(QStringLiteral("p2")));
    QCOMPARE(r.message, QStringLiteral("该商机下有 2 份合同，无法删除。请先删除或迁移合同"));
    r = runTaskValue(repo.remove(QStringLiteral("nope")));
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("商机不存在"));
    QVERIFY(fx.outbox().empty());
}

// Deleting a client's default deal must clear both default columns, the id and the stage, so the
// client does not point at a missing row.
void ProjectRepoTest::deletingTheDefaultDealClearsTheClient()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("p1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("默认商机"));
    LocalSalesActionsCompanion action;
    // A scheduled action on the same deal: unlike a follow-up it does not block the delete, and
    // its row is still there afterwards.
    action.set(LocalSalesActionsTable::id, QStringLiteral("a1"))
        .set(LocalSalesActionsTable::projectId, std::optional<QString>(QStringLiteral("p1")))
        .set(LocalSalesActionsTable::title, QStringLiteral("回访"))
        .set(LocalSalesActionsTable::actionType, QStringLiteral("call"))
        .set(LocalSalesActionsTable::status, QStringLiteral("scheduled"))
        .set(LocalSalesActionsTable::createdAt, DateTime::now());
    fx.insert(action);
    LocalProjectRepo repo(fx.db());
    const auto r = runTaskValue(repo.remove(QStringLiteral("p1")));
    QVERIFY(r.success);
    QCOMPARE(r.message, QStringLiteral("商机已删除"));
    const auto client = clientOf(fx, QStringLiteral("k1"));
    QCOMPARE(client->get(C::defaultProjectId), std::nullopt);
    QCOMPARE(client->get(C::defaultProjectStage), std::nullopt);
    QCOMPARE(fx.rows(LocalSalesActionsTable::def).size(), size_t(1));
    // One entry only: the cleared columns on the client are not queued as a change of their own.
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("project:delete")});
    // A deal change names its deal by id only ("project_ref" is the children's).
    QVERIFY(!outboxPayload(fx, 0).contains("project_ref"));
}

// setDefault() answers true if it changed a client. An orphan deal has no client row to change and
// an unknown id has no deal, so both answer false and queue nothing.
void ProjectRepoTest::setDefaultAnswersForAChangedRow()
{
    SyncFixture fx;
    addProject(fx, QStringLiteral("orphan"), QStringLiteral("gone"), QStringLiteral("无客户"));
    LocalProjectRepo repo(fx.db());
    QVERIFY(!runTaskValue(repo.setDefault(QStringLiteral("orphan"))));
    QVERIFY(!runTaskValue(repo.setDefault(QStringLiteral("nope"))));
    QVERIFY(fx.outbox().empty());

    addClient(fx, QStringLiteral("k1"));
    // A stage other than the starting one, so the check below can tell a copied stage from a
    // default value.
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("大单"), QStringLiteral("proposing"));
    QVERIFY(runTaskValue(repo.setDefault(QStringLiteral("p1"))));
    const auto client = clientOf(fx, QStringLiteral("k1"));
    QCOMPARE(client->get(C::defaultProjectId), std::optional<QString>(QStringLiteral("p1")));
    QCOMPARE(client->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("proposing")));
    // The choice is stored on the client, so it is queued as a client update and not as a change
    // of the deal.
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("client:update")});
    // The default choice now travels with the client.
    QCOMPARE(outboxPayload(fx, 0)["default_project_id"].get<std::string>(), std::string("p1"));
}

// The client keeps a copy of its default deal's stage. A stage change of that deal must update the
// copy, one of another deal must not, and the number of active deals is corrected in both cases.
void ProjectRepoTest::stageOfTheDefaultDealFollows()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("p1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("默认"));
    addProject(fx, QStringLiteral("p2"), QStringLiteral("k1"), QStringLiteral("其他"));
    LocalProjectRepo repo(fx.db());
    ProjectCreateRequest r = request(QStringLiteral("k1"), QStringLiteral("默认"));
    r.salesStage = QStringLiteral("won");
    QVERIFY(runTaskValue(repo.update(QStringLiteral("p1"), r)));
    auto client = clientOf(fx, QStringLiteral("k1"));
    QCOMPARE(client->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("won")));
    // Two deals less the won one leaves 1 active; once p2 is lost as well the count is 0.
    QCOMPARE(client->get(C::activeProjectCount), qint64(1));
    // The request is reused, so the name has to change to p2's own. With 默认 it would collide with
    // p1 and the update would be refused.
    r.name = QStringLiteral("其他");
    r.salesStage = QStringLiteral("lost");
    QVERIFY(runTaskValue(repo.update(QStringLiteral("p2"), r)));
    client = clientOf(fx, QStringLiteral("k1"));
    // p2 is not the default deal, so its lost stage does not reach the client.
    QCOMPARE(client->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("won")));
    QCOMPARE(client->get(C::activeProjectCount), qint64(0));
    // The default deal's change names it by id only ("project_ref" is the children's).
    QVERIFY(!outboxPayload(fx, 0).contains("project_ref"));
    QCOMPARE(outboxPayload(fx, 0)["id"].get<std::string>(), std::string("p1"));
    QVERIFY(!outboxPayload(fx, 1).contains("project_ref"));
}

// Three outcomes in order: a default id that points at a deal is returned as it is, a dangling id
// is repaired with the client's own 默认商机 row, and without such a row a new deal is made. An
// unknown client gives no id.
void ProjectRepoTest::ensureDefaultProject()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("named"), QStringLiteral("p1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("named"), QStringLiteral("主单"));
    QCOMPARE(runTaskValue(ensureDefaultProjectStrict(fx.db(), QStringLiteral("named"))),
             std::optional<QString>(QStringLiteral("p1")));
    // Still one row, so the valid case has not created a deal.
    QCOMPARE(fx.rows(P::def).size(), size_t(1));
    QCOMPARE(runTaskValue(ensureDefaultProjectStrict(fx.db(), QStringLiteral("nobody"))), std::nullopt);

    // A dangling id beside the client's "默认商机" row: the row is adopted.
    addClient(fx, QStringLiteral("dangling"), QStringLiteral("deleted"));
    // Two rows that must not be adopted: this one has a trailing space in its name, and the next
    // one has the right name but belongs to another client.
    addProject(fx, QStringLiteral("near"), QStringLiteral("dangling"), QStringLiteral("默认商机 "));
    addProject(fx, QStringLiteral("other"), QStringLiteral("named"), QStringLiteral("默认商机"));
    addProject(fx, QStringLiteral("own"), QStringLiteral("dangling"), QStringLiteral("默认商机"));
    QCOMPARE(runTaskValue(ensureDefaultProjectStrict(fx.db(), QStringLiteral("dangling"))),
             std::optional<QString>(QStringLiteral("own")));
    QCOMPARE(clientOf(fx, QStringLiteral("dangling"))->get(C::defaultProjectId),
             std::optional<QString>(QStringLiteral("own")));

    // A dangling id and no such row: a new deal, never the old id.
    addClient(fx, QStringLiteral("fresh"), QStringLiteral("deleted"));
    const auto made = runTaskValue(ensureDefaultProjectStrict(fx.db(), QStringLiteral("fresh")));
    QVERIFY(made && *made != QStringLiteral("deleted"));
    const auto client = clientOf(fx, QStringLiteral("fresh"));
    // The new deal is written back to the client with its stage and count, so a later call finds a
    // valid id.
    QCOMPARE(client->get(C::defaultProjectId), made);
    QCOMPARE(client->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("initial")));
    QCOMPARE(client->get(C::activeProjectCount), qint64(1));
    // Adopting and creating default deals stays on the device; nothing is queued for the backend.
    QVERIFY(fx.outbox().empty());
}

// One client has a valid default, one a dangling id beside a 默认商机 row, and one has none, so two of
// three need repair. Both numbers also appear in the log line.
void ProjectRepoTest::backfillRepairsEveryClient()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("ok"), QStringLiteral("p1"));
    // Named x on purpose: a valid id is enough, whatever the deal is called.
    addProject(fx, QStringLiteral("p1"), QStringLiteral("ok"), QStringLiteral("x"));
    addClient(fx, QStringLiteral("adopt"), QStringLiteral("gone"));
    addProject(fx, QStringLiteral("p2"), QStringLiteral("adopt"), QStringLiteral("默认商机"));
    addClient(fx, QStringLiteral("none"));
    QCOMPARE(runTaskValue(backfillDefaultProjects(fx.db())), qint64(2));
    QCOMPARE(clientOf(fx, QStringLiteral("adopt"))->get(C::defaultProjectId), std::optional<QString>(QStringLiteral("p2")));
    QVERIFY(clientOf(fx, QStringLiteral("none"))->get(C::defaultProjectId));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("默认商机存量回填: 2 / 3 个客户补建")), 1);
    // A second run finds nothing left to repair, so the backfill can be repeated without adding
    // deals.
    QCOMPARE(runTaskValue(backfillDefaultProjects(fx.db())), qint64(0));
}

// Creating a client locally also creates its default deal, and the returned client already carries
// that deal's id and stage.
void ProjectRepoTest::newLocalClientGetsItsDefaultDeal()
{
    SyncFixture fx;
    LocalClientRepo clients(fx.db());
    ClientWriteRequest r;
    r.name = QStringLiteral("新客户");
    const auto created = runTaskValue(clients.create(r));
    QVERIFY(created && created->defaultProjectId);
    QCOMPARE(created->defaultProjectStage, std::optional<QString>(QStringLiteral("initial")));
    LocalProjectRepo repo(fx.db());
    const auto deals = runTaskValue(repo.listByCompany(created->id));
    QCOMPARE(deals.size(), size_t(1));
    QCOMPARE(deals.front().name, QStringLiteral("默认商机"));
    // Only the client is queued; a later client change leaves the device's own deal out.
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("client:create")});
    // Writing the same request again is enough to queue a second entry, whose payload is read at
    // index 1.
    QVERIFY(runTaskValue(clients.update(created->id, r)));
    QVERIFY(!outboxPayload(fx, 1).contains("default_project_id"));
}

// ProjectMutation::run() turns a write that gave no deal into a text for the user. It looks for a
// deal of that name in the company: if there is one, the text speaks of a duplicate, otherwise of
// a general failure or of the server.
void ProjectRepoTest::mutationExplainsAFailedWrite()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    auto repo = std::make_shared<LocalProjectRepo>(fx.db());
    (void)runTaskValue(repo->create(request(QStringLiteral("k1"), QStringLiteral("已有"))));
    // Captures the shared pointer by value, so the repository lives as long as the write that uses
    // it.
    auto write = [repo] { return repo->create(request(QStringLiteral("k1"), QStringLiteral("已有"))); };
    // The name is passed with spaces around it and is still recognised as the existing 已有, so the
    // lookup does not depend on them.
    auto outcome = runTaskValue(ProjectMutation::run(QStringLiteral("k1"), write, QStringLiteral(" 已有 "), repo));
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral("该公司下已存在相同名称的商机，请使用不同的商机名称")));
    QVERIFY(!outcome.project);

    // A cloud create answered with a body that is no deal, and no such name: the general text.
    auto cloud = std::make_shared<ApiProjectRepo>();
    fx.backend().route("POST", QStringLiteral("/api/v1/projects"), FakeReply::json("{}", 201));
    // An empty list for k9, so the lookup by name finds nothing and the duplicate text is ruled
    // out.
    deal_routes::routeCompanyProjects(fx.backend(), QStringLiteral("k9"), "[]");
    auto cloudWrite = [cloud] { return cloud->createOrThrow(request(QStringLiteral("k9"), QStringLiteral("新"))); };
    outcome = runTaskValue(ProjectMutation::run(QStringLiteral("k9"), cloudWrite, QStringLiteral("新"), cloud));
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral("操作失败，请稍后重试")));
    // Replaces the earlier answer on the same path. A 503 has to give the server text and not the
    // general one, though the write and the lookup are the same.
    fx.backend().route("POST", QStringLiteral("/api/v1/projects"), FakeReply::json(R"({"detail":"x"})", 503));
    outcome = runTaskValue(ProjectMutation::run(QStringLiteral("k9"), cloudWrite, QStringLiteral("新"), cloud));
    QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral("服务器错误，请稍后重试")));
}

// The ids contain slashes to show that they survive as part of a body and of a path.
void ProjectRepoTest::cloudCallsSendTheirFields()
{
    SyncFixture fx;
    ApiProjectRepo repo;
    fx.backend().route("POST", QStringLiteral("/api/v1/projects"),
                       FakeReply::json(deal_routes::projectJson(QStringLiteral("p9"), QStringLiteral("k/1"), QStringLiteral("新")), 201));
    ProjectCreateRequest r = request(QStringLiteral("k/1"), QStringLiteral("新"));
    r.budget = QStringLiteral("10万");
    const auto created = runTaskValue(repo.create(r));
    QVERIFY(created);
    const auto body = *json::parse(fx.backend().requestsTo(QStringLiteral("/api/v1/projects")).front().body);
    // Compares the whole text, which fixes three things: the client id is sent as company_id, the
    // fields keep this order, and unset ones such as the stage are left out.
    QCOMPARE(body.dump(), std::string(R"({"company_id":"k/1","name":"新","budget":"10万"})"));

    // The backend must see the id as p/9, and the detail of its 400 answer becomes the message
    // shown to the user.
    fx.backend().route("DELETE", QStringLiteral("/api/v1/projects/p/9"),
                       FakeReply::json(R"({"detail":"该商机存在跟进"})", 400));
    auto removed = runTaskValue(repo.remove(QStringLiteral("p/9")));
    QVERIFY(!removed.success);
    QCOMPARE(removed.message, QStringLiteral("该商机存在跟进"));
    fx.backend().route("POST", QStringLiteral("/api/v1/projects/p9/set-default"), FakeReply::json("{}", 200));
    QVERIFY(runTaskValue(repo.setDefault(QStringLiteral("p9"))));
    // No route exists for p8, so the call fails and the answer is false.
    QVERIFY(!runTaskValue(repo.setDefault(QStringLiteral("p8"))));
}

} // namespace corvana::test
