/*
 * Runs the agent loop against a fake HTTP backend that plays scripted model answers, then checks
 * status, text, trace, memory notes and the requests that were sent. Most tests take default
 * inputs from inputsFor(), change a field or two, and pass them with a script to runLoop(). Tool
 * calls pass through StubTools, which records them, can answer or fail them, and moves a fake
 * clock. The fixture, the recorded events, the clock and the stub are file-level state that init()
 * sets up before each test function or data row and cleanup() takes down. A test that runs the
 * loop twice still sees what the first run left there unless it clears it.
 */
#include "tests/agent/engine/react_loop_test.h"

#include "app/agent/engine/loop/react_loop.h"
#include "app/agent/engine/loop/write_flow.h"
#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/engine/run/execution_trace.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/agent/llm/clients/selected_local_model.h"
#include "app/core/api_client.h"
#include "app/core/ecma_regex.h"
#include "app/core/preferences_store.h"
#include "app/core/trace_consent.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/agent/engine/fake_model.h"
#include "tests/agent/engine/loop_script.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_llm_routes.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using corvana::test::llm_routes::ScriptedAnswer;

namespace corvana::test {

namespace {

// Exists only between init() and cleanup(); the helpers below dereference it without a check.
std::unique_ptr<RouterFixture> g_fx;
// Filled by recordEvent() across all runs of a test, so a second run appends to the first one's
// events.
QList<std::pair<QString, Json>> g_events;
// Milliseconds of pretended tool time. The loop reads it through toolClockMs, so a five-minute
// budget can be tested without waiting.
qint64 g_clockMs = 0;

// Records the tools that reach the executor and answers some of them itself;
// each call moves the loop's tool clock on.
class StubTools : public LocalToolHooks
{
public:
    // Returning nullopt declines the call and leaves the tool to the executor, so by default the
    // stub only observes. The name is recorded and the clock moved before anything can throw, so a
    // failing tool still counts as called and still costs time.
    QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json) override
    {
        calls << name;
        g_clockMs += stepMs;
        // An empty name, the default, matches no real tool, so nothing throws unless a test asks
        // for it.
        if (name == throwing)
            throw std::runtime_error("连接中断");
        if (replies.contains(name))
            co_return replies.value(name);
        co_return std::nullopt;
    }

    // Names in call order with repeats kept, so count() tells how often a tool got this far.
    QStringList calls;
    QHash<QString, QString> replies;
    QString throwing;
    qint64 stepMs = 10;
};

// Not owned: the executor owns the stub once init() has moved it in, and the pointer is dead as
// soon as the hooks are replaced.
StubTools *g_stub = nullptr;

std::shared_ptr<LlmClient> fakeClient()
{
    return fakeModelClient(g_fx->backend());
}

// The parameters are taken by value because a coroutine keeps its own copies of those, while a
// reference could outlive the caller's object.
QCoro::Task<> recordEvent(QString name, Json data)
{
    g_events.append({name, data});
    co_return;
}

// Complete inputs for one run with no partner bound. Tests override single fields afterwards, such
// as the credit used, the sink or the iteration limit.
ReactLoopInputs inputsFor(const QString &goal, ModelCallHooks hooks = {})
{
    ReactLoopInputs in;
    in.userInput = goal;
    in.memory = WorkingMemory::create(goal);
    in.sink = &recordEvent;
    // The hooks are captured by copy, since the caller built here lives on after this function has
    // returned. The model and the critic both talk to the fake chat endpoint, so a script has to
    // hold the answers of both in the order they are asked for.
    in.modelCaller = buildModelCaller([hooks] { return hooks; }, fakeClient());
    in.criticCaller = buildModelCaller([hooks] { return hooks; }, fakeClient(), ModelCallerUse::critic);
    in.modelCallTimeoutSeconds = 5;
    in.tools = loadToolDefinitions();
    // Known names come from the same definitions the model is offered. A call of a name outside
    // this set is rejected as a tool that does not exist, so tests of other tools must add the
    // name first.
    for (const Json &definition : in.tools)
        in.knownToolNames.insert(toolDefinitionName(definition));
    in.systemPrompt = QStringLiteral("你是测试助手。");
    in.binding = ExecutorBinding{&LocalToolExecutor::instance(), std::nullopt};
    // Reads the global at every call instead of capturing a value, so the loop sees the time that
    // the stub adds while it runs.
    in.toolClockMs = [] { return g_clockMs; };
    return in;
}

// The script must be routed before the loop starts, as the first step may already ask the model.
// Once the script is used up its last answer repeats, so a single scripted tool call can keep a
// run going until the loop itself stops. The call blocks until the run ends, with 30 seconds as
// the limit.
ReactRunResult runLoop(ReactLoopInputs in, const QList<ScriptedAnswer> &script)
{
    llm_routes::routeScriptedChat(g_fx->backend(), script);
    return runTaskValue(ReactLoop::run(std::move(in)), std::chrono::seconds(30));
}

// Finds the first step of that tool, or null if there is none. The pointer leads into the given
// memory, so the run result has to stay alive while it is used.
const WorkingMemoryStep *stepOf(const WorkingMemory &memory, const QString &tool)
{
    for (const WorkingMemoryStep &step : memory.steps)
        if (step.tool == tool)
            return &step;
    return nullptr;
}

QList<Json> eventsNamed(const QString &name)
{
    // The qualification is needed: unqualified, the name would find this one-argument function,
    // which hides the two-argument one of the enclosing namespace.
    return corvana::test::eventsNamed(g_events, name);
}

// Counts reviews as well as model steps, because the critic uses the same path.
int chatRequests()
{
    return g_fx->backend().countTo(llm_routes::chatPath);
}

// The index starts at 0, so chatBody(1) is what the model was sent after its first answer. A body
// that does not parse gives a null value, but an index past the last request is not allowed.
Json chatBody(int index)
{
    return json::parse(g_fx->backend().requestsTo(llm_routes::chatPath).at(index).body).value_or(Json());
}

// This greeting runs in lightweight mode, where answers are not reviewed, so its scripts need no
// critic verdicts and the request counts stay exact.
const QString chitchat = QStringLiteral("你好");
const QString lookup = QStringLiteral("找一下华兴");

// One answer of a provider in its own shape: a call of search_clients with
// this arguments value, or the text when the value is null.
FakeReply providerAnswer(const QString &protocol, bool streams, const Json &arguments, const QString &text)
{
    using namespace llm_routes;
    // Only a null value selects the text. Broken arguments are passed as a JSON string, which is
    // not null, so they still make a call.
    const bool calls = !arguments.is_null();
    if (protocol == u"anthropic") {
        // The value goes in as it is: a map stays a map and a string stays a string, which lets a
        // test send arguments of the wrong shape.
        const Json block = calls ? Json{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "search_clients"}, {"input", arguments}}
                                 : Json{{"type", "text"}, {"text", json::toStd(text)}};
        return FakeReply::json(messagesBody(Json::array({block})));
    }
    if (protocol == u"openai_responses") {
        const Json item = calls ? Json{{"type", "function_call"}, {"call_id", "fc_1"}, {"name", "search_clients"}, {"arguments", arguments}}
                                : Json{{"type", "message"},
                                       {"role", "assistant"},
                                       {"content", Json::array({Json{{"type", "output_text"}, {"text", json::toStd(text)}}})}};
        return FakeReply::json(responsesBody(Json::array({item})));
    }
    // Streaming is modelled for chat completions only; the two branches above ignore the flag.
    if (streams)
        return FakeReply::streamed({calls ? toolCallEvent(0, "search_clients", arguments) : contentEvent(text), doneEvent()});
    Json message{{"role", "assistant"}, {"content", calls ? Json() : Json(json::toStd(text))}};
    if (calls)
        message["tool_calls"] = Json::array(
            {Json{{"id", "call_0"}, {"type", "function"}, {"function", {{"name", "search_clients"}, {"arguments", arguments}}}}});
    return FakeReply::json(chatCompletionBody(message));
}

// Must recognise the same protocol names as providerAnswer(), or the replies would be routed to a
// path the client does not call. Any other name means chat completions in both.
QString providerPath(const QString &protocol)
{
    if (protocol == u"anthropic")
        return llm_routes::messagesPath;
    if (protocol == u"openai_responses")
        return llm_routes::responsesPath;
    return llm_routes::chatPath;
}

// The calls a request body replays, in each provider's shape: their arguments
// as sent (a text, or the map Messages carries).
QList<Json> replayedCalls(const Json &body)
{
    // One walk covers all three shapes: a key that a provider does not use falls back to an empty
    // array and adds nothing. Chat completions hold calls under tool_calls, Messages as tool_use
    // blocks in the content, and Responses as function_call items of input.
    QList<Json> out;
    for (const Json &entry : body.value("messages", Json::array())) {
        for (const Json &call : entry.value("tool_calls", Json::array()))
            out.append(call["function"]["arguments"]);
        // Content may also be plain text or null; only an array can hold blocks.
        const Json content = entry.value("content", Json());
        if (content.is_array())
            for (const Json &block : content)
                if (block.is_object() && block.value("type", "") == "tool_use")
                    out.append(block["input"]);
    }
    for (const Json &item : body.value("input", Json::array()))
        if (item.value("type", "") == "function_call")
            out.append(item["arguments"]);
    return out;
}

} // namespace

// QtTest calls this before every test function and again for every data row, so no row sees the
// clients, events or tool calls of another.
void ReactLoopTest::init()
{
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    addClient(*g_fx, ClientSeed{QStringLiteral("c1"), QStringLiteral("华兴机械"), QStringLiteral("制造业")});
    addClient(*g_fx, ClientSeed{QStringLiteral("c2"), QStringLiteral("北辰物流"), QStringLiteral("物流")});
    addClient(*g_fx, ClientSeed{QStringLiteral("c3"), QStringLiteral("澜海贸易"), QStringLiteral("贸易")});
    auto stub = std::make_unique<StubTools>();
    // The raw pointer has to be taken before the move below gives the stub away.
    g_stub = stub.get();
    LocalToolExecutor::instance().setHooks(std::move(stub));
    g_events.clear();
    g_clockMs = 0;
}

// QtTest calls this after a failed test too. The hooks go first, which ends the stub's ownership
// by the executor, and g_stub is cleared with them so that it does not point at a stub that is
// gone.
void ReactLoopTest::cleanup()
{
    LocalToolExecutor::instance().setHooks(nullptr);
    g_stub = nullptr;
    // Takes back the reader that turnThroughTheRouter() installs; it carries the URL of a backend
    // that ends with this test's fixture.
    installSelectedLocalModelReader({});
    g_fx.reset();
}

// The cap counts as reached at exactly 200 credits, so the two rows sit on either side of that
// edge.
void ReactLoopTest::creditBudget_data()
{
    QTest::addColumn<int>("credit");
    QTest::addColumn<QString>("status");
    QTest::newRow("200 stops") << 200 << u"budget_exceeded"_s;
    QTest::newRow("199 runs") << 199 << u"done"_s;
}

void ReactLoopTest::creditBudget()
{
    QFETCH(int, credit);
    QFETCH(QString, status);
    ReactLoopInputs in = inputsFor(chitchat);
    // The spending is planted before the run, so the check in the first iteration already decides.
    in.memory.creditUsed = credit;
    const ReactRunResult result = runLoop(std::move(in), {ScriptedAnswer::say(u"你好，有什么可以帮你？"_s)});
    QCOMPARE(result.status, status);
    const QList<Json> exceeded = eventsNamed(u"budget_exceeded"_s);
    if (status == u"budget_exceeded") {
        QCOMPARE(result.text, u"已超出本次任务的 credit 限额。"_s);
        QCOMPARE(exceeded.size(), 1);
        // The whole payload is compared, so a field added to the event breaks this line too.
        QVERIFY(exceeded[0] == (Json{{"degraded", true}, {"credit_used", 200}, {"credit_cap", 200}}));
        // The budget is checked before the model is asked: a run over its cap sends no request at
        // all.
        QCOMPARE(chatRequests(), 0);
    } else {
        QVERIFY(exceeded.isEmpty());
        QCOMPARE(result.text, u"你好，有什么可以帮你？"_s);
    }
}

// The time limit is crossed only beyond 300,000 ms: a total of exactly that much goes on, and one
// millisecond more stops the run.
void ReactLoopTest::toolTimeBudget_data()
{
    QTest::addColumn<qint64>("toolMs");
    QTest::addColumn<QString>("status");
    QTest::newRow("300.0 s goes on") << qint64(300'000) << u"done"_s;
    QTest::newRow("300.001 s stops") << qint64(300'001) << u"failed"_s;
}

void ReactLoopTest::toolTimeBudget()
{
    QFETCH(qint64, toolMs);
    QFETCH(QString, status);
    // The script makes one tool call, so this single step puts the whole amount on the clock.
    g_stub->stepMs = toolMs;
    const ReactRunResult result = runLoop(inputsFor(chitchat), {calling(u"list_clients"_s), ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(result.status, status);
    // Both rows end in iteration 2. The overrun is noticed there before the model is asked again,
    // which is why the failing row has sent one request and not two.
    QCOMPARE(result.iterations, 2);
    if (status == u"failed") {
        QCOMPARE(result.text, u"执行时间已超限，请简化请求或分步提问。"_s);
        QCOMPARE(chatRequests(), 1);
    }
}

void ReactLoopTest::emptyLookupsGoStale_data()
{
    QTest::addColumn<QString>("goal");
    QTest::addColumn<int>("iteration");
    QTest::addColumn<int>("searches");
    QTest::newRow("plain input") << lookup << 4 << 2;
    // Hints push the searches out of the last two steps, so a third one runs.
    QTest::newRow("resumed input") << (u"[系统提示]"_s + lookup) << 6 << 3;
}

void ReactLoopTest::emptyLookupsGoStale()
{
    QFETCH(QString, goal);
    QFETCH(int, iteration);
    QFETCH(int, searches);
    // A result with an empty list counts as an empty lookup, and every search in this run gets it.
    g_stub->replies.insert(u"search_clients"_s, uR"({"results": []})"_s);
    // The one scripted call repeats for as long as the loop asks, so the model never gives a final
    // answer and the run can end only by a rule of the loop.
    const ReactRunResult result = runLoop(inputsFor(goal), {calling(u"search_clients"_s, Json{{"query", "华兴"}})});
    QCOMPARE(result.status, u"stale"_s);
    QCOMPARE(result.iterations, iteration);
    QCOMPARE(result.text, u"我尝试了多种方式但未能获取足够的信息。请提供更具体的关键词或分步提问。"_s);
    // A tool of the last two steps is only hinted at, not run again.
    QCOMPARE(g_stub->calls.count(u"search_clients"_s), searches);
    QVERIFY(actionsOf(result.trace).contains(u"repeated_call_hint"_s));
}

// Covers the credit cap, a stall and the step limit. Each ends as "degraded" when there is
// something to offer: an earlier answer, or general advice for a visit request. The last row has
// neither, so it fails, and its trace ends with the ordinary tool call.
void ReactLoopTest::partialAnswerAtTheStop_data()
{
    QTest::addColumn<QString>("goal");
    QTest::addColumn<int>("credit");
    QTest::addColumn<QString>("lastAnswer");
    QTest::addColumn<QStringList>("tools"); // one model step each, the last repeated
    QTest::addColumn<int>("maxIterations");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("closingAction");
    QTest::addColumn<QString>("textStart");
    const QString visit = u"明天去见客户，应该准备哪些资料？"_s;
    const QString found = u"华兴机械目前处于方案报价阶段，最近一次跟进在上周三，对方关注交付周期与售后响应时间，也问到了二期扩容的价格，建议本周内回访。"_s;
    const QString advice = u"### 沟通建议\n"_s;
    // No tools are listed because the model is never asked in this row.
    QTest::newRow("credit cap after a long answer")
        << chitchat << 200 << found << QStringList() << 8 << u"degraded"_s << u"budget_exceeded_degraded"_s << found;
    QTest::newRow("stall on a visit request")
        << visit << 0 << QString() << QStringList{u"search_clients"_s} << 8 << u"degraded"_s << u"stale_partial_answer"_s
        << advice;
    // Two different tools use up the two steps, so the limit is reached without a repeated call
    // getting in the way.
    QTest::newRow("out of steps on a visit request")
        << visit << 0 << QString() << QStringList{u"list_clients"_s, u"count_clients"_s} << 2 << u"degraded"_s
        << u"max_iterations_partial_answer"_s << advice;
    QTest::newRow("out of steps on another request")
        << lookup << 0 << QString() << QStringList{u"list_clients"_s, u"count_clients"_s} << 2 << u"failed"_s
        << u"tool_call"_s << u"需要更多步骤才能完成，请简化您的请求或分步提问。"_s;
}

void ReactLoopTest::partialAnswerAtTheStop()
{
    QFETCH(QString, goal);
    QFETCH(int, credit);
    QFETCH(QString, lastAnswer);
    QFETCH(QStringList, tools);
    QFETCH(int, maxIterations);
    QFETCH(QString, status);
    QFETCH(QString, closingAction);
    QFETCH(QString, textStart);
    g_stub->replies.insert(u"search_clients"_s, uR"({"results": []})"_s);
    ReactLoopInputs in = inputsFor(goal);
    in.memory.creditUsed = credit;
    // The field stays unset when the row has no earlier answer, so that an empty text is not
    // mistaken for one.
    if (!lastAnswer.isEmpty())
        in.memory.lastAnswer = lastAnswer;
    in.maxIterations = maxIterations;
    QList<ScriptedAnswer> script;
    for (const QString &tool : tools)
        script << calling(tool);
    // Keeps the script from being empty in the credit row, although this reply is never fetched
    // there.
    if (script.isEmpty())
        script << ScriptedAnswer::say(u"你好。"_s);
    const ReactRunResult result = runLoop(std::move(in), script);
    QCOMPARE(result.status, status);
    QVERIFY2(result.text.startsWith(textStart), qPrintable(result.text));
    QCOMPARE(actionsOf(result.trace).last(), closingAction);
    // The partial answer is followed by a separator and a further part, hence the prefix check
    // above instead of equality.
    if (status == u"degraded")
        QVERIFY(result.text.contains(u"\n\n---\n"_s));
    if (closingAction == u"budget_exceeded_degraded") {
        QVERIFY(result.trace.back() == (Json{{"action", "budget_exceeded_degraded"}, {"credit_cap", 200}}));
        QCOMPARE(chatRequests(), 0);
    }
    // The credit row stops in iteration 1 and the rows that run out of steps report their limit,
    // 2. The stall row is left out because its count comes from the stall rule.
    if (closingAction != u"stale_partial_answer")
        QCOMPARE(result.iterations, credit > 0 ? 1 : maxIterations);
}

// Each row is a stored tool result and whether it should count as a lookup that found nothing. The
// later rows fix which sign wins when a result holds several: lists, a total, a name or a
// not-found text.
void ReactLoopTest::emptyCrmLookup_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("result"); // null: no result
    QTest::addColumn<bool>("empty");
    QTest::newRow("no results") << u"search_clients"_s << uR"({"results": []})"_s << true;
    QTest::newRow("a result") << u"search_clients"_s << uR"({"results": [{"name": "华兴"}]})"_s << false;
    QTest::newRow("a named summary") << u"get_client_summary"_s << uR"({"name": "华兴机械"})"_s << false;
    // An explicit "found": false outweighs the name, which may just repeat what was asked for.
    QTest::newRow("not found beats the name") << u"get_client_summary"_s << uR"({"found": false, "name": "华兴"})"_s << true;
    QTest::newRow("total zero") << u"search_contacts"_s << uR"({"total": 0})"_s << true;
    QTest::newRow("empty list") << u"list_contacts"_s << u"[]"_s << true;
    QTest::newRow("not-found text") << u"get_client_detail"_s << u"未找到客户「华兴」"_s << true;
    QTest::newRow("no-match note") << u"search_clients"_s << uR"({"note": "无匹配"})"_s << true;
    // A blank name alone does not make the result empty, since the city is still data.
    QTest::newRow("blank name, other fields") << u"get_client_detail"_s << uR"({"client_name": "", "city": "杭州"})"_s << false;
    QTest::newRow("no result") << u"search_clients"_s << QString() << true;
    // A later duplicate key wins, as in the decoded map.
    QTest::newRow("duplicate list, last empty") << u"search_clients"_s << uR"({"results": [1], "results": []})"_s << true;
    // The last "results" is a map and not a list, so it says nothing; "items" has an entry, and
    // the lookup counts as having found something.
    QTest::newRow("duplicate list, last a map") << u"search_clients"_s << uR"({"results": [], "results": {}, "items": [2]})"_s << false;
    // The filled "tags" list does not rescue the result, because the empty client list decides.
    QTest::newRow("other list after the empty one") << u"search_clients"_s << uR"({"clients": [], "tags": [1, 2]})"_s << true;
    // The list has one row, and that is enough although the row itself is empty; the zero total
    // does not overrule it.
    QTest::newRow("rows of lists") << u"search_clients"_s << uR"({"items": [[]], "total": 0})"_s << false;
    // The map under "data" is no list of rows, even with rows inside it, so the total decides, and
    // 0.0 counts as zero just like 0.
    QTest::newRow("list key holds a map") << u"search_clients"_s << uR"({"data": {"rows": [1]}, "total": 0.0})"_s << true;
    // Only names at the top level matter: the blank one in the nested map is ignored.
    QTest::newRow("name after a nested map") << u"get_client_detail"_s << uR"({"extra": {"name": ""}, "company_name": "华兴"})"_s << false;
    // A number is no name, so the not-found text in the note decides.
    QTest::newRow("not-found text in a map") << u"get_client_detail"_s << uR"({"company_name": 3, "note": "没有找到"})"_s << true;
    // The closing brace is cut off. Text that cannot be parsed and has no not-found wording is not
    // treated as empty.
    QTest::newRow("broken JSON") << u"search_clients"_s << uR"({"results": [1])"_s << false;
    // The same empty list as in the list_contacts row, but from a tool that is not one of the
    // client lookups.
    QTest::newRow("not a lookup") << u"get_followups"_s << u"[]"_s << false;
}

void ReactLoopTest::emptyCrmLookup()
{
    QFETCH(QString, tool);
    QFETCH(QString, result);
    QFETCH(bool, empty);
    WorkingMemoryStep step;
    step.iteration = 1;
    step.tool = tool;
    // Tests for null and not for empty: a null text leaves the step without any result, which is a
    // case of its own.
    if (!result.isNull())
        step.result = json::toStd(result);
    QCOMPARE(isEmptyCrmLookup(step), empty);
}

void ReactLoopTest::repeatedCallHint()
{
    // The first answer makes search_clients one of the last two steps. The second answer calls it
    // again with another query and still gets only the hint, so the tool's name is compared and
    // not its arguments.
    const ReactRunResult result =
        runLoop(inputsFor(chitchat), {calling({{u"search_clients"_s, Json{{"query", "华兴"}}}, {u"get_client_summary"_s, Json{{"client_name", "华兴机械"}}}}),
                                     calling(u"search_clients"_s, Json{{"query", "北辰"}}), ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(result.status, u"done"_s);
    QCOMPARE(g_stub->calls.count(u"search_clients"_s), 1);
    const QStringList hints = notesOf(result.workingMemory, u"__system__"_s);
    QCOMPARE(hints.size(), 1);
    QVERIFY(hints[0].startsWith(u"你已经多次调用 search_clients，但没有推进任务。"_s));
    QCOMPARE(actionsOf(result.trace).count(u"repeated_call_hint"_s), 1);

    // Two calls of one tool in the first step both run.
    g_stub->calls.clear();
    // Both calls come from one answer with no steps before it, so a call is not held against its
    // neighbour in the same answer.
    const ReactRunResult first =
        runLoop(inputsFor(chitchat), {calling({{u"search_clients"_s, Json{{"query", "华兴"}}}, {u"search_clients"_s, Json{{"query", "北辰"}}}}),
                                     ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(g_stub->calls.count(u"search_clients"_s), 2);
    QVERIFY(!actionsOf(first.trace).contains(u"repeated_call_hint"_s));
}

// Covers two ways to fail: a tool that throws, whose message becomes the error, and one that
// returns an error status without a message, which is reported with a general text. Neither ends
// the run.
void ReactLoopTest::failingTools()
{
    g_stub->throwing = u"get_followups"_s;
    g_stub->replies.insert(u"list_clients"_s, uR"({"status": "error"})"_s);
    QStringList observed;
    RunEventCallbacks callbacks;
    callbacks.onObservation = [&observed](const QString &tool, bool isError, const std::optional<QString> &summary) {
        observed << tool + (isError ? u" ✗ "_s : u" ✓ "_s) + summary.value_or(QString());
    };
    ReactLoopInputs in = inputsFor(chitchat);
    // Replaces the recording sink, so g_events stays empty here. The callback writes to a local
    // list by reference, which works because runLoop() returns only after the run has ended.
    in.sink = runEventSink(callbacks);
    const ReactRunResult result =
        runLoop(std::move(in), {calling({{u"get_followups"_s, Json::object()}, {u"list_clients"_s, Json::object()}}),
                                ScriptedAnswer::say(u"查询失败了，请稍后再试。"_s)});
    QCOMPARE(result.status, u"done"_s);
    QCOMPARE(observed, (QStringList{u"get_followups ✗ 连接中断"_s, u"list_clients ✗ 工具执行失败"_s}));
    QCOMPARE(stepOf(result.workingMemory, u"get_followups"_s)->error, std::optional<QString>(u"连接中断"_s));
    // The failure is what the model reads next.
    QVERIFY(json::dump(chatBody(1)).contains(u"错误: 连接中断"_s));
}

void ReactLoopTest::invalidCallsTwice()
{
    // Two invalid answers in a row end the run. The first one also contains a valid list_clients
    // call, which does not run either: one unknown tool holds back the whole answer.
    const ReactRunResult result = runLoop(
        inputsFor(chitchat), {calling({{u"no_such_tool"_s, Json::object()}, {u"list_clients"_s, Json::object()}}),
                              calling(u"no_such_tool"_s)});
    QCOMPARE(result.status, u"degraded"_s);
    QCOMPARE(result.text, u"抱歉，我在处理您的请求时遇到了困难。请尝试用更简单的方式描述您的需求。"_s);
    QVERIFY(g_stub->calls.isEmpty());
    const QStringList notes = notesOf(result.workingMemory, u"__validation_error__"_s);
    // Only the first invalid answer leaves a note for the model; the second ends the run instead
    // of asking again.
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes[0].startsWith(u"输出格式错误: 工具 'no_such_tool' 不存在。可用: "_s));
    QCOMPARE(actionsOf(result.trace).last(), u"degraded_final_answer"_s);

    // A valid step between two invalid ones starts the count again.
    const ReactRunResult reset =
        runLoop(inputsFor(chitchat), {calling(u"no_such_tool"_s), calling(u"list_clients"_s), calling(u"no_such_tool"_s),
                                     ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(reset.status, u"done"_s);
    // Each of the two separate failures leaves its own note, as neither is the second in a row.
    QCOMPARE(notesOf(reset.workingMemory, u"__validation_error__"_s).size(), 2);
}

void ReactLoopTest::brokenToolArguments_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("streams");
    QTest::newRow("chat completions") << u"openai"_s << false;
    QTest::newRow("chat completions, streamed") << u"openai"_s << true;
    QTest::newRow("responses") << u"openai_responses"_s << false;
    // Messages carries a map; a gateway that passes the model's text on sends it as one.
    QTest::newRow("messages") << u"anthropic"_s << false;
}

// Regression: a cut arguments text read as {}, so search_clients listed every
// client and the call went back to the model as "{}".
void ReactLoopTest::brokenToolArguments()
{
    QFETCH(QString, protocol);
    QFETCH(bool, streams);
    const QString path = providerPath(protocol);
    // Ends in the middle of the string value, as a reply cut off by a length limit would.
    const QString cut = uR"({"query":"华)"_s;
    // The model's own spacing: what it sent is what it reads back.
    const QString mended = uR"({"query": "华兴"})"_s;
    // Wrapping the text in Json makes a JSON string and does not parse it, so the spacing inside
    // survives for the comparison at the end.
    const Json mendedValue = protocol == u"anthropic" ? Json{{"query", "华兴"}} : Json(json::toStd(mended));
    // The model sends the cut call, then the mended one after hearing of the error, then the final
    // text.
    g_fx->backend().routeSequence(
        "POST", path,
        {providerAnswer(protocol, streams, Json(json::toStd(cut)), {}), providerAnswer(protocol, streams, mendedValue, {}),
         providerAnswer(protocol, streams, Json(), u"华兴机械在列表里。"_s)});
    const auto client = createLlmClient(LlmEndpointConfig{g_fx->backend().baseUrl() + u"/v1"_s, u"sk-fake"_s, u"m-1"_s},
                                        protocol);
    ModelCallHooks hooks;
    // The callback is set only for the row whose replies are event streams; the pieces it receives
    // are not checked.
    if (streams)
        hooks.onContentDelta = [](const QString &) {};
    ReactLoopInputs in = inputsFor(lookup);
    // Both callers from inputsFor() speak chat completions, so they are replaced with ones for the
    // row's protocol.
    in.modelCaller = buildModelCaller([hooks] { return hooks; }, client);
    in.criticCaller = buildModelCaller([hooks] { return hooks; }, client, ModelCallerUse::critic);
    // Started directly because runLoop() would route a chat script, while the replies here are
    // already routed above.
    const ReactRunResult result = runTaskValue(ReactLoop::run(std::move(in)), std::chrono::seconds(30));

    QCOMPARE(result.status, u"done"_s);
    QCOMPARE(result.text, u"华兴机械在列表里。"_s);
    // Only the mended call ran.
    QCOMPARE(g_stub->calls, QStringList{u"search_clients"_s});
    const WorkingMemoryStep *search = stepOf(result.workingMemory, u"search_clients"_s);
    QVERIFY(search);
    QVERIFY(search->args == (Json{{"query", "华兴"}}));
    QCOMPARE(notesOf(result.workingMemory, u"__validation_error__"_s),
             QStringList{u"输出格式错误: 工具 'search_clients' 的参数格式无效。请修正后重试。"_s});

    const auto requests = g_fx->backend().requestsTo(path);
    QVERIFY(requests.size() >= 3);
    const Json second = json::parse(requests[1].body).value();
    QVERIFY(json::dump(second).contains(u"工具 'search_clients' 的参数格式无效"_s));
    // The broken call is not sent back as a call at all; the model learns of it only through the
    // error text.
    QVERIFY(replayedCalls(second).isEmpty());
    const QList<Json> replayed = replayedCalls(json::parse(requests[2].body).value());
    QCOMPARE(replayed.size(), 1);
    // Compares the serialized form, so a text that was parsed and written again without the space
    // after the colon would fail here.
    QCOMPARE(json::dump(replayed.first()), json::dump(mendedValue));
}

// Regression: a broken call of a tool of the last two steps met the loop
// guard first; the model heard of a repeat, never of its arguments.
void ReactLoopTest::brokenArgumentsOfARepeatedTool()
{
    const QString path = llm_routes::chatPath;
    // The first answer puts search_clients among the last two steps, and the second calls it again
    // with cut arguments. Both rules could apply, and the note about the arguments has to win.
    g_fx->backend().routeSequence(
        "POST", path,
        {calling({{u"search_clients"_s, Json{{"query", "华兴"}}}, {u"get_client_summary"_s, Json{{"client_name", "华兴机械"}}}})
             .reply(),
         providerAnswer(u"openai"_s, false, Json(R"({"query":"北)"), {}), ScriptedAnswer::say(u"好的。"_s).reply()});
    const ReactRunResult result = runTaskValue(ReactLoop::run(inputsFor(chitchat)), std::chrono::seconds(30));
    QCOMPARE(result.status, u"done"_s);
    QCOMPARE(g_stub->calls.count(u"search_clients"_s), 1);
    QCOMPARE(notesOf(result.workingMemory, u"__validation_error__"_s),
             QStringList{u"输出格式错误: 工具 'search_clients' 的参数格式无效。请修正后重试。"_s});
    const auto requests = g_fx->backend().requestsTo(path);
    QCOMPARE(requests.size(), 3);
    QVERIFY(json::dump(json::parse(requests[2].body).value()).contains(u"工具 'search_clients' 的参数格式无效"_s));
}

void ReactLoopTest::writeGuard()
{
    ReactLoopInputs in = inputsFor(chitchat);
    // These names must be known, or the calls would be rejected as nonexistent tools before the
    // write guard sees them.
    in.knownToolNames << u"save_followup"_s << u"mcp_crm_x"_s << u"save_memory"_s;
    const Json followup{{"client_name", "华兴机械"}, {"content", "拜访"}};
    // The first answer mixes a write with a search: the write is held back while the search still
    // runs, so the guard works per call and not per answer.
    const ReactRunResult result = runLoop(
        std::move(in), {calling({{u"save_followup"_s, followup}, {u"search_clients"_s, Json{{"query", "华兴"}}}}),
                        calling({{u"mcp_crm_x"_s, Json{{"id", 1}}}, {u"save_memory"_s, Json{{"key", "称呼"}}}}),
                        ScriptedAnswer::say(u"还没有保存，需要你确认。"_s)});
    QCOMPARE(g_stub->calls, QStringList{u"search_clients"_s});
    // A held-back write still leaves a step, with the guard's JSON as its result. The tool must
    // have such a step, since the pointer is used unchecked.
    const auto guardOf = [&](const QString &tool) {
        return json::parse(json::textOf(stepOf(result.workingMemory, tool)->result)).value_or(Json());
    };
    const Json saved = guardOf(u"save_followup"_s);
    QVERIFY(saved["status"] == "write_guard");
    // The arguments come back unchanged as the preview, so nothing the model wanted to write is
    // lost.
    QVERIFY(saved["preview"] == followup);
    QVERIFY(saved["message"]
            == "写操作需用户确认。请改为调用 propose_write 工具提交草稿（preview 中给出将要写入的完整内容），等待用户确认。");
    QVERIFY(json::textOf(guardOf(u"mcp_crm_x"_s)["message"]).startsWith(u"MCP 工具属外部系统操作，需用户确认。请改为调用 propose_write（write_tool 填「mcp_crm_x」"_s));
    QVERIFY(guardOf(u"save_memory"_s)["status"] == "write_guard");
    QCOMPARE(stepOf(result.workingMemory, u"save_followup"_s)->iteration, 1);
}

void ReactLoopTest::engineToolsBeforeOthers()
{
    // One answer holds a proposal and a search.
    const ReactRunResult result = runLoop(
        inputsFor(chitchat),
        {calling({{u"propose_write"_s, Json{{"preview", "记跟进"}, {"write_tool", "save_followup"}}}, {u"search_clients"_s, Json{{"query", "华兴"}}}}),
         ScriptedAnswer::say(u"好的。"_s)});
    // The proposal pauses the run before the step's other tools run.
    QCOMPARE(result.status, u"awaiting_confirm"_s);
    QVERIFY(g_stub->calls.isEmpty());
    QCOMPARE(actionsOf(result.trace).last(), u"propose_write"_s);

    // A spawn without tasks is an error step; the step's tools still run.
    const ReactRunResult spawned = runLoop(
        inputsFor(chitchat), {calling({{u"spawn_sub_agents"_s, Json{{"tasks", Json::array()}}}, {u"list_clients"_s, Json::object()}}),
                              ScriptedAnswer::say(u"好的。"_s)});
    // The stub's list was still empty after the first run, so the comparison below sees the calls
    // of this second run alone.
    QCOMPARE(stepOf(spawned.workingMemory, u"spawn_sub_agents"_s)->error.value_or(QString()), u"子任务列表为空或格式不正确"_s);
    QCOMPARE(g_stub->calls, QStringList{u"list_clients"_s});
}

void ReactLoopTest::partnerPolicy()
{
    ReactLoopInputs in = inputsFor(chitchat);
    // The partner's list names list_followups, yet the call of get_followups below is let through:
    // the two names count as the same permission, while get_sales_stats has no entry.
    in.binding.partner = PartnerConfig{u"p1"_s, QString(), QStringList{u"search_clients"_s, u"list_followups"_s}};
    const ReactRunResult result = runLoop(
        std::move(in), {calling({{u"get_sales_stats"_s, Json::object()}, {u"get_followups"_s, Json::object()}}),
                        ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(g_stub->calls, QStringList{u"get_followups"_s});
    const WorkingMemoryStep *denied = stepOf(result.workingMemory, u"get_sales_stats"_s);
    // A denied call is stored as an error without a result, so it cannot be read as a lookup that
    // found nothing.
    QVERIFY(denied->result.is_null());
    QVERIFY(denied->error->startsWith(u"当前搭档没有使用工具「get_sales_stats」的权限（它不在这个搭档的工具集里）。"_s));
}

void ReactLoopTest::crmFirstAnswer()
{
    // The first scripted answer skips the lookup. The loop does not deliver it but adds a note
    // asking for a search; the second step searches and the third answer is accepted.
    const ReactRunResult result =
        runLoop(inputsFor(u"查一下华为公司"_s), {ScriptedAnswer::say(u"华为是一家通信企业。"_s),
                                                calling(u"search_clients"_s, Json{{"query", "华为"}}),
                                                ScriptedAnswer::say(u"CRM 中没有华为；公开资料/训练知识，非系统数据：它是通信企业。"_s)});
    // A fresh run is sorted by the rules, so the company question is looked up first.
    QVERIFY(result.workingMemory.metadata["intent_id"] == "INT-CRM-ENTITY");
    QCOMPARE(result.status, u"done"_s);
    // The answer that was held back uses up an iteration like any other.
    QCOMPARE(result.iterations, 3);
    const QStringList notes = notesOf(result.workingMemory, u"__intent_router__"_s);
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes[0].startsWith(u"用户询问了具体公司/客户，必须先调用 search_clients 或 get_client_summary 查询 CRM"_s));
    QCOMPARE(actionsOf(result.trace), (QStringList{u"intent_resolved"_s, u"lightweight_mode"_s,
                                                   u"intent_first_turn_tool_required"_s, u"tool_call"_s, u"final_answer"_s}));
}

// A null status code means that the result must not have that key at all, and an empty text means
// that any message will do.
void ReactLoopTest::modelErrors_data()
{
    QTest::addColumn<int>("kind"); // 0 refusal, 1 silence, 2 switched conversation
    QTest::addColumn<QString>("text");
    QTest::addColumn<Json>("statusCode");
    QTest::newRow("400") << 0 << QString() << Json(400);
    QTest::newRow("silent past the limit") << 1 << u"AI 响应超时，请简化问题或稍后重试。"_s << Json();
    QTest::newRow("conversation switched") << 2 << u"AI 服务调用失败，请稍后重试。"_s << Json(499);
}

void ReactLoopTest::modelErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(Json, statusCode);
    ModelCallHooks hooks;
    // The probe reports the switch from the start, so the run fails before a request is sent.
    if (kind == 2)
        hooks.cancelProbe = [] { return true; };
    ReactLoopInputs in = inputsFor(chitchat, hooks);
    in.modelCallTimeoutSeconds = 1;
    // The reply is delayed by 3000 ms against a limit of 1 second, so the silent row runs into the
    // timeout.
    const ScriptedAnswer answer = kind == 0 ? ScriptedAnswer::refuse(400) : ScriptedAnswer::say(u"迟到的回复"_s, 3000);
    const ReactRunResult result = runLoop(std::move(in), {answer});
    QCOMPARE(result.status, u"failed"_s);
    QCOMPARE(result.iterations, 1);
    QVERIFY(result.data);
    QCOMPARE(result.data->contains("statusCode"), !statusCode.is_null());
    if (!statusCode.is_null())
        QVERIFY(result.data->at("statusCode") == statusCode);
    if (!text.isEmpty())
        QVERIFY2(result.text.contains(text), qPrintable(result.text));
    QVERIFY(!result.text.isEmpty());
    // A refused or silent model is not asked a second time.
    QCOMPARE(chatRequests(), kind == 2 ? 0 : 1);
}

void ReactLoopTest::emptyResponse()
{
    // An answer with neither text nor a tool call is not delivered; it costs one iteration, leaves
    // a note and the model is asked again.
    const ReactRunResult result = runLoop(inputsFor(chitchat), {ScriptedAnswer::say(QString()), ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(result.status, u"done"_s);
    QCOMPARE(result.iterations, 2);
    QCOMPARE(actionsOf(result.trace), (QStringList{u"intent_resolved"_s, u"lightweight_mode"_s, u"empty_response"_s, u"final_answer"_s}));
    QCOMPARE(notesOf(result.workingMemory, u"__system__"_s),
             QStringList{u"你的上一步输出既没有调用工具也没有给出回复。请调用工具获取数据，或输出最终回复。"_s});
}

void ReactLoopTest::criticVerdicts_data()
{
    QTest::addColumn<QStringList>("reviews"); // a verdict's JSON, or "refused"
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rejections");
    QTest::addColumn<QString>("lastEvent");
    // The issue quotes the claim exactly as it stands in the answer, which lets the degraded
    // delivery find and remove it.
    const QString fail = uR"({"passed": false, "severity": "fail", "issues": ["回复中的「华兴机械签约三百万元」在工具结果中不存在"]})"_s;
    const QString pass = uR"({"passed": true, "severity": "pass", "issues": []})"_s;
    const QString warning = uR"({"passed": false, "severity": "warning", "issues": ["措辞夸大"]})"_s;
    QTest::newRow("fails three times") << QStringList{fail, fail, fail} << u"degraded"_s << 2 << u"degraded_pass"_s;
    QTest::newRow("fails, then passes") << QStringList{fail, pass} << u"done"_s << 1 << u"passed"_s;
    QTest::newRow("warns") << QStringList{warning} << u"done"_s << 0 << u"warning"_s;
    // A review that cannot be obtained counts as passed, so a failing critic does not hold back an
    // answer.
    QTest::newRow("review refused") << QStringList{u"refused"_s} << u"done"_s << 0 << u"passed"_s;
}

// Long answers with figures are reviewed; two rejections at most, the third
// failing review delivers the answer degraded without the unverified quote.
void ReactLoopTest::criticVerdicts()
{
    QFETCH(QStringList, reviews);
    QFETCH(QString, status);
    QFETCH(int, rejections);
    QFETCH(QString, lastEvent);
    // The opening sentence has 11 characters and the repeated one 43, so the answer has 11 + 6 ×
    // 43 = 269 and clears the 200 checked below.
    const QString answer = u"华兴机械签约三百万元。"_s
                           + QString(u"2024年的跟进记录显示客户关系稳定，建议本周再安排一次拜访，确认需求细节与交付时间。"_s).repeated(6);
    QVERIFY(answer.size() > 200);
    QList<ScriptedAnswer> script;
    // Answers and verdicts alternate because both callers share one endpoint. Three failing
    // reviews make six entries; in the wrong order the critic would be given the answer as its
    // verdict.
    for (const QString &review : reviews) {
        script << ScriptedAnswer::say(answer);
        script << (review == u"refused" ? ScriptedAnswer::refuse(500) : ScriptedAnswer::say(review));
    }
    ReactLoopInputs in = inputsFor(u"总结一下华兴机械"_s);
    // The intent is set beforehand so that the run is treated as an analysis, whose answer is
    // reviewed.
    in.memory.metadata["intent_id"] = "INT-CRM-ANALYSIS";
    const ReactRunResult result = runLoop(std::move(in), script);

    QCOMPARE(result.status, status);
    QCOMPARE(notesOf(result.workingMemory, u"__critic__"_s).size(), rejections);
    if (rejections > 0)
        QVERIFY(notesOf(result.workingMemory, u"__critic__"_s)[0].startsWith(u"审查未通过: 回复中的「华兴机械签约三百万元」"_s));
    QCOMPARE(actionsOf(result.trace).count(u"critic_rejected"_s), rejections);
    const QList<Json> critic = eventsNamed(u"critic"_s);
    QVERIFY(critic.last()["status"] == json::toStd(lastEvent));
    const Json &final = result.trace.back();
    QVERIFY(final["action"] == "final_answer");
    QCOMPARE(final.contains("degraded"), status == u"degraded");
    if (status == u"degraded") {
        // The quoted claim is gone from the text and a remark takes account of the removal.
        QVERIFY(!result.text.contains(u"三百万"_s));
        QVERIFY(result.text.contains(u"（注：部分原始回复内容未能通过数据核实，已移除）"_s));
    } else {
        QCOMPARE(result.text, answer);
    }

    // A lightweight intent delivers the same answer unreviewed.
    g_events.clear();
    // Requests and events are cleared so that the checks below count the second run alone.
    g_fx->backend().clearRequests();
    const ReactRunResult light = runLoop(inputsFor(chitchat), {ScriptedAnswer::say(answer)});
    QCOMPARE(light.status, u"done"_s);
    QVERIFY(eventsNamed(u"critic"_s).isEmpty());
    QCOMPARE(chatRequests(), 1);
}

void ReactLoopTest::writeFlowChecks()
{
    // Both list numbers stand within the first 26 characters, so cutting the text to 49 keeps the
    // list form and leaves the length as the difference.
    const QString listed = u"1. 先确认客户的预算和时间安排，再准备报价。2. 带上案例资料和演示环境，现场讲解产品要点，最后约定下一次跟进的时间。"_s;
    QVERIFY(listed.size() >= 50);
    QVERIFY(looksLikeAdvice(listed));
    QVERIFY(!looksLikeAdvice(listed.left(49)));

    WorkingMemory memory = WorkingMemory::create(u"华兴机械的情况"_s);
    // Nothing has been looked up yet, so saying that the client does not exist comes too early.
    // Once a search step is stored below, the same sentence is let through.
    QVERIFY(isPrematureCrmNotFoundClaim(u"系统中暂时没有该客户"_s, 2, memory));
    WorkingMemoryStep search;
    search.iteration = 1;
    search.tool = u"search_clients"_s;
    search.result = R"({"results": [{"name": "华兴机械"}]})";
    memory.steps.push_back(search);
    QVERIFY(!isPrematureCrmNotFoundClaim(u"系统中暂时没有该客户"_s, 2, memory));

    WorkingMemory flow = WorkingMemory::create(u"帮我新建客户华兴并记一条跟进"_s);
    flow.metadata["intent_id"] = "INT-WRITE-FLOW";
    // The goal asks for a new client and a follow-up, but while no client has been saved the
    // follow-up counts as step 1 of 1. After the save_client step below it becomes 2 of 2.
    QVERIFY(writeFlowIntent::stepInfo(u"save_followup"_s, flow)
            == (Json{{"step_index", 1}, {"step_total", 1}, {"step_title", "记录跟进"}}));
    WorkingMemoryStep created;
    created.tool = u"save_client"_s;
    created.result = R"({"id": "c9"})";
    flow.steps.push_back(created);
    QVERIFY(writeFlowIntent::stepInfo(u"save_followup"_s, flow)
            == (Json{{"step_index", 2}, {"step_total", 2}, {"step_title", "记录跟进"}}));
    QVERIFY(writeFlowIntent::stepInfo(u"save_client"_s, flow)["step_total"] == 2);
    // A tool without a title of its own is shown by its name.
    QVERIFY(writeFlowIntent::stepInfo(u"archive_pending"_s, flow)["step_title"] == "archive_pending");

    QVERIFY(!isSupportedWriteTool(u"save_contact"_s));
    QVERIFY(!isSupportedWriteTool(u"render_sales_artifact"_s));
    QVERIFY(!isSupportedWriteTool(QString()));
    QVERIFY(isSupportedWriteTool(u"mcp_crm_create"_s));
    QVERIFY(isSupportedWriteTool(u"save_memory"_s));

    // The ids are random, so many are drawn to catch a digit that is right only by chance. In the
    // 8-4-4-4-12 layout, index 14 is the version digit and index 19 the variant digit.
    for (int i = 0; i < 1000; ++i) {
        const QString id = newWorkingMemoryId();
        QVERIFY(entityIdPattern().test(id));
        QCOMPARE(id.at(14), u'4');
        QVERIFY(QStringView(u"89ab").contains(id.at(19)));
    }
    // Ids in capital letters must be accepted too, although the generated ones are lower case.
    QVERIFY(entityIdPattern().test(u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s));
}

// Follows one turn all the way: the router asks the model for the intent, hands the turn to the
// loop, returns its answer and uploads the trace.
void ReactLoopTest::turnThroughTheRouter()
{
    const QString base = g_fx->backend().baseUrl() + QStringLiteral("/v1");
    installSelectedLocalModelReader([base]() -> QCoro::Task<std::optional<LocalModelConfig>> {
        co_return LocalModelConfig{base, QStringLiteral("sk-fake"), QStringLiteral("fake-model"), QStringLiteral("openai"), false};
    });
    const QString tracePath = QStringLiteral("/api/v1/agent/traces");
    // Routed before the turn, as the upload is sent by the run itself. The device id and the
    // consent flag are set for the same upload.
    g_fx->backend().route("POST", tracePath, FakeReply::json("{}"));
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
    PreferencesStore::instance().setBool(traceConsentKey(), true);
    // Without the stub, count_clients runs for real on the three clients of init(). The stub is
    // destroyed here, so g_stub must not be used in the rest of this test.
    LocalToolExecutor::instance().setHooks(nullptr);

    // The first answer goes to the router's intent question: unknown with a confidence of 0.3
    // leaves the turn to the loop, which takes the other two.
    llm_routes::routeScriptedChat(
        g_fx->backend(), {ScriptedAnswer::say(uR"({"intent": "unknown", "confidence": 0.3})"_s), calling(u"count_clients"_s),
                          ScriptedAnswer::say(u"你共有 3 个客户。"_s)});
    AgentRouter router(true, {});
    AgentTurn turn = turnOf(u"我有几个客户"_s);
    QStringList answers;
    turn.onAnswer = [&answers](const QString &text) { answers << text; };
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(std::move(turn)), std::chrono::seconds(30));
    QVERIFY(reply);
    QCOMPARE(reply->text, u"你共有 3 个客户。"_s);
    // The callback hears the answer once, not again when the reply is returned.
    QCOMPARE(answers, QStringList{u"你共有 3 个客户。"_s});

    // The upload may still be under way when the reply arrives, so the count is polled.
    QTRY_COMPARE(g_fx->backend().countTo(tracePath), 1);
    const Json body = *json::parse(g_fx->backend().requestsTo(tracePath)[0].body);
    QVERIFY(body["routingSource"] == "react_loop");
    QStringList actions = actionsOf(body["executionTrace"]);
    QCOMPARE(actions.first(), u"intent_resolved"_s);
    QVERIFY(actions.contains(u"tool_call"_s));
    QCOMPARE(actions.last(), u"final_answer"_s);
    // Works because actionsOf() gives one entry per trace entry, so a position in the list is also
    // a position in the trace.
    const Json &step = body["executionTrace"][actions.indexOf(u"tool_call"_s)];
    QVERIFY(step["tool_calls"][0]["name"] == "count_clients");
    // The client is a singleton that outlives this test, so the id set above is taken back.
    ApiClient::instance().setDeviceId(std::nullopt);
}

} // namespace corvana::test

#include "moc_react_loop_test.cpp"
