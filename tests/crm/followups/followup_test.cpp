/*
 * Checks how follow-ups are read from JSON, stored on the device, sent to the cloud and tied to a
 * client's default deal. A local write changes the row, the client's summary figures and the
 * outbox together; SyncEngine then pushes the outbox to a fake server and applies what it pulls.
 * The later tests follow a default deal created on the device, whose id the server doesn't know:
 * its changes wait, follow-ups name it as "default", and a pull that names the server's own
 * default deal merges the two. DefaultDealServer plays the server in several behaviours, so one
 * flow is checked against each.
 */
#include "followups_test.h"

#include "app/core/json_reader.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_attach_local.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/sync_change_applier.h"
#include "app/data/sync/sync_engine.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_deal_routes.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace corvana::test {

using F = LocalFollowupsTable;
using P = LocalProjectsTable;
using C = LocalClientsTable;

namespace {

// Without a project the repository falls back to the client's default deal, and without a stage no
// deal is moved; tests leave these out to reach those paths.
FollowupCreateRequest followupFor(const QString &company, const std::optional<QString> &project = {},
                                  const std::optional<QString> &stage = {})
{
    FollowupCreateRequest r;
    r.companyId = company;
    r.projectId = project;
    r.salesStage = stage;
    r.summary = QStringLiteral("聊了报价");
    return r;
}

// Writes the row directly instead of through the repository, so the client's figures and the
// outbox are not involved and the creation time can be chosen.
void addFollowupRow(SyncFixture &fx, const QString &id, const QString &company, const std::optional<QString> &project,
                    const DateTime &created)
{
    LocalFollowupsCompanion row;
    row.set(F::id, id)
        .set(F::companyId, std::optional<QString>(company))
        .set(F::projectId, project)
        .set(F::createdAt, created);
    fx.insert(row);
}

QStringList idsOf(const std::vector<Followup> &list)
{
    QStringList out;
    for (const auto &f : list)
        out.append(f.id);
    return out;
}

} // namespace

// ---------------------------------------------------------------- record

void FollowupRecordTest::readsDefaultsAndRefuses()
{
    // Just id and created_at are given besides the two odd values, so the checks below show the
    // value each absent field takes.
    const auto f = followupFromJson(Json{{"id", "f1"}, {"created_at", "2024-05-01T08:00:00Z"}, {"next_action_date", "下周"},
                                         {"ai_confidence", 1}});
    QCOMPARE(f.source, QStringLiteral("ai_archive"));
    QCOMPARE(f.eventType, QStringLiteral("manual"));
    QCOMPARE(f.aiStatus, QStringLiteral("completed"));
    QVERIFY(!f.userEdited && f.needs.isEmpty() && f.attachments.empty() && f.aiExtractedFields.isEmpty());
    // An unreadable optional date is dropped, while an unreadable or absent created_at refuses the
    // whole record.
    QCOMPARE(f.nextActionDate, std::nullopt);
    // A whole number in the JSON is accepted for a field of type double.
    QCOMPARE(f.aiConfidence, std::optional<double>(1.0));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)followupFromJson(Json{{"id", "f1"}, {"created_at", "下周"}}));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)followupFromJson(Json{{"id", "f1"}}));
    // A value of the wrong type is refused, not converted: 3 doesn't become the text "3".
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)followupFromJson(Json{{"id", "f1"}, {"created_at", "2024-05-01T08:00:00Z"},
                                                                         {"summary", 3}}));
}

void FollowupRecordTest::attachmentRecord()
{
    Json a{{"id", "a1"}, {"filename", "x.pdf"}, {"original_filename", "X.pdf"}, {"file_type", "document"},
           {"file_size", nullptr}, {"mime_type", "application/pdf"}, {"download_url", "/f/x.pdf"},
           {"created_at", "2024-05-01T08:00:00Z"}};
    const auto read = followupAttachmentFromJson(a);
    // A null size reads as 0, so afterwards it can't be told apart from an empty file.
    QCOMPARE(read.fileSize, qint64(0));
    const Json back = followupAttachmentToJson(read);
    // Writing back is narrower than reading. As created_at is left out here but required on
    // reading, the written form can't be fed back into followupAttachmentFromJson as it is.
    QVERIFY(!back.contains("mime_type") && !back.contains("created_at"));
    a.erase("created_at");
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)followupAttachmentFromJson(a));
    // One unreadable attachment refuses the whole follow-up instead of being skipped.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)followupFromJson(Json{{"id", "f"}, {"created_at", "2024-05-01T08:00:00Z"},
                                                                         {"attachments", Json::array({a})}}));
}

// The extension comes with its dot and is compared in lower case: ".PNG" is not recognised and
// falls to "document", like an unknown or empty extension.
void FollowupRecordTest::attachmentKind_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("kind");
    QTest::newRow("png") << ".png" << "image";
    QTest::newRow("m4a") << ".m4a" << "audio";
    QTest::newRow("pdf") << ".pdf" << "document";
    QTest::newRow("zip") << ".zip" << "document";
    QTest::newRow("none") << "" << "document";
    QTest::newRow("upper case") << ".PNG" << "document";
}

void FollowupRecordTest::attachmentKind()
{
    QFETCH(QString, extension);
    QFETCH(QString, kind);
    QCOMPARE(attachmentKindOfExtension(extension), kind);
}

void FollowupRecordTest::changePayload()
{
    Followup f = followupFromJson(Json{{"id", "f1"}, {"company_id", "C"}, {"customer_id", "P"},
                                       {"created_at", "2024-05-01T08:00:00+08:00"}});
    SyncFixture fx;
    // The record goes through the database first, because the payload is built from a stored row
    // and not from the Followup itself.
    fx.insert(followupToRow(f));
    const LocalFollowup row(fx.rows(F::def).front());
    Json p = followupChangePayload(row, QStringLiteral("update"));
    QCOMPARE(p["client_id"].get<std::string>(), std::string("C"));
    QCOMPARE(p["contact_id"].get<std::string>(), std::string("P"));
    // The stored company and customer ids travel under other keys, client_id and contact_id; the
    // old keys must not be sent beside them.
    QVERIFY(!p.contains("company_id") && !p.contains("customer_id") && !p.contains("cleared_fields"));
    // Times are sent in UTC with milliseconds: 08:00 at +08:00 becomes 00:00:00.000Z.
    QCOMPARE(p["created_at"].get<std::string>(), std::string("2024-05-01T00:00:00.000Z"));
    // An empty field is present as null, not left out; cleared_fields by contrast appears just
    // when field names are passed.
    QVERIFY(p["next_action_date"].is_null());
    p = followupChangePayload(row, QStringLiteral("update"), {QStringLiteral("amount")});
    QVERIFY(p["cleared_fields"] == Json::array({"amount"}));
}

void FollowupRecordTest::brokenListColumnsReadEmpty()
{
    SyncFixture fx;
    // The two columns are broken in different ways: "[broken" isn't JSON, and {"a":1} is valid
    // JSON but an object where a list is expected. Both read as empty lists, so one damaged column
    // doesn't make the follow-up unreadable.
    LocalFollowupsCompanion row;
    row.set(F::id, QStringLiteral("f1"))
        .set(F::companyId, std::optional<QString>(QStringLiteral("k1")))
        .set(F::needsJson, QStringLiteral("[broken"))
        .set(F::aiExtractedFieldsJson, QStringLiteral(R"({"a":1})"))
        .set(F::createdAt, DateTime::now());
    fx.insert(row);
    LocalFollowupRepo repo(fx.db());
    const auto found = runTaskValue(repo.getById(QStringLiteral("f1")));
    QVERIFY(found);
    QVERIFY(found->needs.isEmpty() && found->aiExtractedFields.isEmpty());
}

// ---------------------------------------------------------------- local repository

void FollowupRepoTest::init()
{
    // The cache belongs to the class and would outlive a test, while each test opens a database of
    // its own.
    FollowupAttachLocal::dropCache();
}

void FollowupRepoTest::dealLessFollowupGetsTheDefaultDeal()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    LocalFollowupRepo repo(fx.db());
    const auto created = runTaskValue(repo.create(followupFor(QStringLiteral("k1"), std::nullopt,
                                                              QStringLiteral("negotiating"))));
    // The request named no deal, so the id comes from the default deal created along with the
    // follow-up.
    QVERIFY(created && created->projectId);
    // A follow-up created here is "manual", unlike one read from JSON without a source, which
    // becomes "ai_archive".
    QCOMPARE(created->source, QStringLiteral("manual"));
    const auto deals = fx.rows(P::def);
    QCOMPARE(deals.size(), size_t(1));
    QCOMPARE(LocalProject(deals.front()).get(P::name), QStringLiteral("默认商机"));
    QCOMPARE(LocalProject(deals.front()).get(P::salesStage), QStringLiteral("negotiating"));
    // The stage move goes first, naming the deal by id only (it waits for the backend's default deal).
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("project:update"), QStringLiteral("followup:create")}));
    // The deal exists on the device alone at this point. Its update carries the device's id and no
    // project_ref, while the follow-up names no id and refers to the deal as "default", which the
    // server can resolve by itself.
    const Json project = outboxPayload(fx, 0);
    QVERIFY(!project.contains("project_ref"));
    QCOMPARE(project["id"].get<std::string>(), json::toStd(*created->projectId));
    const Json followup = outboxPayload(fx, 1);
    QVERIFY(!followup.contains("project_id"));
    QCOMPARE(followup["project_ref"].get<std::string>(), std::string("default"));
    const auto client = clientOf(fx, QStringLiteral("k1"));
    // The client row repeats figures of its follow-ups and deals; the create has to update them,
    // as they are stored and not computed on reading.
    QCOMPARE(client->get(C::followupCount), qint64(1));
    QCOMPARE(client->get(C::latestFollowupSummary), std::optional<QString>(QStringLiteral("聊了报价")));
    QCOMPARE(client->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(client->get(C::activeProjectCount), qint64(1));
}

void FollowupRepoTest::outboxFailureLeavesNothing()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    // Makes the last part of the write fail, after which the follow-up, the new default deal and
    // the client's figures must all be back to what they were. A row left without its outbox entry
    // would never reach the server.
    breakOutbox(fx);
    LocalFollowupRepo repo(fx.db());
    QVERIFY_THROWS_EXCEPTION(LocalWriteError, runTaskValue(repo.create(followupFor(QStringLiteral("k1")))));
    QVERIFY(fx.rows(F::def).empty());
    QVERIFY(fx.rows(P::def).empty());
    QVERIFY(fx.outbox().empty());
    const auto client = clientOf(fx, QStringLiteral("k1"));
    QCOMPARE(client->get(C::followupCount), qint64(0));
    QCOMPARE(client->get(C::defaultProjectId), std::nullopt);
}

void FollowupRepoTest::deletedDefaultDealIsNotReused()
{
    SyncFixture fx;
    // The deal delete of another path left the stored id behind.
    addClient(fx, QStringLiteral("k1"), QStringLiteral("deleted"));
    LocalFollowupRepo repo(fx.db());
    const auto created = runTaskValue(repo.create(followupFor(QStringLiteral("k1"))));
    // The client names a deal that has no row. Linking the follow-up to it would leave it on a
    // missing deal, so a new default deal is made and the client's link replaced.
    QVERIFY(created && created->projectId && *created->projectId != QStringLiteral("deleted"));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::defaultProjectId), created->projectId);
}

void FollowupRepoTest::stageMovesTheRequestedDeal()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("pd"));
    addProject(fx, QStringLiteral("pd"), QStringLiteral("k1"), QStringLiteral("默认商机"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("大单"), QStringLiteral("proposing"));
    LocalFollowupRepo repo(fx.db());
    QVERIFY(runTaskValue(repo.create(followupFor(QStringLiteral("k1"), QStringLiteral("p1"), QStringLiteral("proposing")))));
    // p1 is at "proposing" already, so asking for the same stage queues no deal change.
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("followup:create")});
    QVERIFY(runTaskValue(repo.create(followupFor(QStringLiteral("k1"), QStringLiteral("p1"), QStringLiteral("won")))));
    // The first entry is the earlier create. The real move to "won" is queued before the follow-up
    // that caused it.
    QCOMPARE(outboxLines(fx).mid(1), (QStringList{QStringLiteral("project:update"), QStringLiteral("followup:create")}));
    // p1 is not the client's default deal, so nothing refers to "default" here.
    QVERIFY(!outboxPayload(fx, 1).contains("project_ref"));
    const auto client = clientOf(fx, QStringLiteral("k1"));
    // Of the two deals the won one no longer counts as active, which leaves 1. The default stage
    // stays empty, since the deal that moved was p1 and not the default pd.
    QCOMPARE(client->get(C::activeProjectCount), qint64(1));
    QCOMPARE(client->get(C::defaultProjectStage), std::nullopt);
    QCOMPARE(client->get(C::followupCount), qint64(2));

    // No company: no default deal, no counters.
    const auto loose = runTaskValue(repo.create(followupFor(QString())));
    // The empty company is stored as no company rather than as an empty id.
    QVERIFY(loose && !loose->projectId && !loose->companyId);
}

void FollowupRepoTest::listFiltersAndOrder()
{
    SyncFixture fx;
    const DateTime t = DateTime::local(2024, 5, 1, 9);
    // a and b share one time to check the tie: b, later in both id and insertion, comes first. The
    // others are a minute apart, and the lists run newest first.
    addFollowupRow(fx, QStringLiteral("a"), QStringLiteral("k1"), QStringLiteral("p1"), t);
    addFollowupRow(fx, QStringLiteral("b"), QStringLiteral("k1"), QStringLiteral("p1"), t);
    addFollowupRow(fx, QStringLiteral("c"), QStringLiteral("k1"), std::nullopt, t.addSeconds(60));
    addFollowupRow(fx, QStringLiteral("d"), QStringLiteral("k1"), QStringLiteral("p2"), t.addSeconds(120));
    addFollowupRow(fx, QStringLiteral("e"), QStringLiteral("k2"), QStringLiteral("p1"), t.addSeconds(180));
    LocalFollowupRepo repo(fx.db());
    FollowupListQuery q;
    QCOMPARE(idsOf(runTaskValue(repo.listByCompany(QStringLiteral("k1"), q))),
             (QStringList{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    q.projectId = QStringLiteral("p1");
    QCOMPARE(idsOf(runTaskValue(repo.listByCompany(QStringLiteral("k1"), q))),
             (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Adds rows without a deal to those of p1, so c joins a and b, while d stays out because it
    // belongs to p2.
    q.includeWithoutProject = true;
    QCOMPARE(idsOf(runTaskValue(repo.listByCompany(QStringLiteral("k1"), q))),
             (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    // The recent list isn't bound to a client: e belongs to k2 and still leads.
    QCOMPARE(idsOf(runTaskValue(repo.listRecent(2))), (QStringList{QStringLiteral("e"), QStringLiteral("d")}));
}

void FollowupRepoTest::editsAndDeletes()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("p1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("默认商机"));
    LocalFollowupRepo repo(fx.db());
    // An unknown id reports failure and queues nothing, so the server isn't asked to change a
    // follow-up that doesn't exist.
    QVERIFY(!runTaskValue(repo.update(QStringLiteral("nope"), QStringLiteral("x"))));
    QVERIFY(fx.outbox().empty());
    const auto created = runTaskValue(repo.create(followupFor(QStringLiteral("k1"))));
    QVERIFY(runTaskValue(repo.update(created->id, QStringLiteral("新摘要"))));
    // The edited follow-up is the latest one, so the client's copy of its summary has to follow.
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::latestFollowupSummary),
             std::optional<QString>(QStringLiteral("新摘要")));
    QVERIFY(runTaskValue(repo.updateContent(created->id, QStringLiteral("合并"), {QStringLiteral("报价")}, std::nullopt,
                                            std::nullopt, std::nullopt, {QStringLiteral("amount")})));
    // Entry 2 is the content update, after the create at 0 and the first update at 1; edits of one
    // follow-up are queued separately here, not folded together.
    QVERIFY(outboxPayload(fx, 2)["cleared_fields"] == Json::array({"amount"}));

    // Deleting removes the follow-up's attachments afterwards.
    const QString file = QDir::temp().filePath(QStringLiteral("corvana-note.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("note");
    // Closed before saving, so the text is written out when the store reads the file.
    out.close();
    FollowupAttachLocal store(fx.db());
    QVERIFY(runTaskValue(store.saveFile(created->id, file)));
    // Each follow-up's files sit in a folder named by its id, which lets a delete remove them
    // together; the check here makes the one after the delete meaningful.
    QVERIFY(QDir(store.rootDir() + QLatin1Char('/') + created->id).exists());
    QVERIFY(runTaskValue(repo.remove(created->id)));
    QVERIFY(!QDir(store.rootDir() + QLatin1Char('/') + created->id).exists());
    QCOMPARE(outboxLines(fx).last(), QStringLiteral("followup:delete"));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::followupCount), qint64(0));
    // Deleting twice reports failure the second time.
    QVERIFY(!runTaskValue(repo.remove(created->id)));
}

void FollowupRepoTest::cloudCalls()
{
    SyncFixture fx;
    deal_routes::routeCreateFollowup(fx.backend(), deal_routes::followupJson(QStringLiteral("f9"), QStringLiteral("k1")), 201);
    ApiFollowupRepo repo;
    const auto created = runTaskValue(repo.create(followupFor(QStringLiteral("k1"))));
    QVERIFY(created);
    QCOMPARE(created->id, QStringLiteral("f9"));
    const auto body = *json::parse(fx.backend().requestsTo(QStringLiteral("/api/v1/followups")).front().body);
    // Without a deal the key is left out of the request altogether, not sent as null.
    QVERIFY(!body.contains("project_id"));

    deal_routes::routeCompanyFollowups(fx.backend(), QStringLiteral("k1"),
                                       "[" + deal_routes::followupJson(QStringLiteral("f1"), QStringLiteral("k1")) + "]");
    FollowupListQuery q;
    // Asking to include follow-ups without a deal matters just beside a deal filter. Without one
    // the list isn't narrowed, so the first request omits the parameter; the second, with p1,
    // sends it.
    q.includeWithoutProject = true;
    QCOMPARE(runTaskValue(repo.listByCompany(QStringLiteral("k1"), q)).size(), size_t(1));
    q.projectId = QStringLiteral("p1");
    QCOMPARE(runTaskValue(repo.listByCompany(QStringLiteral("k1"), q)).size(), size_t(1));
    const auto lists = fx.backend().requestsTo(QStringLiteral("/api/v1/clients/k1/followups"));
    QVERIFY(!lists.at(0).url.query().contains(QStringLiteral("include_null_project")));
    QCOMPARE(lists.at(1).query(QStringLiteral("include_null_project")), QStringLiteral("true"));
    deal_routes::routeCompanyFollowups(fx.backend(), QStringLiteral("k1"), R"([{"id":"bad"}])");
    // The row lacks created_at, and one unreadable row voids the whole answer. The result is
    // nullopt, which a caller can tell from an empty list.
    QCOMPARE(runTaskValue(apiFetchCompanyFollowups(QStringLiteral("k1"), q)), std::nullopt);
}

// ---------------------------------------------------------------- default deal across devices

void DefaultDealSyncTest::init()
{
    FollowupAttachLocal::dropCache();
}

void DefaultDealSyncTest::deviceDefaultDealMergesIntoTheServers()
{
    SyncFixture fx;
    deal_routes::DefaultDealServer server(fx.backend());
    addClient(fx, QStringLiteral("k1"));
    LocalFollowupRepo repo(fx.db());
    const auto created = runTaskValue(repo.create(followupFor(QStringLiteral("k1"))));
    // Copied before the sync, as the merge removes the deal that carries this id.
    const QString deviceDeal = *created->projectId;
    auto engine = runTaskValue(SyncEngine::create());
    (void)runTaskValue(engine->syncNow());
    const QString serverDeal = server.defaultOf(QStringLiteral("k1"));
    QVERIFY(!serverDeal.isEmpty());
    // The device's deal is gone; its follow-up moved to the server's deal, nothing queued for it.
    QCOMPARE(fx.rows(P::def).size(), size_t(1));
    QCOMPARE(LocalProject(fx.rows(P::def).front()).get(P::id), serverDeal);
    QCOMPARE(runTaskValue(repo.getById(created->id))->projectId, std::optional<QString>(serverDeal));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::defaultProjectId), std::optional<QString>(serverDeal));
    QVERIFY(fx.outbox().empty());

    // A later follow-up lands on the server's deal and a client change carries it.
    (void)runTaskValue(repo.create(followupFor(QStringLiteral("k1"))));
    // The new follow-up found the server's deal as the client's default, so no second device-only
    // deal appeared.
    QCOMPARE(fx.rows(P::def).size(), size_t(1));
    LocalClientRepo clients(fx.db());
    ClientWriteRequest rename;
    rename.name = QStringLiteral("甲（改）");
    QVERIFY(runTaskValue(clients.update(QStringLiteral("k1"), rename)));
    // Entry 1 is the client change; the follow-up created just before it is entry 0.
    QCOMPARE(outboxPayload(fx, 1)["default_project_id"].get<std::string>(), json::toStd(serverDeal));
    // Were both ids equal, the checks above would pass without a merge.
    QVERIFY(serverDeal != deviceDeal);
}

// Regression: the first sync's pull unlinked a new client's default deal and zeroed its figures, so the next
// follow-up went out with the device's raw deal id and the server refused it for good ("project_not_synced").
// Regression: the deal's own stage move went out as an update of an id the server never had, with a
// "project_ref" the Parts define for children only; a server that stored it under the device's id (or refused
// it) left two "默认商机" on both sides, the user's stage on the orphan. The same for a cloud client imported
// without a default deal (the back-fill makes a device-only one).
void DefaultDealSyncTest::newClientsDefaultDealSurvivesTheFirstSync_data()
{
    using Mode = deal_routes::DefaultDealServer::Mode;
    using Unknown = deal_routes::DefaultDealServer::UnknownDeal;
    // The enums travel as int columns and are cast back in the test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("unknown");
    QTest::addColumn<bool>("syncedBeforeTheFollowup");
    QTest::addColumn<bool>("imported");
    const std::pair<const char *, Mode> servers[] = {{"names no default", Mode::namesNoDefault},
                                                     {"null default", Mode::nullDefault},
                                                     {"names its own default", Mode::namesItsDefault},
                                                     {"echoes the device", Mode::echoes}};
    const std::pair<const char *, Unknown> unknowns[] = {{"maps an unknown deal to its default", Unknown::mapsItsDefault},
                                                         {"stores an unknown deal id", Unknown::storesIt},
                                                         {"refuses an unknown deal id", Unknown::refusesIt}};
    // Three reactions to an unknown deal times four ways of naming the default, each with and
    // without an early sync, give 24 rows; the imported client adds one per reaction, 27 in all.
    for (const auto &[unknownName, unknown] : unknowns) {
        for (const auto &[name, mode] : servers) {
            QTest::addRow("%s, %s, synced after the create", name, unknownName) << int(mode) << int(unknown) << true << false;
            QTest::addRow("%s, %s, one sync at the end", name, unknownName) << int(mode) << int(unknown) << false << false;
        }
        QTest::addRow("imported without a default, %s", unknownName)
            << int(Mode::namesItsDefault) << int(unknown) << false << true;
    }
}

void DefaultDealSyncTest::newClientsDefaultDealSurvivesTheFirstSync()
{
    using Mode = deal_routes::DefaultDealServer::Mode;
    QFETCH(int, mode);
    QFETCH(int, unknown);
    QFETCH(bool, syncedBeforeTheFollowup);
    QFETCH(bool, imported);
    SyncFixture fx;
    deal_routes::DefaultDealServer server(fx.backend(), Mode(mode), deal_routes::DefaultDealServer::UnknownDeal(unknown));
    // Builds a new engine for each run, so nothing held in an engine object carries over from one
    // sync to the next.
    auto sync = [] {
        auto engine = runTaskValue(SyncEngine::create());
        (void)runTaskValue(engine->syncNow());
    };
    QString clientId = QStringLiteral("k1");
    if (imported) {
        // A cloud client stored without its default deal: the back-fill gives it a device-only one.
        addClient(fx, clientId);
        // The result is the number of clients given a deal, here the one just added.
        QCOMPARE(runTaskValue(backfillDefaultProjects(fx.db())), qint64(1));
    } else {
        LocalClientRepo clients(fx.db());
        ClientWriteRequest request;
        request.name = QStringLiteral("甲");
        const auto client = runTaskValue(clients.create(request));
        // A client created on the device gets its default deal at once, unlike the imported one,
        // which needs the back-fill.
        QVERIFY(client && client->defaultProjectId);
        QCOMPARE(client->activeProjectCount, qint64(1));
        clientId = client->id;
    }
    // An early sync puts a full push and pull between creating the client and using its deal;
    // without it everything goes out in the one run at the end.
    if (syncedBeforeTheFollowup)
        sync();
    // The deal the client page shows as "默认商机": a note on it, then a stage move.
    const auto shown = clientOf(fx, clientId)->get(C::defaultProjectId);
    QVERIFY(shown);
    LocalFollowupRepo followups(fx.db());
    const auto note = runTaskValue(followups.create(followupFor(clientId, shown)));
    (void)runTaskValue(followups.create(followupFor(clientId, shown, QStringLiteral("negotiating"))));
    sync();

    // Kept in a variable so that the text stays valid while the failed check prints the refused
    // change.
    const QByteArray refused = server.refused().isEmpty() ? QByteArray() : json::dumpBytes(server.refused().front());
    QVERIFY2(refused.isEmpty(), refused.constData());
    QVERIFY(fx.conflicts().empty());
    // No deal change carries "project_ref", and none names the device's deal.
    for (const auto &change : server.pushed()) {
        if (change["entity_type"] != "project")
            continue;
        QVERIFY2(!change.contains("project_ref"), json::dumpBytes(change).constData());
        QVERIFY(json::stringAt(change, "id") != shown);
    }
    // No deal at all is allowed too, since not every server behaviour has to create one; two would
    // be the duplicate this test guards against.
    QVERIFY(server.dealCount(clientId) <= 1);
    const auto row = clientOf(fx, clientId);
    const auto deal = row->get(C::defaultProjectId);
    QVERIFY(deal);
    std::optional<LocalProject> dealRow;
    int deals = 0;
    for (const auto &raw : fx.rows(P::def)) {
        // Adds 1 for each deal of this client, while the same pass picks out the row the client
        // names as its default.
        deals += LocalProject(raw).get(P::clientId) == clientId;
        if (LocalProject(raw).get(P::id) == *deal)
            dealRow = LocalProject(raw);
    }
    QCOMPARE(deals, 1);
    QVERIFY(dealRow);
    // The stage is kept twice, on the deal and as a copy on the client; both must show the user's
    // move.
    QCOMPARE(dealRow->get(P::salesStage), QStringLiteral("negotiating"));
    QCOMPARE(row->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(row->get(C::activeProjectCount), qint64(1));
    QCOMPARE(row->get(C::followupCount), qint64(2));
    // The note was written before the last sync and has to sit on whichever deal is the default
    // now.
    QCOMPARE(runTaskValue(followups.getById(note->id))->projectId, deal);
    int onDefault = 0;
    for (const auto &change : server.pushed())
        onDefault += change["entity_type"] == "followup" && change.contains("project_ref") && change["project_ref"] == "default";
    // The note and the stage follow-up each went out once and both referred to "default"; a resend
    // would raise the count.
    QCOMPARE(onDefault, 2);
    if (Mode(mode) == Mode::namesItsDefault) {
        // Merged into the server's default deal, the stage went out on the server's id.
        QCOMPARE(*deal, server.defaultOf(clientId));
        QCOMPARE(server.defaultStageOf(clientId), QStringLiteral("negotiating"));
        QVERIFY(fx.outbox().empty());
    } else {
        // The server never names its default: the deal's change waits for it, nothing else does.
        QCOMPARE(*deal, *shown);
        // The loop may run over an empty outbox; what it rules out is a change other than the
        // deal's own being stuck.
        for (const auto &queued : fx.outbox()) {
            QCOMPARE(queued.get(LocalSyncOutboxTable::entityType), QStringLiteral("project"));
            QCOMPARE(queued.get(LocalSyncOutboxTable::entityId), *shown);
        }
    }
}

// Regression: the run's second push (for the deal a pull released) resent the whole outbox and parked a change
// on its second refusal seconds after the first.
void DefaultDealSyncTest::firstRefusalOutlastsTheReleasingRun()
{
    SyncFixture fx;
    deal_routes::DefaultDealServer server(fx.backend());
    server.refuseChange(QStringLiteral("bad"));
    // Queued directly as an unrelated contact change that the server is told to refuse, next to
    // the normal changes of the new client.
    fx.queue(QStringLiteral("contact"), QStringLiteral("bad"), QStringLiteral("create"), Json{{"id", "bad"}}, DateTime::now());
    LocalClientRepo clients(fx.db());
    ClientWriteRequest request;
    request.name = QStringLiteral("甲");
    // Creates a deal the server has no id for. The stage move below is therefore held until the
    // pull names the server's default, which makes the run push a second time.
    const auto client = runTaskValue(clients.create(request));
    QVERIFY(client && client->defaultProjectId);
    LocalFollowupRepo followups(fx.db());
    (void)runTaskValue(followups.create(followupFor(client->id, client->defaultProjectId, QStringLiteral("negotiating"))));
    auto engine = runTaskValue(SyncEngine::create());
    const SyncResult result = runTaskValue(engine->syncNow());
    // The released deal went out in the run; the refused change was sent once and waits for the next run.
    QCOMPARE(server.defaultStageOf(client->id), QStringLiteral("negotiating"));
    // The server's stage above proves that the second push took place. The refused change was in
    // the outbox during both, yet counts one refusal and one attempt.
    QCOMPARE(result.refusedOnce, qint64(1));
    QVERIFY(fx.conflicts().empty());
    const auto left = fx.outbox();
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left.front().get(LocalSyncOutboxTable::entityId), QStringLiteral("bad"));
    QCOMPARE(left.front().get(LocalSyncOutboxTable::attempts), qint64(1));
}

// A follow-up queued while a pull had unlinked the client's default deal (older builds) still goes out on it.
void DefaultDealSyncTest::changeQueuedWithTheRawDeviceDealGoesOutOnTheDefault()
{
    SyncFixture fx;
    // With this server no pull supplies a default deal id, so the follow-up has to go out by
    // reference or not at all.
    deal_routes::DefaultDealServer server(fx.backend(), deal_routes::DefaultDealServer::Mode::namesNoDefault);
    addClient(fx, QStringLiteral("k1"));
    const auto deal = runTaskValue(ensureDefaultProjectStrict(fx.db(), QStringLiteral("k1")));
    QVERIFY(deal);
    // The link as the old pull left it, and a change queued meanwhile with the raw id.
    LocalClientsCompanion unlinked;
    // Setting an empty value writes null to the column; a column not set in the companion would
    // keep its old value.
    unlinked.set(C::defaultProjectId, std::optional<QString>());
    (void)runTaskValue(fx.db()->update(unlinked, byId(C::id.index, QStringLiteral("k1"))));
    LocalFollowupRepo followups(fx.db());
    (void)runTaskValue(followups.create(followupFor(QStringLiteral("k1"), deal)));
    // Confirms the starting point: with the link gone, the repository doesn't take the deal for
    // the default and queues its raw id.
    QCOMPARE(outboxPayload(fx, 0)["project_id"].get<std::string>(), json::toStd(*deal));
    auto engine = runTaskValue(SyncEngine::create());
    (void)runTaskValue(engine->syncNow());
    QVERIFY(server.refused().isEmpty());
    QVERIFY(fx.outbox().empty());
    // The entry is translated while being pushed, since it was queued with project_id and reached
    // the server with project_ref in its place.
    QVERIFY(server.pushed().front()["project_ref"] == "default");
    QVERIFY(!server.pushed().front().contains("project_id"));
}

// The backend's default deal already stored here when a pull names it: the user's stage lands on it, the held
// deal change and a child queued with the device's raw id go out on its id, and the device's row goes.
void DefaultDealSyncTest::heldDealChangesMergeIntoAnAlreadyPulledServerDefault()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    const auto device = runTaskValue(ensureDefaultProjectStrict(fx.db(), QStringLiteral("k1")));
    QVERIFY(device);
    LocalFollowupRepo followups(fx.db());
    // Leaves two entries behind: the device deal's stage change and the follow-up's create.
    const auto moved = runTaskValue(followups.create(followupFor(QStringLiteral("k1"), device, QStringLiteral("negotiating"))));
    // A child entry that carries the device's id in its payload, to check that queued payloads are
    // rewritten and not just the stored rows.
    fx.queue(QStringLiteral("followup"), QStringLiteral("f-raw"), QStringLiteral("update"),
             Json{{"id", "f-raw"}, {"client_id", "k1"}, {"project_id", json::toStd(*device)}}, DateTime::now());
    // The server's deal already has a row here, so the merge must join two existing deals; it
    // can't simply give the device's row a new id.
    addProject(fx, QStringLiteral("srv-d1"), QStringLiteral("k1"), QStringLiteral("默认商机"));
    SyncChangeApplier applier(fx.db());
    Json client = Json::object();
    client["id"] = "k1";
    client["name"] = "甲";
    client["created_at"] = "2024-05-01T00:00:00Z";
    client["default_project_id"] = "srv-d1";
    // The pulled client is applied without an engine or a server, so the outbox afterwards shows
    // what the merge itself did to the queued entries.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), client)));

    const auto deals = fx.rows(P::def);
    QCOMPARE(deals.size(), size_t(1));
    QCOMPARE(LocalProject(deals.front()).get(P::id), QStringLiteral("srv-d1"));
    // The stage came from the device's deal, whose row is gone; dropping that row without carrying
    // the stage over would lose the user's move.
    QCOMPARE(LocalProject(deals.front()).get(P::salesStage), QStringLiteral("negotiating"));
    QCOMPARE(clientOf(fx, QStringLiteral("k1"))->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(runTaskValue(followups.getById(moved->id))->projectId, std::optional<QString>(QStringLiteral("srv-d1")));
    bool dealQueued = false;
    for (const auto &row : fx.outbox()) {
        // The id is held twice in an entry, in its entity id column and inside the payload, and
        // both have to name srv-d1.
        const Json payload = *json::parse(row.get(LocalSyncOutboxTable::dataJson));
        if (row.get(LocalSyncOutboxTable::entityType) == QStringLiteral("project")) {
            dealQueued = true;
            QCOMPARE(row.get(LocalSyncOutboxTable::entityId), QStringLiteral("srv-d1"));
            QCOMPARE(payload["id"].get<std::string>(), std::string("srv-d1"));
            QVERIFY(!payload.contains("project_ref"));
        } else if (row.get(LocalSyncOutboxTable::entityId) == QStringLiteral("f-raw")) {
            QCOMPARE(payload["project_id"].get<std::string>(), std::string("srv-d1"));
        }
    }
    // Without this the loop would also pass if the merge had thrown the deal's change away.
    QVERIFY(dealQueued);
}

// Regression: a write made on a page still holding the device's default deal id after the first sync merged it
// into the backend's went out on that id, was refused twice ("project_not_synced") and parked as a conflict; the
// deal's own edit found no row and failed. Each write now lands on the deal that took the id's place.
void DefaultDealSyncTest::writesCarryingTheReplacedDealIdLandOnTheServers()
{
    SyncFixture fx;
    deal_routes::DefaultDealServer server(fx.backend());
    LocalClientRepo clients(fx.db());
    ClientWriteRequest request;
    request.name = QStringLiteral("甲");
    const auto client = runTaskValue(clients.create(request));
    QVERIFY(client && client->defaultProjectId);
    // The id an open page would still hold. It is copied here because the first sync replaces it
    // in the client row.
    const QString deviceDeal = *client->defaultProjectId;
    LocalFollowupRepo followups(fx.db());
    QVERIFY(runTaskValue(followups.create(followupFor(client->id, deviceDeal))));
    auto engine = runTaskValue(SyncEngine::create());
    const SyncResult first = runTaskValue(engine->syncNow());
    const QString serverDeal = server.defaultOf(client->id);
    // The two ids must differ, or the writes below would not exercise the replacement.
    QVERIFY(!serverDeal.isEmpty() && serverDeal != deviceDeal);
    // The run tells open screens which id it replaced.
    QCOMPARE(first.replaced.entries.size(), size_t(1));
    // An entry pairs the old id with what took its place; currentOf answers the new id for the old
    // one, and touchesClient tells a screen whether its client is concerned.
    QCOMPARE(first.replaced.entries.front().oldId, deviceDeal);
    QCOMPARE(first.replaced.currentOf(deviceDeal), serverDeal);
    QVERIFY(first.replaced.touchesClient(client->id));

    // Writes as the open page and its forms still make them, with the device's id.
    const auto note = runTaskValue(followups.create(followupFor(client->id, deviceDeal, QStringLiteral("negotiating"))));
    QVERIFY(note);
    // The replacement happens when the follow-up is written, not at the next push, so the returned
    // record already carries the server's id. The repository object is the one created before the
    // sync.
    QCOMPARE(note->projectId, std::optional<QString>(serverDeal));
    LocalProjectRepo deals(fx.db());
    ProjectCreateRequest edit;
    edit.name = QStringLiteral("默认商机");
    edit.notes = QStringLiteral("年底前签约");
    const auto edited = runTaskValue(deals.update(deviceDeal, edit));
    QVERIFY(edited);
    // The edit names a deal whose row no longer exists; it is applied to the server's deal, and
    // the caller learns the new id from the result.
    QCOMPARE(edited->id, serverDeal);
    LocalSalesActionRepo actions(fx.db());
    SalesActionCreateRequest action;
    action.clientId = client->id;
    action.title = QStringLiteral("回访");
    action.projectId = deviceDeal;
    const auto planned = runTaskValue(actions.create(action));
    QVERIFY(planned);
    // A sales action takes the same redirection through a repository of its own.
    QCOMPARE(planned->projectId, std::optional<QString>(serverDeal));

    // The server keeps the changes of both runs, so the position marks where the second run
    // begins; the first one isn't under test here.
    const qsizetype before = server.pushed().size();
    auto again = runTaskValue(SyncEngine::create());
    (void)runTaskValue(again->syncNow());
    const QByteArray refused = server.refused().isEmpty() ? QByteArray() : json::dumpBytes(server.refused().front());
    QVERIFY2(refused.isEmpty(), refused.constData());
    QVERIFY(fx.conflicts().empty());
    QVERIFY(fx.outbox().empty());
    // The note went once, on the default deal; no change names the device's deal.
    int noteSent = 0;
    for (qsizetype i = before; i < server.pushed().size(); ++i) {
        const Json &change = server.pushed().at(i);
        QVERIFY2(json::stringAt(change, "project_id") != deviceDeal && json::stringAt(change, "id") != deviceDeal,
                 json::dumpBytes(change).constData());
        if (json::stringAt(change, "id") == note->id) {
            ++noteSent;
            // Even with the server's id known, a follow-up on the default deal is sent by
            // reference.
            QVERIFY(change["project_ref"] == "default");
        }
    }
    // One is required, not merely at most one: the note must have gone out and must not have been
    // sent again.
    QCOMPARE(noteSent, 1);
    QCOMPARE(server.defaultStageOf(client->id), QStringLiteral("negotiating"));
    QCOMPARE(clientOf(fx, client->id)->get(C::defaultProjectId), std::optional<QString>(serverDeal));
    QCOMPARE(clientOf(fx, client->id)->get(C::defaultProjectStage), std::optional<QString>(QStringLiteral("negotiating")));
    // The writes with the old id did not bring the device's deal back as a second row.
    QCOMPARE(fx.rows(P::def).size(), size_t(1));
}

} // namespace corvana::test
