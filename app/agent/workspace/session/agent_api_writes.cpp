/*
 * Sends the agent calls that confirm, record, archive or undo work, and reads or updates plans. A
 * call builds a device request and then takes one of three routes: guardApiCall around a callable
 * that posts and reads the answer, postAccepted for a plain yes or no, or its own try block where
 * failures need finer sorting. Readers throw on a malformed body, and they run inside the guarded
 * part, so a bad answer and a failed request end the same way for the caller. Confirmation alone
 * can also be streamed, through an AgentEventStream handed to the caller.
 */
#include "app/agent/workspace/session/agent_api.h"

#include "app/agent/workspace/session/agent_stream.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <functional>

namespace corvana::agent_api {

namespace {

const QString kWritesTag = QStringLiteral("AgentWorkspace");

// Throws for an unsuccessful status and for a body that is not a JSON object, so callers can read
// keys from the result without checking its shape.
QCoro::Task<Json> postForObject(HttpRequest request)
{
    auto call = ApiClient::instance().fetch(std::move(request));
    const HttpResponse response = co_await call;
    if (!rest::isSuccess(response))
        throw JsonReadError(QString(), QStringLiteral("answered %1").arg(response.status));
    if (!response.data.is_object())
        throw JsonReadError(QString(), QStringLiteral("Expected Map"));
    co_return response.data;
}

// Reading happens here rather than after guardApiCall, so a JsonReadError from readArchiveResult
// is handled like a failed request instead of escaping from archivePending.
QCoro::Task<ArchiveResult> archiveOnce(HttpRequest request)
{
    auto posting = postForObject(std::move(request));
    const Json body = co_await posting;
    co_return readArchiveResult(body);
}

QCoro::Task<PlanTrace> planTraceOnce(HttpRequest request)
{
    auto call = ApiClient::instance().fetch(std::move(request));
    const HttpResponse response = co_await call;
    // Exactly 200 is required: a 204 would throw here, before readPlanTrace looks at a body.
    if (response.status != 200)
        throw JsonReadError(QString(), QStringLiteral("plan answered %1").arg(response.status));
    co_return readPlanTrace(response.data);
}

// Made outside the coroutines (GCC 12 and capturing lambdas).
std::function<QCoro::Task<Json>()> objectCall(HttpRequest request)
{
    // The lambda is not mutable, so its captured request stays const and each invocation sends a
    // fresh copy; the callable can be run more than once.
    return [request = std::move(request)] { return postForObject(request); };
}

std::function<QCoro::Task<ArchiveResult>()> archiveCall(HttpRequest request)
{
    return [request = std::move(request)] { return archiveOnce(request); };
}

std::function<QCoro::Task<PlanTrace>()> planTraceCall(HttpRequest request)
{
    return [request = std::move(request)] { return planTraceOnce(request); };
}

// Folds every exception into false and logs it under the given operation name. An unsuccessful
// answer that comes back without an exception also gives false, but writes no log line here.
QCoro::Task<bool> postAccepted(HttpRequest request, QString operation)
{
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        co_return rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return false;
}

// Encoding keeps an id containing a slash inside one segment, so it cannot change which endpoint
// is reached.
QString planPath(const QString &planId)
{
    return QStringLiteral("/api/v1/agent/plans/") + rest::pathSegment(planId);
}

} // namespace

// Rethrows the stored exception to recover its type, then lets the status decide before the error
// kind. The server's detail is used for 400 and for statuses not listed: a 422 with a detail shows
// that detail, while a 503 shows its fixed sentence regardless.
QString agentHttpErrorText(std::exception_ptr error, const QString &fallback)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so this check has to come first.
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        const std::optional<QString> detail = serverErrorDetail(e);
        // A detail of only whitespace counts as absent, which avoids showing the user a blank
        // message.
        const bool hasDetail = detail && !detail->trimmed().isEmpty();
        // An error without a status becomes 0, matches no case and falls through to the checks on
        // its kind.
        switch (e.status().value_or(0)) {
        case 400:
            return hasDetail ? *detail : QStringLiteral("请求参数有误，请调整后重试");
        case 401:
        case 403:
            return QStringLiteral("权限不足，请检查登录状态后重试");
        case 404:
            return QStringLiteral("请求的资源不存在，请刷新页面");
        case 429:
            return QStringLiteral("操作过于频繁，请稍后重试");
        case 503:
            return QStringLiteral("服务暂时不可用，请稍后重试");
        default:
            break;
        }
        if (e.kind() == HttpErrorKind::connectionError)
            return QStringLiteral("网络连接失败，请检查网络后重试");
        if (e.kind() == HttpErrorKind::connectionTimeout)
            return QStringLiteral("连接超时，请检查网络后重试");
        return hasDetail ? *detail : fallback;
    } catch (...) {
    }
    return fallback;
}

QString confirmPath(const QString &planId)
{
    return QStringLiteral("/api/v1/agent/react/") + rest::pathSegment(planId) + QStringLiteral("/confirm");
}

HttpRequest confirmStreamHttpRequest(const QString &planId, const QString &userAction,
                                     const std::optional<Json> &modifications)
{
    HttpRequest http = rest::deviceRequest("POST", confirmPath(planId));
    Json body = Json::object();
    body["user_action"] = json::toStd(userAction);
    // Without modifications the key is left out entirely; an optional that holds a JSON null still
    // sends the key, with null as its value.
    if (modifications)
        body["user_modifications"] = *modifications;
    body["stream"] = true;
    http.setJsonBody(body);
    http.headers.set("Accept", "text/event-stream");
    http.receiveTimeout = kConfirmReceiveTimeout;
    http.sendTimeout = kStreamSendTimeout;
    return http;
}

// The stream starts itself from the event loop, so connect to its signals before control returns
// there. The caller owns it, and destroying it cancels the run.
std::unique_ptr<AgentEventStream> confirmStream(const QString &planId, const QString &userAction,
                                                const std::optional<Json> &modifications)
{
    return std::make_unique<AgentEventStream>(confirmStreamHttpRequest(planId, userAction, modifications));
}

QCoro::Task<bool> cancelConfirm(QString planId)
{
    HttpRequest http = rest::deviceRequest("POST", confirmPath(planId));
    // Goes to the same path as the streamed confirmation; "stream" false asks for a plain answer,
    // which postAccepted can judge by status.
    http.setJsonBody(Json{{"user_action", "cancelled"}, {"stream", false}});
    co_return co_await postAccepted(std::move(http), QStringLiteral("取消 ReAct 写操作"));
}

QCoro::Task<std::optional<Json>> saveFollowup(QString clientId, QString summary)
{
    HttpRequest http = rest::deviceRequest("POST", QStringLiteral("/api/v1/agent/tools/save-followup"));
    http.setJsonBody(Json{{"client_id", json::toStd(clientId)}, {"summary", json::toStd(summary)}});
    co_return co_await guardApiCall(QStringLiteral("写入跟进"), objectCall(std::move(http)));
}

ArchiveResult readArchiveResult(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("archive"));
    ArchiveResult result;
    result.batchId = r.optText("batch_id");
    result.supportReferenceId = r.optText("support_reference_id");
    result.quickUndoDeadline = r.optDateTime("quick_undo_deadline");
    return result;
}

QCoro::Task<std::optional<ArchiveResult>> archivePending(QString clientId, QStringList pendingIds)
{
    HttpRequest http = rest::deviceRequest("POST", QStringLiteral("/api/v1/agent/tools/archive-pending"));
    http.setJsonBody(Json{{"client_id", json::toStd(clientId)}, {"pending_ids", json::fromStringList(pendingIds)}});
    co_return co_await guardApiCall(QStringLiteral("归档 Agent 待确认"), archiveCall(std::move(http)));
}

QCoro::Task<bool> rollbackAction(QString actionId)
{
    const QString path = QStringLiteral("/api/v1/agent/actions/") + rest::pathSegment(actionId)
        + QStringLiteral("/rollback");
    co_return co_await postAccepted(rest::deviceRequest("POST", path), QStringLiteral("撤销 Agent 操作"));
}

// An empty list and none mean different things: a caller can keep what it shows on none, but an
// empty list reads as no plans.
QCoro::Task<std::optional<QList<Json>>> fetchPlanBoard(QString partnerId)
{
    if (isLocalDataMode())
        co_return QList<Json>();
    try {
        HttpRequest http = rest::deviceRequest("GET", QStringLiteral("/api/v1/agent/plans"));
        http.setQueryParameter(QStringLiteral("partner_id"), partnerId);
        http.setQueryParameter(QStringLiteral("limit"), QString::number(kPlanBoardLimit));
        auto call = ApiClient::instance().fetch(std::move(http));
        const HttpResponse response = co_await call;
        if (response.status != 200)
            co_return QList<Json>();
        if (!response.data.is_array())
            throw JsonReadError(QStringLiteral("plans"), QStringLiteral("Expected List"));
        QList<Json> plans;
        for (const Json &plan : response.data) {
            // One element that is not a map fails the whole board: three plans with a string in
            // second place give none, not two plans.
            if (!plan.is_object())
                throw JsonReadError(QStringLiteral("plans"), QStringLiteral("Expected Map"));
            plans.append(plan);
        }
        co_return plans;
    } catch (const HttpError &e) {
        // An error that carries a status is treated like the non-200 answer above. A raised 404
        // gives an empty list without a log line, while a lost connection has no status, is logged
        // and gives none.
        if (e.status())
            co_return QList<Json>();
        Logger::error(QStringLiteral("加载计划板失败"), kWritesTag, e.toString());
    } catch (...) {
        Logger::error(QStringLiteral("加载计划板失败"), kWritesTag, describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

// The new state travels in the query string and no body is set. Only a 200 counts as done; other
// statuses and all exceptions give false.
QCoro::Task<bool> updatePlanStepStatus(QString planId, QString seq, bool done)
{
    try {
        const QString path = planPath(planId) + QStringLiteral("/steps/") + rest::pathSegment(seq)
            + QStringLiteral("/status");
        HttpRequest http = rest::deviceRequest("POST", path);
        http.setQueryParameter(QStringLiteral("status"), done ? QStringLiteral("done") : QStringLiteral("pending"));
        auto call = ApiClient::instance().fetch(std::move(http));
        const HttpResponse response = co_await call;
        co_return response.status == 200;
    } catch (const HttpError &) {
        logOperationError(std::current_exception(), QStringLiteral("更新 Agent 计划步骤状态"));
    } catch (...) {
        Logger::error(QStringLiteral("更新计划步骤状态失败"), kWritesTag, describeException(std::current_exception()));
    }
    co_return false;
}

// Reads whose result is discarded are there for their type check, so dropping one would let a
// malformed plan through.
PlanTrace readPlanTrace(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("plan"));
    PlanTrace trace;
    trace.id = r.textOr("id", QString());
    trace.intentSummary = r.optText("intent_summary");
    (void)r.optText("status");
    (void)r.optText("routing_source");
    (void)r.optNumber("confidence");
    (void)r.optInteger("step_count");
    (void)r.optBool("degraded_mode");
    (void)r.textList("batch_ids");
    // Steps keep the order of the answer and are not sorted by index. A step that fails to read
    // throws out of the loop, so no partial trace is returned.
    for (const JsonReader &item : r.array("steps")) {
        const JsonReader step = readObject(item.json(), item.path());
        (void)step.optText("summary");
        PlanTraceStep read;
        // A step without an index gets 0, so indexes are not guaranteed to be unique.
        read.index = int(step.integerOr("index", 0));
        read.tool = step.textOr("tool", QString());
        read.status = step.textOr("status", QString());
        trace.steps.append(read);
    }
    return trace;
}

QCoro::Task<std::optional<PlanTrace>> fetchPlanTrace(QString planId)
{
    co_return co_await guardApiCall(QStringLiteral("获取 Agent Plan"),
                                    planTraceCall(rest::deviceRequest("GET", planPath(planId))));
}

} // namespace corvana::agent_api
