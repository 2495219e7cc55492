/*
 * Checks how a client is read from JSON and written back, how a local row and an outbox payload
 * are made from it, and how the REST calls treat good and bad answers. The record tests start from
 * one small valid object and change one key at a time. The REST tests build a SyncFixture,
 * register a canned answer for a route, run the coroutine to its end with runTaskValue, and then
 * compare the value, the requests the backend recorded and the number of log lines. The last test
 * switches process-wide flags, so it resets the repositories before it looks at them.
 */
#include "clients_test.h"

#include "app/core/feature_flags.h"
#include "app/core/http/http_types.h"
#include "app/core/json_reader.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/clients/record/client_api.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

// Both name and created_at have to stay in here: the cases below show that a client lacking either
// is refused, and the derived rows would then fail for a reason other than the key they change.
Json base()
{
    Json j = Json::object();
    j["id"] = "k1";
    j["name"] = "澜海科技";
    j["created_at"] = "2024-05-01T08:00:00Z";
    return j;
}

// Replaces the key if base() has it and adds it otherwise. A nullptr value leaves the key present
// with a JSON null, which is a different case from without(), where the key is gone.
Json with(const char *key, Json value)
{
    Json j = base();
    j[key] = std::move(value);
    return j;
}

Json without(const char *key)
{
    Json j = base();
    j.erase(key);
    return j;
}

// Turns the reader's exception into a bool for the table below. Only JsonReadError counts as a
// refusal; another exception type passes through and fails the test instead of looking like an
// unreadable client.
bool reads(const Json &j)
{
    try {
        (void)Client::fromJson(j);
        return true;
    } catch (const JsonReadError &) {
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- record

void ClientRecordTest::readRefusesWhatIsNotAClient_data()
{
    // The rows carry serialized bytes rather than a Json object, so the test parses each one again
    // and sees the types a parser yields, not those the C++ literals had. The column names must
    // match the QFETCH names.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("readable");
    auto row = [](const char *name, const Json &j, bool ok) { QTest::newRow(name) << json::dumpBytes(j) << ok; };
    row("complete", base(), true);
    row("created_at missing", without("created_at"), false);
    row("created_at null", with("created_at", nullptr), false);
    row("created_at not a date", with("created_at", "yesterday"), false);
    row("updated_at null", with("updated_at", nullptr), true);
    // A whole value is not enough: 3.0 is a floating-point number in JSON terms, and a count has
    // to be an integer. A null count two rows down is accepted, and reads as 0 when the key is
    // missing.
    row("count 3.0", with("contact_count", 3.0), false);
    row("count as text", with("followup_count", "3"), false);
    row("count null", with("contact_count", nullptr), true);
    row("tags null", with("tags", nullptr), true);
    row("number among tags", with("tags", Json::array({"a", 1})), false);
    row("name missing", without("name"), false);
    row("optional text a number", with("city", 5), false);
    row("brief not a map", with("contacts_brief", Json::array({"x"})), false);
    // One bad nested entry refuses the whole client; the custom field is not dropped quietly. An
    // entry that merely lacks its id is still accepted, as readFillsDefaults shows.
    row("custom field with a bad time",
        with("custom_fields", Json::array({Json{{"custom_field_id", "f1"}, {"created_at", "soon"}}})), false);
}

void ClientRecordTest::readRefusesWhatIsNotAClient()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, readable);
    QCOMPARE(reads(*json::parse(data)), readable);
}

void ClientRecordTest::readFillsDefaults()
{
    Json j = base();
    j["contacts_brief"] = Json::array({Json{{"phone", "138"}}});
    j["custom_fields"] = Json::array({Json{{"field_value", "v"}, {"company_id", "k1"}}});
    j["tags"] = nullptr;
    j["owner_name"] = "小林";
    const Client c = Client::fromJson(j);
    QVERIFY(c.tags.isEmpty());
    QCOMPARE(c.contactCount, qint64(0));
    // The entry came with a phone only. QString() equals an empty string in a comparison, so this
    // accepts a null and an empty name alike.
    QCOMPARE(c.contactsBrief.front(), (ContactBrief{QString(), QStringLiteral("138")}));
    QCOMPARE(c.customFields.front().customFieldId, QString());
    QCOMPARE(c.ownerName, std::optional<QString>(QStringLiteral("小林")));
    // The writer leaves out what the outbox does not carry.
    const Json out = c.toJson();
    QVERIFY(!out.contains("owner_name") && !out.contains("custom_fields") && !out.contains("contacts_brief"));
    QCOMPARE(c.withDefaultProject(QStringLiteral("p1")).defaultProjectId, std::optional<QString>(QStringLiteral("p1")));
    // Passing nullopt keeps the earlier choice: "p1" followed by nullopt is still "p1". The method
    // therefore cannot be used to clear the default project. It returns a changed copy, which is
    // why the calls can be chained on the const client.
    QCOMPARE(c.withDefaultProject(QStringLiteral("p1")).withDefaultProject(std::nullopt).defaultProjectId,
             std::optional<QString>(QStringLiteral("p1")));
}

void ClientRecordTest::writesTheTwentyThreeKeys()
{
    const Json out = Client::fromJson(base()).toJson();
    // The keys are gathered in iteration order and compared as a list, so the order counts as well
    // as the set. The expected list starts with "id" and is not alphabetical, so the object has to
    // keep insertion order.
    std::vector<std::string> keys;
    for (auto it = out.begin(); it != out.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected{
        "id", "name", "industry", "city", "address", "phone", "email", "website", "size", "main_business",
        "customer_level", "tags", "notes", "contact_count", "followup_count", "created_at", "updated_at",
        "last_activity_at", "latest_followup_summary", "default_project_id", "default_project_stage",
        "active_project_count", "contract_count"};
    QCOMPARE(keys, expected);
    // Text that was absent on reading is written as an explicit null, and missing tags as an empty
    // array; neither key is left out.
    QVERIFY(out["industry"].is_null());
    QVERIFY(out["tags"].is_array());
}

void ClientRecordTest::datesKeepTheirPrecisionAndZone_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");
    // The fraction is written with at least three digits: none becomes .000 and .5 becomes .500,
    // while six digits stay six. A time read without a zone is written without one, and the space
    // between date and time becomes a T.
    QTest::newRow("whole seconds, UTC") << QStringLiteral("2024-05-01T08:00:00Z") << QStringLiteral("2024-05-01T08:00:00.000Z");
    QTest::newRow("microseconds") << QStringLiteral("2024-05-01T08:00:00.123456Z") << QStringLiteral("2024-05-01T08:00:00.123456Z");
    QTest::newRow("local time, no Z") << QStringLiteral("2024-05-01 08:00:00.5") << QStringLiteral("2024-05-01T08:00:00.500");
}

void ClientRecordTest::datesKeepTheirPrecisionAndZone()
{
    QFETCH(QString, read);
    QFETCH(QString, written);
    const Json out = Client::fromJson(with("created_at", json::toStd(read))).toJson();
    QCOMPARE(QString::fromStdString(out["created_at"].get<std::string>()), written);
}

// Rows a, b and c hold an object, broken JSON and a proper array in the tags column. The first two
// give an empty list instead of an exception, unlike Client::fromJson, which refuses malformed
// tags.
void ClientRecordTest::localRowTagsAreForgiving()
{
    SyncFixture fx;
    for (const auto &[id, tags] : {std::pair{"a", "{\"x\":1}"}, std::pair{"b", "not json"}, std::pair{"c", "[\"重点\"]"}}) {
        LocalClientsCompanion row;
        row.set(LocalClientsTable::id, QString::fromLatin1(id))
            .set(LocalClientsTable::name, QString::fromLatin1(id))
            .set(LocalClientsTable::tagsJson, QString::fromUtf8(tags))
            .set(LocalClientsTable::createdAt, DateTime::now());
        fx.insert(row);
    }
    LocalQuery q = LocalQuery::of<LocalClientsTable>();
    // Sorting by id ties rows[0], rows[1] and rows[2] to a, b and c; without it the indexes below
    // would rest on whatever order the database returns.
    q.orderBy(LocalClientsTable::id);
    const auto rows = runTaskValue(fx.db()->selectRows<LocalClientsTable>(q));
    QVERIFY(toClient(rows[0]).tags.isEmpty());
    QVERIFY(toClient(rows[1]).tags.isEmpty());
    QCOMPARE(toClient(rows[2]).tags, QStringList{QStringLiteral("重点")});
}

void ClientRecordTest::changePayloadHasUtcDatesAndTheDefaultDeal()
{
    // 08:00 at +08:00 is 00:00 UTC, so the payload must show a shifted hour and not just a changed
    // suffix.
    Client c = Client::fromJson(with("created_at", "2024-05-01T08:00:00+08:00"));
    c = c.withDefaultProject(QStringLiteral("p1"));
    const Json payload = clientChangePayload(c, QStringLiteral("update"));
    std::vector<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys.push_back(it.key());
    QCOMPARE(keys.back(), std::string("op"));
    // The 23 keys of toJson plus "op", which comes last.
    QCOMPARE(keys.size(), size_t(24));
    // The default choice travels with the client (it used to be dropped).
    QCOMPARE(payload["default_project_id"].get<std::string>(), std::string("p1"));
    QCOMPARE(payload["created_at"].get<std::string>(), std::string("2024-05-01T00:00:00.000Z"));
}

// ---------------------------------------------------------------- REST

void ClientRestTest::listSkipsOneUnreadableClient()
{
    SyncFixture fx;
    using namespace client_routes;
    routeListClients(fx.backend(),
                     clientListJson({clientJson(QStringLiteral("k1"), QStringLiteral("甲")), R"({"id":"k2","name":"乙"})",
                                     clientJson(QStringLiteral("k3"), QStringLiteral("丙"))},
                                    3, R"({"city":{"上海":2}})"));
    const auto result = runTaskValue(listClients({}));
    QVERIFY(!result.failed);
    QCOMPARE(result.clients.size(), size_t(2));
    // The total is the server's own figure and stays 3 although only two clients could be read.
    // The middle item lacks created_at; the log names it by its zero-based position, hence #1.
    QCOMPARE(result.total, qint64(3));
    QCOMPARE(result.filterStats["city"]["上海"].get<int>(), 2);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("解析公司 #1 失败: ")), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("解析公司 #0")), 0);
}

void ClientRestTest::listWithoutStatisticsIsNoFailure()
{
    SyncFixture fx;
    client_routes::routeListClients(fx.backend(), client_routes::clientListJson({}, 0));
    ApiClientRepo repo;
    const ClientPage page = runTaskValue(repo.list(ClientQuery{}));
    QVERIFY(!page.failed);
    // Absent statistics become an empty object in the page, so a caller can tell "none sent" from
    // a failed listing.
    QVERIFY(page.facets && page.facets->is_object() && page.facets->empty());
}

void ClientRestTest::listFailuresGiveAFailedPage()
{
    SyncFixture fx;
    ApiClientRepo repo;
    // Three ways to fail: an error status, a 200 whose body is an array, and a 200 whose total is
    // not an integer. Each ends in the same empty failed page and adds one log line, which makes
    // three at the end.
    for (const auto &[body, status] : {std::pair{QByteArray(R"({"detail":"boom"})"), 500},
                                       std::pair{QByteArray(R"([1,2])"), 200},
                                       std::pair{QByteArray(R"({"items":[],"total":1.5})"), 200}}) {
        client_routes::routeListClients(fx.backend(), body, status);
        const ClientPage page = runTaskValue(repo.list(ClientQuery{}));
        QVERIFY(page.failed);
        QVERIFY(page.items.empty());
        QCOMPARE(page.total, qint64(0));
    }
    QCOMPARE(SyncFixture::logCount(QStringLiteral("获取公司列表失败")), 3);
}

void ClientRestTest::createAcceptsAny2xxAndRaisesRefusals()
{
    SyncFixture fx;
    using namespace client_routes;
    ClientWriteRequest request;
    request.name = QStringLiteral("澜海科技");
    request.email = QStringLiteral("a@b.cn");
    // Regression: a created client (201) read as a failure, and the retry hit 409.
    routeCreateClient(fx.backend(), clientJson(QStringLiteral("k9"), QStringLiteral("澜海科技")), 201);
    const auto created = runTaskValue(apiCreateClient(request));
    QVERIFY(created);
    QCOMPARE(created->id, QStringLiteral("k9"));
    const auto body = json::parse(fx.backend().requestsTo(clientsPath).back().body);
    // The request has an email set, yet the body must not mention it; the same holds for the
    // update call.
    QVERIFY(!body->contains("email"));
    QVERIFY(!body->contains("clear_fields"));
    QCOMPARE(fx.backend().requestsTo(clientsPath).back().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));

    // Registering the route again replaces the earlier answer, so the same request now meets a
    // 409. A refusal is raised as HttpError with its status, while an unreadable success further
    // down gives an empty optional.
    routeCreateClient(fx.backend(), R"({"detail":"客户已存在"})", 409);
    bool raised = false;
    try {
        (void)runTaskValue(apiCreateClient(request));
    } catch (const HttpError &e) {
        raised = e.status() == 409;
    }
    QVERIFY(raised);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("创建公司: ")), 1);

    // The status is a success but the body has no name or date, so no client can be read from it.
    // One line logs the reason and another the answer itself.
    routeCreateClient(fx.backend(), R"({"id":"k9"})", 200);
    QVERIFY(!runTaskValue(apiCreateClient(request)));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("解析公司数据失败: ")), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("响应数据: ")), 1);
}

void ClientRestTest::updateSendsClearedFieldsOnlyWhenThere()
{
    SyncFixture fx;
    using namespace client_routes;
    routeUpdateClient(fx.backend(), QStringLiteral("k1"), clientJson(QStringLiteral("k1"), QStringLiteral("甲")));
    ClientWriteRequest request;
    request.name = QStringLiteral("甲");
    request.email = QStringLiteral("a@b.cn");
    QVERIFY(runTaskValue(apiUpdateClient(QStringLiteral("k1"), request)));
    auto body = json::parse(fx.backend().requestsTo(clientPath(QStringLiteral("k1"))).back().body);
    QVERIFY(!body->contains("clear_fields"));
    QVERIFY(!body->contains("email"));
    request.clearedFields = {QStringLiteral("city")};
    QVERIFY(runTaskValue(apiUpdateClient(QStringLiteral("k1"), request)));
    body = json::parse(fx.backend().requestsTo(clientPath(QStringLiteral("k1"))).back().body);
    QCOMPARE(json::toStringList((*body)["clear_fields"]), QStringList{QStringLiteral("city")});
    routeUpdateClient(fx.backend(), QStringLiteral("k1"), R"({"detail":"x"})", 500);
    // A 500 on update comes back as an empty optional with one log line; an exception here would
    // fail the test.
    QVERIFY(!runTaskValue(apiUpdateClient(QStringLiteral("k1"), request)));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("更新公司")), 1);
}

void ClientRestTest::deleteAcceptsNoContent()
{
    SyncFixture fx;
    client_routes::routeDeleteClient(fx.backend(), QStringLiteral("k1"), 204);
    QVERIFY(runTaskValue(apiDeleteClient(QStringLiteral("k1"))));
    client_routes::routeDeleteClient(fx.backend(), QStringLiteral("k1"), 404);
    QVERIFY_THROWS_EXCEPTION(HttpError, runTaskValue(apiDeleteClient(QStringLiteral("k1"))));
    // Counted over both calls, so the successful 204 must not log under this text.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("删除公司")), 1);
}

void ClientRestTest::idsStayOneSegment()
{
    SyncFixture fx;
    const QString id = QStringLiteral("a/b");
    client_routes::routeClientDetail(fx.backend(), id, client_routes::clientJson(id, QStringLiteral("甲")));
    const auto found = runTaskValue(apiGetClientDetail(id));
    QVERIFY(found);
    // Left unescaped, the id would make two path segments, a and b. The path is read fully encoded
    // so that the %2F shows as it was sent.
    QCOMPARE(fx.backend().requests().back().url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/clients/a%2Fb"));
}

void ClientRestTest::cloudListSendsItsParameters()
{
    SyncFixture fx;
    client_routes::routeListClients(fx.backend(), client_routes::clientListJson({}, 0));
    ClientQuery q;
    q.offset = 40;
    q.limit = 20;
    q.levels = QStringLiteral("A,B");
    q.includeFacets = true;
    q.sortBy = QStringLiteral("name");
    q.filters.insert(QStringLiteral("filter_contacts"), QStringLiteral("王"));
    // This entry clashes with q.levels on purpose: both map to filter_level, and the dedicated
    // field must win with "A,B".
    q.filters.insert(QStringLiteral("filter_level"), QStringLiteral("ignored"));
    ApiClientRepo repo;
    (void)runTaskValue(repo.list(q));
    const auto r = fx.backend().requestsTo(client_routes::clientsPath).back();
    QCOMPARE(r.query(QStringLiteral("skip")), QStringLiteral("40"));
    QCOMPARE(r.query(QStringLiteral("filter_level")), QStringLiteral("A,B"));
    QCOMPARE(r.query(QStringLiteral("filter_contacts")), QStringLiteral("王"));
    QCOMPARE(r.query(QStringLiteral("include_stats")), QStringLiteral("true"));
    QCOMPARE(r.query(QStringLiteral("sort_by")), QStringLiteral("name"));
    // Only sort_by was set on the query, so sort_order must be missing from the URL altogether,
    // not sent empty.
    QVERIFY(!r.url.query().contains(QStringLiteral("sort_order")));
}

void ClientRestTest::factoryFollowsSwitchAndTier_data()
{
    QTest::addColumn<bool>("localSwitch");
    QTest::addColumn<UserTier>("tier");
    QTest::addColumn<bool>("local");
    QTest::newRow("on, free") << true << UserTier::free << true;
    QTest::newRow("on, pro") << true << UserTier::pro << true;
    // Team and enterprise use the cloud repository even with the switch on; local needs both the
    // switch and the free or pro tier.
    QTest::newRow("on, team") << true << UserTier::team << false;
    QTest::newRow("off, free") << false << UserTier::free << false;
    QTest::newRow("on, enterprise") << true << UserTier::enterprise << false;
}

void ClientRestTest::factoryFollowsSwitchAndTier()
{
    QFETCH(bool, localSwitch);
    QFETCH(UserTier, tier);
    QFETCH(bool, local);
    SyncFixture fx;
    // Flags, tier and the held repository outlive a single row, so they are put into a known state
    // before the first lookup; a repository kept from the row before would otherwise answer for
    // the wrong tier.
    resetRepositorySingletons();
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(localSwitch);
    UserTierState::set(tier);
    // The factory builds a new repository on each call, whereas clientRepository() hands out the
    // same one until a reset.
    QVERIFY(clientRepoForDataMode() != clientRepoForDataMode());
    const auto held = clientRepository();
    QCOMPARE(held->isLocal(), local);
    QCOMPARE(clientRepository(), held);
    // Both resets drop the held one, so the next use picks again.
    FeatureFlags::setLocalMode(!localSwitch);
    resetRepositoriesForTenant(QStringLiteral("t1"));
    QVERIFY(clientRepository() != held);
    const auto second = clientRepository();
    resetRepositorySingletons();
    QVERIFY(clientRepository() != second);
    // Holds on every row. For "off, free" the flip above has just turned local mode on, and still
    // the repository after resetRepositorySingletons is not a local one.
    QVERIFY(!clientRepository()->isLocal());
}

} // namespace corvana::test
