// One spawn of eight sub-tasks on the loopback fake provider, which answers
// every request after a fixed 150 ms: each sub-task is one model step that
// answers at once, so the spawn is two batches of four running side by side.
// Floor, same run: the eight request bodies the sub-runs sent, posted again
// by a bare HttpClient in two batches of four in parallel. Goal: within 1.2x
// of the floor (the median of 15 rounds, each against the floor run next to
// it), and one working memory per running sub-task: the requests of a batch
// carry four different goals, each at its own first iteration.

#include "bench/bench_await.h"
#include "bench/bench_median.h"
#include "tests/data/sync/sync_fixture.h"

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/subagents/sub_agents.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/core/http/http_client.h"
#include "tests/support/fake_llm_routes.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvana;
using namespace corvana::test;
using llm_routes::ScriptedAnswer;

namespace {

constexpr int tasks = 8;
constexpr int batch = 4;
constexpr int answerMs = 150;
constexpr int rounds = 15;
constexpr double goal = 1.2;

Json subTasks()
{
    Json list = Json::array();
    for (int i = 1; i <= tasks; ++i)
        list.push_back(Json{{"task_id", json::toStd(QStringLiteral("t%1").arg(i))},
                            {"description", json::toStd(QStringLiteral("说明第 %1 个方案的要点").arg(i))}});
    return list;
}

QCoro::Task<> postAll(HttpClient &http, QString url, std::vector<QByteArray> bodies)
{
    for (std::size_t offset = 0; offset < bodies.size(); offset += batch) {
        std::vector<QCoro::Task<HttpResponse>> sending;
        for (std::size_t i = offset; i < std::min(bodies.size(), offset + batch); ++i) {
            HttpRequest request;
            request.method = "POST";
            request.path = url;
            request.body = bodies[i];
            request.headers.set("Content-Type", "application/json; charset=utf-8");
            request.responseType = ResponseType::bytes;
            sending.push_back(http.fetch(std::move(request)));
        }
        for (QCoro::Task<HttpResponse> &running : sending)
            (void)co_await running;
    }
}

// The goals the requests of one batch state, one per sub-run's memory.
int goalsIn(const QList<RecordedRequest> &requests, qsizetype first)
{
    static const QRegularExpression state(QStringLiteral("目标: ([^\\\\\"]*)\\\\n当前第 1 轮迭代"));
    QSet<QString> goals;
    for (qsizetype i = first; i < std::min(requests.size(), first + batch); ++i) {
        const QRegularExpressionMatch match = state.match(QString::fromUtf8(requests[i].body));
        if (match.hasMatch())
            goals.insert(match.captured(1));
    }
    return int(goals.size());
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    const QString url = fx.backend().baseUrl() + llm_routes::chatPath;
    const std::shared_ptr<LlmClient> client =
        createLlmClient(LlmEndpointConfig{fx.backend().baseUrl() + QStringLiteral("/v1"), QStringLiteral("sk-fake"),
                                          QStringLiteral("fake-model")},
                        QStringLiteral("openai"));
    ReactEngine engine;
    ReactEngineConfig parent;
    parent.client = client;
    parent.tools = loadToolDefinitions();
    for (const Json &definition : parent.tools)
        parent.knownToolNames.insert(toolDefinitionName(definition));
    parent.systemPrompt = QStringLiteral("你是销售助手。");
    parent.executorBinding = ExecutorBinding{&LocalToolExecutor::instance(), std::nullopt};
    const std::shared_ptr<const SubAgentContext> context = subAgentContextOf(&engine, parent);
    llm_routes::routeScriptedChat(fx.backend(), {ScriptedAnswer::say(QStringLiteral("方案要点已列出。"), answerMs)});
    HttpClient http(HttpClientOptions{});

    // The spawn, timed; answers its request bodies, none when it went astray.
    const auto runSpawn = [&](double &us) -> std::optional<QList<RecordedRequest>> {
        fx.backend().clearRequests();
        fx.backend().resetMostStreamsOpen();
        QElapsedTimer timer;
        timer.start();
        const Json results = bench::await(runSubAgents(context, subTasks()));
        us = double(timer.nsecsElapsed()) / 1e3;
        const QList<RecordedRequest> recorded = fx.backend().requestsTo(llm_routes::chatPath);
        int successes = 0;
        for (const Json &result : results)
            successes += result.value("success", false) ? 1 : 0;
        if (successes != tasks || recorded.size() != tasks || fx.backend().mostStreamsOpen() != batch) {
            std::fprintf(stderr, "the spawn went astray: %d of %d succeeded, %d requests, %d at once\n", successes,
                         tasks, int(recorded.size()), fx.backend().mostStreamsOpen());
            return std::nullopt;
        }
        return recorded;
    };
    const auto runFloor = [&](const QList<RecordedRequest> &recorded, double &us) {
        std::vector<QByteArray> bodies;
        for (const RecordedRequest &r : recorded)
            bodies.push_back(r.body);
        fx.backend().clearRequests();
        fx.backend().resetMostStreamsOpen();
        QElapsedTimer timer;
        timer.start();
        bench::await(postAll(http, url, std::move(bodies)));
        us = double(timer.nsecsElapsed()) / 1e3;
        return fx.backend().countTo(llm_routes::chatPath) == tasks && fx.backend().mostStreamsOpen() == batch;
    };

    // A first round of each warms the connections up.
    double us = 0;
    const std::optional<QList<RecordedRequest>> bodies = runSpawn(us);
    if (!bodies || !runFloor(*bodies, us))
        return 2;
    const int memories[] = {goalsIn(*bodies, 0), goalsIn(*bodies, batch)};
    std::vector<double> ours, floor, ratios;
    for (int r = 0; r < rounds; ++r) {
        double spawnUs = 0;
        double floorUs = 0;
        // Each goes first in every other round, so neither gains from the order.
        if (r % 2 == 1 && !runFloor(*bodies, floorUs))
            return 2;
        if (!runSpawn(spawnUs))
            return 2;
        if (r % 2 == 0 && !runFloor(*bodies, floorUs))
            return 2;
        ours.push_back(spawnUs);
        floor.push_back(floorUs);
        ratios.push_back(spawnUs / floorUs);
    }
    const double ratio = bench::median(ratios);
    std::printf("sub-agents spawn of %d  %9.1f us  floor %9.1f us  ratio %5.3f\n", tasks, bench::median(ours), bench::median(floor),
                ratio);
    std::printf("working memories per batch of %d running sub-tasks: %d, %d\n", batch, memories[0], memories[1]);
    const bool ok = ratio <= goal && memories[0] == batch && memories[1] == batch;
    std::printf("%s\n", ok ? "ok" : "SLOW");
    return ok ? 0 : 1;
}
