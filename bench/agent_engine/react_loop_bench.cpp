// One scripted analysis run of the agent loop on the loopback fake provider:
// 19 tool steps rotating five read tools (each answered with about 4 KB of
// JSON by a stub), then a 300-character answer with figures, which the
// critic's fact check reviews and passes — 20 model steps and the review.
// Floor, same run: the request bodies the loop sent, replayed in order
// through the same client, with the same stub called between them. Goal:
// within 1.15x of the floor: the median of 31 rounds, each against the floor
// run next to it. Calls are awaited on a plain event loop.

#include "bench/bench_await.h"
#include "bench/bench_median.h"
#include "tests/data/sync/sync_fixture.h"

#include "app/agent/engine/loop/react_loop.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_route.h"
#include "tests/support/fake_llm_routes.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvana;
using namespace corvana::test;
using llm_routes::ScriptedAnswer;

namespace {

constexpr int toolSteps = 19;
constexpr int rounds = 31;
constexpr double goal = 1.15;

struct ToolCall
{
    QString name;
    Json args;
};

// Five read tools in turn: a tool of the last two steps would be refused.
const std::vector<ToolCall> &rotation()
{
    static const std::vector<ToolCall> tools{
        {QStringLiteral("search_clients"), Json{{"query", "华兴"}}},
        {QStringLiteral("get_client_summary"), Json{{"client_name", "华兴机械"}}},
        {QStringLiteral("list_clients"), Json::object()},
        {QStringLiteral("get_followups"), Json{{"client_id", "c1"}}},
        {QStringLiteral("get_sales_stats"), Json::object()},
    };
    return tools;
}

// About 4 KB of rows under the key each tool answers with, never empty; the
// totals are the figures the answer states.
QString reply(const QString &tool)
{
    Json body = Json::object();
    const char *key = "clients";
    qint64 total = 128;
    if (tool == u"get_client_summary") {
        body["name"] = "华兴机械";
        key = "recent";
        total = 37;
    } else if (tool == u"get_followups") {
        key = "followups";
        total = 37;
    } else if (tool == u"get_sales_stats") {
        key = "deals";
        total = 9;
    }
    body["total"] = total;
    Json rows = Json::array();
    for (int i = 0; json::dump(body).size() + json::dump(rows).size() < 4096; ++i)
        rows.push_back(Json{{"id", json::toStd(QStringLiteral("c%1").arg(i))},
                            {"name", json::toStd(QStringLiteral("华兴机械%1号").arg(i))},
                            {"industry", "制造业"},
                            {"stage", "negotiating"},
                            {"amount", 120000 + i * 500},
                            {"summary", json::toStd(QStringLiteral("第 %1 次跟进，客户询价并确认交期").arg(i))}});
    body[key] = std::move(rows);
    return json::dump(body);
}

class StubTools : public LocalToolHooks
{
public:
    StubTools()
    {
        for (const ToolCall &call : rotation())
            m_replies.insert(call.name, reply(call.name));
    }

    QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json) override
    {
        ++calls;
        co_return m_replies.value(name);
    }

    int calls = 0;

private:
    QHash<QString, QString> m_replies;
};

// Every count is one the tools answered; the other figures are sums and rates.
QString finalAnswer()
{
    QString text = QStringLiteral("本月分析：当前共有 128 家客户，近期跟进 37 次，成交 9 笔。");
    const QStringList figures{QStringLiteral("签约金额 360 万元，环比增长 12%；"), QStringLiteral("回款 245 万元，回款率 68%；"),
                              QStringLiteral("平均客单价 40 万元，同比增长 8%；")};
    for (int i = 0; text.size() + figures[i % 3].size() <= 299; ++i)
        text += figures[i % 3];
    text += QString(300 - text.size(), u'。');
    return text;
}

QList<ScriptedAnswer> script()
{
    QList<ScriptedAnswer> answers;
    for (int i = 0; i < toolSteps; ++i) {
        const ToolCall &call = rotation()[std::size_t(i) % rotation().size()];
        ScriptedAnswer answer;
        answer.toolCalls.push_back(Json{{"name", json::toStd(call.name)}, {"arguments", call.args}});
        answers.append(answer);
    }
    answers.append(ScriptedAnswer::say(finalAnswer()));
    answers.append(ScriptedAnswer::say(QStringLiteral(R"({"passed": true, "severity": "pass", "issues": []})")));
    return answers;
}

QCoro::Task<> dropEvent(QString, Json)
{
    co_return;
}

ReactLoopInputs inputs(const std::shared_ptr<LlmClient> &client, const Json &tools, const QSet<QString> &names)
{
    const QString goal = QStringLiteral("分析一下本月客户和跟进的整体情况");
    ReactLoopInputs in;
    in.userInput = goal;
    in.memory = WorkingMemory::create(goal);
    in.memory.metadata["intent_id"] = "INT-CRM-ANALYSIS";
    in.sink = &dropEvent;
    in.modelCaller = buildModelCaller({}, client);
    in.criticCaller = buildModelCaller({}, client, ModelCallerUse::critic);
    in.maxIterations = toolSteps + 1;
    in.tools = tools;
    in.knownToolNames = names;
    in.systemPrompt = QStringLiteral("你是销售助手。");
    in.binding = ExecutorBinding{&LocalToolExecutor::instance(), std::nullopt};
    return in;
}

// The bodies as the client would send them again.
std::vector<LlmChatRequest> requestsOf(const QList<RecordedRequest> &recorded)
{
    std::vector<LlmChatRequest> requests;
    for (const RecordedRequest &r : recorded) {
        const Json body = json::parse(r.body).value_or(Json::object());
        LlmChatRequest request(body.value("max_tokens", 0), body.value("messages", Json::array()));
        request.temperature = body.value("temperature", 0.7);
        if (body.contains("tools")) {
            request.tools = body["tools"];
            request.toolChoice = QString::fromStdString(body.value("tool_choice", std::string("auto")));
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

// Wall time, and the CPU time of the whole process (the client's network
// thread and the fake backend included): the steadier figure on a busy machine.
struct Spent
{
    double wallUs = 0;
    double cpuUs = 0;
};

double processCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

class Stopwatch
{
public:
    Stopwatch() : m_cpu(processCpuUs()) { m_wall.start(); }
    [[nodiscard]] Spent spent() const { return {double(m_wall.nsecsElapsed()) / 1e3, processCpuUs() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    auto stubHooks = std::make_unique<StubTools>();
    StubTools &stub = *stubHooks;
    LocalToolExecutor::instance().setHooks(std::move(stubHooks));
    const std::shared_ptr<LlmClient> client =
        createLlmClient(LlmEndpointConfig{fx.backend().baseUrl() + QStringLiteral("/v1"), QStringLiteral("sk-fake"),
                                          QStringLiteral("fake-model")},
                        QStringLiteral("openai"));
    const Json tools = loadToolDefinitions();
    QSet<QString> names;
    for (const Json &definition : tools)
        names.insert(toolDefinitionName(definition));
    const QList<ScriptedAnswer> answers = script();

    // The loop's run, timed; answers its request bodies, none when it went astray.
    const auto runLoop = [&](Spent &us) -> std::optional<QList<RecordedRequest>> {
        llm_routes::routeScriptedChat(fx.backend(), answers);
        fx.backend().clearRequests();
        stub.calls = 0;
        ReactLoopInputs in = inputs(client, tools, names);
        const Stopwatch timer;
        const ReactRunResult result = bench::await(ReactLoop::run(std::move(in)));
        us = timer.spent();
        const QList<RecordedRequest> recorded = fx.backend().requestsTo(llm_routes::chatPath);
        if (result.status != u"done" || result.iterations != toolSteps + 1 || stub.calls != toolSteps
            || recorded.size() != toolSteps + 2) {
            std::fprintf(stderr, "the scripted run went astray: %s after %d steps, %d tool calls, %d requests\n",
                         qPrintable(result.status), result.iterations, stub.calls, int(recorded.size()));
            if (!result.trace.empty())
                std::fprintf(stderr, "%s\n", qPrintable(json::dump(result.trace.back())));
            return std::nullopt;
        }
        return recorded;
    };
    // The same bodies on the same client, the stub called between them; false
    // when a body went out otherwise than the loop sent it.
    const auto runFloor = [&](const QList<RecordedRequest> &recorded, Spent &us) {
        std::vector<LlmChatRequest> requests = requestsOf(recorded);
        llm_routes::routeScriptedChat(fx.backend(), answers);
        fx.backend().clearRequests();
        const Stopwatch timer;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            (void)bench::await(client->chat(std::move(requests[i])));
            if (i < std::size_t(toolSteps)) {
                const ToolCall &call = rotation()[i % rotation().size()];
                (void)bench::await(LocalToolExecutor::instance().execute(call.name, call.args));
            }
        }
        us = timer.spent();
        const QList<RecordedRequest> replayed = fx.backend().requestsTo(llm_routes::chatPath);
        for (qsizetype i = 0; i < recorded.size(); ++i) {
            if (replayed.value(i).body != recorded[i].body) {
                std::fprintf(stderr, "the floor sent another body than the loop at request %d\n", int(i));
                return false;
            }
        }
        return true;
    };

    // A first round of each warms the connection and the caches up.
    Spent us;
    const std::optional<QList<RecordedRequest>> bodies = runLoop(us);
    if (!bodies || !runFloor(*bodies, us))
        return 2;
    std::vector<Spent> ours;
    std::vector<Spent> floor;
    for (int r = 0; r < rounds; ++r) {
        // Each goes first in every other round, so neither gains from the order.
        if (r % 2 == 1) {
            if (!runFloor(*bodies, us))
                return 2;
            floor.push_back(us);
        }
        const std::optional<QList<RecordedRequest>> sent = runLoop(us);
        if (!sent)
            return 2;
        ours.push_back(us);
        for (qsizetype i = 0; i < sent->size(); ++i) {
            if ((*sent)[i].body != (*bodies)[i].body) {
                std::fprintf(stderr, "the loop sent another body than in its first round at request %d\n", int(i));
                return 2;
            }
        }
        if (r % 2 == 0) {
            if (!runFloor(*bodies, us))
                return 2;
            floor.push_back(us);
        }
    }

    // Each round against the floor next to it: the load of the machine drifts
    // slower than a round.
    const auto figures = [&](double Spent::*of, const char *name) {
        std::vector<double> loopUs, floorUs, ratios, extra;
        for (std::size_t r = 0; r < ours.size(); ++r) {
            loopUs.push_back(ours[r].*of);
            floorUs.push_back(floor[r].*of);
            ratios.push_back(ours[r].*of / (floor[r].*of));
            extra.push_back(ours[r].*of - floor[r].*of);
        }
        const double ratio = bench::median(ratios);
        std::printf("react loop %-4s %9.1f us  floor %9.1f us  ratio %5.3f  per step %+7.1f us\n", name,
                    bench::median(loopUs), bench::median(floorUs), ratio, bench::median(extra) / (toolSteps + 1));
        return ratio;
    };
    const double ratio = figures(&Spent::wallUs, "wall");
    figures(&Spent::cpuUs, "cpu");
    std::printf("%s\n", ratio <= goal ? "ok" : "SLOW");
    return ratio <= goal ? 0 : 1;
}
