/*
 * Drives the run layer from two sides: LocalAgentRunner on its own with a fake fast path and
 * engine, and the router above it through RunLayerRouter, which uses the real runner. Model and
 * trace requests go to the fixture's fake backend, whose request counts show what was really sent.
 * Each test creates the RouterFixture in g_fx before it builds a runner, router or engine, since
 * routeOf reads the backend's address from it, and cleanup() drops it again. The upload test holds
 * back a reply, so it can look at the turn while the request is still open.
 */
#include "tests/agent/runs/run_layer_test.h"

#include "app/agent/engine/run/resource_text.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/core/api_client.h"
#include "app/core/preferences_store.h"
#include "app/core/trace_consent.h"
#include "app/data/local_db/local_row.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_llm_routes.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using corvana::test::llm_routes::ScriptedAnswer;

namespace corvana::test {

namespace {

const QString noDirectModel = u"未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。"_s;
const QString initFailed = u"本地引擎初始化失败，请稍后重试。"_s;

// Kept outside the test class so that routeOf can reach it; it is null until a test creates it.
std::unique_ptr<RouterFixture> g_fx;

// No key means that the model source gives no model at all, while an empty key gives a model
// without one. A token alone leads to the gateway. g_fx must exist before the call.
LlmRoute routeOf(std::optional<QString> key, std::optional<QString> token)
{
    const QString base = g_fx->backend().baseUrl() + u"/v1"_s;
    // The route calls this later, so base and key are held as copies. They live in the lambda
    // object and not in the coroutine's frame, so that object has to last as long as a call is
    // running.
    LlmRoute::ModelSource models = [key, base]() -> QCoro::Task<std::optional<LocalModelConfig>> {
        if (!key)
            co_return std::nullopt;
        co_return LocalModelConfig{base, *key, u"fake-model"_s, u"openai"_s, false};
    };
    LlmRoute::TokenSource tokens = [token]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> value = token;
        co_return value;
    };
    return LlmRoute(models, tokens);
}

// The router with the real run layer over an engine the test makes.
class RunLayerRouter : public TestRouter
{
public:
    // When set, it makes the engine and is given the router's own tool executor; when left empty,
    // the router uses the engine of TestRouter.
    std::function<std::unique_ptr<ReactEngine>(LocalToolExecutor *)> engineMaker;

protected:
    std::unique_ptr<ReactEngine> makeEngine() override
    {
        if (!engineMaker)
            return TestRouter::makeEngine();
        return engineMaker(toolExecutor());
    }
    std::unique_ptr<LocalAgentRunner> makeRunner(FastPathExecutor *fastPath, ReactEngine *engine) override
    {
        // traceUploads(), which expects a trace to be sent, passes true as the last argument
        // instead.
        return std::make_unique<LocalAgentRunner>(fastPath, engine, false);
    }
};

// A finished run with fixed figures, 3 iterations and 40 credits, which runnerAnswers() looks for
// again in the runner's view. The plan status is set twice, as a field and inside data.
EngineRunOutcome outcomeOf(const QString &status, const QString &planStatus)
{
    EngineRunOutcome outcome;
    outcome.text = u"引擎答复"_s;
    outcome.status = status;
    outcome.planStatus = planStatus;
    outcome.iterations = 3;
    outcome.creditUsed = 40;
    outcome.data = Json{{"planStatus", json::toStd(planStatus)}, {"intent_id", "INT-CRM-READ"}};
    return outcome;
}

} // namespace

// Qt Test calls this after each row, a failed one too, so replaced tool definitions do not reach
// the next row.
void RunLayerTest::cleanup()
{
    clearResourceTextOverrides();
    g_fx.reset();
}

// The rows differ in who answers: the runner itself for blank text, the fast path for a quick
// turn, the engine for a plain one, and a fixed help text when there is no session.
void RunLayerTest::runnerAnswers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("engineStatus"); // empty: the engine throws
    QTest::addColumn<QString>("enginePlan");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("degraded");
    QTest::addColumn<QString>("viewPlan"); // empty: the view has no plan status

    const QString agent = u"local-agent"_s;
    // White space alone counts as blank. Although quick is set and the fake fast path has a result
    // ready, the user gets the prompt text.
    QTest::newRow("blank") << u" \n\t"_s << true << agent << u"stop"_s << u"done"_s
                           << u"请输入你想做的事，例如：生成今日战报、待确认有几条。"_s << u"empty"_s << u"keyword"_s
                           << false << QString();
    // The fake fast path returns two lines, the second of which asks for a call of propose_write.
    // That line and the break before it must not reach the user.
    QTest::newRow("fast path cut at the write-confirm tail")
        << u"查一下华兴"_s << true << agent << u"stop"_s << u"done"_s << u"找到 1 家客户"_s << u"fast_path"_s
        << u"keyword"_s << false << QString();
    QTest::newRow("done run") << u"分析一下"_s << false << agent << u"stop"_s << u"done"_s << u"引擎答复"_s
                              << u"stop"_s << u"react_loop"_s << false << u"done"_s;
    // The engine's text and status are passed on as they are; what changes is that degraded is
    // set.
    QTest::newRow("run out of budget")
        << u"分析一下"_s << false << agent << u"budget_exceeded"_s << u"budget_exceeded"_s << u"引擎答复"_s
        << u"budget_exceeded"_s << u"react_loop"_s << true << u"budget_exceeded"_s;
    // The error does not leave the runner: the user reads an apology and the status is degraded,
    // while planStatus in the view says done.
    QTest::newRow("engine failure")
        << u"分析一下"_s << false << agent << QString() << QString()
        << u"智能编排遇到错误，请稍后重试或改用快捷指令。"_s << u"degraded"_s << u"react_loop"_s << true << u"done"_s;
    // Without a session id the turn does not get the engine's answer, although the fake has one
    // ready.
    QTest::newRow("no session")
        << u"分析一下"_s << false << QString() << u"stop"_s << u"done"_s
        << u"暂未理解该指令。你可以试试：「我有多少客户」「生成今日战报」「待确认有几条」「这条识别是什么」"
           u"「打开识别列表」「澜序科技最近跟进」「帮助」。"_s
        << u"degraded"_s << u"degraded"_s << true << QString();
}

void RunLayerTest::runnerAnswers()
{
    QFETCH(QString, text);
    QFETCH(bool, quick);
    QFETCH(QString, session);
    QFETCH(QString, engineStatus);
    QFETCH(QString, enginePlan);
    QFETCH(QString, answer);
    QFETCH(QString, status);
    QFETCH(QString, source);
    QFETCH(bool, degraded);
    QFETCH(QString, viewPlan);
    g_fx = std::make_unique<RouterFixture>();

    FakeFastPath fastPath(&LocalToolExecutor::instance());
    fastPath.runs = {u"search_clients"_s};
    fastPath.resultText = u"找到 1 家客户\n\u26A0\uFE0F 写入确认必需：请调用 propose_write"_s;
    FakeEngine engine;
    // The captured references hold because the run ends inside this function. With an empty status
    // nothing is set, which is how the failure row makes the fake throw.
    if (!engineStatus.isEmpty())
        engine.answer = [&](const EngineRunRequest &) { return outcomeOf(engineStatus, enginePlan); };
    LocalAgentRunner runner(&fastPath, &engine, false);
    const LocalRunResult result = runTaskValue(runner.run(text, session, Json::array(), quick, false));
    QCOMPARE(result.text, answer);
    QCOMPARE(result.status, status);
    QCOMPARE(result.source, source);
    QCOMPARE(result.degraded, degraded);
    QCOMPARE(result.traceId.size(), 12);
    // The test cannot know the value, so it checks the form: twelve lower-case hex digits.
    QVERIFY(QRegularExpression(u"^[0-9a-f]{12}$"_s).match(result.traceId).hasMatch());

    const RunnerView view = result.routerView();
    // No engine result stands behind these rows, so there are no iterations to count and data may
    // be missing altogether.
    if (viewPlan.isEmpty()) {
        QCOMPARE(view.iterations, 0);
        QVERIFY(!view.data || !view.data->contains("planStatus"));
        return;
    }
    QVERIFY(view.data);
    QCOMPARE(json::textOf((*view.data)["planStatus"]), viewPlan);
    QVERIFY((*view.data)["cards"] == Json::array());
    // The failure row skips these checks, as an engine that threw has reported no figures.
    if (!engineStatus.isEmpty()) {
        QCOMPARE(view.iterations, 3);
        QVERIFY((*view.data)["creditUsed"] == 40);
        QCOMPARE(*view.intent, u"INT-CRM-READ"_s);
    }
}

// "帮助" names a tool outside the fast path: the router asks again without it.
void RunLayerTest::unsupportedQuickCommandRetries()
{
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    RunLayerRouter router;
    // The answer repeats the text it was asked with, which shows that the second try carries the
    // user's own word.
    router.engineAnswer = [](const EngineRunRequest &request) {
        EngineRunOutcome outcome = outcomeOf(u"stop"_s, u"done"_s);
        outcome.text = u"可以问我："_s + request.text;
        return outcome;
    };
    AgentTurn turn = turnOf(u"帮助"_s);
    turn.quickCommand = true;
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(std::move(turn)));
    QVERIFY(reply);
    // One try on the fast path, then one engine run. A second entry here would mean that the retry
    // went the quick way again.
    QCOMPARE(router.lastFastPath->calls, QStringList{u"help"_s});
    QCOMPARE(router.lastEngine->requests.size(), 1);
    QCOMPARE(reply->text, u"可以问我：帮助"_s);
}

void RunLayerTest::planningTurnRunsOnce_data()
{
    QTest::addColumn<bool>("planning");
    QTest::newRow("a request of two parts runs a part at a time") << false;
    QTest::newRow("in plan mode it is one run of the words and the instruction") << true;
}

// Regression: the plan-mode instruction went in with the words, and the
// decomposition made goals of its headings (four runs for one request).
void RunLayerTest::planningTurnRunsOnce()
{
    QFETCH(bool, planning);
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    RunLayerRouter router;
    router.engineAnswer = [](const EngineRunRequest &request) {
        EngineRunOutcome outcome = outcomeOf(u"stop"_s, u"done"_s);
        outcome.text = u"答："_s + request.text;
        return outcome;
    };
    // Two requests split by ；, which a plain turn takes apart into goals.
    const QString words = u"客户有多少；今天有什么待办"_s;
    // The headings and line breaks matter: they are the places where a split of the whole text
    // would cut.
    const QString instruction = u"\n\n## 当前模式：计划模式（Plan Mode）\n\n用户已激活计划模式。你的任务分两步：\n\n"
                                u"### 第一步：制定计划（本次回复）\n不要直接执行任何工具调用。\n\n"
                                u"### 第二步：等待用户确认\n输出计划后停止。\n"_s;
    AgentTurn turn = turnOf(words);
    turn.onThinking = [](const QString &) {};
    if (planning)
        turn.instruction = instruction;
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(std::move(turn)));
    QVERIFY(reply);
    const QList<EngineRunRequest> &requests = router.lastEngine->requests;
    if (planning) {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].text, words + instruction);
        // No fast path and no plan preview answered for the model.
        QVERIFY(router.previewPrompts.isEmpty());
        return;
    }
    // The plain turn is the contrast: here a preview was asked for, so its absence in plan mode
    // says something.
    QVERIFY(!router.previewPrompts.isEmpty());
    // There has to be at least one run for each of the two parts.
    QVERIFY(requests.size() >= 2);
    // A run may see a piece of the user's words; text that came from anywhere else would not be
    // found in them.
    for (const EngineRunRequest &request : requests)
        QVERIFY2(words.contains(request.text), qPrintable(request.text));
}

// awaited says whether the turn must still be without a result while its upload hangs.
void RunLayerTest::traceUploads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<bool>("awaited");
    QTest::newRow("fast path waits for its trace") << u"查一下华兴"_s << true << true;
    QTest::newRow("a run answers before its trace is sent") << u"分析一下"_s << false << false;
}

void RunLayerTest::traceUploads()
{
    QFETCH(QString, text);
    QFETCH(bool, quick);
    QFETCH(bool, awaited);
    g_fx = std::make_unique<RouterFixture>();
    const QString tracePath = u"/api/v1/agent/traces"_s;
    // Keeps the reply to the upload back until release(), so the turn can be looked at with the
    // request still open.
    auto hold = std::make_shared<ReplyHold>();
    g_fx->backend().route("POST", tracePath, FakeReply::json("{}").heldBy(hold));
    ApiClient::instance().setDeviceId(u"dev-1"_s);
    PreferencesStore::instance().setBool(traceConsentKey(), true);

    FakeFastPath fastPath(&LocalToolExecutor::instance());
    fastPath.runs = {u"search_clients"_s};
    // Longer than the 200 characters the trace keeps, so the cut shows in the trace while the
    // answer stays at 250.
    fastPath.resultText = QString(250, u'客');
    FakeEngine engine;
    engine.answer = [](const EngineRunRequest &) { return outcomeOf(u"stop"_s, u"done"_s); };
    LocalAgentRunner runner(&fastPath, &engine, true);
    std::optional<LocalRunResult> result;
    // result is set once run() has finished, so has_value() tells whether the turn has answered.
    // The lambda stays in a variable because the coroutine still reads its captures after it has
    // been suspended.
    auto turn = [&]() -> QCoro::Task<> {
        auto running = runner.run(text, u"local-agent"_s, Json::array(), quick, false);
        result = co_await running;
    };
    // A QCoro task starts at once and runs until it has to wait; the event loop inside
    // QTRY_COMPARE takes it further.
    QCoro::Task<> running = turn();
    QTRY_COMPARE(hold->waiting(), 1);
    // The upload is known to hang at this point, so a result that is here now was given without
    // waiting for it.
    QCOMPARE(result.has_value(), !awaited);
    hold->release();
    QTRY_VERIFY(result);

    const Json body = *json::parse(g_fx->backend().requestsTo(tracePath)[0].body);
    if (quick) {
        // Shown whole, traced cut.
        QCOMPARE(result->text.size(), 250);
        QCOMPARE(json::textOf(body["executionTrace"][0]["observation_summary"]).size(), 200);
    } else {
        QVERIFY(body["routingSource"] == "react_loop");
        QCOMPARE(result->text, u"引擎答复"_s);
    }
    // The client is one instance for the whole process, so the id would otherwise stay set for the
    // tests that follow.
    ApiClient::instance().setDeviceId(std::nullopt);
}

void RunLayerTest::buildFailureTexts_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("no model, no login") << u"unconfigured"_s << noDirectModel;
    QTest::newRow("model without key") << u"keyless"_s << noDirectModel;
    QTest::newRow("tool definitions missing") << u"assets"_s << initFailed;
    QTest::newRow("database closed") << u"database"_s << initFailed;
}

// Only a missing model or key is "not configured"; any other build failure
// is the engine's own.
void RunLayerTest::buildFailureTexts()
{
    QFETCH(QString, failure);
    QFETCH(QString, text);
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    // A chat request would get this answer; the count of 0 further down shows that none was sent.
    llm_routes::routeScriptedChat(g_fx->backend(), {ScriptedAnswer::say(u"不该问到模型"_s)});
    // Puts nothing in the place of the tool definitions, as if the asset were missing; cleanup()
    // takes this back.
    if (failure == u"assets")
        overrideResourceTextForTests(QString::fromLatin1(toolDefinitionsAsset), std::nullopt);

    RunLayerRouter router;
    router.engineMaker = [failure](LocalToolExecutor *executor) {
        // unconfigured clears the key, so the route has no model; keyless keeps the model with an
        // empty key. No token is passed in any case, so the gateway cannot step in.
        std::optional<QString> key = u"sk-1"_s;
        if (failure == u"unconfigured")
            key.reset();
        else if (failure == u"keyless")
            key = QString();
        ReactEngine::VectorStoreProvider store;
        if (failure == u"database") {
            store = []() -> QCoro::Task<std::shared_ptr<LocalVectorStore>> {
                throw LocalDatabaseException(u"database is closed"_s, 21);
                // Not reached, but it makes the lambda a coroutine: the error is then kept in the
                // task and comes out where the task is awaited, as it would from a real store.
                co_return std::shared_ptr<LocalVectorStore>();
            };
        }
        return std::make_unique<ReactEngine>(store, nullptr, executor, routeOf(key, std::nullopt));
    };
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(turnOf(u"分析一下"_s)));
    QVERIFY(reply);
    QCOMPARE(reply->kind, u"local_unavailable"_s);
    QCOMPARE(reply->text, text);
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 0);

    // The next turn that needs no build gets its own answer.
    const std::optional<LocalAgentReply> asked = runTaskValue(router.route(turnOf(u"看看他的跟进记录"_s)));
    QVERIFY(asked);
    // 他 stands for a client that has not been named, so the router asks back. The failed build
    // before it has left no mark on this turn.
    QCOMPARE(asked->kind, u"clarify"_s);
}

void RunLayerTest::imagesOnTheGateway_data()
{
    QTest::addColumn<bool>("gateway");
    QTest::newRow("gateway refuses") << true;
    QTest::newRow("direct model runs") << false;
}

// The gateway caps the images of a turn; a direct model takes them as they are.
void RunLayerTest::imagesOnTheGateway()
{
    QFETCH(bool, gateway);
    g_fx = std::make_unique<RouterFixture>();
    llm_routes::routeScriptedChat(g_fx->backend(), {ScriptedAnswer::say(u"看过了"_s)});
    // Both endpoints are scripted in both rows, so the request counts tell which of them was used.
    llm_routes::routeGatewayStream(g_fx->backend(), {llm_routes::contentEvent(u"看过了"_s), llm_routes::doneEvent()});
    // The size in the refusal is that of the encoded text: 25,000,000 characters and a prefix of
    // 22 make 25,000,022 bytes, and divided by 1024 × 1024 that is 23.8 MB.
    auto images = std::make_shared<QStringList>(QStringList{u"data:image/png;base64,"_s + QString(25'000'000, u'A')});
    // Exactly one of key and token is set, and that picks the gateway or the direct model.
    const LlmRoute route = gateway ? routeOf(std::nullopt, u"tok-1"_s) : routeOf(u"sk-1"_s, std::nullopt);
    ReactEngine engine(ReactEngine::VectorStoreProvider(), images, &LocalToolExecutor::instance(), route);
    EngineRunRequest request;
    request.text = u"看看这张图"_s;
    request.sessionId = u"local-agent"_s;
    request.maxIterations = 1;
    const EngineRunOutcome outcome = runTaskValue(engine.runTurn(std::move(request)), std::chrono::seconds(30));
    if (gateway) {
        QCOMPARE(outcome.status, u"llm_error"_s);
        QCOMPARE(outcome.planStatus, u"failed"_s);
        // The 413 is set on this side: as the count below shows, no request reached the gateway.
        QVERIFY(outcome.data == (Json{{"statusCode", 413}}));
        QVERIFY2(outcome.text.startsWith(u"图片过大（共 23.8 MB）"_s), qPrintable(outcome.text));
        QCOMPARE(g_fx->backend().countTo(llm_routes::gatewayPath), 0);
    } else {
        // This row asks that the model was reached and did not fail; the wording of the answer is
        // left open.
        QVERIFY2(outcome.status != u"llm_error"_s, qPrintable(outcome.text));
        QVERIFY(g_fx->backend().countTo(llm_routes::chatPath) >= 1);
    }
}

} // namespace corvana::test

#include "moc_run_layer_test.cpp"
