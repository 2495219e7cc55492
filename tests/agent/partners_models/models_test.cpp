/*
 * Runs the model code against a fake backend and a fake keychain, and checks what it returns,
 * sends, stores and logs. A test that needs these builds a PartnersModelsFixture, routes the
 * replies it wants, drives a coroutine to its end with runTask or runTaskValue, and then looks at
 * the result, the recorded requests or the keychain items. Values can sit in three places, the
 * keychain, the preferences and an in-memory cache, so some tests drop the cache by hand to prove
 * what was really persisted. The config revision, the login flag and the installed model reader
 * are process-wide, so their values are compared or reset rather than assumed.
 */
#include "tests/agent/partners_models/models_test.h"

#include "app/agent/llm/clients/llm_route.h"
#include "app/agent/llm/clients/selected_local_model.h"
#include "app/agent/models/local_model_store.h"
#include "app/agent/models/model_api.h"
#include "app/agent/models/models_module.h"
#include "app/core/agent_config_revision.h"
#include "app/shell_api/shell_registry.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QFile>
#include <QTest>

using namespace corvana;
using namespace corvana::test;
namespace routes = corvana::test::agent_config_routes;

namespace {

// The parse result is dereferenced without a check, so the text has to be valid JSON. It suits
// literals written in this file, not data under test.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

// Only the key differs between callers. The model name "m1" is what
// routeUsesDeviceModelUntilDeleted later finds in the route's facts.
LocalModelConfig config(const QString &key)
{
    LocalModelConfig c;
    // The spaces around the URL are there on purpose: storeIdsAndOrder expects the stored value
    // without them.
    c.baseUrl = QStringLiteral(" https://api.example.test/v1 ");
    c.apiKey = key;
    c.model = QStringLiteral("m1");
    c.protocol = QStringLiteral("openai_chat");
    return c;
}

} // namespace

// Three entries give two models. "a" carries only an id and takes every default, "b" has a string
// where a boolean belongs and is dropped with one log line, and "c" moves up to index 1. One bad
// entry must not cost the rest of the list.
void ModelsTest::modelReaderDefaultsAndSkip()
{
    PartnersModelsFixture fx;
    routes::routeModels(fx.backend, parsed(R"([{"id":"a"},{"id":"b","enabled":"yes"},{"id":"c","enabled":false}])"));
    const auto models = runTaskValue(fetchUserModels());
    QVERIFY(models);
    QCOMPARE(models->size(), std::size_t(2));
    const UserModel &a = models->at(0);
    QCOMPARE(a.protocol, QStringLiteral("openai_chat"));
    QCOMPARE(a.provider_source, QStringLiteral("custom"));
    QCOMPARE(a.api_key_masked, QStringLiteral("****"));
    QVERIFY(a.supports_tools);
    QVERIFY(!a.supports_vision);
    QVERIFY(a.enabled);
    QCOMPARE(models->at(1).id, QStringLiteral("c"));
    QCOMPARE(PartnersModelsFixture::logCount(QStringLiteral("跳过无法读取的条目")), 1);

    // The body is a valid empty array, but the status is 500, so the caller gets no value rather
    // than an empty list. "No models" and "could not read" stay apart.
    routes::routeModels(fx.backend, Json::array(), 500);
    QVERIFY(!runTaskValue(fetchUserModels()));

    // An explicit null for fallback_to_platform reads as true, and an item without a group name
    // gets the catch-all label.
    const auto advanced = AdvancedModelBindingList::fromJson(
        parsed(R"({"items":[{"ability_id":"ocr","fallback_to_platform":null}]})"));
    QCOMPARE(advanced.items.at(0).group_name, QStringLiteral("其他能力"));
    QVERIFY(advanced.items.at(0).fallback_to_platform);
}

// Each row pairs the bytes made by a body builder with the JSON expected from it. The id set on an
// update is not part of the expected body.
void ModelsTest::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    UserModelUpdate emptyKey;
    emptyKey.id = QStringLiteral("m");
    emptyKey.apiKey = QString();
    // An assigned empty base URL is not the same as an untouched one. Here it is sent as an empty
    // string, which clears the stored value, while the switch row below leaves base_url out
    // altogether. An empty key is never sent.
    emptyKey.baseUrl = QString();
    QTest::newRow("update: empty key not sent, empty base URL sent")
        << json::dumpBytes(userModelUpdateBody(emptyKey)) << QByteArray(R"({"base_url":""})");
    UserModelUpdate toggle;
    toggle.enabled = false;
    QTest::newRow("update: the switch alone") << json::dumpBytes(userModelUpdateBody(toggle))
                                              << QByteArray(R"({"enabled":false})");
    // On create an empty base URL is left out, unlike on update. The two supports flags are not
    // set here, so the expected true and false are the defaults of UserModelCreate.
    UserModelCreate create;
    create.apiKey = QStringLiteral("sk");
    create.baseUrl = QString();
    create.displayName = QStringLiteral("D");
    create.modelId = QStringLiteral("m");
    create.protocol = QStringLiteral("anthropic");
    create.providerCode = QStringLiteral("anthropic");
    QTest::newRow("create without base URL")
        << json::dumpBytes(userModelCreateBody(create))
        << QByteArray(R"({"display_name":"D","provider_code":"anthropic","protocol":"anthropic","model_id":"m",)"
                      R"("api_key":"sk","supports_tools":true,"supports_vision":false})");
}

void ModelsTest::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    // Both sides are parsed first, so spacing does not count. The raw body is printed when they
    // differ.
    QVERIFY2(*json::parse(body) == *json::parse(expected), body.constData());
}

void ModelsTest::writeCallsAndStatuses()
{
    PartnersModelsFixture fx;
    routes::routeModelWrites(fx.backend, routes::modelJson(QStringLiteral("m1"), QStringLiteral("deepseek-chat")));
    UserModelCreate create;
    create.apiKey = QStringLiteral("sk");
    create.modelId = QStringLiteral("deepseek-chat");
    QCOMPARE(runTaskValue(createUserModel(create)).id, QStringLiteral("m1")); // 201
    UserModelUpdate update;
    update.id = QStringLiteral("m1");
    update.displayName = QStringLiteral("新");
    QCOMPARE(runTaskValue(updateUserModel(update)).id, QStringLiteral("m1"));
    QVERIFY(runTaskValue(deleteUserModel(QStringLiteral("m1")))); // 204
    // Deletion accepts a 200 with a body just as it accepts the 204 above. An unsuccessful one is
    // reported as false, not as an exception.
    fx.backend.route("DELETE", routes::userModelsPath + QStringLiteral("/m2"), FakeReply::json(QByteArray("{}"), 200));
    QVERIFY(runTaskValue(deleteUserModel(QStringLiteral("m2"))));
    QVERIFY(!runTaskValue(deleteUserModel(QStringLiteral("missing"))));

    // A raising call turns an HTTP failure into the backend's text.
    fx.backend.route("PUT", routes::userModelsPath + QStringLiteral("/m1"),
                     FakeReply::json(QByteArray(R"({"detail":"名称重复"})"), 400));
    // Update signals failure by throwing, where delete returns false. QFAIL is reached only if
    // nothing was thrown.
    try {
        (void)runTaskValue(updateUserModel(update));
        QFAIL("no error");
    } catch (const ModelApiError &error) {
        QCOMPARE(error.message(), QStringLiteral("名称重复"));
    }
}

// testUserModel has three outcomes: a value with the latency, an exception with a fixed text on
// 429, and no value on 500. Each new route for the same path has to take over from the one before.
void ModelsTest::bindingsAndTest()
{
    PartnersModelsFixture fx;
    routes::routeModelWrites(fx.backend, routes::modelJson(QStringLiteral("m1"), QStringLiteral("x")));
    const auto tested = runTaskValue(testUserModel(QStringLiteral("m1")));
    QVERIFY(tested && tested->ok);
    QCOMPARE(tested->latency_ms, qint64(120));
    fx.backend.route("POST", routes::userModelsPath + QStringLiteral("/m1/test"), FakeReply::json("{}", 429));
    try {
        (void)runTaskValue(testUserModel(QStringLiteral("m1")));
        QFAIL("no error");
    } catch (const ModelApiError &error) {
        QCOMPARE(error.message(), QStringLiteral("测试过于频繁，请一分钟后再试"));
    }
    fx.backend.route("POST", routes::userModelsPath + QStringLiteral("/m1/test"), FakeReply::json("{}", 500));
    QVERIFY(!runTaskValue(testUserModel(QStringLiteral("m1"))));

    routes::routeBindingSave(fx.backend);
    // Without a user model the binding is still sent, with user_model_id as an explicit null.
    // back() picks the latest request to that path.
    QVERIFY(runTaskValue(ModelBindingService::saveAgentChatBinding(std::nullopt, true)));
    QVERIFY(*json::parse(fx.backend.requestsTo(routes::bindingsPath).back().body)
            == parsed(R"({"bindings":[{"ability_group":"agent_chat","user_model_id":null,"fallback_to_platform":true}]})"));
}

void ModelsTest::storeIdsAndOrder()
{
    PartnersModelsFixture fx;
    // The id list is one comma-separated item. The empty entry in the middle is skipped on reading
    // and is gone once the list is written again.
    fx.keychain->items.insert(QStringLiteral("local_llm_keys"), QStringLiteral("a,,b"));
    QCOMPARE(runTaskValue(local_models::readLocalModelIds()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Only growth is checked, not the step, so one save may raise the revision more than once.
    const int before = agentConfigRevision();
    QVERIFY(runTask(local_models::save(QStringLiteral("a"), config(QStringLiteral("k")))));
    QCOMPARE(fx.keychain->items.value(QStringLiteral("local_llm_keys")), QStringLiteral("a,b"));
    QVERIFY(agentConfigRevision() > before);
    // Saving the known id "a" kept its place in the list; a new id goes to the end.
    QVERIFY(runTask(local_models::save(QStringLiteral("c"), config(QStringLiteral("k")))));
    QCOMPARE(fx.keychain->items.value(QStringLiteral("local_llm_keys")), QStringLiteral("a,b,c"));
    // Trimmed on the way in.
    QCOMPARE(fx.keychain->items.value(QStringLiteral("local_llm_a_base_url")), QStringLiteral("https://api.example.test/v1"));
    // Removing the last id deletes the list item itself instead of leaving an empty string, and
    // each model's own items go with it.
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        QVERIFY(runTask(local_models::remove(id)));
    QVERIFY(!fx.keychain->items.contains(QStringLiteral("local_llm_keys")));
    QVERIFY(!fx.keychain->items.contains(QStringLiteral("local_llm_a_api_key")));
}

void ModelsTest::storeLoadAndSelection()
{
    PartnersModelsFixture fx;
    fx.keychain->items.insert(QStringLiteral("local_llm_keys"), QStringLiteral("full,part"));
    // Each item holds its own suffix as its value, so local_llm_full_base_url contains "base_url"
    // and a swapped item would show up in the comparison.
    for (const char *suffix : {"base_url", "api_key", "model", "protocol"})
        fx.keychain->items.insert(QStringLiteral("local_llm_full_") + QLatin1String(suffix), QLatin1String(suffix));
    fx.keychain->items.insert(QStringLiteral("local_llm_part_base_url"), QStringLiteral("u"));
    // No vision preference reads as false; a missing item makes the whole config none.
    const auto full = runTaskValue(local_models::load(QStringLiteral("full")));
    QVERIFY(full);
    QCOMPARE(full->baseUrl, QStringLiteral("base_url"));
    QVERIFY(!full->supportsVision);
    QVERIFY(!runTaskValue(local_models::load(QStringLiteral("part"))));
    // "part" is in the id list but cannot be loaded, so the listing passes over it.
    const auto listed = runTaskValue(local_models::listLocalModels());
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(listed.front().id, QStringLiteral("full"));

    const int before = agentConfigRevision();
    QVERIFY(runTask(local_models::setSelectedLocalModel(QStringLiteral("full"))));
    QCOMPARE(fx.keychain->items.value(QStringLiteral("local_llm_selected_model_id")), QStringLiteral("full"));
    QVERIFY(agentConfigRevision() > before);
    // A read from the cache moved the id out of it: the next read found no model selected.
    QCOMPARE(runTaskValue(local_models::readSelectedLocalModelId()), std::optional<QString>(QStringLiteral("full")));
    QCOMPARE(runTaskValue(local_models::readSelectedLocalModelId()), std::optional<QString>(QStringLiteral("full")));
    // Writing an empty id removes the item, so the next read finds no selection.
    QVERIFY(runTask(local_models::writeSelectedLocalModelId(QString())));
    QVERIFY(!fx.keychain->items.contains(QStringLiteral("local_llm_selected_model_id")));
    QVERIFY(!runTaskValue(local_models::readSelectedLocalModelId()));
}

// With the keychain refusing both reads and writes, the save still succeeds and the key ends up
// enciphered in the preferences file.
void ModelsTest::keychainFailureKeepsSecretsEnciphered()
{
    PartnersModelsFixture fx;
    fx.keychain->failWrites = true;
    fx.keychain->failReads = true;
    QVERIFY(runTask(local_models::save(QStringLiteral("a"), config(QStringLiteral("sk-secret-123")))));
    // Without this the load could be answered from memory and would prove nothing about the stored
    // copy.
    local_models::forgetCachedModels();
    QCOMPARE(runTaskValue(local_models::load(QStringLiteral("a")))->apiKey, QStringLiteral("sk-secret-123"));
    QFile prefs(PreferencesStore::instance().filePath());
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    const QByteArray text = prefs.readAll();
    QVERIFY(text.contains("enc:v1:"));
    QVERIFY(!text.contains("sk-secret-123"));
    // The log lines kept in memory must not carry the plain key either.
    for (const QString &line : Logger::ringLines())
        QVERIFY2(!line.contains(QLatin1String("sk-secret-123")), qPrintable(line));
}

void ModelsTest::secondLoadReadsNoKeychain()
{
    PartnersModelsFixture fx;
    QVERIFY(runTask(local_models::save(QStringLiteral("a"), config(QStringLiteral("k")))));
    QVERIFY(runTask(local_models::setSelectedLocalModel(QStringLiteral("a"))));
    local_models::forgetCachedModels();
    QVERIFY(runTaskValue(local_models::selectedLocalModel()));
    // The first read after the cache was dropped has filled it again. From here on, neither the
    // selection nor a load by id may raise this count.
    const int reads = fx.keychain->reads;
    QVERIFY(runTaskValue(local_models::selectedLocalModel()));
    QVERIFY(runTaskValue(local_models::load(QStringLiteral("a"))));
    QCOMPARE(fx.keychain->reads, reads);
    // Another session (a sign-in after a logout) reads the keychain afresh.
    ApiClient::instance().session().isLoggedIn = true;
    QVERIFY(runTaskValue(local_models::selectedLocalModel()));
    QVERIFY(fx.keychain->reads > reads);
}

void ModelsTest::pendingAutoSyncsOnce()
{
    PartnersModelsFixture fx;
    // Choosing "automatic" is stored as the marker "__auto__", because no stored value already
    // means that nothing is pending.
    recordPendingModelSelection(std::nullopt);
    QCOMPARE(readPendingModelSelection(), QStringLiteral("__auto__"));
    QCOMPARE(PreferencesStore::instance().getString(QString::fromLatin1(local_models::pendingKey)),
             QStringLiteral("__auto__"));
    routes::routeBindingSave(fx.backend);
    const PendingSyncResult result = runTaskValue(syncPendingModelSelection(true));
    QVERIFY(result.synced);
    QVERIFY(!result.userModelId);
    QVERIFY(json::parse(fx.backend.requestsTo(routes::bindingsPath).back().body)->at("bindings")[0]["user_model_id"]
            .is_null());
    QVERIFY(!readPendingModelSelection());
    // The first sync cleared the pending choice, so a second one reports nothing synced and sends
    // no request: the count stays at 1.
    QVERIFY(!runTaskValue(syncPendingModelSelection(true)).synced);
    QCOMPARE(fx.backend.countTo(routes::bindingsPath), 1);
}

void ModelsTest::pendingSurvivesFailedSync()
{
    PartnersModelsFixture fx;
    recordPendingModelSelection(QStringLiteral("m1"));
    // The 500 must leave the choice in place, to be tried again later.
    routes::routeBindingSave(fx.backend, 500);
    QVERIFY(!runTaskValue(syncPendingModelSelection(true)).synced);
    QCOMPARE(PartnersModelsFixture::logCount(QStringLiteral("离线模型选择同步失败，保留待同步")), 1);
    // A restart: only the preference is left.
    forgetPendingModelSelectionForTests();
    QCOMPARE(readPendingModelSelection(), QStringLiteral("m1"));
}

void ModelsTest::routeUsesDeviceModelUntilDeleted()
{
    PartnersModelsFixture fx;
    // Registration comes before the route is used, since the route learns of the device's model
    // through the installed reader.
    registerAgentModelsInto(ShellRegistry::instance());
    QVERIFY(runTask(local_models::save(QStringLiteral("a"), config(QStringLiteral("k")))));
    QVERIFY(runTask(local_models::setSelectedLocalModel(QStringLiteral("a"))));
    LlmRoute route({}, []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("tok"); });
    LlmRouteFacts facts;
    (void)runTaskValue(route.resolveClient(facts));
    QCOMPARE(facts.routeKind, QStringLiteral("byok"));
    QCOMPARE(facts.model, QStringLiteral("m1"));
    // Nobody clears the selection by hand here; removing the selected model has to be enough to
    // end its use.
    QVERIFY(runTask(local_models::remove(QStringLiteral("a"))));
    LlmRouteFacts after;
    (void)runTaskValue(route.resolveClient(after));
    QVERIFY(after.routeKind != QStringLiteral("byok"));
    // An empty function takes the process-wide reader out again, so it does not outlast this test.
    installSelectedLocalModelReader({});
}

#include "moc_models_test.cpp"
