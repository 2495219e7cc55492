/*
 * Tests sub-agents: how a spawn_sub_agents call is read, how its tasks run side by side in
 * batches, and how their answers, credit, errors and stops come back to the parent run. Some tests
 * call the handler or runSubAgents directly, others run a whole parent turn on g_engine against a
 * scripted chat endpoint. Parent and sub-runs share that endpoint, so routeByRun and requestsOfRun
 * tell them apart by their first user message, and each run in a test needs a text of its own.
 * useRunner puts a fake runner in place when just the parent's side matters. init() creates the
 * fixture before the engine, whose route needs the backend's address, and cleanup() takes them
 * down in reverse.
 */
#include "tests/agent/runs/sub_agents_test.h"

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/run/llm_error_text.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/subagents/sub_agents.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_route.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_llm_routes.h"

#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using corvana::test::llm_routes::ScriptedAnswer;

using Thrower = std::function<void()>;
// addColumn and QFETCH keep values in a QVariant, which needs these two types declared. The macro
// has to stand outside the namespaces.
Q_DECLARE_METATYPE(corvana::Json)
Q_DECLARE_METATYPE(Thrower)

namespace corvana::test {

namespace {

const QString emptyTasksText = u"子任务列表为空或格式不正确"_s;
const QString noRunnerText = u"子代理执行功能未启用（宿主未注入 runSubAgents），请直接在回复中处理。"_s;
// Also the key under which routeByRun() finds the parent's answers.
const QString parentText = u"并行分析这几个方案"_s;

std::unique_ptr<RouterFixture> g_fx;
std::unique_ptr<ReactEngine> g_engine;
// Global because recordEvent is passed as a plain function and has no object to write to; init()
// empties it.
QList<std::pair<QString, Json>> g_events;

// Records every call that reaches the executor; answers none of them.
class RecordingTools : public LocalToolHooks
{
public:
    explicit RecordingTools(QStringList *calls) : m_calls(calls) {}
    QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json) override
    {
        m_calls->append(name);
        co_return std::nullopt;
    }

private:
    // Not owned: it is the test's own list, which the test reads after the hooks have gone to the
    // executor.
    QStringList *m_calls;
};

// Takes its arguments by value, so they are copied into the coroutine and do not depend on the
// caller's variables.
QCoro::Task<> recordEvent(QString name, Json data)
{
    g_events.append({name, data});
    co_return;
}

// The id is a Json and not a string, so that a row can also give a number or 0.
Json task(const Json &id, const QString &description)
{
    return Json{{"task_id", id}, {"description", json::toStd(description)}};
}

// The ids follow the order of the list: 甲 and 乙 become t1 and t2.
Json tasksOf(const QStringList &descriptions)
{
    Json tasks = Json::array();
    for (int i = 0; i < descriptions.size(); ++i)
        tasks.push_back(task(json::toStd(u"t%1"_s.arg(i + 1)), descriptions[i]));
    return tasks;
}

// One answer of the model that asks for all the given tools in the same iteration.
ScriptedAnswer calling(const QList<std::pair<QString, Json>> &calls)
{
    ScriptedAnswer answer;
    for (const auto &[name, args] : calls)
        answer.toolCalls.push_back(Json{{"name", json::toStd(name)}, {"arguments", args}});
    return answer;
}

ScriptedAnswer spawning(const Json &tasks)
{
    return calling({{u"spawn_sub_agents"_s, Json{{"tasks", tasks}}}});
}

// The text of the first user message: a sub-run's is its task, the parent's the turn.
QString userTextOf(const QByteArray &body)
{
    // A body that does not parse gives an empty text, for which no test has a script.
    const Json request = json::parse(body).value_or(Json::object());
    // The first user message stays the same while a run adds to its conversation, so it marks all
    // requests of that run. Content that is not a plain string is passed over.
    for (const Json &message : request.value("messages", Json::array()))
        if (message.value("role", "") == "user" && message.value("content", Json()).is_string())
            return json::textOf(message["content"]);
    return {};
}

// Each run keeps its own queue of answers, by the text it was given (its
// last answer repeats), so runs side by side are scripted one by one.
void routeByRun(const QHash<QString, QList<ScriptedAnswer>> &scripts)
{
    // Behind a shared pointer, so that copies of the handler count together and the handler can
    // change the counts without being mutable.
    auto served = std::make_shared<QHash<QString, int>>();
    g_fx->backend().route("POST", llm_routes::chatPath, [scripts, served](const RecordedRequest &request) {
        const QString user = userTextOf(request.body);
        const QList<ScriptedAnswer> answers = scripts.value(user);
        // A run that no test has scripted gets a 500, so a stray request does not pass for a real
        // answer.
        if (answers.isEmpty())
            return FakeReply::json(R"({"detail":"unscripted run"})", 500);
        int &n = (*served)[user];
        // With two answers the index goes 0, 1, 1 and so on: the counter keeps growing and
        // std::min holds it at the last answer.
        return answers.at(std::min(n++, int(answers.size()) - 1)).reply();
    });
}

QList<RecordedRequest> requestsOfRun(const QString &user)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : g_fx->backend().requestsTo(llm_routes::chatPath))
        if (userTextOf(request.body) == user)
            found << request;
    return found;
}

int chatRequests()
{
    return g_fx->backend().countTo(llm_routes::chatPath);
}

// Has the engine build its real config, so the helpers below start from the same prompt, tools and
// route as a turn.
std::shared_ptr<const ReactEngineConfig> builtConfig()
{
    return runTaskValue(g_engine->buildRunConfig());
}

std::shared_ptr<const SubAgentContext> contextWith(SubAgentLimits limits = SubAgentLimits())
{
    return subAgentContextOf(g_engine.get(), *builtConfig(), limits);
}

// Leaves the parent run out: what comes back is the raw list with one entry for each task, before
// the results are merged into text.
Json runTasks(const Json &tasks, SubAgentLimits limits = SubAgentLimits())
{
    return runTaskValue(runSubAgents(contextWith(limits), tasks), std::chrono::seconds(30));
}

// The turns that follow run with this runner in place of the built one.
void useRunner(std::function<QCoro::Task<Json>(Json)> runner)
{
    // The built config is shared and const, so the runner is changed in a copy. That copy then
    // goes into the engine's cache, where later turns pick it up; this has to happen before
    // runTurn().
    auto config = std::make_shared<ReactEngineConfig>(*builtConfig());
    config->toolHandler.handler.runSubAgents = std::move(runner);
    g_engine->cachedConfig = config;
}

EngineRunOutcome runTurn(const QString &text)
{
    EngineRunRequest request;
    request.text = text;
    request.sessionId = u"local-agent"_s;
    return runTaskValue(g_engine->runTurn(std::move(request)), std::chrono::seconds(30));
}

// Every task succeeds but the last; each costs `credit`.
QCoro::Task<Json> answerTasks(std::shared_ptr<Json> seen, Json tasks, int credit)
{
    *seen = tasks;
    Json results = Json::array();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        // A single task succeeds; it takes two or more for the last one to fail. Four tasks give 3
        // successes out of 4.
        const bool last = i + 1 == tasks.size() && tasks.size() > 1;
        // Each as long as a minute: side by side they still take one.
        Json result{{"task_id", tasks[i]["task_id"]}, {"duration_ms", 60'000}, {"credit_used", credit}};
        result["success"] = !last;
        if (last)
            result["error"] = "失败";
        else
            result["content"] = "结论";
        results.push_back(std::move(result));
    }
    co_return results;
}

std::function<QCoro::Task<Json>(Json)> recordingRunner(std::shared_ptr<Json> seen, int credit = 0)
{
    // The lambda just passes on to answerTasks, whose parameters are copied into the coroutine.
    // Were the lambda itself the coroutine, it would depend on captures that may be gone when it
    // resumes.
    return [seen, credit](Json tasks) { return answerTasks(seen, std::move(tasks), credit); };
}

QCoro::Task<Json> throwing(Thrower thrower)
{
    thrower();
    // Not reached once the thrower has thrown, but needed to make this a coroutine: the error is
    // kept in the task and comes out when the handler awaits it.
    co_return Json::array();
}

QStringList toolNamesOf(const RecordedRequest &request)
{
    QStringList names;
    for (const Json &definition : json::parse(request.body).value_or(Json::object()).value("tools", Json::array()))
        names << toolDefinitionName(definition);
    return names;
}

} // namespace

void SubAgentsTest::init()
{
    g_fx = std::make_unique<RouterFixture>();
    g_events.clear();
    const QString base = g_fx->backend().baseUrl() + u"/v1"_s;
    LlmRoute::ModelSource models = [base]() -> QCoro::Task<std::optional<LocalModelConfig>> {
        co_return LocalModelConfig{base, u"sk-fake"_s, u"fake-model"_s, u"openai"_s, false};
    };
    // With no token there is no gateway, which leaves the fake direct model as the one route.
    LlmRoute::TokenSource tokens = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    g_engine = std::make_unique<ReactEngine>(ReactEngine::VectorStoreProvider(), nullptr,
                                             &LocalToolExecutor::instance(), LlmRoute(models, tokens));
}

void SubAgentsTest::cleanup()
{
    // The executor outlives the tests, so hooks that one test has set are taken off here.
    LocalToolExecutor::instance().setHooks(nullptr);
    g_engine.reset();
    g_fx.reset();
}

void SubAgentsTest::tasksRead_data()
{
    QTest::addColumn<Json>("arguments");
    QTest::addColumn<bool>("withRunner");
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Json>("stepArgs");

    // Ten entries: the first eight are read, and of those only maps with a
    // truthy id and description count; a number id becomes its text.
    const Json ten = Json::array({task(1, u"甲"_s), task("t2", u"乙"_s), Json{{"task_id", "t3"}}, task("t4", u""_s),
                                  "t5", task("t6", u"己"_s), task(0, u"庚"_s), task("t8", u"辛"_s), task("t9", u"壬"_s),
                                  task("t10", u"癸"_s)});
    // Of the first eight, t3 has no description, t4 an empty one, t5 is a bare string and 0 is not
    // a truthy id, which leaves 1, t2, t6 and t8. t9 and t10 are well formed but come too late:
    // the list is cut to eight before the bad entries are dropped, so they do not move up.
    QTest::newRow("ten tasks") << Json{{"tasks", ten}} << true << QStringList{u"1"_s, u"t2"_s, u"t6"_s, u"t8"_s}
                               << QString() << Json{{"task_count", 4}};
    const Json asText{{"tasks", "甲；乙"}};
    // When nothing can be used, the step keeps the arguments as the model sent them, and so shows
    // what was wrong. With usable tasks it records their number instead.
    QTest::newRow("tasks as text") << asText << true << QStringList() << emptyTasksText << asText;
    const Json none{{"tasks", Json::array({Json{{"description", "甲"}}})}};
    QTest::newRow("no usable task") << none << true << QStringList() << emptyTasksText << none;
    // The list itself is good, so the count of 2 is recorded along with the error; what is missing
    // is something to run the tasks.
    QTest::newRow("a sub-task's run has no runner")
        << Json{{"tasks", tasksOf({u"甲"_s, u"乙"_s})}} << false << QStringList() << noRunnerText
        << Json{{"task_count", 2}};
}

void SubAgentsTest::tasksRead()
{
    QFETCH(Json, arguments);
    QFETCH(bool, withRunner);
    QFETCH(QStringList, ran);
    QFETCH(QString, error);
    QFETCH(Json, stepArgs);

    WorkingMemory memory = WorkingMemory::create(parentText);
    Json trace = Json::array();
    Json entry{{"iteration", 2}};
    // The call holds pointers to locals of this test. They stay valid because runTaskValue() waits
    // for the handler to finish.
    EngineToolCall call;
    call.sink = &recordEvent;
    call.trace = &trace;
    call.iteration = 2;
    call.arguments = arguments;
    call.name = u"spawn_sub_agents"_s;
    call.entry = &entry;
    call.memory = &memory;
    EngineToolHandler handler;
    const auto seen = std::make_shared<Json>();
    if (withRunner)
        handler.runSubAgents = recordingRunner(seen);
    const EngineToolOutcome outcome = runTaskValue(handler.handle(std::move(call)));
    // This holds for the error rows too: a bad list is answered here and not passed on as an
    // unknown tool.
    QVERIFY(outcome.handled);
    QVERIFY(!outcome.paused);

    QStringList ids;
    // seen stays null when no runner was called, and a loop over a null Json does nothing, so ids
    // is then empty as the row expects.
    for (const Json &t : *seen)
        ids << json::textOf(t["task_id"]);
    QCOMPARE(ids, ran);
    QCOMPARE(memory.steps.size(), std::size_t(1));
    const WorkingMemoryStep &step = memory.steps.front();
    QCOMPARE(step.tool, u"spawn_sub_agents"_s);
    QCOMPARE(step.iteration, 2);
    QVERIFY2(step.args == stepArgs, qPrintable(json::dump(step.args)));
    QCOMPARE(step.error.value_or(QString()), error);
    // The run's tool time counts the spawn once, not the sum of its tasks.
    QVERIFY(step.durationMs < 60'000);
    QCOMPARE(trace.size(), std::size_t(1));
    const Json &record = trace[0];
    QVERIFY(record["iteration"] == 2);
    // A list without a usable task is a failed call and not a spawn: its trace entry names no
    // action and no event goes out.
    if (error == emptyTasksText) {
        QVERIFY(!record.contains("action"));
        QVERIFY(g_events.isEmpty());
        return;
    }
    QVERIFY(record["action"] == "spawn_sub_agents");
    QVERIFY(record["sub_task_count"] == stepArgs["task_count"]);
    // Without a runner the spawn is still on record, with no success, but it is not announced, as
    // nothing starts.
    if (!withRunner) {
        QVERIFY(record["sub_success_count"] == 0);
        QVERIFY(g_events.isEmpty());
        return;
    }
    // The runner fails the last task.
    QVERIFY(record["sub_success_count"] == ran.size() - 1);
    // Only the row with ten tasks comes this far, which is why fixed numbers can stand here: four
    // tasks ran and the last one failed.
    QVERIFY(json::textOf(step.result).endsWith(u"子任务统计: 3/4 成功, credit=0"_s));
    QCOMPARE(g_events.size(), 1);
    QCOMPARE(g_events[0].first, u"tool_call"_s);
    // The event carries the short form of the arguments, the number of tasks, and not their
    // descriptions.
    const Json announced{{"iteration", 2}, {"tools", Json::array({Json{{"tool", "spawn_sub_agents"}, {"args", stepArgs}}})}};
    QVERIFY2(g_events[0].second == announced, qPrintable(json::dump(g_events[0].second)));
}

void SubAgentsTest::resultsMerged_data()
{
    QTest::addColumn<Json>("results");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << Json::array() << u"（无子任务结果）"_s;
    // The sections keep the order of the results, with the failed one in the middle, and the count
    // of successes closes the text.
    QTest::newRow("two of three")
        << Json::array({Json{{"task_id", "a"}, {"success", true}, {"content", "甲结论"}, {"credit_used", 0}},
                        Json{{"task_id", "b"}, {"success", false}, {"error", "子任务执行超时（120s）"}, {"credit_used", 0}},
                        Json{{"task_id", "c"}, {"success", true}, {"content", "丙结论"}, {"credit_used", 0}}})
        << u"### 子任务 a\n甲结论\n\n### 子任务 b（失败）\n错误: 子任务执行超时（120s）\n\n### 子任务 c\n丙结论"
           u"\n\n---\n子任务统计: 2/3 成功, credit=0"_s;
    // No id, an empty error, no content; a credit that is not a number counts 0.
    QTest::newRow("missing parts")
        << Json::array({Json{{"success", false}, {"error", ""}, {"credit_used", "5"}},
                        Json{{"task_id", 2}, {"success", true}, {"credit_used", 7}}})
        << u"### 子任务 （失败）\n错误: 未知\n\n### 子任务 2\n\n\n---\n子任务统计: 1/2 成功, credit=7"_s;
}

void SubAgentsTest::resultsMerged()
{
    QFETCH(Json, results);
    QFETCH(QString, text);
    QCOMPARE(mergeSubTaskResults(results), text);
}

void SubAgentsTest::batchesOfFour()
{
    const QStringList descriptions{u"说明方案一的要点"_s, u"说明方案二的要点"_s, u"说明方案三的要点"_s,
                                   u"说明方案四的要点"_s, u"说明方案五的要点"_s};
    QHash<QString, QList<ScriptedAnswer>> scripts;
    // The 400 ms keep the answers open long enough to overlap; answers given at once might never
    // be seen side by side by mostStreamsOpen().
    for (int i = 0; i < descriptions.size(); ++i)
        scripts.insert(descriptions[i], {ScriptedAnswer::say(u"方案%1结论"_s.arg(i + 1), 400)});
    routeByRun(scripts);

    const Json results = runTasks(tasksOf(descriptions));
    QCOMPARE(results.size(), std::size_t(5));
    // The results stand in the order of the tasks, whatever order the runs ended in.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(results[i]["task_id"] == json::toStd(u"t%1"_s.arg(i + 1)));
        QVERIFY(results[i]["success"] == true);
        QCOMPARE(json::textOf(results[i]["content"]), u"方案%1结论"_s.arg(i + 1));
    }
    // Five tasks were given, so a peak of 4 and not 5 shows the batch limit, and a lower one would
    // mean that they ran one after another.
    QCOMPARE(g_fx->backend().mostStreamsOpen(), 4);
    // The fifth starts once the first four have answered.
    const QList<RecordedRequest> requests = g_fx->backend().requestsTo(llm_routes::chatPath);
    QCOMPARE(requests.size(), 5);
    QCOMPARE(userTextOf(requests[4].body), descriptions[4]);
    // Each sub-run states its own goal, at its own first iteration.
    for (const QString &description : descriptions) {
        // value(0) gives an empty record when the run sent nothing, so the checks fail instead of
        // reading past the end of the list.
        const QString body = QString::fromUtf8(requestsOfRun(description).value(0).body);
        QVERIFY(body.contains(u"目标: "_s + description));
        QVERIFY(body.contains(u"当前第 1 轮迭代"_s));
    }
}

void SubAgentsTest::spawnOnTheBuiltEngine()
{
    const QStringList descriptions{u"说明方案一的要点"_s, u"说明方案二的要点"_s};
    // The parent has two answers: the first asks for the spawn, the second comes once the results
    // are back. Each sub-run needs just one.
    routeByRun({{parentText, {spawning(tasksOf(descriptions)), ScriptedAnswer::say(u"两个方案都可行。"_s)}},
                {descriptions[0], {ScriptedAnswer::say(u"方案一成本低。"_s)}},
                {descriptions[1], {ScriptedAnswer::say(u"方案二见效快。"_s)}}});

    const EngineRunOutcome outcome = runTurn(parentText);
    QCOMPARE(outcome.text, u"两个方案都可行。"_s);
    QCOMPARE(outcome.status, u"stop"_s);
    QCOMPARE(outcome.iterations, 2);
    // The parent's next request reads the merged answers as the spawn's result.
    const QList<RecordedRequest> parent = requestsOfRun(parentText);
    QCOMPARE(parent.size(), 2);
    const Json messages = json::parse(parent[1].body)->at("messages");
    QString spawnResult;
    // The spawn is the one tool call in the parent's script, so the tool message found here is its
    // result.
    for (const Json &message : messages)
        if (message.value("role", "") == "tool")
            spawnResult = json::textOf(message["content"]);
    QCOMPARE(spawnResult, u"### 子任务 t1\n方案一成本低。\n\n### 子任务 t2\n方案二见效快。\n\n---\n子任务统计: 2/2 成功, credit=0"_s);
    bool recorded = false;
    // The action is compared first because operator[] on a const Json must not be given a key that
    // is missing; other entries may have no success count.
    for (const Json &entry : outcome.trace)
        recorded = recorded || (entry.value("action", "") == "spawn_sub_agents" && entry["sub_success_count"] == 2);
    QVERIFY(recorded);
    // Each sub-run asks with the parent's prompt and the sub-task line after it.
    const QString parentPrompt = json::textOf(json::parse(parent[0].body)->at("messages")[0]["content"]);
    const QString subPrompt =
        json::textOf(json::parse(requestsOfRun(descriptions[0]).value(0).body)->at("messages")[0]["content"]);
    QVERIFY(subPrompt.contains(subTaskPromptSuffix()));
    QVERIFY(parentPrompt.contains(u"你是澜序智能助手"_s) && subPrompt.contains(u"你是澜序智能助手"_s));
}

void SubAgentsTest::subRunsStayReadOnly()
{
    QStringList executed;
    // The executor takes over the hooks, while executed stays with the test and shows which calls
    // got through to it.
    LocalToolExecutor::instance().setHooks(std::make_unique<RecordingTools>(&executed));
    const QString description = u"整理本周的要点"_s;
    // A model can name a tool it was not offered, so refusing has to work at the call as well as
    // in the list of tools. One answer asks for four withheld tools, and the next gives the
    // conclusion.
    routeByRun({{description,
                 {calling({{u"propose_write"_s, Json{{"preview", "记一条跟进"}, {"write_tool", "save_followup"},
                                                     {"write_args", {{"summary", "已沟通"}}}}},
                           {u"export_report_docx"_s, Json{{"title", "周报"}, {"content", "要点"}}},
                           {u"save_memory"_s, Json{{"content", "客户偏好周一沟通"}}},
                           {u"spawn_sub_agents"_s, Json{{"tasks", tasksOf({u"再拆一层"_s})}}}}),
                  ScriptedAnswer::say(u"本周要点：进展平稳。"_s)}}});

    const Json results = runTasks(Json::array({task("t1", description)}));
    // The refused calls do not fail the sub-task: the model reads the errors in its second request
    // and still answers.
    QVERIFY(results[0]["success"] == true);
    QCOMPARE(json::textOf(results[0]["content"]), u"本周要点：进展平稳。"_s);
    QVERIFY2(executed.isEmpty(), qPrintable(executed.join(u',')));

    const QList<RecordedRequest> requests = requestsOfRun(description);
    QCOMPARE(requests.size(), 2);
    // Offered none of them, and told it is a read-only sub-task.
    const QStringList offered = toolNamesOf(requests[0]);
    // One tool that has to be there; without this check an empty list would pass the loop below.
    QVERIFY(offered.contains(u"search_clients"_s));
    for (const QString &withheld :
         {u"propose_write"_s, u"clarify"_s, u"spawn_sub_agents"_s, u"save_memory"_s, u"export_report_docx"_s})
        QVERIFY2(!offered.contains(withheld), qPrintable(withheld));
    const QString first = QString::fromUtf8(requests[0].body);
    QVERIFY(first.contains(u"【子任务模式】你是并行子任务执行器，只做只读分析（禁止写操作），用 ≤3 轮完成并直接给出结论。"_s));
    // Each call came back as an error the model reads.
    const QString second = QString::fromUtf8(requests[1].body);
    for (const QString &withheld : {u"propose_write"_s, u"export_report_docx"_s, u"save_memory"_s})
        QVERIFY2(second.contains(u"错误: 子任务只做只读分析，不能调用「"_s + withheld + u"」"_s), qPrintable(withheld));
    // The nested spawn is turned down with the text for a missing runner and not as a write, since
    // a sub-task's run is given no runner of its own.
    QVERIFY(second.contains(u"错误: "_s + noRunnerText));
    QVERIFY(requestsOfRun(u"再拆一层"_s).isEmpty());
}

// Each row trips a different limit. In the first the call's 1 s is over long before the sub-task's
// 20 s; in the second the sub-task's 400 ms are over long before the call's 60 s.
void SubAgentsTest::limitsAbortTheRequest_data()
{
    QTest::addColumn<int>("callSeconds");
    QTest::addColumn<int>("overallMs");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");

    // A model call's time-out is the run's own answer.
    QTest::newRow("a model call past its limit")
        << 1 << 20'000 << true << llmErrorText(u"AI 响应超时（1s）"_s);
    QTest::newRow("the sub-task past its limit") << 60 << 400 << false << u"子任务执行超时（400ms）"_s;
}

void SubAgentsTest::limitsAbortTheRequest()
{
    QFETCH(int, callSeconds);
    QFETCH(int, overallMs);
    QFETCH(bool, success);
    QFETCH(QString, text);
    // Later than the limit that strikes in either row, so a run that ends sooner must have been
    // cut short.
    const int answerMs = 6000;
    const QString description = u"说明方案一的要点"_s;
    routeByRun({{description, {ScriptedAnswer::say(u"太迟了"_s, answerMs)}}});
    SubAgentLimits limits;
    limits.modelCallTimeoutSeconds = callSeconds;
    limits.overall = std::chrono::milliseconds(overallMs);

    QElapsedTimer clock;
    clock.start();
    const Json results = runTasks(Json::array({task("t1", description)}), limits);
    QVERIFY(clock.elapsed() < answerMs);
    QVERIFY(results[0]["success"] == success);
    // A run that ended with a text of its own carries it as content; one that was cut off from
    // outside carries an error instead.
    QCOMPARE(json::textOf(results[0][success ? "content" : "error"]), text);
    QVERIFY(results[0]["duration_ms"].get<qint64>() < answerMs);
    // The call that timed out is not sent a second time.
    QCOMPARE(chatRequests(), 1);
    // The request was closed, not left to answer into nothing.
    QTRY_COMPARE_WITH_TIMEOUT(g_fx->backend().abandonedStreams(), 1, 2000);
}

void SubAgentsTest::stopAbortsEverySubRequest()
{
    // Five: the second batch never starts after the stop.
    const QStringList descriptions{u"说明方案一的要点"_s, u"说明方案二的要点"_s, u"说明方案三的要点"_s,
                                   u"说明方案四的要点"_s, u"说明方案五的要点"_s};
    // No sub-run can finish before the stop, so the turn can end sooner than this only by dropping
    // the open requests.
    const int answerMs = 6000;
    QHash<QString, QList<ScriptedAnswer>> scripts{
        {parentText, {spawning(tasksOf(descriptions)), ScriptedAnswer::say(u"汇总"_s)}}};
    for (const QString &description : descriptions)
        scripts.insert(description, {ScriptedAnswer::say(u"太迟了"_s, answerMs)});
    routeByRun(scripts);
    // The user stops the turn once every sub-request is out.
    g_engine->cancelProbe = [] { return chatRequests() >= 5; };

    QElapsedTimer clock;
    clock.start();
    const EngineRunOutcome outcome = runTurn(parentText);
    QVERIFY(clock.elapsed() < answerMs);
    QCOMPARE(outcome.planStatus, u"interrupted"_s);
    QVERIFY(outcome.data["statusCode"] == 499);
    // Nothing more went out, and every sub-request was closed.
    QCOMPARE(chatRequests(), 5);
    QVERIFY(requestsOfRun(descriptions[4]).isEmpty());
    // Four and not five: the parent's own request had been answered in full before the spawn.
    QTRY_COMPARE_WITH_TIMEOUT(g_fx->backend().abandonedStreams(), 4, 2000);
}

void SubAgentsTest::subRunCreditCountsInTheParent()
{
    const auto seen = std::make_shared<Json>();
    useRunner(recordingRunner(seen, 120));
    routeByRun({{parentText, {spawning(tasksOf({u"说明方案一的要点"_s, u"说明方案二的要点"_s})),
                              ScriptedAnswer::say(u"汇总"_s)}}});

    // Two spawned runs of 120 each pass the parent's cap of 200.
    const EngineRunOutcome outcome = runTurn(parentText);
    // The second task fails, as answerTasks() fails the last of several, yet its credit counts
    // like the first one's: 120 + 120 = 240.
    QCOMPARE(outcome.creditUsed, 240);
    // The second iteration was begun but sent nothing, as the single chat request below shows.
    QCOMPARE(outcome.iterations, 2);
    // These are the two endings at the credit cap, with and without a partial answer to show; the
    // test leaves open which one it is.
    QVERIFY(outcome.status == u"degraded" || outcome.status == u"budget_exceeded");
    // The scripted 汇总 is not asked for: the cap ends the run before the model is called again.
    QCOMPARE(chatRequests(), 1);
}

void SubAgentsTest::guardAnswersWhatEscapesTheLoop_data()
{
    // A column has one type while the rows throw different ones, so a row holds a function that
    // throws and not the exception itself.
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Json>("data");

    // The whole turn's limit, whatever limit the call had.
    QTest::newRow("a time-out") << Thrower([] { throw ModelCallError::timedOut(60); })
                                << u"抱歉，AI 响应超时（90s），请稍后重试。"_s << u"timeout"_s << Json::object();
    // The code of the failed call is handed on as statusCode; the other two rows have no code and
    // carry an empty object.
    QTest::newRow("a failed model call") << Thrower([] { throw ModelCallError(u"额度已用完"_s, 402); })
                                         << llmErrorText(u"额度已用完"_s) << u"llm_error"_s
                                         << Json{{"statusCode", 402}};
    QTest::newRow("any other error") << Thrower([] { throw std::runtime_error("磁盘已满"); })
                                     << u"抱歉，处理过程中发生未知错误：磁盘已满"_s << u"error"_s << Json::object();
}

void SubAgentsTest::guardAnswersWhatEscapesTheLoop()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(Json, data);
    useRunner([thrower](Json) { return throwing(thrower); });
    // The parent calls list_clients first and spawns in its second answer, so the error comes up
    // in iteration 2, after one iteration has gone through.
    routeByRun({{parentText, {calling({{u"list_clients"_s, Json::object()}}), spawning(tasksOf({u"说明方案一的要点"_s})),
                              ScriptedAnswer::say(u"汇总"_s)}}});

    const EngineRunOutcome outcome = runTurn(parentText);
    QCOMPARE(outcome.text, text);
    QCOMPARE(outcome.status, status);
    QVERIFY2(outcome.data == data, qPrintable(json::dump(outcome.data)));
    // The count of iterations survives the error, including the one it came up in.
    QCOMPARE(outcome.iterations, 2);
    // Read as done, a goal plan would run its next part.
    QCOMPARE(outcome.planStatus, u"failed"_s);
    // list_clients ran in the first iteration, but the answer made for an escaped error carries no
    // trace of it.
    QVERIFY(outcome.trace.empty());
}

} // namespace corvana::test

#include "moc_sub_agents_test.cpp"
