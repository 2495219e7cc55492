#pragma once

#include "tests/support/fake_backend.h"

#include <QPointer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <optional>

namespace corvana::test {

// An MCP server on loopback beside the fake backend's routes: streamable
// HTTP at "/mcp", an SSE stream at "/sse" whose messages go to "/messages".
// Tools: "echo" (its "text"), "error" (an error answer), "hang" (no answer).
class FakeMcpServer : public FakeBackend
{
    Q_OBJECT
public:
    [[nodiscard]] QString mcpUrl() const { return baseUrl() + QStringLiteral("/mcp"); }
    [[nodiscard]] QString sseUrl() const { return baseUrl() + QStringLiteral("/sse"); }

    // Streamable HTTP.
    int initializeStatus = 200;                  // 404: a server without the handshake
    QByteArray sessionId;                        // given in the initialize answer when set
    bool answerAsEventStream = false;            // answers as an event stream left open
    std::optional<QByteArray> rawBody;           // every answer is this text/plain body instead
    bool forgetSessionOnce = false;              // the next message with a session id gets 404
    // Every tools/call (but "hang") fails: a JSON-RPC error answer, or a result with "isError".
    std::optional<nlohmann::json> callError;
    bool callIsError = false;

    // SSE.
    QString endpointEvent = QStringLiteral("/messages?session=s1");
    void closeStreams();
    [[nodiscard]] int streamsOpened() const { return m_streamsOpened; }

    // Every MCP message as it arrived, with its headers.
    QList<RecordedRequest> mcpRequests;
    [[nodiscard]] QStringList methods() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    std::optional<nlohmann::json> answerFor(const nlohmann::json &message) const;
    void handleStreamable(const RecordedRequest &request, QTcpSocket *socket);
    void handleSseMessage(const RecordedRequest &request, QTcpSocket *socket);

    QList<QPointer<QTcpSocket>> m_streams;
    int m_streamsOpened = 0;
};

} // namespace corvana::test
