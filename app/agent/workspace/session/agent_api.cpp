/*
 * Builds the agent requests, sends them through the shared ApiClient and turns the JSON answers
 * into typed records. Parsing is kept in plain functions apart from the coroutines that fetch, so
 * it needs no network. The action and message list readers skip an element they cannot read, while
 * the brief is read as a whole or not at all. listActions, getMessages and interrupt turn an
 * exception into a log entry and an empty or false result; continueWithContext logs and rethrows,
 * so its caller must catch.
 */
#include "app/agent/workspace/session/agent_api.h"

#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/stream_reads.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace corvana::agent_api {

QString streamMessagePath(const QString &partnerId)
{
    return QStringLiteral("/api/v1/agent/partners/") + rest::pathSegment(partnerId) + QStringLiteral("/messages/stream");
}

// Unset optional fields are left out of the body, not sent as null, and an empty image list or a
// false quickCommand leaves no key either. The content key is written even when the text is empty.
Json streamMessageBody(const StreamMessageRequest &request)
{
    Json body = Json::object();
    body["content"] = json::toStd(request.content);
    if (request.clientId)
        body["client_id"] = json::toStd(*request.clientId);
    if (request.clientName)
        body["client_name"] = json::toStd(*request.clientName);
    if (request.pendingId)
        body["pending_id"] = json::toStd(*request.pendingId);
    if (request.workspaceCard)
        body["workspace_card"] = *request.workspaceCard;
    if (!request.images.isEmpty())
        body["images"] = json::fromStringList(request.images);
    if (request.quickCommand)
        body["quick_command"] = true;
    return body;
}

HttpRequest streamMessageHttpRequest(const StreamMessageRequest &request)
{
    // Token, device and tenant headers come from the shared client's interceptors.
    HttpRequest http = rest::deviceRequest("POST", streamMessagePath(request.partnerId));
    http.setJsonBody(streamMessageBody(request));
    // This type asks for server-sent events, which arrive over one long-lived response, hence the
    // stream's own timeouts below.
    http.headers.set("Accept", "text/event-stream");
    http.receiveTimeout = kStreamReceiveTimeout;
    http.sendTimeout = kStreamSendTimeout;
    return http;
}

std::unique_ptr<AgentEventStream> streamMessage(const StreamMessageRequest &request)
{
    return std::make_unique<AgentEventStream>(streamMessageHttpRequest(request));
}

namespace {

const QString kAgentApiTag = QStringLiteral("AgentWorkspace");

// Saturates where a bare conversion would wrap: 3000000000 becomes 2147483647, not -1294967296.
int apiClampedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Verifies the type of a key whose value is not kept.
void checkDroppedApiInteger(const JsonReader &reader, const char *key)
{
    (void)reader.optInteger(key);
}

// The GET answers are read only from a 2xx status (a refusal throws in the client).
void requireApiSuccess(const HttpResponse &response, const char *what)
{
    if (!rest::isSuccess(response))
        throw JsonReadError(QString(),
                            QStringLiteral("%1 answered %2").arg(QString::fromLatin1(what)).arg(response.status));
}

QCoro::Task<AgentBrief> fetchBriefOnce()
{
    auto call = ApiClient::instance().fetch(rest::deviceRequest("GET", QStringLiteral("/api/v1/agent/brief")));
    const HttpResponse response = co_await call;
    // Checked before parsing, so a non-2xx answer is reported by its status and not as a malformed
    // brief.
    requireApiSuccess(response, "brief");
    co_return readAgentBrief(response.data);
}

// The request is taken by value so that the coroutine frame owns it; a reference could dangle once
// the coroutine is suspended.
QCoro::Task<Json> fetchReactStatusOnce(HttpRequest request)
{
    auto call = ApiClient::instance().fetch(std::move(request));
    const HttpResponse response = co_await call;
    requireApiSuccess(response, "react status");
    // The status is handed on untyped, so being an object is the only thing callers can rely on;
    // each key still needs its own check.
    if (!response.data.is_object())
        throw JsonReadError(QString(), QStringLiteral("react status is not a map"));
    co_return response.data;
}

// Built outside the coroutine: GCC miscompiles capturing lambdas inside one.
std::function<QCoro::Task<Json>()> reactStatusCall(HttpRequest request)
{
    // The lambda is not mutable, so each call copies the captured request and the function can be
    // called again with the same one.
    return [request = std::move(request)] { return fetchReactStatusOnce(request); };
}

} // namespace

// Nothing is caught per element here, so a read error in one quick action or follow-up entry
// rejects the whole brief. Values that AgentBrief does not keep are still read, which makes their
// types part of what is accepted.
AgentBrief readAgentBrief(const Json &value)
{
    const JsonReader reader = readObject(value, QStringLiteral("brief"));
    AgentBrief brief;
    brief.pendingCount = apiClampedInt(reader.integerOr("pending_count", 0));
    checkDroppedApiInteger(reader, "oldest_pending_hours");
    brief.suggestFollowupCount = apiClampedInt(reader.integerOr("suggest_followup_count", 0));
    brief.todayNewClients = apiClampedInt(reader.integerOr("today_new_clients", 0));
    checkDroppedApiInteger(reader, "today_new_followups");
    checkDroppedApiInteger(reader, "total_clients");
    // An absent key leaves the bullets empty and a value that is not an array fails the brief, but
    // the elements go through textOf with no type check here.
    if (reader.has("bullets")) {
        const Json &bullets = reader.at("bullets");
        if (!bullets.is_array())
            reader.fail("bullets", QStringLiteral("Expected List"));
        for (const Json &bullet : bullets)
            brief.bullets.append(json::textOf(bullet));
    }
    for (const JsonReader &item : reader.array("quick_actions")) {
        const JsonReader action = readObject(item.json(), item.path());
        (void)action.optText("id");
        const QString label = action.textOr("label", QString());
        // The label doubles as the text until a string under "text" replaces it: label A alone
        // gives the text A, and label A with text B gives B.
        BriefQuickAction quick{label, label};
        if (const auto text = json::stringAt(action.json(), "text"))
            quick.text = *text;
        brief.quickActions.append(quick);
    }
    // These entries are read for their types and then dropped; only the separate count above
    // reaches the brief.
    for (const JsonReader &item : reader.array("suggest_followup")) {
        const JsonReader entry = readObject(item.json(), item.path());
        (void)entry.optText("client_id");
        (void)entry.optText("name");
    }
    return brief;
}

QCoro::Task<std::optional<AgentBrief>> fetchAgentBrief()
{
    // The function itself is passed, not a started task, so the fetch begins only when
    // guardApiCall calls it.
    co_return co_await guardApiCall(QStringLiteral("获取 Agent 简报"), fetchBriefOnce);
}

AgentActionRecord AgentActionRecord::fromReader(const JsonReader &reader)
{
    const JsonReader r = readObject(reader.json(), reader.path());
    AgentActionRecord record;
    record.id = r.textOr("id", QString());
    record.triggerTool = r.textOr("trigger_tool", QString());
    record.intentSummary = r.optText("intent_summary");
    record.status = r.textOr("status", QString());
    const auto created = r.optText("created_at");
    // A missing or unparsable time becomes the present moment, so such a record looks newly made
    // and gets a different time on each read.
    record.createdAt = (created ? tryParseDateTime(*created) : std::nullopt).value_or(DateTime::now());
    record.itemCount = apiClampedInt(r.integerOr("item_count", 0));
    record.routingSource = r.optText("routing_source");
    record.planId = r.optText("plan_id");
    // Assigned only when the server sends a count; otherwise the field keeps its initial value.
    if (const auto steps = r.optInteger("plan_step_count"))
        record.planStepCount = apiClampedInt(*steps);
    record.quickUndoDeadline = r.optDateTime("quick_undo_deadline");
    record.rolledBackAt = r.optDateTime("rolled_back_at");
    return record;
}

QList<AgentActionRecord> readActionList(const Json &value)
{
    const JsonReader list(value, QStringLiteral("actions"));
    QList<AgentActionRecord> records;
    const auto items = list.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            records.append(AgentActionRecord::fromReader(items[i]));
        } catch (const JsonReadError &) {
            // The bad record is reported by its zero-based index and the loop goes on: if the
            // second of three fails, the first and third are returned in order. Other exception
            // types are not caught here and end the whole read.
            stream_reads::warnSkippedElement("actions", i);
        }
    }
    return records;
}

QCoro::Task<std::optional<QList<AgentActionRecord>>> listActions()
{
    try {
        HttpRequest r = rest::deviceRequest("GET", QStringLiteral("/api/v1/agent/actions"));
        r.setQueryParameter(QStringLiteral("limit"), QString::number(kActionListLimit));
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        requireApiSuccess(response, "action list");
        // Parsing happens inside the try, so an unreadable answer also ends as nullopt. An empty
        // list is different: the request succeeded but gave no usable records.
        co_return readActionList(response.data);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取 Agent 操作记录"));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> interrupt(QString sessionId)
{
    try {
        const QString path = QStringLiteral("/api/v1/agent/sessions/") + rest::pathSegment(sessionId)
            + QStringLiteral("/interrupt");
        auto call = ApiClient::instance().fetch(rest::deviceRequest("POST", path));
        const HttpResponse response = co_await call;
        // A non-2xx answer that arrives without an exception gives false with no log entry here,
        // while an exception gives false with one. The caller cannot tell the two apart.
        co_return rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("中断 Agent 执行"));
    }
    co_return false;
}

QCoro::Task<> interruptRemoteRun(AgentWorkspace *workspace, QString partnerId)
{
    // The local run is stopped before the first await, so it does not wait for the server. The
    // workspace is not touched after that and may be destroyed while the request is under way. A
    // null workspace skips only the local stop; the interrupt is still sent.
    QPointer<AgentWorkspace> guard(workspace);
    if (guard)
        guard->stop();
    try {
        // The partner id serves as the session id in the interrupt path. The result can be dropped
        // because the local run has already stopped whatever the server answers.
        const bool told = co_await interrupt(partnerId);
        (void)told;
    } catch (...) {
        Logger::error(QStringLiteral("后端 interrupt 调用失败"), kAgentApiTag,
                      describeException(std::current_exception()));
    }
}

ServerChatMessage ServerChatMessage::fromReader(const JsonReader &reader)
{
    const JsonReader r = readObject(reader.json(), reader.path());
    ServerChatMessage message;
    message.id = r.textOr("id", QString());
    message.role = r.textOr("role", QString());
    message.content = r.textOr("content", QString());
    // A card that fails to read throws out of this function, so readServerHistory loses the whole
    // message and not just the card.
    for (const JsonReader &card : r.array("cards"))
        message.cards.append(readObject(card.json(), card.path()).json());
    // Unlike an action record, a message without a usable time does not take the present moment,
    // so code that sorts or shows it must allow for a missing time.
    if (const auto created = r.optText("created_at"))
        message.createdAt = tryParseDateTime(*created);
    message.confidence = r.optNumber("confidence");
    message.forceManual = r.boolOr("force_manual", false);
    message.processJson = r.optText("react_process_json");
    (void)r.optText("intent");
    (void)r.optText("plan_id");
    return message;
}

QList<ServerChatMessage> readServerHistory(const Json &value)
{
    // Thrown outside the loop's try, so a body of the wrong shape fails the whole read and
    // getMessages gives nullopt; it is not mistaken for an empty history.
    if (!value.is_array())
        throw JsonReadError(QStringLiteral("messages"), QStringLiteral("Expected List"));
    const JsonReader list(value, QStringLiteral("messages"));
    QList<ServerChatMessage> messages;
    const auto items = list.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            messages.append(ServerChatMessage::fromReader(items[i]));
        } catch (const JsonReadError &) {
            stream_reads::warnSkippedElement("messages", i);
        }
    }
    return messages;
}

QString messagesPath(const QString &partnerId)
{
    return QStringLiteral("/api/v1/agent/partners/") + rest::pathSegment(partnerId) + QStringLiteral("/messages");
}

QCoro::Task<std::optional<QList<ServerChatMessage>>> getMessages(QString partnerId)
{
    try {
        auto call = ApiClient::instance().fetch(rest::deviceRequest("GET", messagesPath(partnerId)));
        const HttpResponse response = co_await call;
        // Only 200 counts here, which is narrower than the 2xx test of the other GET calls: a 204
        // gives nullopt, and this path logs nothing.
        if (response.status != 200)
            co_return std::nullopt;
        co_return readServerHistory(response.data);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取 Agent 消息历史"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> getReactStatus(QString sessionKey)
{
    const QString path = QStringLiteral("/api/v1/agent/react/session/") + rest::pathSegment(sessionKey)
        + QStringLiteral("/status");
    co_return co_await guardApiCall(QStringLiteral("按 Session 查询 ReAct 状态"),
                                    reactStatusCall(rest::deviceRequest("GET", path)));
}

QCoro::Task<Json> continueWithContext(QString partnerId, QString goal, QString observationSummary)
{
    const QString operation = QStringLiteral("深化分析上下文携带");
    HttpRequest http = rest::deviceRequest("POST", QStringLiteral("/api/v1/agent/partners/") + rest::pathSegment(partnerId)
                                                       + QStringLiteral("/continue-with-context"));
    Json body = Json::object();
    body["goal"] = json::toStd(goal);
    body["observation_summary"] = json::toStd(observationSummary);
    http.setJsonBody(body);
    try {
        auto call = ApiClient::instance().fetch(std::move(http));
        const HttpResponse response = co_await call;
        // Any status but 200 becomes an exception. It is thrown inside the try so that the
        // catch-all below logs it before it reaches the caller.
        if (response.status != 200)
            throw std::runtime_error("深化分析上下文携带失败");
        // A 200 with a body that is not an object still counts as success and gives an empty
        // object, so an empty result does not prove that the server sent one.
        co_return response.data.is_object() ? response.data : Json::object();
    } catch (const HttpError &error) {
        logApiError(error, operation);
        // The bare throw passes on the same exception with its type intact, so callers can still
        // tell an HttpError from other failures.
        throw;
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        throw;
    }
}

} // namespace corvana::agent_api
