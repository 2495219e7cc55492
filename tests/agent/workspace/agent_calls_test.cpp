/*
 * Runs the agent_api calls against a fake backend and compares three things: the value that comes
 * back, the requests that were recorded and the log lines that were written. Each test sets a
 * route on the fixture first, then runs the task to its end, and only then reads the records. A
 * failed fetch gives no value and one log line. Lists are read more loosely than the brief: a bad
 * element is skipped and logged while the rest is kept.
 */
#include "tests/agent/workspace/agent_calls_test.h"

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "tests/agent/workspace/workspace_backend_fixture.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace corvana;
using namespace corvana::test;

namespace {

// Made in init() and destroyed in cleanup(), so each data row has its own. The tests compare exact
// counts of requests and log lines, and records kept from an earlier row would spoil them.
std::unique_ptr<WorkspaceBackendFixture> g_callsFixture;

// The text must be valid JSON, because value() expects the parse to have succeeded.
Json callsJson(const char *text)
{
    return json::parse(QByteArray(text)).value();
}

// Two values here must be converted on reading: the number 7 among the bullets comes back as the
// text "7", and the quick action has no text of its own, so its label serves as both.
const char *const kFullBrief = R"({"pending_count": 3, "oldest_pending_hours": 30, "suggest_followup_count": 2,
  "today_new_clients": 1, "today_new_followups": 4, "total_clients": 12,
  "bullets": ["今天有 3 条待确认", 7],
  "quick_actions": [{"id": "q1", "label": "今天先跟进谁？"}],
  "suggest_followup": [{"client_id": "c1", "name": "华东"}]})";

} // namespace

void AgentCallsTest::init()
{
    g_callsFixture = std::make_unique<WorkspaceBackendFixture>();
}

void AgentCallsTest::cleanup()
{
    g_callsFixture.reset();
}

void AgentCallsTest::briefIsReadStrictly_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("read");
    QTest::newRow("whole") << QByteArray(kFullBrief) << 200 << true;
    QTest::newRow("empty object, defaults") << QByteArray("{}") << 200 << true;
    // Dropped keys are still checked: the whole brief fails.
    QTest::newRow("total_clients as text") << QByteArray(R"({"total_clients": "12"})") << 200 << false;
    // A real number is refused, not cut down to 3.
    QTest::newRow("pending_count as real") << QByteArray(R"({"pending_count": 3.5})") << 200 << false;
    QTest::newRow("quick action id a number") << QByteArray(R"({"quick_actions": [{"id": 1, "label": "x"}]})")
                                              << 200 << false;
    QTest::newRow("suggestion not a map") << QByteArray(R"({"suggest_followup": ["c1"]})") << 200 << false;
    QTest::newRow("bullets not a list") << QByteArray(R"({"bullets": "x"})") << 200 << false;
    QTest::newRow("not an object") << QByteArray("[]") << 200 << false;
    // The same body is readable in the "empty object" row, so here the status alone makes the call
    // fail.
    QTest::newRow("server error") << QByteArray("{}") << 500 << false;
}

void AgentCallsTest::briefIsReadStrictly()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, read);
    auto &f = *g_callsFixture;
    f.backend.route("GET", FakeAgentWorkspaceRoutes::briefPath(), FakeReply::json(body, status));

    const auto brief = runTaskValue(agent_api::fetchAgentBrief());
    QCOMPARE(brief.has_value(), read);
    const auto requests = f.routes.requestsTo(FakeAgentWorkspaceRoutes::briefPath());
    // Exactly one: a failed call is not repeated, not even after a 500.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The test has to leave here, because after a failure there is no brief to dereference below.
    if (!read) {
        QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("获取 Agent 简报")), 1);
        return;
    }
    // This compares the bytes, not the pointers. Of the readable rows, "whole" goes in here and
    // "{}" takes the other branch, where missing keys must give 0 and an empty list.
    if (body == kFullBrief) {
        QCOMPARE(brief->pendingCount, 3);
        QCOMPARE(brief->suggestFollowupCount, 2);
        QCOMPARE(brief->todayNewClients, 1);
        QCOMPARE(brief->bullets, (QStringList{QStringLiteral("今天有 3 条待确认"), QStringLiteral("7")}));
        QCOMPARE(brief->quickActions.size(), 1);
        QCOMPARE(brief->quickActions.first().label, QStringLiteral("今天先跟进谁？"));
        QCOMPARE(brief->quickActions.first().text, QStringLiteral("今天先跟进谁？"));
    } else {
        QCOMPARE(brief->pendingCount, 0);
        QVERIFY(brief->bullets.isEmpty());
    }
}

// Four elements go in and two come out. a2 is dropped because its item_count is text, and "a4"
// because it is no object, which makes the two log lines. a3 stays although its created_at cannot
// be read.
void AgentCallsTest::actionListSkipsABadRecord()
{
    auto &f = *g_callsFixture;
    f.routes.routeActions(callsJson(R"([
      {"id": "a1", "trigger_tool": "save_followup", "status": "committed", "created_at": "2026-03-03T09:05:00",
       "item_count": 3, "plan_id": "p1", "plan_step_count": 2, "quick_undo_deadline": "2026-03-03T09:10:00Z"},
      {"id": "a2", "item_count": "3", "intent_summary": "机密的请求"},
      {"id": "a3", "created_at": "not a date", "rolled_back_at": "2026-03-03T10:00:00Z"},
      "a4"])"));

    // Taken before the call, so that the time a3 gets in place of its unreadable one can be
    // checked against it.
    const DateTime before = DateTime::now();
    const auto records = runTaskValue(agent_api::listActions());
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    const auto &first = records->at(0);
    QCOMPARE(first.id, QStringLiteral("a1"));
    QCOMPARE(first.triggerTool, QStringLiteral("save_followup"));
    QCOMPARE(first.itemCount, 3);
    QCOMPARE(first.planId, std::optional<QString>(QStringLiteral("p1")));
    QCOMPARE(first.planStepCount, std::optional<int>(2));
    // A time without a zone is read as local time, while the undo deadline ends in Z and is read
    // as UTC.
    QCOMPARE(first.createdAt, DateTime::local(2026, 3, 3, 9, 5));
    QCOMPARE(first.quickUndoDeadline, std::optional<DateTime>(DateTime::utc(2026, 3, 3, 9, 10)));
    QVERIFY(!first.rolledBackAt);
    QVERIFY(!first.intentSummary);
    const auto &third = records->at(1);
    QCOMPARE(third.id, QStringLiteral("a3"));
    QVERIFY(third.createdAt >= before); // an unreadable time is now
    QCOMPARE(third.itemCount, 0);
    QVERIFY(third.rolledBackAt);

    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("跳过无法读取的 actions")), 2);
    // This text sits in the skipped a2: the log tells of the skip without quoting the record.
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("机密的请求")), 0);
    const auto requests = f.routes.requestsTo(FakeAgentWorkspaceRoutes::actionsPath());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // listActions() was called without arguments, so 10 is the limit it sends by default.
    QCOMPARE(requests.first().query(QStringLiteral("limit")), QStringLiteral("10"));
}

void AgentCallsTest::actionListFailures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // With status 200 this body would be an empty list, so the status must be looked at before the
    // body counts.
    QTest::newRow("server error") << QByteArray("[]") << 500;
    QTest::newRow("not a list") << QByteArray(R"({"items": []})") << 200;
}

void AgentCallsTest::actionListFailures()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    g_callsFixture->backend.route("GET", FakeAgentWorkspaceRoutes::actionsPath(), FakeReply::json(body, status));
    // No value, rather than an empty list, lets a caller tell a failure from a list with no
    // actions.
    QVERIFY(!runTaskValue(agent_api::listActions()));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("获取 Agent 操作记录")), 1);
}

void AgentCallsTest::interruptTellsTheBackend_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("told");
    QTest::newRow("accepted") << 200 << true;
    QTest::newRow("refused") << 500 << false;
}

void AgentCallsTest::interruptTellsTheBackend()
{
    QFETCH(int, status);
    QFETCH(bool, told);
    auto &f = *g_callsFixture;
    // Unescaped, the slash would split the id into two path segments and the hash would start a
    // fragment, cutting off "/interrupt".
    const QString partner = QStringLiteral("p/1#x");
    f.routes.routeInterrupt(partner, status);

    QCOMPARE(runTaskValue(agent_api::interrupt(partner)), told);
    const auto requests = f.routes.requestsTo(FakeAgentWorkspaceRoutes::interruptPath(partner));
    QCOMPARE(requests.size(), 1);
    // FullyEncoded is needed: by default path() decodes, so %2F would look like a plain slash and
    // a wrong split would go unseen.
    QCOMPARE(requests.first().url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/agent/sessions/p%2F1%23x/interrupt"));
    QCOMPARE(requests.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QVERIFY(requests.first().body.isEmpty());
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("中断 Agent 执行")), told ? 0 : 1);
}

// The backend refuses with 500, and the workspace must still be released: it is no longer busy,
// its generation has moved on and whoever waits on streamDone is woken. A failing server must not
// leave the workspace stuck.
void AgentCallsTest::interruptRemoteRunStopsFirst()
{
    auto &f = *g_callsFixture;
    f.routes.routeInterrupt(QStringLiteral("p1"), 500);
    AgentWorkspace workspace;
    workspace.busy = true;
    auto done = std::make_shared<CompletionSignal>();
    workspace.streamDone = done;
    const int generation = workspace.sendGeneration;

    QVERIFY(runTask(agent_api::interruptRemoteRun(&workspace, QStringLiteral("p1"))));
    QVERIFY(!workspace.busy);
    QVERIFY(workspace.sendGeneration > generation);
    QVERIFY(done->isDone());
    QCOMPARE(f.routes.requestsTo(FakeAgentWorkspaceRoutes::interruptPath(QStringLiteral("p1"))).size(), 1);
}

// Five messages go in and two come out, with one log line for each of the three skipped. m2 fails
// on a plan_id that is a number, while the null plan_id of m3 is accepted. m4 has a card that is
// text, and m5 a force_manual that is text. Unlike an action, a message with an unreadable time
// gets no time at all, not the present one.
void AgentCallsTest::historySkipsBadElements()
{
    auto &f = *g_callsFixture;
    f.routes.routeMessages(QStringLiteral("p1"), callsJson(R"([
      {"id": "m1", "role": "user", "content": "你好", "created_at": "2026-03-03T09:05:00Z", "intent": "chat"},
      {"id": "m2", "role": "assistant", "content": "机密的回答", "plan_id": 42},
      {"id": "m3", "role": "assistant", "content": "答", "cards": [{"type": "artifact"}], "confidence": 0.8,
       "force_manual": true, "react_process_json": "[]", "created_at": "yesterday", "plan_id": null},
      {"id": "m4", "cards": ["x"]},
      {"id": "m5", "force_manual": "yes"}])"));

    const auto messages = runTaskValue(agent_api::getMessages(QStringLiteral("p1")));
    QVERIFY(messages);
    QCOMPARE(messages->size(), 2);
    QCOMPARE(messages->at(0).id, QStringLiteral("m1"));
    QCOMPARE(messages->at(0).createdAt, std::optional<DateTime>(DateTime::utc(2026, 3, 3, 9, 5)));
    const auto &answer = messages->at(1);
    QCOMPARE(answer.id, QStringLiteral("m3"));
    QCOMPARE(answer.cards.size(), 1);
    QCOMPARE(answer.confidence, std::optional<double>(0.8));
    QVERIFY(answer.forceManual);
    QCOMPARE(answer.processJson, std::optional<QString>(QStringLiteral("[]")));
    QVERIFY(!answer.createdAt); // unreadable: none, the message stays
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("跳过无法读取的 messages")), 3);
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("机密的回答")), 0);
    const auto requests = f.routes.requestsTo(FakeAgentWorkspaceRoutes::messagesPath(QStringLiteral("p1")));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
}

void AgentCallsTest::historyFailures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("logged");
    QTest::newRow("not found") << QByteArray("[]") << 404 << 1;
    // An object wrapped around the list is not unwrapped; it counts as a failure even with status
    // 200.
    QTest::newRow("not a list") << QByteArray(R"({"messages": []})") << 200 << 1;
}

void AgentCallsTest::historyFailures()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, logged);
    g_callsFixture->routes.routeMessages(QStringLiteral("p1"), FakeReply::json(body, status));
    QVERIFY(!runTaskValue(agent_api::getMessages(QStringLiteral("p1"))));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("获取 Agent 消息历史")), logged);
}

void AgentCallsTest::reactStatusAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("runStatus"); // empty: none
    QTest::newRow("running") << QByteArray(R"({"status": "running", "step": 2})") << 200 << QStringLiteral("running");
    QTest::newRow("a list") << QByteArray(R"(["done"])") << 200 << QString();
    QTest::newRow("server error") << QByteArray("{}") << 503 << QString();
}

void AgentCallsTest::reactStatusAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, runStatus);
    auto &f = *g_callsFixture;
    // The body is parsed before it is routed, so each row must hold valid JSON.
    f.routes.routeReactStatus(QStringLiteral("p 1"), json::parse(body).value(), status);
    const auto answer = runTaskValue(agent_api::getReactStatus(QStringLiteral("p 1")));
    // An empty runStatus stands for "no answer". The list with status 200 falls under it too: an
    // answer has to be an object.
    QCOMPARE(answer.has_value(), !runStatus.isEmpty());
    if (answer)
        QCOMPARE(json::stringAt(*answer, "status").value_or(QString()), runStatus);
    const auto requests = f.routes.requestsTo(FakeAgentWorkspaceRoutes::reactStatusPath(QStringLiteral("p 1")));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("按 Session 查询 ReAct 状态")), answer ? 0 : 1);
}

#include "moc_agent_calls_test.cpp"
