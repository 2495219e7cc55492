// Opening a partner's conversation from the server (WorkspaceSession's
// openConversation over loadServerConversation): a history of 500 messages,
// each with a 20-step process text and two cards, served by the loopback fake
// on a thread of its own (a real server is another process), read into
// conversation rows and filled into the model. Floor in the same run: the same GET by a bare
// HttpClient, its body decoded and each process text parsed by the same JSON
// parser. The longest gap of the UI thread (a 1 ms timer's ticks) is reported
// for the open.
// Run by hand: build/bench/agent_workspace/bench-workspace-open.

#include "app/agent/workspace/session/stream_recovery.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/core/api_client.h"
#include "app/core/http/http_client.h"
#include "app/core/json.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "bench/bench_await.h"
#include "bench/bench_elapsed.h"
#include "bench/bench_median.h"
#include "tests/support/fake_agent_workspace_routes.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace corvana;
using namespace corvana::test;
using corvana::bench::await;
using corvana::bench::elapsedMs;

namespace {

constexpr int messageCount = 500;
// Steps 0-19 spread over iterations 1 to 5, so one message gives five process rows, two cards and
// one answer, eight in all. The exit check multiplies by that 8, so a change here or in the cards
// has to be carried over to it.
constexpr int stepsPerMessage = 20;
constexpr int rounds = 11;
// The partner reply in WorkspaceServerThread repeats this id as a literal in its JSON, so the two
// must change together.
const QString benchPartner = QStringLiteral("p-bench");

// Built once, before any timing. The steps are encoded twice: first dumped to text, then stored as
// a string inside the message, so a reader has to parse each process text again after the body.
QByteArray historyBody()
{
    Json list = Json::array();
    for (int i = 0; i < messageCount; ++i) {
        Json steps = Json::array();
        for (int s = 0; s < stepsPerMessage; ++s) {
            Json call = Json::object();
            call["name"] = s % 2 ? "search_clients" : "get_client_summary";
            call["args"] = Json{{"q", "华东区域的客户 " + std::to_string(s)}, {"limit", 20}};
            Json step = Json::object();
            // Four steps to an iteration: s = 0-3 give 1, s = 4-7 give 2, s = 16-19 give 5.
            step["iteration"] = 1 + s / 4;
            // Steps 4, 9, 14 and 19 are thoughts, at most one in an iteration, so every iteration
            // keeps at least three tool calls.
            step["action"] = s % 5 == 4 ? "think" : "tool_call";
            step["tool_calls"] = Json::array({call});
            step["degraded"] = s % 7 == 0;
            step["observation_summary"] = "找到 " + std::to_string(s + 3) + " 位客户，最近一次跟进在上周";
            steps.push_back(step);
        }
        Json message = Json::object();
        message["id"] = "m" + std::to_string(i);
        message["role"] = "assistant";
        message["content"] = "这是第 " + std::to_string(i) + " 条回答：先跟进华东区域的三位客户，再整理报价。";
        // All messages share one time, so the time cannot order them; their place in the array
        // does.
        message["created_at"] = "2026-03-03T09:05:00Z";
        message["cards"] = Json::array({Json{{"type", "artifact"}, {"title", "客户画像"}, {"artifact_id", "a1"}},
                                        Json{{"type", "war_report"}, {"summary", "本周战报"}}});
        message["confidence"] = 0.8;
        message["react_process_json"] = json::toStd(json::dump(steps));
        list.push_back(message);
    }
    return json::dumpBytes(list);
}

// The fake backend on its own thread; every call to it goes through that
// thread's queue.
class WorkspaceServerThread
{
public:
    // Blocks until the routes are set, so baseUrl() is filled in when the constructor returns. The
    // thread has to run and own m_context before onServer() is called: with the context still on
    // the calling thread, the blocking call would wait for itself.
    explicit WorkspaceServerThread(QByteArray body)
    {
        m_thread.start();
        m_context->moveToThread(&m_thread);
        onServer([this, body] {
            // Made inside the queued call so that the QObjects it creates belong to the server
            // thread and get their events there.
            m_backend = std::make_unique<FakeBackend>();
            FakeAgentWorkspaceRoutes routes(*m_backend);
            routes.routeMessages(benchPartner, FakeReply::json(body));
            m_backend->route("GET", QStringLiteral("/api/v1/agent/partners/") + benchPartner,
                             FakeReply::json(R"({"id": "p-bench"})"));
            m_url = m_backend->baseUrl();
        });
    }
    // The backend goes first, on its own thread, while that thread's event loop still runs. The
    // context is deleted there too, at the latest as the thread finishes. wait() must come before
    // the members die, since destroying a running QThread aborts the program.
    ~WorkspaceServerThread()
    {
        onServer([this] { m_backend.reset(); });
        m_context->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    [[nodiscard]] QString baseUrl() const { return m_url; }

    // Runs the work on the server thread and returns when it is done, so the work may refer to the
    // caller's locals. Never call it from the server thread itself: a blocking queued call to
    // one's own thread deadlocks.
    template<typename Work>
    void onServer(Work work)
    {
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    // Has no parent, because an object with a parent cannot be moved to another thread; the
    // destructor hands it to deleteLater().
    QObject *m_context = new QObject;
    std::unique_ptr<FakeBackend> m_backend;
    QString m_url;
};

// The longest stretch between two ticks of a 1 ms timer on this thread.
class GapWatch
{
public:
    GapWatch()
    {
        m_timer.setInterval(1);
        // The lambda holds this, so the watch must stay where it was built. The connection ends
        // with m_timer, which is a member. Ticks arrive only while this thread's event loop runs,
        // which is what makes a blocked thread show as a gap.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // Ticks at 1.0, 2.1 and 9.4 ms leave 7.3 ms as the longest gap.
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    // Clears the last round's result. The clock restarts with m_last at 0, so the wait for the
    // first tick counts as a gap too.
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        // The stretch after the last tick counts as well: with ticks at 1 and 2 ms and a stop at
        // 30 ms the result is 28 ms, which no tick would have recorded.
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    ServiceLocator::resetForTests();
    await(ServiceLocator::init());

    const QByteArray body = historyBody();
    // Declared before the bare client and the session, so it is destroyed after both and they
    // never outlive their server.
    WorkspaceServerThread server(body);
    ApiClient &api = ApiClient::instance();
    api.setBaseUrl(server.baseUrl());
    api.setDeviceId(QStringLiteral("dev-bench"));
    api.session().tenantId = QStringLiteral("t-1");
    api.setAuthorizationToken(QStringLiteral("tok"));

    HttpClientOptions bareOptions;
    bareOptions.baseUrl = server.baseUrl();
    HttpClient bare(bareOptions);
    const QString path = agent_api::messagesPath(benchPartner);

    WorkspaceSession::Services services;
    services.loadServerConversation = [](QString partnerId) { return loadServerConversation(std::move(partnerId)); };
    WorkspaceSession session(nullptr, std::move(services));

    std::vector<double> floors, opens, ratios, gaps;
    qsizetype rows = 0;
    qsizetype floorSteps = 0;
    GapWatch watch;
    for (int round = 0; round < rounds; ++round) {
        const double floor = elapsedMs([&] {
            HttpRequest request;
            request.path = path;
            request.setQueryParameter(QStringLiteral("device_id"), QStringLiteral("dev-bench"));
            const HttpResponse response = await(bare.fetch(request));
            // Set back each round, so the printed figure is one round's count: 500 messages of 20
            // steps, 10000.
            floorSteps = 0;
            for (const Json &message : response.data)
                if (const auto process = json::parse(QString::fromStdString(message["react_process_json"].get<std::string>())))
                    floorSteps += qsizetype(process->size());
        });
        // Started after the floor has run, so the gap belongs to the open alone.
        watch.start();
        const double open = elapsedMs([&] {
            await(session.openConversation(benchPartner));
            rows = session.model()->messages().size();
        });
        gaps.push_back(watch.stopMs());
        floors.push_back(floor);
        opens.push_back(open);
        ratios.push_back(open / floor);
    }

    std::printf("history: %d messages, %d process steps and 2 cards each, %.2f MiB\n", messageCount,
                stepsPerMessage, double(body.size()) / (1 << 20));
    // The ratio is the median of the per-round ratios, so it need not equal the quotient of the
    // two medians printed beside it.
    std::printf("openConversation (activation, GET, %lld rows into the model): %.2f ms; floor (bare GET + JSON of body and "
                "process texts, %lld steps): %.2f ms: %.2fx (goal <= 1.5x)\n",
                static_cast<long long>(rows), bench::median(opens), static_cast<long long>(floorSteps),
                bench::median(floors), bench::median(ratios));
    std::printf("longest UI-thread gap during the open: %.2f ms (median of %d rounds), %.2f ms at most\n",
                bench::median(gaps), rounds, *std::max_element(gaps.begin(), gaps.end()));
    // The timings and goals are only printed; the exit code depends on the row count alone, 4000
    // for 500 messages.
    ServiceLocator::resetForTests();
    PreferencesStore::resetInstanceForTests();
    // Each message: its process rows (iterations 1-5 hold tool calls), two cards, the answer.
    return rows == qsizetype(messageCount) * 8 ? 0 : 1;
}
