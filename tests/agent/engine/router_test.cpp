/*
 * Runs scripted turns through the router and checks which step answers, the kind and text of the
 * reply, and what the turn leaves in telemetry, chat history and the heartbeat route. Most tests
 * create a RouterFixture, mark its tenant ready, script a TestRouter and run turns to completion
 * one after another. The fakes copy their scripts when they are made, so after a first turn the
 * tests change answers through lastEngine, lastRunner or lastFastPath. The history and tool policy
 * tests mostly call the helper functions directly.
 */
#include "tests/agent/engine/router_test.h"

#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QTest>

#include <stdexcept>

namespace corvana::test {

namespace {

// The reply texts here are compared in full, so a change of wording in the router has to be made
// here as well.
const QString notReady = QStringLiteral("本地数据尚未就绪：首次导入未完成或失败。请稍后重试，或退出后重新登录触发数据导入。");
const QString unsupported = QStringLiteral("该请求暂不支持本地执行，请换一种问法试试。");
const QString noDirectModel = QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。");
const QString touchPath = QStringLiteral("/api/v1/agent/partners/p1/touch");

// Blocks until the turn is finished. An empty result means the router left the turn alone, as it
// does when local mode is off. Tests that expect an exception to leave route await it in their own
// coroutine and catch it there.
std::optional<LocalAgentReply> routeNow(AgentRouter &router, AgentTurn turn)
{
    return runTaskValue(router.route(std::move(turn)));
}

// Absent tools mean no restriction, which is a different value from an empty list;
// partnerToolPolicy checks both.
PartnerConfig partnerWith(std::optional<QStringList> tools)
{
    return PartnerConfig{QStringLiteral("p1"), QStringLiteral("角色"), std::move(tools)};
}

// The optional counter goes up when the loader is called, not when its task is awaited. It is held
// as a raw pointer, so the int must outlive the router that owns the loader.
AgentRouter::PartnerConfigLoader loaderOf(std::optional<PartnerConfig> config, int *calls = nullptr)
{
    return [config, calls](QString) -> QCoro::Task<std::optional<PartnerConfig>> {
        if (calls)
            ++*calls;
        // The inner lambda captures nothing and takes the config as a parameter, so the coroutine
        // frame owns its own copy. A coroutine that read a capture instead would depend on the
        // lambda object staying alive until the task ends.
        return [](std::optional<PartnerConfig> c) -> QCoro::Task<std::optional<PartnerConfig>> { co_return c; }(config);
    };
}

EngineRunOutcome outcomeOf(const QString &status, const QString &text)
{
    EngineRunOutcome outcome;
    outcome.status = status;
    outcome.text = text;
    // Two here against three in runView, so a telemetry record shows which kind of run produced
    // it.
    outcome.iterations = 2;
    return outcome;
}

} // namespace

// A quick route and a counting partner loader are both in place, so a mode check made too late
// would show up as a load, a created fake, a telemetry record or a history entry.
void AgentRouterTest::notLocalModeReadsNothing()
{
    RouterFixture fx;
    FeatureFlags::setLocalAgent(false);
    int loads = 0;
    TestRouter router(loaderOf(partnerWith(std::nullopt), &loads));
    router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
    AgentTurn turn = turnOf(QStringLiteral("客户列表"), QStringLiteral("p1"));
    turn.quickCommand = true;
    QVERIFY(!routeNow(router, std::move(turn)));
    QCOMPARE(loads, 0);
    // The pointers are set only by the factory methods, so null means that neither piece was ever
    // built.
    QVERIFY(!router.lastFastPath && !router.lastEngine);
    QVERIFY(RouterFixture::telemetry().isEmpty());
    QVERIFY(RouterFixture::history(QStringLiteral("p1")).empty());
}

// Three turns with the same text: refused before the import is done, answered once the flag is
// set, and refused again in another tenant.
void AgentRouterTest::dataReadyCheck()
{
    RouterFixture fx;
    TestRouter router;
    // No client and the first import not done: a final refusal that restarts the import.
    auto reply = routeNow(router, turnOf(QStringLiteral("今天有什么要做")));
    QVERIFY(reply);
    QCOMPARE(reply->kind, QStringLiteral("local_unavailable"));
    QCOMPARE(reply->text, notReady);
    // The refusal has to come before the engine is built, not out of a failed run.
    QVERIFY(!router.lastEngine);

    RouterFixture::markReady();
    // Setting the script between two turns works because the refused turn built no runner; the
    // next one copies this answer when it is made.
    router.runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("好的")); };
    reply = routeNow(router, turnOf(QStringLiteral("今天有什么要做")));
    QCOMPARE(reply->text, QStringLiteral("好的"));
    // The flag is per tenant: another space is not ready.
    RouterFixture::switchTenant(QStringLiteral("t2"));
    reply = routeNow(router, turnOf(QStringLiteral("今天有什么要做")));
    QCOMPARE(reply->text, notReady);
}

// A partner whose configuration cannot be loaded must not cost the user the turn: the quick route
// still answers, with no partner config, and one log line tells of it.
void AgentRouterTest::partnerLoaderFailureRunsWithoutConfig()
{
    RouterFixture fx;
    RouterFixture::markReady();
    // There is no co_await or co_return in this lambda, so it is not a coroutine and throws
    // straight from the call instead of through the returned task. The router has to cover the
    // call itself, not just the await.
    TestRouter router([](QString) -> QCoro::Task<std::optional<PartnerConfig>> {
        throw std::runtime_error("bad partner");
    });
    router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
    router.fastPathTools = {QStringLiteral("list_clients")};
    AgentTurn turn = turnOf(QStringLiteral("客户列表"), QStringLiteral("p2"));
    turn.quickCommand = true;
    const auto reply = routeNow(router, std::move(turn));
    QCOMPARE(reply->kind, QStringLiteral("fast_path"));
    // No config reaches the fast path, so no tool restriction applies and list_clients is free to
    // run.
    QVERIFY(!router.lastFastPath->partnerConfig());
    const QStringList lines = Logger::ringLines().filter(QStringLiteral("搭档配置解析失败，按未配置处理"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("LocalAgent")));
}

// Two turns on one router check the order of precedence: a prepared resume wins over images, and
// images win over a quick command. The quick route could answer both turns, so its text would show
// up if the order were wrong.
void AgentRouterTest::secondaryBeatsImagesAndVisionSkipsFastPaths()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
    router.fastPathTools = {QStringLiteral("list_clients")};
    // The answer depends on resumeState, so the reply text alone tells which of the two engine
    // runs took place.
    router.engineAnswer = [](const EngineRunRequest &r) {
        return outcomeOf(QStringLiteral("success"), r.resumeState ? QStringLiteral("续跑") : QStringLiteral("看图"));
    };

    Json result = Json::object();
    result["ok"] = true;
    // This has to come before the turn that is to resume. The request is used up by that one turn,
    // which is why the image turn below runs as plain vision.
    router.prepareResumeAfterConfirm(QStringLiteral("给华兴记跟进"), result, QStringLiteral("create_followup"));
    AgentTurn turn = turnOf(QStringLiteral("继续"));
    turn.images = {QStringLiteral("data:image/png;base64,AA==")};
    turn.quickCommand = true;
    auto reply = routeNow(router, std::move(turn));
    QCOMPARE(reply->text, QStringLiteral("续跑"));
    // The confirmed tool and the original task have to reach the engine, since the user's new text
    // is just 继续.
    QCOMPARE(router.lastEngine->requests.last().resumeState->tool, QStringLiteral("create_followup"));
    QCOMPARE(router.lastEngine->requests.last().resumeState->userTask, QStringLiteral("给华兴记跟进"));
    // The secondary run answers no text while it runs.
    QVERIFY(!router.lastEngine->hadAnswer.last());

    // Images alone: the vision run, with the blank text replaced; no quick route.
    AgentTurn vision = turnOf(QStringLiteral("  "));
    vision.images = {QStringLiteral("data:image/png;base64,AA==")};
    vision.quickCommand = true;
    reply = routeNow(router, std::move(vision));
    QCOMPARE(reply->text, QStringLiteral("看图"));
    // The text of two spaces counts as blank and is replaced, so the engine does not get an empty
    // question along with the picture.
    QCOMPARE(router.lastEngine->requests.last().text, QStringLiteral("[用户发送了图片]"));
    QCOMPARE(router.lastEngine->requests.last().maxIterations, 8);
    // Either outcome is accepted: no fast path built at all, or one built and not called.
    QVERIFY(router.lastFastPath == nullptr || router.lastFastPath->calls.isEmpty());
    // The images belong to one turn; left in place they would be there for the next text question
    // too.
    QVERIFY(router.images().isEmpty());
}

// Runs the same kind of quick command under two partner tool lists, one that covers the routed
// tool and one that does not.
void AgentRouterTest::quickRouteAllowedOrDroppedByPartner()
{
    RouterFixture fx;
    RouterFixture::markReady();
    {
        // The partner lists list_followups while the route names get_followups. The policy treats
        // the first as covering the second, so the route survives without an exact match of names.
        TestRouter router(loaderOf(partnerWith(QStringList{QStringLiteral("list_followups")})));
        router.quick = routeTo(QStringLiteral("get_followups"), QStringLiteral("followup_list"));
        router.fastPathTools = {QStringLiteral("get_followups")};
        AgentTurn turn = turnOf(QStringLiteral("跟进记录"), QStringLiteral("p1"));
        turn.quickCommand = true;
        const auto reply = routeNow(router, std::move(turn));
        QCOMPARE(reply->kind, QStringLiteral("fast_path"));
        QCOMPARE(reply->text, QStringLiteral("结果：get_followups"));
        // The loaded config has to reach the fast path as well, not just the check made on the
        // route.
        QCOMPARE(router.lastFastPath->partnerConfig()->id, QStringLiteral("p1"));
    }
    {
        // The partner lacks the tool: the route is dropped and the turn reaches the engine steps.
        TestRouter router(loaderOf(partnerWith(QStringList{QStringLiteral("search_clients")})));
        router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
        // The fake would run this tool if asked, so the empty call list below shows that the
        // partner policy dropped the route and not that the fake refused it.
        router.fastPathTools = {QStringLiteral("list_clients")};
        router.runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("引擎")); };
        AgentTurn turn = turnOf(QStringLiteral("客户列表"), QStringLiteral("p1"));
        turn.quickCommand = true;
        const auto reply = routeNow(router, std::move(turn));
        QCOMPARE(reply->text, QStringLiteral("引擎"));
        // The pointer is read without a null check: the fast path is built for the engine steps
        // even when the route was dropped.
        QVERIFY(router.lastFastPath->calls.isEmpty());
    }
}

// Each row names the step that meets FastPathUnsupported and how many runner calls should follow.
// Quick and fallback routes end the turn with the unsupported text, a semantic route falls through
// to the run, and the run itself gets one more try.
void AgentRouterTest::fastPathUnsupportedPerStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("runnerFailures"); // the run's FastPathUnsupported before it answers
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("runs");
    QTest::newRow("quick") << "quick" << 0 << unsupported << 0;
    QTest::newRow("fallback") << "fallback" << 0 << unsupported << 0;
    QTest::newRow("semantic goes on") << "semantic" << 0 << "运行" << 1;
    QTest::newRow("run retried once") << "run" << 1 << "运行" << 2;
    // The second refusal is final: two runs and the unsupported text, with no third attempt.
    QTest::newRow("run twice") << "run" << 2 << unsupported << 2;
}

void AgentRouterTest::fastPathUnsupportedPerStep()
{
    QFETCH(QString, step);
    QFETCH(int, runnerFailures);
    QFETCH(QString, text);
    QFETCH(int, runs);
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router; // the fast path runs no tool at all
    AgentTurn turn = turnOf(QStringLiteral("帮我看看最近的情况"));
    // Each branch fills in one route, so the refusal can come from that step alone; the run rows
    // leave all the routes empty.
    if (step == u"quick") {
        router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
        turn.quickCommand = true;
    } else if (step == u"fallback") {
        router.fallback = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
    } else if (step == u"semantic") {
        // A confidence of 0.9 is well above the 0.6 limit, so the semantic route is really tried
        // and refused before the run answers.
        router.classification = IntentClassifyResult{
            Json{{"intent", "client_list"}, {"confidence", 0.9}, {"extract", Json::object()}}, std::nullopt};
        router.semantic = routeTo(QStringLiteral("search_clients"), QStringLiteral("client_list"));
    }
    // Shared, because the callback is copied into the runner and all copies have to count down the
    // same number.
    auto failures = std::make_shared<int>(runnerFailures);
    router.runnerAnswer = [failures](bool) {
        // The value is tested before it is lowered. With 1, the first call sees 1 and throws, and
        // the second sees 0 and answers; with 2, both calls throw.
        if ((*failures)-- > 0)
            throw FastPathUnsupported();
        return runView(QStringLiteral("success"), QStringLiteral("运行"));
    };
    const auto reply = routeNow(router, std::move(turn));
    QCOMPARE(reply->text, text);
    // The quick and fallback rows may end before a runner is made, so a null pointer counts as no
    // runs.
    QCOMPARE(router.lastRunner ? int(router.lastRunner->skips.size()) : 0, runs);
    // The first run passes skipKeywordFastPath as false and the retry as true; a retry with the
    // same value would just repeat the first attempt.
    if (runs == 2)
        QCOMPARE(router.lastRunner->skips, (QList<bool>{false, true}));
}

// The limit is inclusive: 0.6 takes the semantic route, while 0.59 goes on to the run and comes
// back with the run's own status as its kind.
void AgentRouterTest::semanticRouteConfidence_data()
{
    QTest::addColumn<double>("confidence");
    QTest::addColumn<QString>("kind");
    QTest::newRow("0.59 reaches the run") << 0.59 << "success";
    QTest::newRow("0.6 takes the route") << 0.6 << "semantic_route";
}

void AgentRouterTest::semanticRouteConfidence()
{
    QFETCH(double, confidence);
    QFETCH(QString, kind);
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    // The fast path accepts the tool in both rows, so the confidence is the one thing that can
    // change the outcome.
    router.fastPathTools = {QStringLiteral("search_clients")};
    router.classification = IntentClassifyResult{
        Json{{"intent", "search_clients"}, {"confidence", confidence}, {"extract", Json::object()}}, std::nullopt};
    router.semantic = routeTo(QStringLiteral("search_clients"), QStringLiteral("search_client"));
    router.runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("运行")); };
    const auto reply = routeNow(router, turnOf(QStringLiteral("找一下华兴机械")));
    QCOMPARE(reply->kind, kind);
}

// Checks the length limit from both sides with nine and ten characters, then that a confident
// classification other than complex suppresses the preview even for a text that is long enough.
void AgentRouterTest::planPreviewNeedsTenCharacters()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("好")); };
    // The preview text is set for all the turns, so the absence of a prompt is down to the router
    // and not to a missing answer.
    router.previewAnswer = QStringLiteral("【任务计划】先查客户");
    QStringList thinking;
    const QString nine = QStringLiteral("一二三四五六七八九");
    AgentTurn shortTurn = turnOf(nine);
    QVERIFY(routeNow(router, std::move(shortTurn)));
    QVERIFY(router.previewPrompts.isEmpty());

    // Ten characters are enough. The classification is still the default failure here, so a
    // preview does not depend on a successful classification.
    AgentTurn longTurn = turnOf(nine + QStringLiteral("十"));
    longTurn.onThinking = [&thinking](const QString &t) { thinking.append(t); };
    QVERIFY(routeNow(router, std::move(longTurn)));
    // The preview may arrive after the reply, so the test waits for the callback instead of
    // checking it straight away.
    QVERIFY(waitUntil([&] { return !thinking.isEmpty(); }));
    QCOMPARE(router.previewPrompts.size(), 1);
    // The whole prompt is compared, including the quoted task, because the first-line marker it
    // asks for is part of what the model is told.
    QCOMPARE(router.previewPrompts.first(),
             QStringLiteral("用户任务：\"一二三四五六七八九十\"\n用 3-5 行给出执行计划，每行一步（做什么+用什么工具），"
                            "不要编号外的任何解释。第一行以【任务计划】开头。"));
    QCOMPARE(thinking, QStringList{QStringLiteral("【任务计划】先查客户")});

    // A classification that is not "complex" asks for no preview.
    router.classification = IntentClassifyResult{
        Json{{"intent", "chitchat"}, {"confidence", 0.9}, {"extract", Json::object()}}, std::nullopt};
    AgentTurn chitchat = turnOf(nine + QStringLiteral("十"));
    chitchat.onThinking = [&thinking](const QString &t) { thinking.append(t); };
    QVERIFY(routeNow(router, std::move(chitchat)));
    // The count is still the one from the turn before, so this turn sent no prompt.
    QCOMPARE(router.previewPrompts.size(), 1);
}

// Each block has its own router under one shared fixture, and each covers a different place of
// failure: building the engine, the main run, its configuration, the vision run, and an exception
// that is not turned into a reply.
void AgentRouterTest::engineFailures()
{
    RouterFixture fx;
    RouterFixture::markReady();
    {
        TestRouter router;
        // The factory throws as if the database could not be opened; the turn must still end in a
        // reply, not an exception.
        router.engineThrows = true;
        const auto reply = routeNow(router, turnOf(QStringLiteral("分析一下")));
        QCOMPARE(reply->text, QStringLiteral("本地引擎初始化失败，请稍后重试。"));
        QCOMPARE(reply->kind, QStringLiteral("local_unavailable"));
    }
    {
        TestRouter router;
        // The message of an LlmException is shown to the user after a fixed prefix, so 连接失败
        // appears in the reply.
        router.runnerAnswer = [](bool) -> LocalRunResult { throw LlmException(QStringLiteral("连接失败"), 503, true); };
        const auto reply = routeNow(router, turnOf(QStringLiteral("分析一下")));
        QCOMPARE(reply->text, QStringLiteral("本地智能模式暂不可用：连接失败"));
    }
    {
        // The run's configuration could not be built: whatever the run answered.
        TestRouter router;
        // The router is captured by reference because the engine is created during the turn;
        // lastEngine is still null when this script is written.
        router.runnerAnswer = [&router](bool) {
            router.lastEngine->lastBuildFailed = true;
            return runView(QStringLiteral("failed"), QStringLiteral("x"));
        };
        const auto reply = routeNow(router, turnOf(QStringLiteral("分析一下")));
        QCOMPARE(reply->text, noDirectModel);
        // The queue was emptied by the fixture and is shared by the blocks, so this also shows
        // that the two failures above recorded nothing.
        QVERIFY(RouterFixture::telemetry().isEmpty());
    }
    {
        // Vision run: an LlmException after a failed build names the missing model;
        // any other failure the generic text.
        TestRouter router;
        router.engineAnswer = [&router](const EngineRunRequest &) -> EngineRunOutcome {
            router.lastEngine->lastBuildFailed = true;
            throw LlmException(QStringLiteral("no key"), 401, false);
        };
        AgentTurn turn = turnOf(QStringLiteral("看看"));
        turn.images = {QStringLiteral("data:image/png;base64,AA==")};
        // The turn is passed as a copy, since the same images are sent again below.
        QCOMPARE(routeNow(router, turn)->text, noDirectModel);
        // The engine already exists and holds its own copy of the script, so the new answer is set
        // on the engine and not on the router.
        router.lastEngine->answer = [](const EngineRunRequest &) -> EngineRunOutcome {
            throw std::runtime_error("boom");
        };
        QCOMPARE(routeNow(router, turn)->text, QStringLiteral("本地智能模式暂不可用，请稍后重试。"));
    }
    {
        // Other exceptions pass on to the workspace.
        TestRouter router;
        // A plain runtime_error in the main run is not turned into text, unlike the same type in
        // the vision run above.
        router.runnerAnswer = [](bool) -> LocalRunResult { throw std::runtime_error("db"); };
        bool threw = false;
        // The exception is caught inside the coroutine, so runTask sees a task that ends normally
        // and the flag tells whether route threw. The lambda is a named local because its captures
        // must stay alive while the coroutine runs.
        auto attempt = [&]() -> QCoro::Task<> {
            try {
                co_await router.route(turnOf(QStringLiteral("分析一下")));
            } catch (const std::runtime_error &) {
                threw = true;
            }
        };
        QVERIFY(runTask(attempt()));
        QVERIFY(threw);
    }
}

// The data column is JSON text, and an empty string means the run returned no data. A failed run
// becomes local_unavailable only if its data has a status code, while llm_error does so even
// without data. Code 401 replaces the text with the hint about the API key; 413 keeps the run's
// own text.
void AgentRouterTest::replyMapping_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QString auth = QStringLiteral("本地直连模型鉴权失败（401）：请到「模型设置 → 我的模型」检查 API Key。");
    QTest::newRow("success") << "success" << R"({"planStatus":"done"})" << "success" << "运行文本";
    QTest::newRow("failed without code") << "failed" << R"({"planStatus":"x"})" << "failed" << "运行文本";
    QTest::newRow("failed 401") << "failed" << R"({"statusCode":401})" << "local_unavailable" << auth;
    QTest::newRow("failed 413") << "failed" << R"({"statusCode":413})" << "local_unavailable" << "运行文本";
    QTest::newRow("llm_error 401") << "llm_error" << R"({"statusCode":401})" << "local_unavailable" << auth;
    QTest::newRow("llm_error without data") << "llm_error" << "" << "local_unavailable" << "运行文本";
}

void AgentRouterTest::replyMapping()
{
    QFETCH(QString, status);
    QFETCH(QString, data);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    // An empty column must give an absent value and not a parse of empty text, because the last
    // row is about a run with no data at all.
    const std::optional<Json> parsed = data.isEmpty() ? std::nullopt : json::parse(data);
    router.runnerAnswer = [&](bool) { return runView(status, QStringLiteral("运行文本"), parsed); };
    const auto reply = routeNow(router, turnOf(QStringLiteral("分析一下")));
    QCOMPARE(reply->kind, kind);
    QCOMPARE(reply->text, text);
    // Just two rows get here, success and failed without code. Both carry data, so reading parsed
    // below is valid.
    if (kind != u"local_unavailable") {
        // A plain run's data sits over the defaults of a finished plan.
        Json expected = {{"planStatus", "done"}, {"cards", Json::array()}, {"creditUsed", 0}};
        // The run's values win over the defaults: planStatus x replaces done, while cards stays an
        // empty array and creditUsed stays 0.
        expected.update(*parsed);
        QVERIFY(*reply->data == expected);
    }
}

// Follows the history and heartbeat counts over four turns: a normal one, a stale one, one that is
// not to be saved, and one for the default partner.
void AgentRouterTest::afterTurnStepsSkipStaleAndDefault()
{
    RouterFixture fx;
    RouterFixture::markReady();
    agent_config_routes::routePartnerTouch(fx.backend(), QStringLiteral("p1"));
    // The loader finds no config for p1, yet history and heartbeat are still expected; they depend
    // on the partner id alone.
    TestRouter router(loaderOf(std::nullopt));
    router.runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("答复")); };

    auto reply = routeNow(router, turnOf(QStringLiteral("你好"), QStringLiteral("p1")));
    QCOMPARE(reply->text, QStringLiteral("答复"));
    // The heartbeat is not part of the reply and may reach the backend later, so it is waited for.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(touchPath) == 1; }));
    const Json entries = RouterFixture::history(QStringLiteral("p1"));
    QCOMPARE(entries.size(), std::size_t(2));
    QVERIFY(entries[0]["type"] == "userText");
    QVERIFY(entries[0]["text"] == "你好");
    QVERIFY(entries[1]["type"] == "agentText");
    QVERIFY(entries[1]["text"] == "答复");
    // Past the first letter the two ids are equal, which ties a question to its answer.
    QCOMPARE(json::toQString(entries[0]["id"].get<std::string>()).mid(1), json::toQString(entries[1]["id"].get<std::string>()).mid(1));
    QVERIFY(json::toQString(entries[0]["id"].get<std::string>()).startsWith(u'u'));

    // Stale when the reply arrives: no history, no heartbeat, the reply is still returned.
    AgentTurn stale = turnOf(QStringLiteral("再问"), QStringLiteral("p1"));
    stale.isStale = [] { return true; };
    reply = routeNow(router, std::move(stale));
    QCOMPARE(reply->text, QStringLiteral("答复"));
    // persistHistory false: the heartbeat only.
    AgentTurn unsaved = turnOf(QStringLiteral("续"), QStringLiteral("p1"));
    unsaved.persistHistory = false;
    QVERIFY(routeNow(router, std::move(unsaved)));
    // The second request comes from this turn. Had the stale turn sent one, the total would reach
    // three.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(touchPath) == 2; }));
    // The condition above is met as soon as the count is 2. The pause gives a surplus request time
    // to arrive before the exact count is checked.
    QTest::qWait(50);
    QCOMPARE(fx.backend().countTo(touchPath), 2);
    // Still the two entries of the first turn, so neither the stale turn nor the unsaved one was
    // written.
    QCOMPARE(RouterFixture::history(QStringLiteral("p1")).size(), std::size_t(2));

    // "default": history kept under "default", no heartbeat request at all.
    QVERIFY(routeNow(router, turnOf(QStringLiteral("你好"))));
    QTest::qWait(50);
    int touches = 0;
    // Requests are matched by their ending and not by touchPath, so a heartbeat sent for the id
    // default would be counted too.
    for (const auto &request : fx.backend().requests())
        touches += request.path.endsWith(QStringLiteral("/touch")) ? 1 : 0;
    QCOMPARE(touches, 2);
    QCOMPARE(RouterFixture::history(QStringLiteral("default")).size(), std::size_t(2));
}

// The engine and the runner are kept between turns, so whatever one turn hangs on them has to be
// removed even if that turn is declined or throws. Otherwise the next turn would call into
// callbacks of a finished one.
void AgentRouterTest::perTurnStateClearedAfterThrow()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.engineAnswer = [](const EngineRunRequest &) -> EngineRunOutcome { throw std::runtime_error("x"); };
    router.runnerAnswer = [](bool) -> LocalRunResult { throw std::runtime_error("db gone"); };
    // Prepared for the declined turn below. If it were left pending, the next turn would run the
    // plan instead of the user's text.
    router.preparePlanExecution();
    router.setObservationCallback([](const QString &, const QString &) {});
    AgentTurn turn = turnOf(QStringLiteral("分析"));
    turn.isStale = [] { return false; };
    // Not local mode after all: none, and the pending request is still consumed.
    FeatureFlags::setLocalAgent(false);
    QVERIFY(!routeNow(router, turn));
    QVERIFY(!router.pendingSecondary());
    FeatureFlags::setLocalAgent(true);

    bool threw = false;
    auto attempt = [&]() -> QCoro::Task<> {
        try {
            co_await router.route(turnOf(QStringLiteral("分析")));
        } catch (const std::runtime_error &) {
            threw = true;
        }
    };
    // Set anew, so the turn that throws has a callback of its own that must be cleaned up.
    router.setObservationCallback([](const QString &, const QString &) {});
    QVERIFY(runTask(attempt()));
    QVERIFY(threw);
    QVERIFY(!router.pendingSecondary());
    // Read from the router's live engine after the failure: a probe left there could stop a later
    // run on behalf of the finished turn.
    QVERIFY(!router.engine()->cancelProbe);
    QVERIFY(router.images().isEmpty());
    // The next turn sees no observation callback from the failed one.
    router.lastRunner->answer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("好")); };
    QVERIFY(routeNow(router, turnOf(QStringLiteral("分析"))));
    // A successful turn has run in between without setting a callback, so a leftover from the
    // failed turn would still be visible here.
    QVERIFY(!router.engine()->wiring.onObservation);
}

// Two turns in each tenant show both sides: within a tenant the engine is reused, and a change of
// tenant replaces it. The count therefore goes to 1 and then to 2, not to 4.
void AgentRouterTest::tenantSwitchRebuildsEngine()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("好")); };
    QVERIFY(routeNow(router, turnOf(QStringLiteral("分析"))));
    QVERIFY(routeNow(router, turnOf(QStringLiteral("分析"))));
    QCOMPARE(router.enginesMade, 1);
    QCOMPARE(*router.tenantKey(), QStringLiteral("t1"));

    RouterFixture::switchTenant(QStringLiteral("t2"));
    // The ready flag is stored per tenant; without this the turns in t2 would be refused before an
    // engine is made.
    RouterFixture::markReady();
    QVERIFY(routeNow(router, turnOf(QStringLiteral("分析"))));
    QVERIFY(routeNow(router, turnOf(QStringLiteral("分析"))));
    QCOMPARE(router.enginesMade, 2);
    QCOMPARE(*router.tenantKey(), QStringLiteral("t2"));
}

// An engine is made during the first turn, so the probe and callbacks have to be attached after it
// is built and before it runs. The first half checks this for a vision run, the second for a main
// run.
void AgentRouterTest::firstTurnHasStopProbe()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.engineAnswer = [](const EngineRunRequest &) { return outcomeOf(QStringLiteral("success"), QStringLiteral("图")); };
    bool stopped = false;
    AgentTurn turn = turnOf(QStringLiteral("看图"));
    turn.images = {QStringLiteral("data:image/png;base64,AA==")};
    turn.isStale = [&stopped] { return stopped; };
    turn.onAnswer = [](const QString &) {};
    router.setObservationCallback([](const QString &, const QString &) {});
    QVERIFY(routeNow(router, std::move(turn)));
    // The engine made by this very turn ran with the probe and the observation callback.
    QCOMPARE(router.lastEngine->hadProbe, QList<bool>{true});
    QCOMPARE(router.lastEngine->hadObservation, QList<bool>{true});
    QCOMPARE(router.lastEngine->hadAnswer, QList<bool>{true});

    // The main run's engine, made on its first turn, has the probe too.
    TestRouter mainRouter;
    std::function<bool()> seen;
    mainRouter.runnerAnswer = [&](bool) {
        // Copied out during the run for the same reason: after the turn the engine no longer holds
        // it.
        seen = mainRouter.lastEngine->cancelProbe;
        return runView(QStringLiteral("success"), QStringLiteral("好"));
    };
    AgentTurn first = turnOf(QStringLiteral("分析"));
    first.isStale = [&stopped] { return stopped; };
    QVERIFY(routeNow(mainRouter, std::move(first)));
    QVERIFY(seen);
    // Changing the flag after the turn and calling the copy shows that the probe asks the turn's
    // own isStale each time and does not return a fixed value.
    stopped = true;
    QVERIFY(seen());
}

// Sends four turns through one router, each by another path, and then compares the queued records
// by position, so the order of the turns matters.
void AgentRouterTest::telemetryPerPath()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.fastPathTools = {QStringLiteral("list_clients"), QStringLiteral("search_clients")};
    router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
    AgentTurn quick = turnOf(QStringLiteral("客户列表"));
    quick.quickCommand = true;
    QCOMPARE(routeNow(router, std::move(quick))->kind, QStringLiteral("fast_path"));

    // The quick route is still set, but this turn is not a quick command, so the semantic route
    // answers.
    router.classification = IntentClassifyResult{
        Json{{"intent", "search_clients"}, {"confidence", 0.8}, {"extract", Json::object()}}, std::nullopt};
    router.semantic = routeTo(QStringLiteral("search_clients"), QStringLiteral("search_client"));
    QCOMPARE(routeNow(router, turnOf(QStringLiteral("找华兴")))->kind, QStringLiteral("semantic_route"));

    // The classification stays at 0.8; without a route to go with it the turn moves on to the run.
    router.semantic.reset();
    // The runner was already built in an earlier turn, so the script has to be changed on the
    // runner itself.
    router.lastRunner->answer = [](bool) {
        LocalRunResult view = runView(QStringLiteral("success"), QStringLiteral("好"));
        view.intent.reset(); // no intent: the source is recorded
        return view;
    };
    // These fields on the engine supply the route and model values that are checked in the third
    // record.
    router.lastEngine->route = QStringLiteral("byok");
    router.lastEngine->modelId = QStringLiteral("m1");
    router.lastEngine->protocol = QStringLiteral("openai");
    QCOMPARE(routeNow(router, turnOf(QStringLiteral("分析")))->kind, QStringLiteral("success"));

    router.lastEngine->answer = [](const EngineRunRequest &) { return outcomeOf(QStringLiteral("success"), QStringLiteral("图")); };
    AgentTurn vision = turnOf(QStringLiteral("看图"));
    vision.images = {QStringLiteral("data:image/png;base64,AA==")};
    QVERIFY(routeNow(router, std::move(vision)));

    const QList<Json> records = RouterFixture::telemetry();
    QCOMPARE(records.size(), 4);
    QVERIFY(records[0]["route"] == "local_fast_path");
    QVERIFY(records[0]["intent_id"] == "client_list");
    QVERIFY(records[0]["finish_reason"] == "fast_path");
    // No model took part in the fast path, so the field is null and not an empty string.
    QVERIFY(records[0]["model_id"].is_null());
    QVERIFY(records[1]["route"] == "local_semantic_route");
    QVERIFY(records[1]["intent_id"] == "search_client");
    QVERIFY(records[1]["finish_reason"].is_null());
    QVERIFY(records[2]["route"] == "byok");
    // The view has no intent, so its source, react_loop from runView, is recorded in its place.
    QVERIFY(records[2]["intent_id"] == "react_loop");
    QVERIFY(records[2]["model_id"] == "m1");
    QVERIFY(records[2]["model_protocol"] == "openai");
    QVERIFY(records[2]["iterations"] == 3);
    QVERIFY(records[2]["finish_reason"] == "success");
    QVERIFY(records[3]["intent_id"] == "vision_direct");
    // Two iterations come from outcomeOf, against three from runView in the record before.
    QVERIFY(records[3]["iterations"] == 2);
    // The duration is measured time, so its type is checked and not a value.
    for (const Json &r : records)
        QVERIFY(r["duration_ms"].is_number_integer());
}

// Starts one entry below the limit and adds a turn of two: 199 + 2 = 201, so exactly one old entry
// has to go.
void AgentRouterTest::historyKeepsNewest200()
{
    RouterFixture fx;
    Json list = Json::array();
    for (int i = 0; i < 199; ++i)
        list.push_back(Json{{"id", "u" + std::to_string(i)}, {"type", "userText"}, {"text", std::to_string(i)}});
    // Written straight to the store under the same key that the append function uses, which saves
    // running a hundred turns.
    PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("p1"), json::dump(list));
    runTask(appendLocalChatHistory(QStringLiteral("p1"), QStringLiteral("问"), QStringLiteral("答")));
    const Json kept = RouterFixture::history(QStringLiteral("p1"));
    QCOMPARE(kept.size(), std::size_t(200));
    // The entry with text 0 was dropped, so the list now begins with 1 and the new question and
    // answer sit at 198 and 199.
    QVERIFY(kept[0]["text"] == "1"); // 201 entries: the oldest went
    QVERIFY(kept[199]["text"] == "答");
    // One turn's two entries share the time: "u…" and "a…" with the same microseconds.
    const QString userId = json::toQString(kept[198]["id"].get<std::string>());
    const QString answerId = json::toQString(kept[199]["id"].get<std::string>());
    QVERIFY(userId.startsWith(u'u') && answerId.startsWith(u'a'));
    QCOMPARE(userId.mid(1), answerId.mid(1));
    QVERIFY(kept[199]["type"] == "agentText" && kept[199]["ts"].is_string());

    // An unreadable list counts as empty; an empty partner id writes nothing.
    PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("p2"), QStringLiteral("{oops"));
    runTask(appendLocalChatHistory(QStringLiteral("p2"), QStringLiteral("问"), QStringLiteral("答")));
    // The broken text is replaced by the new pair, so one bad value does not block the history for
    // good.
    QCOMPARE(RouterFixture::history(QStringLiteral("p2")).size(), std::size_t(2));
    runTask(appendLocalChatHistory(QString(), QStringLiteral("问"), QStringLiteral("答")));
    // With an empty id the key would be the bare prefix, so this is where a wrong write would end
    // up.
    QVERIFY(!PreferencesStore::instance().containsKey(localChatHistoryPrefix));
}

// Checks the tool rules directly, then the equality of partner configs, then the same rules
// through the router's own check.
void AgentRouterTest::partnerToolPolicy()
{
    const PartnerConfig open = partnerWith(std::nullopt);
    const PartnerConfig followups = partnerWith(QStringList{QStringLiteral("list_followups")});
    const PartnerConfig stats = partnerWith(QStringList{QStringLiteral("count_clients"), QStringLiteral("get_client_summary")});
    QVERIFY(isToolAllowed(open, QStringLiteral("list_clients")));
    QVERIFY(isToolAllowed(followups, QStringLiteral("get_followups")));
    // Listing list_followups also admits its relatives get_followups and list_followups_all, but
    // not an unrelated tool such as list_clients.
    QVERIFY(isToolAllowed(followups, QStringLiteral("list_followups_all")));
    QVERIFY(!isToolAllowed(followups, QStringLiteral("list_clients")));
    // Allowed although the partner does not list it: propose_write is not subject to the tool
    // list.
    QVERIFY(isToolAllowed(followups, QStringLiteral("propose_write")));
    QVERIFY(isToolAllowed(stats, QStringLiteral("get_sales_stats")));
    QVERIFY(isToolAllowed(stats, QStringLiteral("get_client_detail")));
    // The related tools are limited: the two listed ones admit get_sales_stats and
    // get_client_detail, but not every tool with a similar name.
    QVERIFY(!isToolAllowed(stats, QStringLiteral("get_sales_funnel")));
    // An alias that runs a listed tool runs nothing the partner lacks.
    QVERIFY(isToolAllowed(partnerWith(QStringList{QStringLiteral("list_pending_items")}), QStringLiteral("list_pending")));
    // A refused route comes back empty, which is how the router drops it; with no config at all
    // the route is kept.
    QVERIFY(!applyPartnerPolicy(routeTo(QStringLiteral("list_clients"), {}), followups));
    QVERIFY(applyPartnerPolicy(routeTo(QStringLiteral("list_clients"), {}), std::nullopt));

    // Equality: tool ids as sets; absent and empty lists differ.
    const auto withTools = [](std::optional<QStringList> tools) { return partnerWith(std::move(tools)); };
    // Order and duplicates do not count: a, b equals b, a, a.
    QVERIFY(withTools(QStringList{QStringLiteral("a"), QStringLiteral("b")})
            == withTools(QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("a")}));
    QVERIFY(withTools(std::nullopt) == withTools(std::nullopt));
    // Absent means unrestricted and empty means nothing listed, so treating the two as equal would
    // hide a real change of the config.
    QVERIFY(!(withTools(std::nullopt) == withTools(QStringList{})));
    QVERIFY(!(withTools(QStringList{QStringLiteral("a")}) == withTools(QStringList{QStringLiteral("b")})));
    PartnerConfig prompt = withTools(std::nullopt);
    prompt.system_prompt = QStringLiteral("别的");
    QVERIFY(!(prompt == withTools(std::nullopt)));

    // The router's confirm check words the refusal; no config → allowed.
    RouterFixture fx;
    TestRouter router(loaderOf(followups));
    // The result is the refusal text itself, and an empty result means allowed, so the caller has
    // to test for absence.
    QVERIFY(runTaskValue(router.isToolAllowedForPartner(QStringLiteral("p1"), QStringLiteral("create_client")))
            == partnerToolDeniedNotice(QStringLiteral("create_client")));
    QVERIFY(!runTaskValue(router.isToolAllowedForPartner(QStringLiteral("p1"), QStringLiteral("get_followups"))));
    // The loader would return the same restricted config for this id too, so create_client passes
    // only because the default partner is not restricted by it.
    QVERIFY(!runTaskValue(router.isToolAllowedForPartner(QStringLiteral("default"), QStringLiteral("create_client"))));
}

// A tool call belongs to the tenant its turn started in. The same turn is run with and without a
// tenant switch just before the call, and only the reply of the tool itself is compared.
void AgentRouterTest::turnToolsReadItsOwnSpace()
{
    RouterFixture fx;
    RouterFixture::markReady();
    TestRouter router;
    router.quick = routeTo(QStringLiteral("list_clients"), QStringLiteral("client_list"));
    router.fastPathTools = {QStringLiteral("list_clients")};
    AgentTurn turn = turnOf(QStringLiteral("客户列表"));
    turn.quickCommand = true;
    QVERIFY(routeNow(router, turn)); // makes the fast path
    // An empty step is still a set function, so the fake really runs the tool. This is the control
    // case, where the reply must not mention a switched space.
    router.lastFastPath->beforeToolCall = [] {};
    QVERIFY(routeNow(router, turn));
    const QString stale = QStringLiteral("当前空间已切换");
    QVERIFY(!router.lastFastPath->toolReply.isEmpty());
    QVERIFY(!router.lastFastPath->toolReply.contains(stale));

    // The space changes while the turn runs: its tool call reads nothing.
    router.lastFastPath->beforeToolCall = [] { RouterFixture::switchTenant(QStringLiteral("t2")); };
    // The switch happens inside the running turn, after routing and before the tool runs. The turn
    // still returns a reply, because the fake builds its answer text apart from the tool's reply.
    QVERIFY(routeNow(router, turn));
    QVERIFY(router.lastFastPath->toolReply.contains(stale));
}

} // namespace corvana::test

#include "moc_router_test.cpp"
