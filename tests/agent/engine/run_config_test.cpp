/*
 * Checks how the engine turns the bundled tool definitions, a partner's tool list, stored skills,
 * saved settings and a route into one run configuration. Most tests build an engine whose model
 * and token come from lambdas and then call buildRunConfig. The result is a shared pointer, so
 * comparing two results tells whether the engine reused its cache or built anew. State that lives
 * outside the engine, such as resource overrides, the search key and connector sessions, is
 * cleared in cleanup, and init gives each test a new fixture and skill folder.
 */
#include "tests/agent/engine/run_config_test.h"

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/run/resource_text.h"
#include "app/agent/engine/run/run_config.h"
#include "app/agent/engine/run/system_prompt.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/agent/memory/user_profile.h"
#include "app/agent/models/local_model_store.h"
#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/agent_config_revision.h"
#include "app/core/preferences_store.h"
#include "tests/agent/engine/router_fixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

std::unique_ptr<RouterFixture> g_fx;
// The store is handed only the path, so this object must stay alive for the whole test:
// QTemporaryDir removes the folder from disk when it is destroyed.
std::unique_ptr<QTemporaryDir> g_skills;

// Keeps the order and any duplicates of the definitions, so callers can compare whole lists as
// well as look for one name.
QStringList namesOf(const Json &definitions)
{
    QStringList names;
    for (const Json &definition : definitions)
        names << toolDefinitionName(definition);
    return names;
}

// An engine whose route answers the given model (none: no model) and token.
std::unique_ptr<ReactEngine> engineWith(std::optional<QString> key, std::shared_ptr<std::optional<QString>> token)
{
    // A coroutine lambda reads its captures from the closure object and not from its own frame, so
    // the stored source must outlive the tasks it starts.
    LlmRoute::ModelSource models = [key]() -> QCoro::Task<std::optional<LocalModelConfig>> {
        // No key means no model at all, while an empty key gives a model that lacks its key.
        // buildFailures needs both cases, which is why the parameter is optional.
        if (!key)
            co_return std::nullopt;
        // The endpoint is on the loopback interface, so a request to this model would not leave
        // the machine.
        co_return LocalModelConfig{QStringLiteral("http://127.0.0.1:9/v1"), *key, QStringLiteral("m1"),
                                   QStringLiteral("openai"), true};
    };
    // Copied: a task returning a non-const lvalue moves it out.
    LlmRoute::TokenSource tokens = [token]() -> QCoro::Task<std::optional<QString>> {
        // Read through the shared pointer at each call, so a test can log in halfway by assigning
        // to the token it kept, as configCached does.
        std::optional<QString> value = *token;
        co_return value;
    };
    return std::make_unique<ReactEngine>(ReactEngine::VectorStoreProvider(), nullptr, &LocalToolExecutor::instance(),
                                         LlmRoute(models, tokens));
}

// The command doubles as the id, and the name steps in when the command is empty. Two skills made
// with the same command therefore share an id, which the skill toggle row of rebuildAfterSave
// relies on.
LocalSkill skillNamed(const QString &name, const QString &command, std::optional<QString> markdown)
{
    LocalSkill skill;
    skill.id = command.isEmpty() ? name : command;
    skill.name = name;
    skill.command = command;
    // Without a text the skill gets no SKILL.md at all, which is a different case from an empty
    // file.
    if (markdown)
        skill.files.insert(QStringLiteral("SKILL.md"), *markdown);
    return skill;
}

} // namespace

void RunConfigTest::init()
{
    g_fx = std::make_unique<RouterFixture>();
    g_skills = std::make_unique<QTemporaryDir>();
    // A new, empty folder for each test keeps skills stored by one test out of the tool lists of
    // the next.
    SkillStore::resetInstanceForTests(g_skills->path());
}

void RunConfigTest::cleanup()
{
    // brokenAsset and callerReadsTheTurn replace bundled texts. Left in place, an override would
    // feed the damaged text to the tests that follow.
    clearResourceTextOverrides();
    // Builds now list the web tools and connectors: no key or client outlives its test.
    WebSearchKey::forgetCachedKey();
    McpToolRegistry::instance().resetMcpSessions();
    // The singletons are cleared first, while the fixture and the skill folder still exist.
    g_fx.reset();
    g_skills.reset();
}

// Guards against offering the model a tool with nothing behind it, and pins the set of bundled
// definitions.
void RunConfigTest::assetToolsHaveExecutors()
{
    const QStringList names = namesOf(loadToolDefinitions());
    for (const QString &name : names) {
        if (isAlwaysAllowed(name))
            continue;
        // Every other definition reaches a tool of the executor: an empty call answers that tool's own text.
        const QString reply = runTaskValue(LocalToolExecutor::instance().execute(name, Json::object()));
        // The searched text is the reply for a name that cannot run locally. The test looks for
        // its absence, since the real answers to an empty call differ from tool to tool.
        QVERIFY2(!reply.contains(u"暂不支持本地执行"), qPrintable(name));
    }
    // Names are listed one by one so that a definition dropped from the asset fails with its name,
    // which the count further down could not tell.
    for (const char *read : {"search_clients", "get_client_detail", "get_followups", "get_sales_stats", "get_daily_brief",
                             "list_followup_reminders", "list_clients", "get_client_summary", "get_client_projects",
                             "count_clients", "get_sales_funnel", "list_contracts", "list_followups_all",
                             "list_pending_items", "list_today_actions", "navigate_to", "help", "cannot_do"})
        QVERIFY2(names.contains(QLatin1String(read)), read);
    for (const char *engineTool : {"propose_write", "clarify", "spawn_sub_agents"})
        QVERIFY(names.contains(QLatin1String(engineTool)));
    // The loops above name 18 and 3 tools, so three of the 24 definitions are held by this count
    // alone. Adding or removing a definition means changing this number and the two in
    // configCached.
    QCOMPARE(names.size(), 24);
    QVERIFY(!names.contains(QStringLiteral("render_sales_artifact")));
}

void RunConfigTest::partnerFilter_data()
{
    QTest::addColumn<QStringList>("toolIds"); // {"*"}: no list
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("lacks");

    const QStringList engineTools{QStringLiteral("propose_write"), QStringLiteral("clarify"), QStringLiteral("spawn_sub_agents")};
    QTest::newRow("no list: every tool") << QStringList{QStringLiteral("*")} << QStringList{QStringLiteral("help"), QStringLiteral("list_clients")} << QStringList{};
    QTest::newRow("empty list: engine tools only") << QStringList{} << engineTools << QStringList{QStringLiteral("help"), QStringLiteral("list_clients")};
    // An id in a partner's list need not be a tool name: list_followups lets get_followups
    // through. clarify stays although the list does not mention it.
    QTest::newRow("list_followups grants get_followups")
        << QStringList{QStringLiteral("list_followups")} << QStringList{QStringLiteral("get_followups"), QStringLiteral("clarify")}
        << QStringList{QStringLiteral("list_clients")};
    // One id can also grant more than itself: count_clients brings get_sales_stats along, but not
    // the related get_sales_funnel.
    QTest::newRow("count_clients grants the stats") << QStringList{QStringLiteral("count_clients")}
                                                    << QStringList{QStringLiteral("count_clients"), QStringLiteral("get_sales_stats")}
                                                    << QStringList{QStringLiteral("get_sales_funnel")};
}

void RunConfigTest::partnerFilter()
{
    QFETCH(QStringList, toolIds);
    QFETCH(QStringList, has);
    QFETCH(QStringList, lacks);
    // The star exists only in the table. It becomes nullopt here, because a partner without a list
    // keeps every tool while a partner with an empty list keeps just the engine's three, and a
    // plain QStringList could not tell the two apart.
    PartnerConfig partner{QStringLiteral("p1"), QString(), toolIds == QStringList{QStringLiteral("*")} ? std::nullopt : std::optional<QStringList>(toolIds)};
    const Json all = loadToolDefinitions();
    const QStringList kept = namesOf(filterToolDefinitions(all, partner));
    for (const QString &name : has)
        QVERIFY2(kept.contains(name), qPrintable(name));
    for (const QString &name : lacks)
        QVERIFY2(!kept.contains(name), qPrintable(name));
    // For the empty list the size is checked as well: the has and lacks columns alone would not
    // notice a fourth tool that neither of them names.
    if (toolIds.isEmpty())
        QCOMPARE(kept.size(), 3);
    // With no partner the definitions pass through unchanged, their order included.
    QCOMPARE(namesOf(filterToolDefinitions(all, std::nullopt)), namesOf(all));
}

void RunConfigTest::unavailableIdsLoggedOnce()
{
    const Json all = loadToolDefinitions();
    PartnerConfig partner{QStringLiteral("p1"), QString(),
                          QStringList{QStringLiteral("web_search"), QStringLiteral("list_clients"), QStringLiteral("clarify"),
                                      QStringLiteral("bulk_email"), QStringLiteral("web_search")}};
    // Five ids go in. list_clients and clarify have definitions and drop out, the repeated
    // web_search counts once, and the rest come back in alphabetical order: bulk_email leads
    // although the partner mentions web_search first.
    QCOMPARE(unavailablePartnerToolIds(partner, all), (QStringList{QStringLiteral("bulk_email"), QStringLiteral("web_search")}));
    const QString line = QStringLiteral("搭档「p1」的工具集里有本地模式用不上的工具 id，已忽略: bulk_email, web_search");
    // The caller owns the memory of what was already warned about. Passing the same set to the
    // second call is what keeps that call silent.
    QSet<QString> warned;
    // Compared as a difference, so lines logged before this point do not matter.
    const int before = RouterFixture::logCount(line);
    warnUnavailablePartnerTools(warned, partner, all);
    warnUnavailablePartnerTools(warned, partner, all);
    QCOMPARE(RouterFixture::logCount(line) - before, 1);
    // The partner id stays the same but its unusable ids shrink to web_search, and that is enough
    // for a new warning: the memory covers the ids as well as the partner.
    partner.tool_ids->removeAll(QStringLiteral("bulk_email"));
    warnUnavailablePartnerTools(warned, partner, all);
    // The first warning has bulk_email right after this prefix, so it does not match and only the
    // new line is counted.
    QCOMPARE(RouterFixture::logCount(QStringLiteral("已忽略: web_search")), 1);
    // The fast paths serve their ten tools whatever the asset holds.
    QVERIFY(unavailablePartnerToolIds(PartnerConfig{QStringLiteral("p2"), QString(), QStringList{QStringLiteral("get_daily_brief")}},
                                      Json::array())
                .isEmpty());
}

void RunConfigTest::skillTools()
{
    SkillStore &store = SkillStore::instance();
    // The heading follows an empty line and is padded with spaces on both sides. The description
    // checked below takes its bare text, without the mark, the spaces or the body.
    store.upsertLocalSkill(skillNamed(QStringLiteral("周报"), QStringLiteral("a.b"), QStringLiteral("\n  # 写周报的方法  \n正文")));
    // Dots become underscores, so a.b and a_b both ask for the name skill_a_b. Just one tool of
    // that name comes out, and its description shows that the skill stored first won.
    store.upsertLocalSkill(skillNamed(QStringLiteral("另一个"), QStringLiteral("a_b"), std::nullopt));
    // With no command the tool name is built from the skill's name, whose four characters each
    // turn into an underscore after the prefix.
    store.upsertLocalSkill(skillNamed(QStringLiteral("行业晨报"), QString(), std::nullopt));
    store.upsertLocalSkill(skillNamed(QStringLiteral("停用"), QStringLiteral("off"), std::nullopt).withEnabled(false));
    // The first cloud entry is named by its skill_id. The second has none, so its name is used:
    // Deep Research gives skill_deep_research.
    store.saveCloudSkillsCache({Json{{"skill_id", "A-B"}, {"name", "云端"}}, Json{{"name", "Deep Research"}, {"description", "深度"}}});

    const Json tools = buildSkillTools();
    // Local skills come before cloud ones, each group in the order it was stored, and the disabled
    // skill is left out. The hyphen of A-B survives, so it does not clash with skill_a_b.
    QCOMPARE(namesOf(tools), (QStringList{QStringLiteral("skill_a_b"), QStringLiteral("skill_____"),
                                          QStringLiteral("skill_a-b"), QStringLiteral("skill_deep_research")}));
    QVERIFY(tools[0]["function"]["description"]
            == "技能「周报」：写周报的方法。任务匹配时调用一次，返回该技能的执行方法论，随后严格按方法论继续完成任务。");
    // No SKILL.md: the name stands in for the description.
    QVERIFY(json::toQString(tools[1]["function"]["description"].get<std::string>()).startsWith(QStringLiteral("技能「行业晨报」：行业晨报。")));
    QVERIFY(tools[0]["function"]["parameters"]["required"] == Json::array({"task"}));
    // Letters are lowered while digits, hyphens and underscores stay. The dot, the space and the
    // Chinese character each become one underscore, hence the two at the end.
    QCOMPARE(skillToolName(QStringLiteral("Ab.c-D_9 中")), QStringLiteral("ab_c-d_9__"));
}

void RunConfigTest::configOffersWebAndSkillTools()
{
    auto engine = engineWith(QStringLiteral("sk-1"), std::make_shared<std::optional<QString>>());
    // Held until the end of the test: the engine replaces its cached build later, but this shared
    // pointer keeps the first one alive for the prompt comparison.
    const auto plain = runTaskValue(engine->buildRunConfig());
    QVERIFY(!plain->knownToolNames.contains(QStringLiteral("web_search")));
    QVERIFY(!plain->knownToolNames.contains(QStringLiteral("web_fetch")));

    // With a search key and a skill, the run offers what the executor now runs.
    runTask(WebSearchKey::write(QStringLiteral("tvly-1")));
    SkillStore::instance().upsertLocalSkill(skillNamed(QStringLiteral("周报"), QStringLiteral("weekly"), std::nullopt));
    // Nothing tells the engine to rebuild. Saving the key and the skill has already made its
    // cached build out of date.
    const auto offered = runTaskValue(engine->buildRunConfig());
    const QStringList names = namesOf(offered->tools);
    for (const char *name : {"web_search", "web_fetch", "skill_weekly", "export_report_docx"})
        QVERIFY2(names.contains(QLatin1String(name)), name);
    // The prompt names the web tools it was built with.
    QVERIFY(offered->systemPrompt != plain->systemPrompt);
}

// Leads one engine through a chain of changes. Each step compares with the build of the step
// before, so the blocks cannot be reordered on their own.
void RunConfigTest::configCached()
{
    auto token = std::make_shared<std::optional<QString>>();
    auto engine = engineWith(QStringLiteral("sk-1"), token);
    const auto first = runTaskValue(engine->buildRunConfig());
    QVERIFY(first->client);
    // A model with its own key selects this route. With only a login token the route is auto and
    // the gateway flag is set, as buildFailures shows.
    QCOMPARE(engine->route, QStringLiteral("byok"));
    QVERIFY(!engine->isGatewayRoute);
    // Just the bundled definitions: there is no search key, skill or connector yet that would add
    // a name.
    QCOMPARE(first->knownToolNames.size(), 24);
    QCOMPARE(first->creditCap, 200);
    QVERIFY(first->modelCaller);
    // The prompt is cached without its time: each run adds its own.
    QVERIFY(first->systemPrompt.startsWith(u"你是"));
    QVERIFY(!first->systemPrompt.contains(u"【当前时间】"));
    QCOMPARE(first->modelCallTimeoutSeconds, 90);

    // Unchanged settings, the same partner: one build.
    QCOMPARE(runTaskValue(engine->buildRunConfig()), first);

    engine->wiring.partnerConfig = PartnerConfig{QStringLiteral("p1"), QString(), QStringList{QStringLiteral("help"), QStringLiteral("list_clients")}};
    const auto partnered = runTaskValue(engine->buildRunConfig());
    QVERIFY(partnered != first);
    // The two listed tools plus the three engine tools that no partner list can remove.
    QCOMPARE(partnered->tools.size(), std::size_t(5));
    // A partner narrows what the run offers but not what it knows: a tool outside the partner's
    // list still counts as a known name.
    QCOMPARE(partnered->knownToolNames.size(), 24);
    // The same tools in another order are the same partner.
    engine->wiring.partnerConfig = PartnerConfig{QStringLiteral("p1"), QString(), QStringList{QStringLiteral("list_clients"), QStringLiteral("help")}};
    QCOMPARE(runTaskValue(engine->buildRunConfig()), partnered);

    // A login token appearing, a saved setting and a model selection each build anew.
    *token = QStringLiteral("tok");
    // Only the token has changed and the model still has its own key, yet the earlier build no
    // longer counts as current.
    const auto withToken = runTaskValue(engine->buildRunConfig());
    QVERIFY(withToken != partnered);
    // Raised by hand with no setting changed, which shows that the revision alone is enough to
    // outdate the cache.
    raiseAgentConfigRevision();
    const auto afterSave = runTaskValue(engine->buildRunConfig());
    QVERIFY(afterSave != withToken);
    runTask(local_models::setSelectedLocalModel(QStringLiteral("m9")));
    QVERIFY(runTaskValue(engine->buildRunConfig()) != afterSave);
}

// Covers the failures that mean there is no usable model, and the flag that sets them apart from
// other errors.
void RunConfigTest::buildFailures()
{
    auto none = std::make_shared<std::optional<QString>>();
    auto unconfigured = engineWith(std::nullopt, none);
    try {
        runTaskValue(unconfigured->buildRunConfig());
        // QFAIL also leaves the function, so a build that wrongly succeeds does not reach the
        // checks below.
        QFAIL("built without a model");
    } catch (const LlmException &e) {
        QCOMPARE(e.statusCode(), 401);
        QCOMPARE(e.message(), QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。"));
    }
    // Marks the failure as a missing model or key. A damaged asset also fails the build but leaves
    // this flag false, as brokenAsset checks.
    QVERIFY(unconfigured->lastBuildFailed);
    // A failed build leaves nothing in the cache that a later turn could take for a finished
    // configuration.
    QVERIFY(!unconfigured->cachedConfig);
    // A turn builds first: its failure is the missing model, flagged for the router.
    unconfigured->lastBuildFailed = false;
    // The flag was lowered by hand just before, so the check after this line passes only if the
    // turn's own build raises it again.
    QVERIFY_THROWS_EXCEPTION(LlmException, runTaskValue(unconfigured->runTurn(EngineRunRequest())));
    QVERIFY(unconfigured->lastBuildFailed);

    // An empty key, not a missing one: the model is found, and the build fails on the key with the
    // same status but its own message.
    auto keyless = engineWith(QString(), none);
    try {
        runTaskValue(keyless->buildRunConfig());
        QFAIL("built with an empty key");
    } catch (const LlmException &e) {
        QCOMPARE(e.statusCode(), 401);
        // Trying again cannot supply a key, so the error must not invite a retry.
        QVERIFY(!e.retryable());
        QCOMPARE(e.message(), QStringLiteral("未配置 API Key。"));
    }
    QVERIFY(keyless->lastBuildFailed);

    // The gateway: no model, a login token.
    auto gateway = engineWith(std::nullopt, std::make_shared<std::optional<QString>>(QStringLiteral("tok")));
    QVERIFY(runTaskValue(gateway->buildRunConfig()));
    QCOMPARE(gateway->route, QStringLiteral("auto"));
    QVERIFY(gateway->isGatewayRoute);
    // A later turn clears the flag of an earlier failed one.
    gateway->lastBuildFailed = true;
    EngineRunRequest request;
    request.text = QStringLiteral("你好");
    // One iteration here and the time limit on the call keep the turn short. Its reply is thrown
    // away, since only the flag matters.
    request.maxIterations = 1;
    (void)runTaskValue(gateway->runTurn(std::move(request)), std::chrono::seconds(20));
    QVERIFY(!gateway->lastBuildFailed);
}

void RunConfigTest::rebuildAfterSave_data()
{
    QTest::addColumn<QString>("save");
    // The row name is also the data that rebuildAfterSave branches on. Its last else takes
    // whatever no branch names, so a new row without a branch of its own would silently test the
    // model selection again.
    for (const char *row : {"memory", "profile", "skill install", "skill toggle", "cloud cache", "connector",
                            "web-search key", "model save", "model selection"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

// Every saved setting the agent reads raises the revision, so the next turn builds anew.
void RunConfigTest::rebuildAfterSave()
{
    QFETCH(QString, save);
    // Memories and the profile are kept per account: the stored session names it.
    QVERIFY(PreferencesStore::instance().setString(QStringLiteral("auth_tenant_id"), QStringLiteral("t1")));
    auto engine = engineWith(QStringLiteral("sk-1"), std::make_shared<std::optional<QString>>());
    // Stored before the first build, so that the toggle row changes a skill which already exists
    // instead of adding one.
    SkillStore::instance().upsertLocalSkill(skillNamed(QStringLiteral("周报"), QStringLiteral("weekly"), std::nullopt));
    const auto before = runTaskValue(engine->buildRunConfig());

    if (save == u"memory") {
        (void)LocalMemoryStore::save(QStringLiteral("preference"), QStringLiteral("称呼"), QStringLiteral("王工"), 0.9);
    } else if (save == u"profile") {
        UserProfile profile;
        profile.displayName = QStringLiteral("王工");
        UserProfile::saveLocal(profile);
    } else if (save == u"skill install") {
        SkillStore::instance().upsertLocalSkill(skillNamed(QStringLiteral("日报"), QStringLiteral("daily"), std::nullopt));
    } else if (save == u"skill toggle") {
        // Same name and command as the skill stored above, hence the same id. Only the enabled
        // state differs.
        SkillStore::instance().upsertLocalSkill(
            skillNamed(QStringLiteral("周报"), QStringLiteral("weekly"), std::nullopt).withEnabled(false));
    } else if (save == u"cloud cache") {
        SkillStore::instance().saveCloudSkillsCache({Json{{"skill_id", "deep"}, {"name", "深度"}}});
    } else if (save == u"connector") {
        McpConnectorConfig connector;
        connector.id = QStringLiteral("c1");
        connector.name = QStringLiteral("CRM");
        connector.url = QStringLiteral("http://127.0.0.1:9/mcp");
        QVERIFY(runTaskValue(McpConnectorStore::instance().upsert(connector)));
    } else if (save == u"web-search key") {
        runTask(WebSearchKey::write(QStringLiteral("tvly-1")));
    } else if (save == u"model save") {
        runTask(local_models::save(QStringLiteral("m2"), LocalModelConfig{QStringLiteral("http://127.0.0.1:9/v1"),
                                                                          QStringLiteral("sk-2"), QStringLiteral("m2"),
                                                                          QStringLiteral("openai"), false}));
    } else {
        runTask(local_models::setSelectedLocalModel(QStringLiteral("m9")));
    }
    // Only identity is compared. A new object proves the rebuild even when the saved value changes
    // nothing in the tools or the prompt.
    QVERIFY(runTaskValue(engine->buildRunConfig()) != before);
}

void RunConfigTest::brokenAsset_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text"); // null: the resource is missing
    const QString tools = QString::fromLatin1(toolDefinitionsAsset);
    QTest::newRow("tools not JSON") << tools << QStringLiteral("{\"tools\": [");
    QTest::newRow("tools not an object") << tools << QStringLiteral("[]");
    // Well-formed JSON whose key is tool instead of tools, so the parser is content and the lookup
    // of the list has to fail.
    QTest::newRow("no tools list") << tools << QStringLiteral("{\"tool\": []}");
    QTest::newRow("tools missing") << tools << QString();
    QTest::newRow("prompt without content") << kSystemPromptAsset << QStringLiteral("{}");
}

// A broken bundle fails the build, but it is not the missing model the router reports.
void RunConfigTest::brokenAsset()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    // isNull and not isEmpty decides here: an empty text would be a resource that exists with no
    // content, while nullopt makes it missing.
    overrideResourceTextForTests(path, text.isNull() ? std::nullopt : std::optional<QString>(text));
    auto engine = engineWith(QStringLiteral("sk-1"), std::make_shared<std::optional<QString>>());
    // The model and its key are valid, so the asset alone can stop the build. The error type is
    // not LlmException, which is what the missing-model cases throw.
    QVERIFY_THROWS_EXCEPTION(BundleAssetError, runTaskValue(engine->buildRunConfig()));
    QVERIFY(!engine->lastBuildFailed);
    QVERIFY(!engine->cachedConfig);
}

// The cached caller asks the engine for the turn's probe at each call.
void RunConfigTest::callerReadsTheTurn()
{
    // The override puts a number in front of one usable definition, so the test also covers a list
    // with a stray entry.
    overrideResourceTextForTests(QString::fromLatin1(toolDefinitionsAsset),
                                 QStringLiteral("{\"tools\": [1, {\"type\": \"function\", \"function\": "
                                                "{\"name\": \"search_clients\"}}]}"));
    auto engine = engineWith(QStringLiteral("sk-1"), std::make_shared<std::optional<QString>>());
    const auto config = runTaskValue(engine->buildRunConfig());
    // The entry that is not a map is skipped.
    QCOMPARE(namesOf(config->tools), QStringList{QStringLiteral("search_clients")});

    // Set only now, after the build. A caller that had copied the probe while being built would
    // miss it and go on to the model.
    engine->cancelProbe = [] { return true; };
    try {
        runTaskValue(config->modelCaller(Json::array({Json{{"role", "user"}, {"content", "hi"}}})));
        QFAIL("a switched conversation still called the model");
    } catch (const ModelCallError &e) {
        // The status is optional in this error type, hence the comparison with a filled optional.
        QCOMPARE(e.statusCode(), std::optional<int>(499));
        QCOMPARE(e.message(), QStringLiteral("本地对话已取消（会话已切换）"));
    }
}

} // namespace corvana::test

#include "moc_run_config_test.cpp"
