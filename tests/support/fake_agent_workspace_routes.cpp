#include "tests/support/fake_agent_workspace_routes.h"

#include "app/core/rest.h"

#include <QUrl>

#include <algorithm>

namespace corvana::test {

namespace {

QByteArray lineEnd(SseFraming framing)
{
    switch (framing) {
    case SseFraming::lf: return "\n";
    case SseFraming::crlf: return "\r\n";
    case SseFraming::cr: return "\r";
    }
    return "\n";
}

} // namespace

QByteArray AgentStreamScript::block(const ScriptedSseEvent &event, SseFraming framing)
{
    const QByteArray end = lineEnd(framing);
    return "event: " + event.type.toUtf8() + end + "data: " + json::dumpBytes(event.data) + end + end;
}

QByteArray AgentStreamScript::body() const
{
    QByteArray out;
    for (const ScriptedSseEvent &event : events)
        out += block(event, framing);
    return out + trailing;
}

QList<QByteArray> AgentStreamScript::pieces() const
{
    const QByteArray all = body();
    if (pieceSizes.isEmpty())
        return {all};
    QList<QByteArray> out;
    qsizetype at = 0;
    for (int i = 0; at < all.size(); ++i) {
        const qsizetype size = std::max<qsizetype>(1, pieceSizes.at(std::min<qsizetype>(i, pieceSizes.size() - 1)));
        out.append(all.mid(at, size));
        at += size;
    }
    return out;
}

FakeReply AgentStreamScript::reply() const
{
    return FakeReply::streamed(pieces(), delayMs, end);
}

Json FakeAgentWorkspaceRoutes::bodyOf(const RecordedRequest &request)
{
    return json::parse(request.body).value_or(Json());
}

QString FakeAgentWorkspaceRoutes::recordedPath(const QString &encodedPath)
{
    return QUrl(QStringLiteral("http://127.0.0.1") + encodedPath).path();
}

QString FakeAgentWorkspaceRoutes::streamPath(const QString &partnerId)
{
    return QStringLiteral("/api/v1/agent/partners/") + QString::fromLatin1(QUrl::toPercentEncoding(partnerId))
        + QStringLiteral("/messages/stream");
}

void FakeAgentWorkspaceRoutes::routeStream(const QString &partnerId, const AgentStreamScript &script)
{
    m_backend.route("POST", recordedPath(streamPath(partnerId)), script.reply());
}

void FakeAgentWorkspaceRoutes::routeStreamSequence(const QString &partnerId, const QList<AgentStreamScript> &scripts)
{
    QList<FakeReply> replies;
    for (const AgentStreamScript &script : scripts)
        replies.append(script.reply());
    m_backend.routeSequence("POST", recordedPath(streamPath(partnerId)), replies);
}

void FakeAgentWorkspaceRoutes::routeStreamRefusal(const QString &partnerId, int status, const QByteArray &body)
{
    m_backend.route("POST", recordedPath(streamPath(partnerId)), FakeReply::json(body, status));
}

namespace {

QString encodedSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

FakeReply jsonAnswer(const Json &body, int status)
{
    return FakeReply::json(json::dumpBytes(body), status);
}

} // namespace

QString FakeAgentWorkspaceRoutes::messagesPath(const QString &partnerId)
{
    return QStringLiteral("/api/v1/agent/partners/") + encodedSegment(partnerId) + QStringLiteral("/messages");
}

QString FakeAgentWorkspaceRoutes::reactStatusPath(const QString &sessionKey)
{
    return QStringLiteral("/api/v1/agent/react/session/") + encodedSegment(sessionKey) + QStringLiteral("/status");
}

QString FakeAgentWorkspaceRoutes::interruptPath(const QString &sessionId)
{
    return QStringLiteral("/api/v1/agent/sessions/") + encodedSegment(sessionId) + QStringLiteral("/interrupt");
}

void FakeAgentWorkspaceRoutes::routeBrief(const Json &body, int status)
{
    m_backend.route("GET", briefPath(), jsonAnswer(body, status));
}

void FakeAgentWorkspaceRoutes::routeActions(const Json &body, int status)
{
    m_backend.route("GET", actionsPath(), jsonAnswer(body, status));
}

void FakeAgentWorkspaceRoutes::routeMessages(const QString &partnerId, const Json &body, int status)
{
    routeMessages(partnerId, jsonAnswer(body, status));
}

void FakeAgentWorkspaceRoutes::routeMessages(const QString &partnerId, const FakeReply &reply)
{
    m_backend.route("GET", recordedPath(messagesPath(partnerId)), reply);
}

void FakeAgentWorkspaceRoutes::routeReactStatus(const QString &sessionKey, const QString &runStatus)
{
    Json body = Json::object();
    body["status"] = json::toStd(runStatus);
    routeReactStatus(sessionKey, body, 200);
}

void FakeAgentWorkspaceRoutes::routeReactStatus(const QString &sessionKey, const Json &body, int status)
{
    m_backend.route("GET", recordedPath(reactStatusPath(sessionKey)), jsonAnswer(body, status));
}

void FakeAgentWorkspaceRoutes::routeInterrupt(const QString &sessionId, int status)
{
    m_backend.route("POST", recordedPath(interruptPath(sessionId)), jsonAnswer(Json::object(), status));
}

QString FakeAgentWorkspaceRoutes::continueWithContextPath(const QString &partnerId)
{
    return QStringLiteral("/api/v1/agent/partners/") + encodedSegment(partnerId)
           + QStringLiteral("/continue-with-context");
}

void FakeAgentWorkspaceRoutes::routeContinueWithContext(const QString &partnerId, const Json &body, int status)
{
    m_backend.route("POST", recordedPath(continueWithContextPath(partnerId)), jsonAnswer(body, status));
}

QList<RecordedRequest> FakeAgentWorkspaceRoutes::requestsTo(const QString &encodedPath) const
{
    return m_backend.requestsTo(recordedPath(encodedPath));
}

Json FakeAgentWorkspaceRoutes::serverMessage(const QString &id, const QString &role, const QString &content)
{
    Json message = Json::object();
    message["id"] = json::toStd(id);
    message["role"] = json::toStd(role);
    message["content"] = json::toStd(content);
    message["created_at"] = "2026-03-03T09:05:00Z";
    return message;
}

QList<RecordedRequest> FakeAgentWorkspaceRoutes::streamRequests(const QString &partnerId) const
{
    return m_backend.requestsTo(recordedPath(streamPath(partnerId)));
}

QString FakeAgentWorkspaceRoutes::confirmPath(const QString &planId)
{
    return QStringLiteral("/api/v1/agent/react/") + rest::pathSegment(planId) + QStringLiteral("/confirm");
}

void FakeAgentWorkspaceRoutes::routeConfirm(const QString &planId, const AgentStreamScript &script)
{
    m_backend.route("POST", recordedPath(confirmPath(planId)), script.reply());
}

void FakeAgentWorkspaceRoutes::routeConfirmPlain(const QString &planId, int status)
{
    m_backend.route("POST", recordedPath(confirmPath(planId)), jsonAnswer(Json{{"success", true}}, status));
}

void FakeAgentWorkspaceRoutes::routeSaveFollowup(int status, const Json &body)
{
    m_backend.route("POST", QStringLiteral("/api/v1/agent/tools/save-followup"), jsonAnswer(body, status));
}

void FakeAgentWorkspaceRoutes::routeArchivePending(const Json &body, int status)
{
    m_backend.route("POST", QStringLiteral("/api/v1/agent/tools/archive-pending"), jsonAnswer(body, status));
}

QString FakeAgentWorkspaceRoutes::rollbackPath(const QString &actionId)
{
    return QStringLiteral("/api/v1/agent/actions/") + rest::pathSegment(actionId) + QStringLiteral("/rollback");
}

void FakeAgentWorkspaceRoutes::routeRollback(const QString &actionId, int status)
{
    m_backend.route("POST", recordedPath(rollbackPath(actionId)), jsonAnswer(Json{{"success", true}}, status));
}

void FakeAgentWorkspaceRoutes::routePlans(const Json &body, int status)
{
    routePlans(jsonAnswer(body, status));
}

void FakeAgentWorkspaceRoutes::routePlans(const FakeReply &reply)
{
    m_backend.route("GET", plansPath(), reply);
}

QString FakeAgentWorkspaceRoutes::planPath(const QString &planId)
{
    return QStringLiteral("/api/v1/agent/plans/") + rest::pathSegment(planId);
}

void FakeAgentWorkspaceRoutes::routePlanDetail(const QString &planId, const Json &body, int status)
{
    m_backend.route("GET", recordedPath(planPath(planId)), jsonAnswer(body, status));
}

QString FakeAgentWorkspaceRoutes::stepStatusPath(const QString &planId, const QString &seq)
{
    return planPath(planId) + QStringLiteral("/steps/") + rest::pathSegment(seq) + QStringLiteral("/status");
}

void FakeAgentWorkspaceRoutes::routeStepStatus(const QString &planId, const QString &seq, int status)
{
    m_backend.route("POST", recordedPath(stepStatusPath(planId, seq)), jsonAnswer(Json{{"success", true}}, status));
}

void FakeAgentWorkspaceRoutes::routeFeedback(const QList<int> &statuses)
{
    QList<FakeReply> replies;
    for (const int status : statuses)
        replies.append(jsonAnswer(Json{{"success", status == 200}}, status));
    m_backend.routeSequence("POST", feedbackPath(), replies);
}

Json FakeAgentWorkspaceRoutes::mistypedBrief()
{
    return Json{{"pending_count", 2},
                {"total_clients", "12"},
                {"bullets", Json::array({"有 2 条待确认"})},
                {"quick_actions", Json::array({Json{{"id", "qa1"}, {"label", "今天先跟进谁？"}}})}};
}

} // namespace corvana::test
