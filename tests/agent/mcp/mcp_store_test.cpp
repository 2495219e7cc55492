/*
 * Exercises the local connector store, the secret cipher and the cloud connector calls, with a
 * fake keychain and a fake HTTP backend behind them. init() builds an McpTestEnv and cleanup()
 * drops it, so one test's preferences and keychain items do not reach the next. Store tests write
 * through McpConnectorStore or straight into the preferences, then look at the raw stored text,
 * the fake keychain's items or the list that load() gives back. Cloud tests must call pointApiAt()
 * before their first request, since the API clients are process-wide.
 */
#include "tests/agent/mcp/mcp_tests.h"

#include "app/account/account_settings.h"
#include "app/account/qt_keychain.h"
#include "app/account/secret_cipher.h"
#include "app/agent/mcp/mcp_connector.h"
#include "app/agent/mcp/mcp_connector_api.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/core/agent_config_revision.h"
#include "app/core/api_client.h"
#include "app/core/keychain_backoff.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_mcp_connector_routes.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

namespace corvana::test {

// The member initialisers run before the body, so the private environment is in place when the
// token store is switched to the fake keychain.
McpTestEnv::McpTestEnv()
    : env(std::make_unique<TestEnv>())
    , keychain(std::make_shared<FakeKeychain>())
{
    keychain::resetForTests();
    installSecureTokenStore(keychain);
}

// The body runs before the members are destroyed: the process-wide TokenStore moves to an
// in-memory one while the environment still exists, so a token lookup between two tests does not
// reach this test's fake keychain.
McpTestEnv::~McpTestEnv()
{
    TokenStore::install(std::make_shared<InMemoryTokenStore>());
}

// Gives the file as it is on disk, not the values held in memory, which is what a check for leaked
// secrets needs. A file that cannot be opened reads as an empty string.
QString McpTestEnv::preferencesText() const
{
    QFile file(PreferencesStore::instance().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

namespace {

// The id ends the URL, so connectors with different ids also differ in URL; transport, authType
// and headers keep their defaults. Two calls with the same arguments compare equal, which
// refusedSaveKeepsTheListInUse relies on.
McpConnectorConfig connector(const QString &id, const QString &name = QStringLiteral("Docs"))
{
    McpConnectorConfig c;
    c.id = id;
    c.name = name;
    c.url = QStringLiteral("https://mcp.example/") + id;
    return c;
}

QList<McpConnectorConfig> load()
{
    return runTaskValue(McpConnectorStore::instance().load());
}

// The list as stored, with keychain markers and enciphered values still in place, whereas load()
// gives the records with their secrets put back. Text that does not parse gives a null Json.
Json storedList()
{
    return json::parse(PreferencesStore::instance().getString(kMcpConnectorsKey).value_or(QString()))
        .value_or(Json());
}

// Init is skipped when an earlier call has done it, but the base URL is set every time, because
// each FakeBackend has its own address. The device id is the one createSendsNoEmptyHeaders expects
// in the query. The return type is void because a failed QVERIFY leaves by a plain return.
void pointApiAt(const QString &baseUrl)
{
    if (!ServiceLocator::isInitialised())
        QVERIFY(runTask(ServiceLocator::init()));
    ServiceLocator::sharedClient().setBaseUrl(baseUrl);
    ApiClient::instance().setBaseUrl(baseUrl);
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
}

} // namespace

void McpStoreTest::init()
{
    m_env = std::make_unique<McpTestEnv>();
}

void McpStoreTest::cleanup()
{
    m_env.reset();
}

void McpStoreTest::cipherRoundTripAndMalformed()
{
    const QString key = AccountSettings::mcpSecretKeyText();
    const QString plain = QStringLiteral("sk-测试-123");
    const QString stored = mcpSecretEncipher(plain, key);
    QVERIFY(stored.startsWith(QStringLiteral("enc:v1:")));
    QCOMPARE(mcpSecretDecipher(stored, key), std::optional<QString>(plain));
    // A wrong key may yield other text or nothing at all; the check rules out only that the plain
    // text comes back.
    QVERIFY(mcpSecretDecipher(stored, QStringLiteral("another key")) != std::optional<QString>(plain));
    QCOMPARE(mcpSecretEncipher(stored, key), stored); // never twice

    // One value for each way to break the form: the second field is missing, the first is not hex
    // (zz), the second holds a digit that is not hex (0g). The nullopt lets a caller tell damage
    // from an empty secret.
    for (const QString &bad : {QStringLiteral("enc:v1:3132"), QStringLiteral("enc:v1:zz:00"),
                               QStringLiteral("enc:v1:3132:0g")})
        QCOMPARE(mcpSecretDecipher(bad, key), std::nullopt);

    // A record read with a damaged value keeps the stored text and is not enciphered again.
    Json object = Json::object();
    object["id"] = "c1";
    object["authType"] = "api_key";
    object["authConfig"] = Json::object({{"api_key", "enc:v1:zz:00"}});
    const auto record = McpConnectorConfig::fromJson(object, key);
    QVERIFY(record);
    MCP_COMPARE_JSON(record->authConfig["api_key"], Json("enc:v1:zz:00"));
    // Saving puts the damaged text back as it was: it is neither swapped for the keychain marker
    // nor wrapped in a second enc:v1: layer.
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(*record)));
    MCP_COMPARE_JSON(storedList()[0]["authConfig"]["api_key"], Json("enc:v1:zz:00"));
}

void McpStoreTest::noncesNeverRepeat()
{
    // Two secrets of one write must not share a keystream.
    QSet<QString> nonces;
    // Text and key are the same in every round, so the nonce alone can make the results differ.
    // Split at the colons, enc is field 0, v1 is field 1 and the nonce is field 2; one repeat
    // would leave the set smaller than 64.
    for (int i = 0; i < 64; ++i)
        nonces.insert(mcpSecretEncipher(QStringLiteral("same"), QStringLiteral("k")).section(u':', 2, 2));
    QCOMPARE(nonces.size(), 64);
}

void McpStoreTest::recordDefaultsAndWrongTypes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("authType");
    // Transport names are matched without regard to case, and an unknown one falls back to http
    // instead of making the record unreadable.
    QTest::newRow("capital transport") << R"({"id":"a","transport":"HTTP"})" << true << "http" << true << "none";
    QTest::newRow("unknown transport") << R"({"id":"a","transport":"ws"})" << true << "http" << true << "none";
    QTest::newRow("stdio, disabled") << R"({"id":"a","transport":"stdio","enabled":false,"authType":"api_key"})"
                                     << true << "stdio" << false << "api_key";
    // Null counts as absent, so this row gives the same result as a record with just the id: http,
    // enabled, none.
    QTest::newRow("nulls are defaults") << R"({"id":"a","headers":null,"enabled":null})" << true << "http" << true
                                        << "none";
    // A wrong type makes the whole record unreadable instead of taking a default: 5 is not turned
    // into text, an empty list is not taken as empty headers, and "yes" is not taken as true. The
    // last three columns are fillers here, which the test does not fetch.
    QTest::newRow("number id") << R"({"id":5})" << false << "" << false << "";
    QTest::newRow("list headers") << R"({"id":"a","headers":[]})" << false << "" << false << "";
    QTest::newRow("text enabled") << R"({"id":"a","enabled":"yes"})" << false << "" << false << "";
}

void McpStoreTest::recordDefaultsAndWrongTypes()
{
    QFETCH(QString, stored);
    QFETCH(bool, readable);
    // The parse result is dereferenced unchecked, so every row must hold valid JSON; only the
    // types inside it may be wrong.
    const auto record = McpConnectorConfig::fromJson(*json::parse(stored), QStringLiteral("k"));
    QCOMPARE(record.has_value(), readable);
    if (!readable)
        return;
    QFETCH(QString, transport);
    QFETCH(bool, enabled);
    QFETCH(QString, authType);
    QCOMPARE(mcpTransportName(record->transport), transport);
    QCOMPARE(record->enabled, enabled);
    QCOMPARE(record->authType, authType);
}

// The place decides together with the name: Cookie is secret as a header but APP_COOKIE in env is
// not, while DB_PASSWORD is secret in env but X-Password as a header is not.
void McpStoreTest::secretPlacement_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secret");
    QTest::newRow("X-Api-Key header") << "headers" << "X-Api-Key" << true;
    QTest::newRow("Cookie header") << "headers" << "Cookie" << true;
    QTest::newRow("Accept header") << "headers" << "Accept" << false;
    QTest::newRow("X-Password header") << "headers" << "X-Password" << false;
    QTest::newRow("DB_PASSWORD env") << "env" << "DB_PASSWORD" << true;
    QTest::newRow("APP_COOKIE env") << "env" << "APP_COOKIE" << false;
    QTest::newRow("api_key") << "auth" << "api_key" << true;
    QTest::newRow("key") << "auth" << "key" << true;
}

// Follows one value through a save. A secret must be a marker in the stored element, absent from
// the preferences file and present in the keychain item; a plain value is the exact reverse.
// Either way load() must return a record equal to the one saved.
void McpStoreTest::secretPlacement()
{
    QFETCH(QString, place);
    QFETCH(QString, name);
    QFETCH(bool, secret);
    // The prefix keeps the search from matching the bare name, which is in the file as a JSON key
    // anyway: for the Cookie row the text looked for is v4lue-Cookie.
    const QString value = QStringLiteral("v4lue-") + name;
    McpConnectorConfig record = connector(QStringLiteral("c1"));
    record.authType = QStringLiteral("api_key");
    if (place == u"headers")
        record.headers[json::toStd(name)] = json::toStd(value);
    else if (place == u"env")
        record.authConfig["env"] = Json::object({{json::toStd(name), json::toStd(value)}});
    else
        record.authConfig[json::toStd(name)] = json::toStd(value);
    // Sits beside the secrets in authConfig and must stay readable in every row, so moving a
    // secret out may not take the whole object with it.
    record.authConfig["header_name"] = "X-Key";
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(record)));

    const Json element = storedList()[0];
    const Json slot = place == u"headers" ? element["headers"][json::toStd(name)]
        : place == u"env"                 ? element["authConfig"]["env"][json::toStd(name)]
                                          : element["authConfig"][json::toStd(name)];
    MCP_COMPARE_JSON(slot, Json(json::toStd(secret ? kMcpKeychainMarker : value)));
    MCP_COMPARE_JSON(element["authConfig"]["header_name"], Json("X-Key"));
    QCOMPARE(m_env->preferencesText().contains(value), !secret);
    // The item is found by connector id, not by the name of the secret, and may hold more text
    // than the value, hence contains() instead of an exact comparison.
    QCOMPARE(m_env->keychain->items.value(mcpSecretsItemKey(QStringLiteral("c1"))).contains(value), secret);

    const auto loaded = load();
    QCOMPARE(loaded.size(), 1);
    QVERIFY(loaded[0] == record);
}

void McpStoreTest::keychainDownKeepsOnlyTheFallbackCopy()
{
    // Both directions fail, so load() cannot get the key from the keychain either: the value it
    // returns must come from the fallback entry in the preferences, which exists although the
    // plain text is not in the file.
    m_env->keychain->failWrites = true;
    m_env->keychain->failReads = true;
    McpConnectorConfig record = connector(QStringLiteral("c1"));
    record.authType = QStringLiteral("api_key");
    record.authConfig["api_key"] = "sk-live-0042";
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(record)));
    const QString text = m_env->preferencesText();
    QVERIFY(!text.contains(QStringLiteral("sk-live-0042")));
    QVERIFY(text.contains(QStringLiteral("secure_fallback_mcp_connector_secrets_c1")));
    QVERIFY(m_env->keychain->items.isEmpty());
    MCP_COMPARE_JSON(load().value(0).authConfig["api_key"], Json("sk-live-0042"));
}

void McpStoreTest::oldEncipheredListReadsAndMovesAtNextWrite()
{
    const QString key = AccountSettings::mcpSecretKeyText();
    Json old = Json::object();
    old["id"] = "old";
    old["name"] = "Old";
    old["authType"] = "api_key";
    old["authConfig"] = Json::object({{"api_key", json::toStd(mcpSecretEncipher(QStringLiteral("sk-old"), key))}});
    old["headers"] = Json::object({{"Authorization", json::toStd(mcpSecretEncipher(QStringLiteral("Bearer t"), key))}});
    // Written straight into the preferences, because a save through the store would already move
    // the secrets to the keychain.
    QVERIFY(PreferencesStore::instance().setString(kMcpConnectorsKey, json::dump(Json::array({old}))));

    const auto before = load();
    MCP_COMPARE_JSON(before.value(0).authConfig["api_key"], Json("sk-old"));
    MCP_COMPARE_JSON(before.value(0).headers["Authorization"], Json("Bearer t"));

    // Upserting a different connector still rewrites the whole list, so the secrets of the old one
    // move as well: its slot becomes the marker, no enc:v1: text is left in the file, and load()
    // still gives sk-old.
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(connector(QStringLiteral("new")))));
    const Json stored = storedList();
    MCP_COMPARE_JSON(stored[0]["authConfig"]["api_key"], Json(json::toStd(kMcpKeychainMarker)));
    QVERIFY(!m_env->preferencesText().contains(QStringLiteral("enc:v1:")));
    MCP_COMPARE_JSON(load().value(0).authConfig["api_key"], Json("sk-old"));
}

void McpStoreTest::removeDeletesTheKeychainItem()
{
    McpConnectorConfig record = connector(QStringLiteral("c1"));
    record.headers["X-Api-Key"] = "k-1";
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(record)));
    QVERIFY(m_env->keychain->items.contains(mcpSecretsItemKey(QStringLiteral("c1"))));
    // Read after the upsert, so the step of 1 below belongs to the remove alone, although that
    // touches both the list and the keychain.
    const int revision = agentConfigRevision();
    QVERIFY(runTaskValue(McpConnectorStore::instance().remove(QStringLiteral("c1"))));
    QVERIFY(!m_env->keychain->items.contains(mcpSecretsItemKey(QStringLiteral("c1"))));
    QVERIFY(load().isEmpty());
    QCOMPARE(agentConfigRevision(), revision + 1);
}

void McpStoreTest::badElementIsSkippedAndWrittenBackInPlace()
{
    // The unreadable element sits between two good ones, so dropping it or moving it to the end
    // would show.
    const QString text = QStringLiteral(R"([{"id":"a","name":"A"},{"id":5,"name":"bad"},{"id":"b","name":"B"}])");
    QVERIFY(PreferencesStore::instance().setString(kMcpConnectorsKey, text));
    const auto loaded = load();
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[1].id, QStringLiteral("b"));
    // Reading is enough to make the backup: load() copies the original text as soon as an element
    // cannot be read.
    QCOMPARE(PreferencesStore::instance().getString(kMcpConnectorsBackupKey), std::optional<QString>(text));

    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(connector(QStringLiteral("c")))));
    const Json stored = storedList();
    // Three old elements and the new one make 4: the unreadable one is still at index 1 and c is
    // appended at index 3. load() then counts 3, as it skips the unreadable one again.
    QCOMPARE(stored.size(), std::size_t(4));
    MCP_COMPARE_JSON(stored[1], *json::parse(QStringLiteral(R"({"id":5,"name":"bad"})")));
    MCP_COMPARE_JSON(stored[3]["id"], Json("c"));
    QCOMPARE(load().size(), 3);
}

void McpStoreTest::textThatIsNoListIsBackedUpBeforeASave()
{
    // Valid JSON, but an object where a list is expected; it reads as an empty list.
    QVERIFY(PreferencesStore::instance().setString(kMcpConnectorsKey, QStringLiteral(R"({"id":"a"})")));
    QVERIFY(load().isEmpty());
    // Clears a copy that load() may have made, so the backup found below must come from the
    // upsert, which replaces the old text.
    PreferencesStore::instance().remove(kMcpConnectorsBackupKey);
    QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(connector(QStringLiteral("c")))));
    QCOMPARE(PreferencesStore::instance().getString(kMcpConnectorsBackupKey),
             std::optional<QString>(QStringLiteral(R"({"id":"a"})")));
    QCOMPARE(load().size(), 1);
}

void McpStoreTest::upsertKeepsPlaceAndWritesRunInTurn()
{
    auto &store = McpConnectorStore::instance();
    QVERIFY(runTaskValue(store.save({connector(QStringLiteral("a")), connector(QStringLiteral("b"))})));
    McpConnectorConfig renamed = connector(QStringLiteral("a"), QStringLiteral("Renamed"));

    // The first of two queued writes fails; the second still runs, after it.
    QStringList order;
    auto failing = [&order]() -> QCoro::Task<bool> {
        order.append(QStringLiteral("first"));
        co_return false;
    };
    auto wrapper = [&]() -> QCoro::Task<> {
        // Both writes are queued before either is awaited, so their order is that of the queue and
        // not of the co_awaits. The wrapper is a named local because a coroutine lambda reaches
        // its captures through the closure, which has to outlive the task.
        auto first = store.enqueueWrite(failing);
        auto second = store.upsert(renamed);
        const bool firstOk = co_await first;
        const bool secondOk = co_await second;
        order.append(firstOk ? QStringLiteral("first ok") : QStringLiteral("first failed"));
        order.append(secondOk ? QStringLiteral("second ok") : QStringLiteral("second failed"));
    };
    QVERIFY(runTask(wrapper()));
    QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("first failed"), QStringLiteral("second ok")}));
    const auto loaded = load();
    // The rename replaces the element at index 0 instead of appending one, so the size stays 2.
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded[0].name, QStringLiteral("Renamed"));
}

// Regression: a list the disk refused stayed in use, while its writer was told it failed.
void McpStoreTest::refusedSaveKeepsTheListInUse()
{
    auto &store = McpConnectorStore::instance();
    QVERIFY(runTaskValue(store.save({connector(QStringLiteral("a"))})));
    // Text and path are taken while the instance still uses the good file; the reset below
    // replaces that instance.
    const QString text = PreferencesStore::instance().getString(kMcpConnectorsKey).value_or(QString());
    const QString path = PreferencesStore::instance().filePath();
    // A folder that cannot be made (a file stands in its place) fails every save, also as root.
    const QString blocker = QFileInfo(path).absolutePath() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    PreferencesStore::resetInstanceForTests(blocker + QStringLiteral("/shared_preferences.json"));
    // A failed QVERIFY returns from the slot at once, so a guard and not a last statement puts the
    // instance back on the good path.
    const auto restore = qScopeGuard([path] { PreferencesStore::resetInstanceForTests(path); });
    QVERIFY(!PreferencesStore::instance().setString(kMcpConnectorsKey, text)); // in use, not on disk

    QList<McpConnectorConfig> edit;
    edit.append(connector(QStringLiteral("a"), QStringLiteral("Renamed")));
    edit.append(connector(QStringLiteral("b")));
    // The batch renames a and adds b. A refused write must take back both, so the stored text is
    // unchanged and load() gives the one old connector.
    QVERIFY(!runTaskValue(store.upsertAll(edit)));
    QCOMPARE(PreferencesStore::instance().getString(kMcpConnectorsKey), std::optional<QString>(text));
    const auto loaded = load();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded[0], connector(QStringLiteral("a")));
}

void McpStoreTest::createSendsNoEmptyHeaders()
{
    FakeBackend backend;
    pointApiAt(backend.baseUrl());
    mcp_connector_routes::routeCreate(backend);
    // An absent optional and an empty object both mean there is nothing to send: their keys must
    // be missing from the body, not sent as null or {}.
    const McpWriteResult created =
        runTaskValue(createMcpConnector(QStringLiteral("none"), QStringLiteral("Docs"), QStringLiteral("http"),
                                        QStringLiteral("https://mcp.example"), std::nullopt, Json::object()));
    QCOMPARE(created.failure, McpWriteFailure::none);
    MCP_COMPARE_JSON(created.value.value_or(Json())["id"], Json("srv_1"));
    const RecordedRequest sent = backend.requestsTo(QStringLiteral("/api/v1/agent/mcp-connectors")).value(0);
    const Json body = *json::parse(sent.body);
    QVERIFY(!body.contains("headers"));
    QVERIFY(!body.contains("auth_config"));
    MCP_COMPARE_JSON(body["auth_type"], Json("none"));
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
}

// The enum travels as int, which needs no registration as a column type, and writeFailures() casts
// it back. Status 0 is no HTTP code but the mark for a backend that is gone.
void McpStoreTest::writeFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("failureValue");
    QTest::newRow("409 rejected") << 409 << int(McpWriteFailure::rejected);
    QTest::newRow("503 server") << 503 << int(McpWriteFailure::server);
    QTest::newRow("refused port: network") << 0 << int(McpWriteFailure::network);
}

void McpStoreTest::writeFailures()
{
    QFETCH(int, status);
    QFETCH(int, failureValue);
    const auto failure = McpWriteFailure(failureValue);
    auto backend = std::make_unique<FakeBackend>();
    // Read before the backend may be destroyed; the row with status 0 then connects to a port
    // where it no longer listens.
    const QString base = backend->baseUrl();
    if (status == 0)
        backend.reset(); // nothing listens there any more
    else
        mcp_connector_routes::routeCommands(*backend, QStringLiteral("c1"), status);
    pointApiAt(base);
    const McpWriteResult result = runTaskValue(updateMcpConnector(QStringLiteral("c1"), false));
    QCOMPARE(result.failure, failure);
    // A failed write has no value but does have an error, for an answer with a bad status as well
    // as for a lost connection. The delete below must sort the failure in the same way.
    QVERIFY(!result.value);
    QCOMPARE(result.error.has_value(), true);
    const McpWriteResult deleted = runTaskValue(deleteMcpConnector(QStringLiteral("c1")));
    QCOMPARE(deleted.failure, failure);
}

void McpStoreTest::idStaysOneSegmentAndListShapes()
{
    FakeBackend backend;
    pointApiAt(backend.baseUrl());
    mcp_connector_routes::routeCommands(backend, QStringLiteral("a/b"));
    const McpWriteResult updated = runTaskValue(updateMcpConnector(QStringLiteral("a/b"), true, QStringLiteral("u")));
    QCOMPARE(updated.failure, McpWriteFailure::none);
    // The slash inside the id is sent as %2F, so a/b stays one path segment. FullyEncoded matters
    // here: a decoded path would read a/b for the right and the wrong request alike.
    QCOMPARE(backend.requests().value(0).url.path(QUrl::FullyEncoded),
             QStringLiteral("/api/v1/agent/mcp-connectors/a%2Fb"));
    // Any 2xx is a done delete, even 204 without a body.
    QCOMPARE(runTaskValue(deleteMcpConnector(QStringLiteral("a/b"))).failure, McpWriteFailure::none);
    MCP_COMPARE_JSON(runTaskValue(checkMcpConnectorHealth(QStringLiteral("a/b"))).value_or(Json())["status"], Json("healthy"));

    // A list wrapped in an object is the wrong shape and gives nullopt, so it cannot be mistaken
    // for an empty list.
    mcp_connector_routes::routeList(backend, Json::object({{"items", Json::array()}}));
    QCOMPARE(runTaskValue(listMcpConnectors()), std::nullopt);
    // Inside an array just the element that is no object is dropped: of {"id":"x"} and 7, one
    // entry is left.
    mcp_connector_routes::routeList(backend, *json::parse(QStringLiteral(R"([{"id":"x"},7])")));
    QCOMPARE(runTaskValue(listMcpConnectors()).value_or(QList<Json>()).size(), 1);
}

} // namespace corvana::test
