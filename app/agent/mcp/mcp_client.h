#pragma once

#include "app/agent/mcp/mcp_connector.h"
#include "app/agent/mcp/mcp_tools.h"
#include "app/agent/mcp/mcp_waiter.h"
#include "app/core/http/http_types.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

class QProcess;

namespace corvana {

class HttpClient;
class McpStreamReply;

enum class McpErrorKind { http, format, timeout, state, argument, remote };

// A failure of one MCP exchange; its text is what the agent and the log see.
class McpError : public std::runtime_error
{
public:
    McpError(McpErrorKind kind, const QString &text);
    [[nodiscard]] McpErrorKind kind() const { return m_kind; }
    [[nodiscard]] const QString &text() const { return m_text; }

private:
    McpErrorKind m_kind;
    QString m_text;
};

// An error answer of the server: "McpRemoteError(<code or ->): <message>".
class McpRemoteError : public McpError
{
public:
    McpRemoteError(const QString &message, std::optional<qint64> code);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] std::optional<qint64> code() const { return m_code; }

private:
    QString m_message;
    std::optional<qint64> m_code;
};

inline const QString kMcpProtocolVersion = QStringLiteral("2025-06-18");

[[nodiscard]] QString mcpContentToText(const Json &content);
// The "result" of a JSON-RPC answer; throws McpRemoteError for an error answer.
[[nodiscard]] Json unwrapMcpResponse(const Json &message);
// A JSON body, or the first meaningful "data:" line of an event-stream body.
[[nodiscard]] Json parseMcpHttpBody(const QString &body);
// At most 200 characters, "…" after a cut.
[[nodiscard]] QString clipForMessage(const QString &text);
// The connector's own headers and its api_key header; empty when there are none.
[[nodiscard]] HttpHeaders mcpAuthHeaders(const McpConnectorConfig &connector);
// The text of any failure an MCP call can end with.
[[nodiscard]] QString mcpErrorText(std::exception_ptr error);
// This process's environment without the program's own CORVANA_* settings
// (keys among them), with the launch's variables laid over it.
[[nodiscard]] QProcessEnvironment mcpChildEnvironment(const QHash<QString, QString> &launchEnvironment);

// Waits for every child a closed client left terminating; SIGKILL after `grace`.
void reapMcpChildren(std::chrono::milliseconds grace);

struct McpClientLimits
{
    std::chrono::milliseconds requestTimeout{30'000}; // an answer, the SSE endpoint, response headers
    std::chrono::milliseconds silenceTimeout{30'000}; // between chunks of one answer
    qint64 maxAnswerBytes = 16 * 1024 * 1024;
    std::chrono::milliseconds terminateGrace{5'000}; // SIGTERM, then SIGKILL
};

// What a tools/call ended with: the text the agent sees, and whether the
// tool failed (an error answer, "isError", or a call that did not go through).
struct McpCallOutcome
{
    QString text;
    bool failed = false;
};

// JSON-RPC with one MCP server over streamable HTTP, SSE or a child on
// stdio. Starts lazily: the first request shakes hands, a child starts on
// first use and again after it exited. Requests throw McpError (or
// McpCommandNotFound, HttpError); callTool answers every outcome, also a
// failure, as its text.
// Destroying the client kills a child that still runs.
class McpClient : public QObject
{
    Q_OBJECT
public:
    explicit McpClient(McpConnectorConfig connector, McpClientLimits limits = {}, QObject *parent = nullptr);
    ~McpClient() override;

    [[nodiscard]] const McpConnectorConfig &connector() const { return m_connector; }
    [[nodiscard]] QString logPrefix() const;
    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    // The running child's process id; 0 when none runs.
    [[nodiscard]] qint64 childPid() const;

    QCoro::Task<> ensureInitialized();
    QCoro::Task<Json> request(QString method, Json params);
    QCoro::Task<QList<McpTool>> listTools();
    QCoro::Task<McpCallOutcome> callTool(QString name, Json arguments);
    // Fails every waiting request with "client closed"; a child gets SIGTERM,
    // SIGKILL after the grace time. The client can be used again afterwards.
    void close();
    // At quit: close, then wait for the children (SIGKILL after the grace time).
    void closeAndWait();

    [[nodiscard]] HttpHeaders httpHeaders() const;

private:
    QCoro::Task<> handshake();
    QCoro::Task<Json> httpExchange(QString method, Json params, bool notification, bool mayShakeHandsAgain);
    QCoro::Task<> sseConnect();
    QCoro::Task<Json> sseRequest(QString method, Json params);
    QCoro::Task<> ssePost(Json message);
    void onSseProgress();
    void sseDispatch(const QString &data);
    void sseStreamEnded();
    QCoro::Task<> stdioStart();
    QCoro::Task<Json> stdioRequest(QString method, Json params);
    void writeStdioLine(const Json &message);
    void onStdioLine(const QByteArray &line);
    void onStdioExit(QProcess *process, int exitCode);
    void terminate(QProcess *process);
    void failAll(QHash<qint64, std::shared_ptr<McpWaiter>> &pending, const McpError &error);
    QCoro::Task<Json> awaitAnswer(std::shared_ptr<McpWaiter> waiter, QHash<qint64, std::shared_ptr<McpWaiter>> *pending,
                                  qint64 id, QString timeoutText);
    Json message(const QString &method, const Json &params, std::optional<qint64> id) const;

    McpConnectorConfig m_connector;
    McpClientLimits m_limits;
    std::shared_ptr<HttpClient> m_http;
    qint64 m_nextId = 1;
    bool m_initialized = false;
    std::shared_ptr<McpWaiter> m_handshakeRunning;

    // Streamable HTTP session: what the initialize answer gave.
    QByteArray m_sessionId;
    bool m_protocolAgreed = false;

    std::unique_ptr<McpStreamReply> m_sseStream;
    std::optional<QUrl> m_sseEndpoint;
    QString m_sseBuffer;
    std::shared_ptr<McpWaiter> m_endpointWaiter;
    QHash<qint64, std::shared_ptr<McpWaiter>> m_ssePending;

    QPointer<QProcess> m_process;
    bool m_exited = false;
    QHash<qint64, std::shared_ptr<McpWaiter>> m_stdioPending;
};

} // namespace corvana
