#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana::test {

// Line ends of a scripted event stream.
enum class SseFraming { lf, crlf, cr };

struct ScriptedSseEvent
{
    QString type;
    Json data = Json::object();
};

// One scripted answer of the agent's event stream: the events framed as
// asked, cut into pieces and ended complete, cut or hanging.
struct AgentStreamScript
{
    QList<ScriptedSseEvent> events;
    SseFraming framing = SseFraming::lf;
    // Bytes after the last event, as they are (half a block before a cut).
    QByteArray trailing{};
    // Piece sizes in turn, the last one repeating; empty: the body in one piece.
    QList<qsizetype> pieceSizes{};
    FakeStreamEnd end = FakeStreamEnd::complete;
    int delayMs = 0; // before each piece

    // "event: <type>", "data: <json>" and the empty line, in this framing.
    [[nodiscard]] static QByteArray block(const ScriptedSseEvent &event, SseFraming framing = SseFraming::lf);
    [[nodiscard]] QByteArray body() const;
    [[nodiscard]] QList<QByteArray> pieces() const;
    [[nodiscard]] FakeReply reply() const;
};

// The agent workspace's routes on the fake backend. Every request stays
// recorded by the backend (body, query, headers); the accessors here find a
// route's own. Later workspace calls add their routes in sections below.
class FakeAgentWorkspaceRoutes
{
public:
    explicit FakeAgentWorkspaceRoutes(FakeBackend &backend)
        : m_backend(backend)
    {
    }

    [[nodiscard]] FakeBackend &backend() const { return m_backend; }
    // The body of a recorded request as JSON (null when it is none).
    [[nodiscard]] static Json bodyOf(const RecordedRequest &request);

    // --- The event stream of a turn:
    // POST /api/v1/agent/partners/<id>/messages/stream, the id one encoded segment.
    [[nodiscard]] static QString streamPath(const QString &partnerId);
    void routeStream(const QString &partnerId, const AgentStreamScript &script);
    // Each request takes the next script (the last one repeats).
    void routeStreamSequence(const QString &partnerId, const QList<AgentStreamScript> &scripts);
    // A refusal with this status and JSON body.
    void routeStreamRefusal(const QString &partnerId, int status, const QByteArray &body);
    [[nodiscard]] QList<RecordedRequest> streamRequests(const QString &partnerId) const;

    // --- The other calls of a turn and of the page, each answering `body`
    // with `status` (the Parts' 200 by default).
    [[nodiscard]] static QString briefPath() { return QStringLiteral("/api/v1/agent/brief"); }
    [[nodiscard]] static QString actionsPath() { return QStringLiteral("/api/v1/agent/actions"); }
    // /api/v1/agent/partners/<id>/messages
    [[nodiscard]] static QString messagesPath(const QString &partnerId);
    // /api/v1/agent/react/session/<key>/status
    [[nodiscard]] static QString reactStatusPath(const QString &sessionKey);
    // /api/v1/agent/sessions/<id>/interrupt
    [[nodiscard]] static QString interruptPath(const QString &sessionId);

    void routeBrief(const Json &body, int status = 200);
    void routeActions(const Json &body, int status = 200);
    void routeMessages(const QString &partnerId, const Json &body, int status = 200);
    void routeMessages(const QString &partnerId, const FakeReply &reply);
    // {"status": runStatus}
    void routeReactStatus(const QString &sessionKey, const QString &runStatus);
    void routeReactStatus(const QString &sessionKey, const Json &body, int status);
    void routeInterrupt(const QString &sessionId, int status = 200);
    [[nodiscard]] QList<RecordedRequest> requestsTo(const QString &encodedPath) const;

    // --- The hand-over to an enhanced partner:
    // POST /api/v1/agent/partners/<id>/continue-with-context.
    [[nodiscard]] static QString continueWithContextPath(const QString &partnerId);
    void routeContinueWithContext(const QString &partnerId, const Json &body, int status = 200);

    // --- Confirmations, the agent's tool calls and plans (ids one segment each).
    // /api/v1/agent/react/<id>/confirm
    [[nodiscard]] static QString confirmPath(const QString &planId);
    // The streamed confirmation's events (and the plain cancel on the same path).
    void routeConfirm(const QString &planId, const AgentStreamScript &script);
    void routeConfirmPlain(const QString &planId, int status);
    void routeSaveFollowup(int status = 200, const Json &body = Json{{"success", true}});
    void routeArchivePending(const Json &body, int status = 200);
    // /api/v1/agent/actions/<id>/rollback
    [[nodiscard]] static QString rollbackPath(const QString &actionId);
    void routeRollback(const QString &actionId, int status = 200);
    [[nodiscard]] static QString plansPath() { return QStringLiteral("/api/v1/agent/plans"); }
    void routePlans(const Json &body, int status = 200);
    void routePlans(const FakeReply &reply);
    // /api/v1/agent/plans/<id>
    [[nodiscard]] static QString planPath(const QString &planId);
    void routePlanDetail(const QString &planId, const Json &body, int status = 200);
    // /api/v1/agent/plans/<id>/steps/<seq>/status
    [[nodiscard]] static QString stepStatusPath(const QString &planId, const QString &seq);
    void routeStepStatus(const QString &planId, const QString &seq, int status = 200);

    // --- Ratings of answers: POST /api/v1/agent/feedback answers the statuses
    // in turn (the last one repeating).
    [[nodiscard]] static QString feedbackPath() { return QStringLiteral("/api/v1/agent/feedback"); }
    void routeFeedback(const QList<int> &statuses);
    // A brief whose "total_clients" is a text, which fails the strict read.
    [[nodiscard]] static Json mistypedBrief();

    // A history message as the backend sends it.
    [[nodiscard]] static Json serverMessage(const QString &id, const QString &role, const QString &content);

private:
    // The path as the backend records it.
    [[nodiscard]] static QString recordedPath(const QString &encodedPath);

    FakeBackend &m_backend;
};

} // namespace corvana::test
