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

private:
    // The path as the backend records it.
    [[nodiscard]] static QString recordedPath(const QString &encodedPath);

    FakeBackend &m_backend;
};

} // namespace corvana::test
