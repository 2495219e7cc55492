/*
 * Drives the handling of broken agent streams, and the reading of server history, against a fake
 * backend. A failed stream goes through handleStreamError, whose effects (texts shown, messages
 * replaced, run completed) are recorded and compared, together with the requests that reached the
 * backend and the log lines written. Further tests turn server messages into chat rows, load a
 * conversation, and reconcile a shown one after its stream. Each test registers its routes on a
 * shared fixture before it starts a task. Rows are compared as one compact string, so order, ids
 * and statuses are checked together.
 */
#include "tests/agent/workspace/stream_recovery_test.h"

#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/stream_recovery.h"
#include "app/core/json_reader.h"
#include "tests/agent/workspace/workspace_backend_fixture.h"
#include "tests/support/clock_at.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace corvana;
using namespace corvana::test;

namespace {

// Qt Test runs init() and cleanup() around each data row, so routes and recorded requests belong
// to one row and the request counts start from zero.
std::unique_ptr<WorkspaceBackendFixture> g_recoveryFixture;

// Two tests spell this id out in the literal path "/api/v1/agent/partners/p1", so a new value must
// be changed there too.
const QString kRecoveryPartner = QStringLiteral("p1");

// The test texts wrap long JSON over lines, also inside the process strings.
Json recoveryJson(QByteArray text)
{
    // JSON forbids a raw line break inside a string, while between tokens a space serves as well.
    // Only real breaks are replaced; an escaped one, backslash and n, would stay.
    return json::parse(text.replace('\n', ' ')).value();
}

// "id:type[:text]" per row; tool rows "id:tools#iteration:name=status=result,…".
QString describeRows(const QList<ChatMessage> &rows)
{
    QStringList parts;
    for (const ChatMessage &m : rows) {
        QString part = m.id + u':' + valueName(m.type);
        // Tool rows print their calls instead of a text. A missing iteration shows as -1, which
        // keeps it apart from a real 0.
        if (m.type == ChatMessageType::agentToolCall) {
            QStringList calls;
            // section() drops the enum text up to its first dot, leaving "success" or "degraded".
            // A call without a result ends in a bare "=", as in "count_clients=success=".
            for (const ToolCallPtr &call : m.toolCalls)
                calls << call->name() + u'=' + enumText(call->status()).section(u'.', 1) + u'='
                        + call->result().value_or(QString());
            part += u'#' + QString::number(m.iteration.value_or(-1)) + u':' + calls.join(u',');
        } else if (m.text) {
            // A text that is present but empty still adds its colon, so "m:agentText:" differs
            // from a row with no text, such as "m_card_0:card".
            part += u':' + *m.text;
        }
        // No expected string in these tests contains "!", so each comparison also proves that the
        // rows are sent and not being typed out.
        if (m.status != MessageStatus::sent || m.typewriter)
            part += QStringLiteral("!");
        parts << part;
    }
    return parts.join(QStringLiteral(" | "));
}

// Only the status is filled in, so the resulting text can depend on nothing from a response body.
HttpError refusalOf(int status)
{
    HttpResponse response;
    response.status = status;
    return HttpError(HttpErrorKind::badResponse, HttpRequest{}, QString(), response);
}

// Carries no response and so no status. This is the kind of error that makes the recovery ask the
// server how the run stands.
HttpError droppedConnection()
{
    return HttpError(HttpErrorKind::connectionError, HttpRequest{}, QStringLiteral("connection closed"));
}

// What the recovery did to its turn.
struct RecoveryOutcome
{
    // Every call is kept, not just the last, so a text shown twice or a second replacement fails
    // the comparison.
    QStringList failures;
    QList<QList<ChatMessage>> replaced;
    int completions = 0;

    // The callbacks capture this, so the outcome must stay alive and in place for as long as the
    // sinks can be called.
    StreamErrorSinks sinks()
    {
        StreamErrorSinks s;
        s.sendFailed = [this](const QString &text) { failures << text; };
        s.replaceAllMessages = [this](const QList<ChatMessage> &messages) { replaced << messages; };
        s.completeRun = [this] { ++completions; };
        return s;
    }
};

// One question with its answer, the least that counts as an answered conversation. Two tests
// compare against its rows "u1:userText:今天跟进谁 | a1:agentText:先跟进华东", so edits here must be
// repeated there.
const QByteArray kServerHistory = R"([
  {"id": "u1", "role": "user", "content": "今天跟进谁", "created_at": "2026-03-03T09:00:00Z"},
  {"id": "a1", "role": "assistant", "content": "先跟进华东", "created_at": "2026-03-03T09:01:00Z"}])";

} // namespace

void StreamRecoveryTest::init()
{
    g_recoveryFixture = std::make_unique<WorkspaceBackendFixture>();
}

void StreamRecoveryTest::cleanup()
{
    // Tears the fixture down after each row instead of leaving it to static destruction, which
    // runs after main() has returned.
    g_recoveryFixture.reset();
}

void StreamRecoveryTest::httpErrorTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("401") << 401 << QStringLiteral("登录已过期，请重新登录");
    QTest::newRow("402") << 402 << QStringLiteral("配额已达上限，请升级订阅");
    QTest::newRow("403") << 403 << QStringLiteral("权限不足，无法执行此操作");
    QTest::newRow("404") << 404 << QStringLiteral("会话不存在或已被删除，请切换会话后重试");
    QTest::newRow("410") << 410 << QStringLiteral("该搭档已归档，请先取消归档或切换搭档");
    QTest::newRow("422") << 422 << QStringLiteral("请求内容未被接受，请调整后重试");
    QTest::newRow("429") << 429 << QStringLiteral("请求过于频繁，请稍等片刻后重试");
    // 418 and 499 have no wording of their own: they get the general refusal text with the number
    // inserted. From 500 on, one server error text serves without a number.
    QTest::newRow("418") << 418 << QStringLiteral("请求未被服务端接受（HTTP 418），请稍后重试");
    QTest::newRow("499") << 499 << QStringLiteral("请求未被服务端接受（HTTP 499），请稍后重试");
    QTest::newRow("500") << 500 << QStringLiteral("服务器错误，请稍后重试");
    QTest::newRow("503") << 503 << QStringLiteral("服务器错误，请稍后重试");
}

void StreamRecoveryTest::httpErrorTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(streamHttpErrorText(refusalOf(status)), text);
}

// One status with its own text, one that falls back to the general text and one server error: none
// of them may trigger a status or history query.
void StreamRecoveryTest::refusedStreamAsksNothingElse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("archived") << 410 << QStringLiteral("该搭档已归档，请先取消归档或切换搭档");
    QTest::newRow("teapot") << 418 << QStringLiteral("请求未被服务端接受（HTTP 418），请稍后重试");
    QTest::newRow("unavailable") << 503 << QStringLiteral("服务器错误，请稍后重试");
}

void StreamRecoveryTest::refusedStreamAsksNothingElse()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    auto &f = *g_recoveryFixture;
    f.routes.routeStreamRefusal(kRecoveryPartner, status, R"({"detail": "no"})");
    agent_api::StreamMessageRequest request;
    request.partnerId = kRecoveryPartner;
    request.content = QStringLiteral("机密的提问");
    auto stream = agent_api::streamMessage(request);
    std::optional<HttpError> failure;
    // The error is taken from a real stream's failed signal, not built by refusalOf(), so the test
    // also covers how the stream reports a refused request.
    QObject::connect(stream.get(), &AgentEventStream::failed, stream.get(),
                     [&failure](const HttpError &error) { failure = error; });
    QVERIFY(waitUntil([&failure] { return failure.has_value(); }));

    RecoveryOutcome outcome;
    QVERIFY(runTask(handleStreamError(*failure, kRecoveryPartner, outcome.sinks())));
    QCOMPARE(outcome.failures, QStringList{text});
    QCOMPARE(outcome.completions, 1);
    QVERIFY(outcome.replaced.isEmpty());
    QCOMPARE(f.backend.requests().size(), 1); // the stream request only
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("Agent SSE 失败")), 1);
    // The question went out with the request, but must not turn up in the log beside the failure
    // line.
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("机密的提问")), 0);
}

void StreamRecoveryTest::droppedStreamAsksTheServer_data()
{
    QTest::addColumn<QByteArray>("statusBody"); // empty: the status query fails
    QTest::addColumn<int>("historyStatus");     // 0: no history route
    QTest::addColumn<QString>("text");          // empty: none shown
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("historyRequests");
    const QString background = QStringLiteral("网络中断，任务仍在后台执行，稍后刷新查看结果");
    const QString kept = QStringLiteral("网络中断，输入已保留，可重试");
    // A running or paused task goes on without the stream, so the user is told to look later and
    // no history is fetched.
    QTest::newRow("running") << QByteArray(R"({"status": "running"})") << 200 << background << false << 0;
    QTest::newRow("paused") << QByteArray(R"({"status": "paused"})") << 200 << background << false << 0;
    // A finished run needs no text, since the fetched history brings the answer. A failed one, in
    // the next row, gets both the text and the history.
    QTest::newRow("done") << QByteArray(R"({"status": "done"})") << 200 << QString() << true << 1;
    QTest::newRow("failed") << QByteArray(R"({"status": "failed"})") << 200
                            << QStringLiteral("网络中断，任务执行失败，请重试") << true << 1;
    // The run is over but its messages can't be fetched: nothing is replaced and no text appears,
    // only a log line.
    QTest::newRow("done, history unreadable") << QByteArray(R"({"status": "done"})") << 500 << QString() << false << 1;
    QTest::newRow("status query fails") << QByteArray() << 200 << kept << false << 0;
    // A status that is unknown or not a text ends like a failed query, with the text that the
    // input was kept.
    QTest::newRow("status unknown") << QByteArray(R"({"status": "queued"})") << 200 << kept << false << 0;
    QTest::newRow("status not a text") << QByteArray(R"({"status": 3})") << 200 << kept << false << 0;
}

void StreamRecoveryTest::droppedStreamAsksTheServer()
{
    QFETCH(QByteArray, statusBody);
    QFETCH(int, historyStatus);
    QFETCH(QString, text);
    QFETCH(bool, replaced);
    QFETCH(int, historyRequests);
    auto &f = *g_recoveryFixture;
    // An empty body stands for the failing query, which is answered with a 500.
    if (statusBody.isEmpty())
        f.routes.routeReactStatus(kRecoveryPartner, Json::object(), 500);
    else
        f.routes.routeReactStatus(kRecoveryPartner, recoveryJson(statusBody), 200);
    // The history is routed in every row, so a count of 0 requests shows that the recovery did not
    // ask.
    f.routes.routeMessages(kRecoveryPartner, recoveryJson(kServerHistory), historyStatus);

    RecoveryOutcome outcome;
    QVERIFY(runTask(handleStreamError(droppedConnection(), kRecoveryPartner, outcome.sinks())));
    QCOMPARE(outcome.failures, text.isEmpty() ? QStringList() : QStringList{text});
    // Whatever the server answers, the run is completed exactly once.
    QCOMPARE(outcome.completions, 1);
    QCOMPARE(outcome.replaced.size(), replaced ? 1 : 0);
    if (replaced)
        QCOMPARE(describeRows(outcome.replaced.first()),
                 QStringLiteral("u1:userText:今天跟进谁 | a1:agentText:先跟进华东"));
    const auto statusRequests = f.routes.requestsTo(FakeAgentWorkspaceRoutes::reactStatusPath(kRecoveryPartner));
    QCOMPARE(statusRequests.size(), 1);
    QCOMPARE(statusRequests.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(f.routes.requestsTo(FakeAgentWorkspaceRoutes::messagesPath(kRecoveryPartner)).size(), historyRequests);
    // Only a failed query is logged here. A readable reply with a status such as "queued" leads to
    // the same text without this line.
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("SSE 断连恢复查询失败")), statusBody.isEmpty() ? 1 : 0);
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("断连恢复拉取最新消息失败（保留本地占位）")),
             historyStatus == 500 ? 1 : 0);
}

// Covers the overload that takes the workspace and its turn. It must complete the run through
// streamDone, but only while the turn is still the current one.
void StreamRecoveryTest::turnErrorCompletesItsRun()
{
    auto &f = *g_recoveryFixture;
    f.routes.routeReactStatus(kRecoveryPartner, QStringLiteral("running"));
    AgentWorkspace workspace;
    workspace.busy = true;
    workspace.watchdog = std::make_unique<QTimer>();
    workspace.watchdog->start(5000);
    // The test holds its own share of the signal, so isDone() can be read even if the workspace
    // lets go of its pointer.
    auto done = std::make_shared<CompletionSignal>();
    workspace.streamDone = done;
    auto turn = std::make_shared<TurnContext>();
    // Equal generations mark the turn as current; the last part of the test breaks this equality
    // on purpose.
    turn->generation = workspace.sendGeneration;
    turn->partnerId = kRecoveryPartner;
    QStringList failures;
    turn->callbacks.sendFailed = [&failures](const QString &text) { failures << text; };

    QVERIFY(runTask(handleStreamError(&workspace, turn, droppedConnection())));
    QCOMPARE(failures, QStringList{QStringLiteral("网络中断，任务仍在后台执行，稍后刷新查看结果")});
    QVERIFY(done->isDone());
    // Both outcomes are accepted, a watchdog that was removed or one that was merely stopped.
    QVERIFY(!workspace.watchdog || !workspace.watchdog->isActive());

    // As a stream sink hands it over: a refusal keeps its status.
    failures.clear();
    // The first signal is already done, so reusing it would make the isDone() check below pass
    // without proving anything.
    done = std::make_shared<CompletionSignal>();
    workspace.streamDone = done;
    QVERIFY(runTask(handleStreamError(&workspace, turn, std::make_exception_ptr(refusalOf(410)))));
    QCOMPARE(failures, QStringList{QStringLiteral("该搭档已归档，请先取消归档或切换搭档")});
    QVERIFY(done->isDone());
    // Still the one status request from the dropped connection: the 410 added none.
    QCOMPARE(g_recoveryFixture->routes.requestsTo(FakeAgentWorkspaceRoutes::reactStatusPath(kRecoveryPartner)).size(), 1);

    // A turn stopped meanwhile: its late recovery completes nothing newer.
    auto newer = std::make_shared<CompletionSignal>();
    workspace.streamDone = newer;
    // The turn keeps its old number n while the workspace moves to n + 1, so the signal now in
    // streamDone belongs to a later run and must stay open.
    ++workspace.sendGeneration;
    QVERIFY(runTask(handleStreamError(&workspace, turn, refusalOf(503))));
    QVERIFY(!newer->isDone());
}

void StreamRecoveryTest::serverMessageRows_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("rows");
    // Broken process text costs only the process rows; the card and the answer are still built.
    QTest::newRow("process text not JSON")
        << QByteArray(R"({"id": "m", "content": "答", "react_process_json": "[{oops", "cards": [{"type": "war_report"}]})")
        << QStringLiteral("m_card_0:card | m:agentText:答");
    // One element that is not a map discards the whole list, even the tool_call step after it.
    QTest::newRow("process not a list of maps")
        << QByteArray(R"({"id": "m", "content": "答", "react_process_json": "[1, {\"action\": \"tool_call\"}]"})")
        << QStringLiteral("m:agentText:答");
    // Rows follow the first appearance of an iteration, so 2 comes before 1. Both steps of
    // iteration 2 share a row: the summary becomes the first call's result, a call without a name
    // becomes "unknown", and the 7 is dropped. The "think" step and the one with no calls give no
    // row.
    QTest::newRow("iteration order")
        << QByteArray(R"({"id": "m", "content": "答", "react_process_json":
             "[{\"iteration\": 2, \"action\": \"tool_call\", \"tool_calls\": [{\"name\": \"search_clients\", \"args\": {\"q\": \"华\"}}], \"observation_summary\": \"3 个\"},
               {\"iteration\": 2, \"action\": \"tool_call\", \"degraded\": true, \"tool_calls\": [{\"args\": 5}, 7]},
               {\"iteration\": 1, \"action\": \"tool_call\", \"tool_calls\": [{\"name\": \"count_clients\"}]},
               {\"iteration\": 3, \"action\": \"think\", \"tool_calls\": [{\"name\": \"x\"}]},
               {\"iteration\": 4, \"action\": \"tool_call\", \"tool_calls\": []}]"})")
        << QStringLiteral("m_process_2:agentToolCall#2:search_clients=success=3 个,unknown=degraded= | "
                          "m_process_1:agentToolCall#1:count_clients=success= | m:agentText:答");
    // An iteration that isn't a number stops the reading there: step 1 stays, while step 3 is lost
    // although it is well formed.
    QTest::newRow("a bad step ends the process rows")
        << QByteArray(R"({"id": "m", "content": "答", "react_process_json":
             "[{\"iteration\": 1, \"action\": \"tool_call\", \"tool_calls\": [{\"name\": \"a\"}]},
               {\"iteration\": \"two\", \"action\": \"tool_call\", \"tool_calls\": [{\"name\": \"b\"}]},
               {\"iteration\": 3, \"action\": \"tool_call\", \"tool_calls\": [{\"name\": \"c\"}]}]"})")
        << QStringLiteral("m_process_1:agentToolCall#1:a=success= | m:agentText:答");
    // Four cards give three rows. One number runs through both kinds of id: the artifact takes 0,
    // the other two cards 1 and 2.
    QTest::newRow("card numbering")
        << QByteArray(R"({"id": "m", "content": "答",
             "cards": [{"type": "artifact"}, {"type": "action_list"}, {"type": "war_report"}, {"type": "structured_output"}]})")
        << QStringLiteral("m_artifact_0:card | m_card_1:card | m_card_2:card | m:agentText:答");
    // A step without an iteration counts as 0. The card is numbered 1 because a process row
    // precedes it, and empty content still gives an answer row.
    QTest::newRow("cards after process rows")
        << QByteArray(R"({"id": "m", "content": "", "react_process_json":
             "[{\"action\": \"tool_call\", \"tool_calls\": [{\"name\": \"a\"}]}]", "cards": [{"type": "artifact"}]})")
        << QStringLiteral("m_process_0:agentToolCall#0:a=success= | m_artifact_1:card | m:agentText:");
}

void StreamRecoveryTest::serverMessageRows()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, rows);
    // Must be set before the conversion, because rows without created_at take the current time.
    ClockAt clock(DateTime::local(2026, 3, 3, 12, 0));
    const auto server = agent_api::ServerChatMessage::fromReader(JsonReader(recoveryJson(message)));
    const QList<ChatMessage> built = serverMessagesToChat(server);
    QCOMPARE(describeRows(built), rows);
    for (const ChatMessage &row : built)
        QCOMPARE(row.timestamp, DateTime::local(2026, 3, 3, 12, 0)); // no created_at: now
}

void StreamRecoveryTest::historyRowsKeepOrderAndTimes()
{
    ClockAt clock(DateTime::local(2026, 3, 3, 12, 0));
    const auto history = agent_api::readServerHistory(recoveryJson(R"([
      {"id": "u1", "role": "user", "content": "问", "created_at": "2026-03-03T09:00:00Z"},
      {"id": "a1", "role": "assistant", "content": "答", "confidence": 0.5, "force_manual": true,
       "cards": [{"type": "artifact", "title": "报告"}]},
      {"id": "u2", "role": "user", "content": "再问"}])"));
    const QList<ChatMessage> rows = serverHistoryToChat(history);
    QCOMPARE(describeRows(rows), QStringLiteral("u1:userText:问 | a1_artifact_0:card | a1:agentText:答 | u2:userText:再问"));
    QCOMPARE(rows.at(0).timestamp, DateTime::utc(2026, 3, 3, 9, 0));
    // u2 has no created_at and takes the pinned clock, unlike u1, which keeps the server's UTC
    // time.
    QCOMPARE(rows.at(3).timestamp, DateTime::local(2026, 3, 3, 12, 0));
    QVERIFY(rows.at(0).attachments.isEmpty());
    QCOMPARE(json::stringAt(*rows.at(1).card, "title"), std::optional<QString>(QStringLiteral("报告")));
    // Confidence and the manual flag are checked on the answer row at index 2, while the card row
    // before it holds the payload.
    QCOMPARE(rows.at(2).confidence, std::optional<double>(0.5));
    QVERIFY(rows.at(2).forceManual);
}

void StreamRecoveryTest::loadSkipsABadElement()
{
    auto &f = *g_recoveryFixture;
    f.backend.route("GET", QStringLiteral("/api/v1/agent/partners/p1"), FakeReply::json(R"({"id": "p1"})"));
    // The numeric plan_id makes a0 unreadable. Only that message may be lost; its neighbours must
    // still load.
    f.routes.routeMessages(kRecoveryPartner, recoveryJson(R"([
      {"id": "u1", "role": "user", "content": "问"},
      {"id": "a0", "role": "assistant", "content": "旧答", "plan_id": 7},
      {"id": "a1", "role": "assistant", "content": "答", "plan_id": "plan_1"}])"));
    const ServerConversation loaded = runTaskValue(loadServerConversation(kRecoveryPartner));
    QVERIFY(loaded.ok);
    QVERIFY(!loaded.historyFailed);
    QCOMPARE(describeRows(loaded.messages), QStringLiteral("u1:userText:问 | a1:agentText:答"));
    // The warning names the position in the server's list, counted from 0, so a0 is messages[1].
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("跳过无法读取的 messages[1]")), 1);
}

void StreamRecoveryTest::loadFailures_data()
{
    QTest::addColumn<int>("activation");
    QTest::addColumn<int>("historyStatus");
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("historyFailed");
    // A load is ok if the partner is confirmed or the history holds something. An empty history
    // proves nothing about an unconfirmed partner, so the last row fails, yet historyFailed stays
    // false because the read itself worked.
    QTest::newRow("history fails, partner confirmed") << 200 << 500 << QByteArray("[]") << true << true;
    QTest::newRow("both fail") << 404 << 500 << QByteArray("[]") << false << true;
    QTest::newRow("not confirmed, history read") << 404 << 200 << kServerHistory << true << false;
    QTest::newRow("not confirmed, history empty") << 404 << 200 << QByteArray("[]") << false << false;
}

void StreamRecoveryTest::loadFailures()
{
    QFETCH(int, activation);
    QFETCH(int, historyStatus);
    QFETCH(QByteArray, history);
    QFETCH(bool, ok);
    QFETCH(bool, historyFailed);
    auto &f = *g_recoveryFixture;
    // The body is "{}" in every row, so the status alone decides whether the partner counts as
    // confirmed.
    f.backend.route("GET", QStringLiteral("/api/v1/agent/partners/p1"), FakeReply::json("{}", activation));
    f.routes.routeMessages(kRecoveryPartner, recoveryJson(history), historyStatus);
    const ServerConversation loaded = runTaskValue(loadServerConversation(kRecoveryPartner));
    QCOMPARE(loaded.ok, ok);
    QCOMPARE(loaded.historyFailed, historyFailed);
}

void StreamRecoveryTest::reconcile_data()
{
    QTest::addColumn<QString>("localAnswer"); // the shown conversation's answer text; empty: only the question
    QTest::addColumn<QString>("selected");
    // The plain literals in the rows fit this column because QTestData stores a const char * as a
    // QString.
    QTest::addColumn<QString>("busy"); // "before", "after" the load, or "never"
    QTest::addColumn<int>("historyStatus");
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("historyRequests");
    QTest::newRow("no answer here, one there") << QString() << kRecoveryPartner << "never" << 200 << kServerHistory << true << 1;
    QTest::newRow("a blank answer counts as none") << QStringLiteral("  ") << kRecoveryPartner << "never" << 200
                                                   << kServerHistory << true << 1;
    QTest::newRow("answered here") << QStringLiteral("答") << kRecoveryPartner << "never" << 200 << kServerHistory << false << 0;
    QTest::newRow("busy at the start") << QString() << kRecoveryPartner << "before" << 200 << kServerHistory << false << 0;
    // Being busy is checked again once the history has arrived: the request is made, but its
    // result must not overwrite a newer run.
    QTest::newRow("busy again after the load") << QString() << kRecoveryPartner << "after" << 200 << kServerHistory
                                               << false << 1;
    QTest::newRow("another partner shown") << QString() << QStringLiteral("p2") << "never" << 200 << kServerHistory
                                           << false << 0;
    // A history that also lacks an answer would gain nothing, so the shown messages stay.
    QTest::newRow("no answer there either") << QString() << kRecoveryPartner << "never" << 200
                                            << QByteArray(R"([{"id": "u1", "role": "user", "content": "问"}])") << false << 1;
    QTest::newRow("history fails") << QString() << kRecoveryPartner << "never" << 500 << kServerHistory << false << 1;
}

void StreamRecoveryTest::reconcile()
{
    QFETCH(QString, localAnswer);
    QFETCH(QString, selected);
    QFETCH(QString, busy);
    QFETCH(int, historyStatus);
    QFETCH(QByteArray, history);
    QFETCH(bool, replaced);
    QFETCH(int, historyRequests);
    auto &f = *g_recoveryFixture;
    f.routes.routeMessages(kRecoveryPartner, recoveryJson(history), historyStatus);

    QList<ChatMessage> shown;
    ChatMessage question(QStringLiteral("temp_1"), ChatMessageType::userText, DateTime::now(), MessageStatus::sent);
    question.text = QStringLiteral("问");
    shown << question;
    // Tests for null, not for empty: QString() leaves only the question, while the two blanks
    // still add an answer row.
    if (!localAnswer.isNull()) {
        ChatMessage answer(QStringLiteral("a_local"), ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
        answer.text = localAnswer;
        shown << answer;
    }
    int busyReads = 0;
    int replacements = 0;
    ReconcilePage page;
    page.isShown = [] { return true; };
    page.selectedPartnerId = [selected] { return selected; };
    // For "after" the first read gives false and raises the counter to 1, so every later read
    // gives true. For "before" the counter is never touched.
    page.isBusy = [&busyReads, busy] { return busy == QStringLiteral("before") || (busy == QStringLiteral("after") && busyReads++ > 0); };
    page.messages = [&shown] { return shown; };
    // Writes back into the list that messages() returns, as a real page would, so the final
    // comparison sees what the user would see.
    page.replaceAllMessages = [&shown, &replacements](const QList<ChatMessage> &messages) {
        shown = messages;
        ++replacements;
    };

    QVERIFY(runTask(reconcileAfterStream(kRecoveryPartner, page)));
    QCOMPARE(replacements, replaced ? 1 : 0);
    if (replaced)
        QCOMPARE(describeRows(shown), QStringLiteral("u1:userText:今天跟进谁 | a1:agentText:先跟进华东"));
    // Separates the rows that stop before the network (0) from those that load and then decline to
    // replace (1).
    QCOMPARE(f.routes.requestsTo(FakeAgentWorkspaceRoutes::messagesPath(kRecoveryPartner)).size(), historyRequests);
}

#include "moc_stream_recovery_test.cpp"
