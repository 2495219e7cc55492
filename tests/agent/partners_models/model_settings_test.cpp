#include "tests/agent/partners_models/model_settings_test.h"

#include "app/agent/models/local_model_store.h"
#include "app/agent/models/model_catalog.h"
#include "app/agent/models/model_editor_logic.h"
#include "app/ui_kit/app_palette.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_llm_routes.h"

#include <QTest>

using namespace corvana;
using namespace corvana::test;
namespace routes = corvana::test::agent_config_routes;

namespace {

Json parsedJson(const char *text)
{
    return *json::parse(QByteArray(text));
}

ModelProvider vendor(const QString &code, const QString &baseUrl = {})
{
    ModelProvider p;
    p.provider_code = code;
    p.name = code;
    p.source = QStringLiteral("builtin");
    p.default_base_url = baseUrl;
    return p;
}

// An add-mode form for the provider on the fake backend.
ModelForm loopbackForm(const FakeBackend &backend, const QString &model)
{
    ModelForm form;
    form.vendor = customRelayProvider();
    form.baseUrl = backend.baseUrl() + QStringLiteral("/v1");
    form.apiKey = QStringLiteral("sk-test-0123456789");
    form.modelName = model;
    return form;
}

UserModel editedModel(const QString &id)
{
    UserModel m;
    m.id = id;
    m.display_name = QStringLiteral("deepseek-chat");
    m.provider_source = QStringLiteral("custom");
    m.provider_code = QStringLiteral("openai_compat");
    m.model_id = QStringLiteral("deepseek-chat");
    return m;
}

struct RunProbe
{
    QStringList toasts;
    int saved = 0;
    bool open = true;

    ModelEditorRun::Hooks hooks()
    {
        ModelEditorRun::Hooks h;
        h.alive = [this] { return open; };
        h.success = [this](const QString &text) { toasts << text; };
        h.saved = [this] { ++saved; };
        return h;
    }
};

} // namespace

void ModelSettingsTest::maskApiKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("masked");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("8 characters") << QStringLiteral("abcdefgh") << QStringLiteral("****");
    QTest::newRow("10 characters") << QStringLiteral("sk-1234567") << QStringLiteral("sk-****4567");
}

void ModelSettingsTest::maskApiKey()
{
    QFETCH(QString, key);
    QFETCH(QString, masked);
    QCOMPARE(corvana::maskApiKey(key), masked);
}

void ModelSettingsTest::providerAvatar_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QColor>("light");
    const AppPalette &pal = AppPalette::light();
    QTest::newRow("empty name") << QStringLiteral("deepseek") << QString() << QStringLiteral("?") << pal.accent;
    QTest::newRow("unknown key muted") << QStringLiteral("nobody") << QStringLiteral("abc") << QStringLiteral("a")
                                       << pal.textTertiary;
    QTest::newRow("violet") << QStringLiteral("dashscope") << QStringLiteral("阿里百炼") << QStringLiteral("阿")
                            << QColor(0x8B, 0x5C, 0xF6);
    QTest::newRow("emoji grapheme") << QStringLiteral("anthropic") << QStringLiteral("👍🏽模型")
                                    << QStringLiteral("👍🏽") << pal.danger;
    QTest::newRow("info") << QStringLiteral("moonshot") << QStringLiteral("Moonshot") << QStringLiteral("M") << pal.info;
}

void ModelSettingsTest::providerAvatar()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QFETCH(QColor, light);
    const ProviderAvatar avatar = corvana::providerAvatar(code, name);
    QCOMPARE(avatar.initial, initial);
    QCOMPARE(avatar.colorIn(AppPalette::light()), light);
}

void ModelSettingsTest::recommendedModels()
{
    QCOMPARE(corvana::recommendedModels().size(), std::size_t(12));
    QVERIFY(recommendedModelsFor(QStringLiteral("DeepSeek")).empty());
    QVERIFY(recommendedModelsFor(QStringLiteral("openai")).empty());
    QVERIFY(recommendedModelsFor(QString::fromLatin1(customProviderCode)).empty());
    const auto deepseek = recommendedModelsFor(QStringLiteral("deepseek"));
    QCOMPARE(deepseek.size(), std::size_t(2));
    QCOMPARE(deepseek.at(0).modelId(), QStringLiteral("deepseek-v4"));
    QCOMPARE(deepseek.at(1).modelId(), QStringLiteral("deepseek-v4-flash"));
    for (const RecommendedModel &m : corvana::recommendedModels())
        QVERIFY2(QString::fromLatin1(m.base_url).startsWith(QLatin1String("https://")), m.model_id);
}

void ModelSettingsTest::guessProvider_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("guess");
    QTest::newRow("anthropic prefix") << QStringLiteral("  sk-ant-abc") << QString() << QStringLiteral("anthropic");
    QTest::newRow("anthropic prefix beats the URL")
        << QStringLiteral("sk-ant-abc") << QStringLiteral("https://api.deepseek.com") << QStringLiteral("anthropic");
    QTest::newRow("openrouter prefix never guesses")
        << QStringLiteral("sk-or-v1-x") << QStringLiteral("https://api.deepseek.com/v1") << QString();
    QTest::newRow("no URL") << QStringLiteral("sk-123") << QStringLiteral("  ") << QString();
    QTest::newRow("host, any case") << QString() << QStringLiteral(" HTTPS://Open.BigModel.cn/api/paas/v4 ")
                                    << QStringLiteral("zhipu");
    QTest::newRow("second minimax host") << QString() << QStringLiteral("https://api.minimaxi.com/v1")
                                         << QStringLiteral("minimax");
    QTest::newRow("two hosts: the first in table order")
        << QString() << QStringLiteral("https://api.openai.com/proxy/api.deepseek.com") << QStringLiteral("deepseek");
    QTest::newRow("unknown host") << QString() << QStringLiteral("https://relay.example.test/v1") << QString();
}

void ModelSettingsTest::guessProvider()
{
    QFETCH(QString, key);
    QFETCH(QString, url);
    QFETCH(QString, guess);
    QCOMPARE(corvana::guessProvider(key, url).value_or(QString()), guess);
}

void ModelSettingsTest::inferCapability_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("vision");
    QTest::newRow("Qwen-VL-Max") << QStringLiteral("Qwen-VL-Max") << true;
    QTest::newRow("gpt-4o") << QStringLiteral("gpt-4o") << true;
    QTest::newRow("gpt-4o-audio-preview") << QStringLiteral("gpt-4o-audio-preview") << true;
    QTest::newRow("glm-4-plus") << QStringLiteral("glm-4-plus") << false;
    QTest::newRow("glm-4.5") << QStringLiteral("glm-4.5") << true;
    QTest::newRow("deepseek-chat") << QStringLiteral("deepseek-chat") << false;
    QTest::newRow("vl inside a word") << QStringLiteral("devlin-7b") << false;
}

void ModelSettingsTest::inferCapability()
{
    QFETCH(QString, name);
    QFETCH(bool, vision);
    QCOMPARE(inferModelCapability(name), vision);
}

void ModelSettingsTest::catalogAndAbilities()
{
    PartnersModelsFixture fx;
    routes::routeModelProviders(fx.backend,
                                Json::array({routes::providerJson(QStringLiteral("deepseek"), QStringLiteral("DeepSeek")),
                                             parsedJson(R"({"provider_code":"x","available":"no"})"),
                                             parsedJson(R"({"provider_code":"zhipu"})")}));
    const auto catalog = runTaskValue(fetchModelProviderCatalog());
    QVERIFY(catalog);
    QCOMPARE(catalog->builtin.size(), std::size_t(2)); // the unreadable entry skipped
    const ModelProvider &zhipu = catalog->builtin.at(1);
    QCOMPARE(zhipu.source, QStringLiteral("custom"));
    QCOMPARE(zhipu.protocol, QStringLiteral("openai_chat"));
    QVERIFY(zhipu.available);
    QVERIFY(!zhipu.description);
    QVERIFY(catalog->find(QStringLiteral("deepseek")));
    QVERIFY(customRelayProvider().base_url_required);
    QCOMPARE(customRelayProvider().name, QStringLiteral("自定义 / 中转"));

    fx.backend.route("GET", routes::providersPath, FakeReply::json(QByteArray(R"({"builtin":[]})"), 201));
    QVERIFY(!runTaskValue(fetchModelProviderCatalog()));
    routes::routeModelProviders(fx.backend, Json::array(), 500);
    QVERIFY(!runTaskValue(fetchModelProviderCatalog()));
    fx.backend.route("GET", routes::providersPath, FakeReply::json(QByteArray("{}")));
    QVERIFY(runTaskValue(fetchModelProviderCatalog())->builtin.empty());

    routes::routeModelAbilities(fx.backend, Json::array({routes::abilityJson(QStringLiteral("agent_chat"),
                                                                             QStringLiteral("Agent 智能对话"), "tools"),
                                                         parsedJson(R"({"group":"summary","platform_model":"p1"})")}));
    const auto groups = runTaskValue(fetchAbilityGroups());
    QVERIFY(groups);
    QCOMPARE(groups->size(), std::size_t(2));
    QCOMPARE(groups->at(0).requires_.value_or(QString()), QStringLiteral("tools"));
    QVERIFY(!groups->at(1).requires_);
    QCOMPARE(groups->at(1).platform_model.value_or(QString()), QStringLiteral("p1"));
    routes::routeModelAbilities(fx.backend, Json::array(), 503);
    QVERIFY(!runTaskValue(fetchAbilityGroups()));
}

void ModelSettingsTest::validation_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<bool>("forTest");
    QTest::addColumn<QString>("error");
    // shape: 0 no vendor, 1 built-in vendor, 2 custom vendor, 3 built-in without model name, 4 edit
    QTest::newRow("no vendor") << 0 << QString() << false << QStringLiteral("请先从左侧选择厂商");
    QTest::newRow("no model") << 3 << QString() << false << QStringLiteral("请选择或填写模型");
    QTest::newRow("custom without Base URL") << 2 << QStringLiteral("  ") << false
                                             << QStringLiteral("自定义模型必须填写 Base URL");
    QTest::newRow("ftp") << 1 << QStringLiteral("ftp://x.test") << false
                         << QStringLiteral("Base URL 必须以 http(s):// 开头");
    QTest::newRow("http:/x passes") << 2 << QStringLiteral("http:/x") << false << QString();
    QTest::newRow("test without key in add mode") << 1 << QString() << true << QStringLiteral("请填写 API Key");
    QTest::newRow("test without key in edit mode") << 4 << QString() << true << QString();
}

void ModelSettingsTest::validation()
{
    QFETCH(int, shape);
    QFETCH(QString, baseUrl);
    QFETCH(bool, forTest);
    QFETCH(QString, error);
    ModelForm form;
    form.modelName = QStringLiteral("m");
    if (shape == 1 || shape == 3 || shape == 4)
        form.vendor = vendor(QStringLiteral("deepseek"));
    if (shape == 2)
        form.vendor = customRelayProvider();
    if (shape == 3)
        form.modelName = QStringLiteral("  ");
    if (shape == 4)
        form.editing = editedModel(QStringLiteral("u1"));
    form.baseUrl = baseUrl;
    QCOMPARE(validateModelForm(form, forTest).value_or(QString()), error);
}

void ModelSettingsTest::derivedValues()
{
    ModelForm custom;
    custom.vendor = customRelayProvider();
    custom.customProtocol = QStringLiteral("openai_responses");
    QCOMPARE(providerCodeToStore(custom), QStringLiteral("openai_responses"));
    QCOMPARE(effectiveProtocol(custom), QStringLiteral("openai_responses"));
    custom.customProtocol = QStringLiteral("openai_chat");
    QCOMPARE(providerCodeToStore(custom), QStringLiteral("openai_compat"));
    custom.customProtocol = QStringLiteral("anthropic");
    QCOMPARE(providerCodeToStore(custom), QStringLiteral("anthropic"));
    QCOMPARE(effectiveBaseUrl(custom), QString());

    ModelForm builtin;
    builtin.vendor = vendor(QStringLiteral("deepseek"), QStringLiteral("https://api.deepseek.com/v1"));
    builtin.vendor->protocol = QString();
    QCOMPARE(providerCodeToStore(builtin), QStringLiteral("deepseek"));
    QCOMPARE(effectiveBaseUrl(builtin), QStringLiteral("https://api.deepseek.com/v1"));
    QCOMPARE(effectiveProtocol(builtin), QStringLiteral("openai_chat"));
    builtin.baseUrl = QStringLiteral(" https://relay.test/v1 ");
    QCOMPARE(effectiveBaseUrl(builtin), QStringLiteral("https://relay.test/v1"));
    builtin.editing = editedModel(QStringLiteral("u1"));
    builtin.editing->protocol = QStringLiteral("anthropic");
    QCOMPARE(effectiveProtocol(builtin), QStringLiteral("anthropic"));

    // A vendor choice alone changes the snapshot only through the vendor key.
    ModelForm a;
    ModelForm b;
    b.vendor = vendor(QStringLiteral("zhipu"));
    QVERIFY(modelFormSnapshot(a) != modelFormSnapshot(b));
    QVERIFY(modelFormSnapshot(b).endsWith(QLatin1String("|zhipu")));
}

void ModelSettingsTest::testReplyAndFailureTexts()
{
    PartnersModelsFixture fx;
    const QString longReply = QString(80, QLatin1Char('a'));
    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(longReply)});
    RunProbe probe;
    ModelEditorRun run(probe.hooks());
    run.form = loopbackForm(fx.backend, QStringLiteral("m1"));
    QVERIFY(runTaskValue(run.test()));
    QVERIFY(run.testPassed());
    QVERIFY2(run.testText().startsWith(QStringLiteral("连接成功，模型已响应（")), qPrintable(run.testText()));
    QVERIFY(run.testText().endsWith(QStringLiteral("ms）· 回复：") + QString(50, QLatin1Char('a'))));
    QCOMPARE(probe.toasts, QStringList{QStringLiteral("连接成功，模型已响应 · ") + QString(50, QLatin1Char('a'))});
    QCOMPARE(fx.backend.countTo(llm_routes::chatPath), 1);
    const Json sent = *json::parse(fx.backend.requestsTo(llm_routes::chatPath).at(0).body);
    QCOMPARE(sent.value("max_tokens", 0), 16);
    QCOMPARE(json::toQString(sent["messages"][0].value("content", std::string())), QStringLiteral("连接测试"));

    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(QString())});
    QVERIFY(runTaskValue(run.test()));
    QVERIFY(run.testText().endsWith(QStringLiteral("ms）")));

    // A 600-character error keeps its first 500 characters.
    const QString detail(600, QLatin1Char('x'));
    const QString shown = describeModelTestFailure(std::make_exception_ptr(LlmException(detail, 500, false)), {});
    QCOMPARE(shown, QStringLiteral("[HTTP 500] ") + QString(489, QLatin1Char('x')) + QStringLiteral("…（已截断）"));

    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::refuse(404)});
    QVERIFY(!runTaskValue(run.test()));
    QVERIFY(!run.testPassed());
    QVERIFY2(run.testText().contains(QLatin1String("[HTTP 404]")), qPrintable(run.testText()));
    QVERIFY(run.testText().endsWith(QStringLiteral("网络受限。")));

    // A closed dialog takes no result.
    probe.toasts.clear();
    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("ok"))});
    auto late = run.test();
    probe.open = false;
    QVERIFY(!runTaskValue(std::move(late)));
    QVERIFY(probe.toasts.isEmpty());
}

void ModelSettingsTest::testTimesOut()
{
    PartnersModelsFixture fx;
    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("slow"), 5000)});
    RunProbe probe;
    ModelEditorRun run(probe.hooks());
    run.testLimit = std::chrono::milliseconds(150);
    run.form = loopbackForm(fx.backend, QStringLiteral("m1"));
    QVERIFY(!runTaskValue(run.test()));
    QVERIFY2(run.testText().startsWith(QStringLiteral("连接失败：请求 15 秒内未收到响应（超时）。")), qPrintable(run.errorText()));
    QVERIFY(!run.testing());
}

void ModelSettingsTest::editUsesStoredKey()
{
    PartnersModelsFixture fx;
    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("好"))});
    RunProbe probe;
    ModelEditorRun run(probe.hooks());
    run.form = loopbackForm(fx.backend, QStringLiteral("deepseek-chat"));
    run.form.editing = editedModel(QStringLiteral("u1"));
    run.form.apiKey.clear();
    QVERIFY(!runTaskValue(run.test()));
    QCOMPARE(run.errorText(), QStringLiteral("本机无已保存 Key，测试连接请先填写 API Key"));
    QCOMPARE(fx.backend.countTo(llm_routes::chatPath), 0);

    LocalModelConfig stored;
    stored.baseUrl = run.form.baseUrl;
    stored.apiKey = QStringLiteral("sk-stored-key-1234");
    stored.model = QStringLiteral("deepseek-chat");
    stored.protocol = QStringLiteral("openai_chat");
    runTask(local_models::save(QStringLiteral("u1"), stored));
    QVERIFY(runTaskValue(run.test()));
    QCOMPARE(fx.backend.requestsTo(llm_routes::chatPath).at(0).header("authorization"),
             QByteArray("Bearer sk-stored-key-1234"));
}

void ModelSettingsTest::editWithoutAnyKeySkipsTest()
{
    PartnersModelsFixture fx;
    Json answer = routes::modelJson(QStringLiteral("u1"), QStringLiteral("deepseek-chat"));
    routes::routeModelWrites(fx.backend, answer);
    RunProbe probe;
    ModelEditorRun run(probe.hooks());
    run.form = loopbackForm(fx.backend, QStringLiteral("deepseek-chat"));
    run.form.editing = editedModel(QStringLiteral("u1"));
    run.form.apiKey.clear();
    runTask(run.save());
    QCOMPARE(fx.backend.countTo(llm_routes::chatPath), 0);
    QCOMPARE(probe.toasts, QStringList{QStringLiteral("已更新（本机无 Key，仅云端转发生效；未做保存前连接测试）")});
    QCOMPARE(probe.saved, 1);
    QVERIFY(!runTaskValue(local_models::load(QStringLiteral("u1"))));
    const Json body = *json::parse(fx.backend.requestsTo(routes::userModelsPath + QStringLiteral("/u1")).at(0).body);
    QVERIFY(!body.contains("api_key"));
    QVERIFY(!body.contains("enabled"));
    QVERIFY(!body.contains("display_name"));
    QCOMPARE(json::toQString(body.value("model_id", std::string())), QStringLiteral("deepseek-chat"));
}

void ModelSettingsTest::batchTestsEachIdAndRetrySkipsCreated()
{
    PartnersModelsFixture fx;
    llm_routes::routeScriptedChat(fx.backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("ok"))});
    const auto created = [](const char *id) {
        return FakeReply::json(json::dumpBytes(routes::modelJson(QString::fromLatin1(id), QString::fromLatin1(id))), 201);
    };
    fx.backend.routeSequence("POST", routes::userModelsPath,
                             {created("n1"), FakeReply::json(QByteArray(R"({"detail":"名称重复"})"), 400), created("n2"),
                              created("n3")});
    RunProbe probe;
    ModelEditorRun run(probe.hooks());
    run.form = loopbackForm(fx.backend, QStringLiteral("b"));
    run.form.selectedIds = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    runTask(run.save());
    QCOMPARE(fx.backend.countTo(routes::userModelsPath), 2);
    QCOMPARE(fx.backend.countTo(llm_routes::chatPath), 2);
    QCOMPARE(run.errorText(), QStringLiteral("名称重复"));
    QCOMPARE(probe.saved, 0);
    QVERIFY(!run.saving());
    // Each test asked for its own id.
    const auto chats = fx.backend.requestsTo(llm_routes::chatPath);
    QCOMPARE(json::toQString(json::parse(chats.at(0).body)->value("model", std::string())), QStringLiteral("a"));
    QCOMPARE(json::toQString(json::parse(chats.at(1).body)->value("model", std::string())), QStringLiteral("b"));

    runTask(run.save());
    QCOMPARE(fx.backend.countTo(llm_routes::chatPath), 4);
    QCOMPARE(fx.backend.countTo(routes::userModelsPath), 4);
    QCOMPARE(probe.saved, 1);
    QCOMPARE(probe.toasts.count(QStringLiteral("已添加（本机直连已配置，0 积分）")), 3);
    QCOMPARE(runTaskValue(local_models::readLocalModelIds()),
             (QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")}));
    const auto third = runTaskValue(local_models::load(QStringLiteral("n3")));
    QVERIFY(third);
    QCOMPARE(third->model, QStringLiteral("c"));
    QCOMPARE(third->apiKey, QStringLiteral("sk-test-0123456789"));
    const Json body = *json::parse(fx.backend.requestsTo(routes::userModelsPath).last().body);
    QCOMPARE(json::toQString(body.value("provider_code", std::string())), QStringLiteral("openai_compat"));
}

void ModelSettingsTest::failureTextHidesKey()
{
    PartnersModelsFixture fx;
    const QString key = QStringLiteral("sk-secret-abcdef123456");
    llm_routes::routeChat(fx.backend, FakeReply::json(
                                          QByteArray(R"({"error":{"message":"Incorrect API key provided: sk-secret-abcdef123456"}})"),
                                          401));
    RunProbe probe;
    ModelEditorRun run(probe.hooks());
    run.form = loopbackForm(fx.backend, QStringLiteral("m1"));
    run.form.apiKey = key;
    QVERIFY(!runTaskValue(run.test()));
    QVERIFY2(run.testText().contains(QLatin1String("***")), qPrintable(run.testText()));
    QVERIFY(!run.testText().contains(key));
    QVERIFY(run.testText().contains(QLatin1String("[HTTP 401]")));
    for (const auto &line : Logger::ringLines())
        QVERIFY(!line.contains(key));

    // Saving stops at the failed test, and nothing is created.
    runTask(run.save());
    QCOMPARE(fx.backend.countTo(routes::userModelsPath), 0);
    QCOMPARE(run.errorText(), QStringLiteral("连接测试未通过，已取消保存。请根据上方错误修正后重试。"));
}
