/*
 * Plays an MCP server by writing HTTP straight to the socket, and leaves paths other than its own
 * to FakeBackend. On /mcp the answer comes back on the request's socket, as JSON or as an event
 * stream; on /messages the request gets only a 202, and the answer travels over the streams opened
 * through /sse. Both ways share answerFor() for the JSON-RPC content and m_streams for the sockets
 * held open, which closeStreams() ends.
 */
#include "tests/support/fake_mcp_server.h"

#include <QHttpServerRequest>

namespace corvana::test {

namespace {

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 404: return "Not Found";
    default: return "Status";
    }
}

void writeReply(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    // The length is counted in bytes of the encoded body; the client relies on it to find the end,
    // since the socket is not closed here.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(out);
}

// Headers of a body that lasts until the socket closes.
void writeStreamHead(QTcpSocket *socket, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    socket->write(out + "\r\n");
}

QByteArray sseEvent(const nlohmann::json &message)
{
    // dump() without indentation gives a single line and escapes line breaks inside strings, so
    // the message fits into one data: field. The blank line ends the event.
    return "event: message\r\ndata: " + QByteArray::fromStdString(message.dump()) + "\r\n\r\n";
}

} // namespace

QStringList FakeMcpServer::methods() const
{
    QStringList out;
    for (const auto &r : mcpRequests) {
        // The false turns off exceptions: a body that is not JSON gives a discarded value, which
        // fails is_object() and is left out of the list.
        const nlohmann::json message = nlohmann::json::parse(r.body.toStdString(), nullptr, false);
        if (message.is_object())
            out.append(QString::fromStdString(message.value("method", "")));
    }
    return out;
}

void FakeMcpServer::closeStreams()
{
    // The exchange empties m_streams before the first disconnect, so the loop runs over a list
    // that nothing called during it can change.
    for (const auto &socket : std::exchange(m_streams, {}))
        if (socket)
            socket->disconnectFromHost();
}

std::optional<nlohmann::json> FakeMcpServer::answerFor(const nlohmann::json &message) const
{
    // A message without an id is a JSON-RPC notification, which gets no response.
    if (!message.contains("id"))
        return std::nullopt;
    const std::string method = message.value("method", "");
    nlohmann::json out = {{"jsonrpc", "2.0"}, {"id", message["id"]}};
    if (method == "initialize") {
        out["result"] = {{"protocolVersion", "2025-06-18"}, {"capabilities", nlohmann::json::object()}};
    } else if (method == "tools/list") {
        out["result"] = {{"tools", nlohmann::json::array({{{"name", "echo"}, {"description", "Echo"}}})}};
    } else if (method == "tools/call") {
        const std::string name = message["params"].value("name", "");
        // The tool names "hang" and "error" are tested before callError, so they keep their
        // behaviour when it is set.
        if (name == "hang")
            return std::nullopt;
        if (name == "error") {
            out["error"] = {{"code", -32601}, {"message", "no such tool"}};
        } else if (callError) {
            out["error"] = *callError;
        } else {
            const nlohmann::json args = message["params"].value("arguments", nlohmann::json::object());
            out["result"] = {{"content", nlohmann::json::array({{{"type", "text"}, {"text", args.value("text", "")}}})}};
            // Reports a failure of the tool inside a normal result, unlike the two branches above,
            // which answer with a JSON-RPC error.
            if (callIsError)
                out["result"]["isError"] = true;
        }
    } else {
        out["result"] = nlohmann::json::object();
    }
    return out;
}

bool FakeMcpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    if (path != u"/mcp" && path != u"/sse" && path != u"/messages")
        return FakeBackend::handleRequest(request, socket);
    RecordedRequest recorded;
    recorded.method = request.method() == QHttpServerRequest::Method::Get ? "GET" : "POST";
    recorded.url = request.url();
    recorded.path = path;
    recorded.headers = request.headers();
    recorded.body = request.body();
    if (path == u"/sse") {
        ++m_streamsOpened;
        m_streams.append(socket);
        writeStreamHead(socket);
        // In the SSE transport the endpoint event comes first and tells the client where to post
        // its messages. This branch returns before mcpRequests is filled, so opening a stream does
        // not show in methods().
        socket->write("event: endpoint\r\ndata: " + endpointEvent.toUtf8() + "\r\n\r\n");
        return true;
    }
    // Recorded before it is handled, so refused and unanswered requests are listed too.
    mcpRequests.append(recorded);
    if (path == u"/messages")
        handleSseMessage(recorded, socket);
    else
        handleStreamable(recorded, socket);
    return true;
}

void FakeMcpServer::handleStreamable(const RecordedRequest &request, QTcpSocket *socket)
{
    const nlohmann::json message = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    const std::string method = message.is_object() ? message.value("method", "") : "";
    // The flag is used up only by a request that carries a session id. The 404 tells the client
    // that its session is over, and a new initialize without the header then goes through.
    if (forgetSessionOnce && request.hasHeader("Mcp-Session-Id")) {
        forgetSessionOnce = false;
        writeReply(socket, 404, "application/json", R"({"error":"unknown session"})");
        return;
    }
    if (method == "initialize" && initializeStatus != 200) {
        writeReply(socket, initializeStatus, "text/plain", "no handshake here");
        return;
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    // The session id is handed out only with the answer to initialize; an empty sessionId plays a
    // server without sessions.
    if (method == "initialize" && !sessionId.isEmpty())
        headers.append({"Mcp-Session-Id", sessionId});
    const auto answer = answerFor(message);
    if (!answer) {
        // rfind() with position 0 tests for the prefix: "notifications/initialized" gets an empty
        // 202.
        if (method.rfind("notifications/", 0) == 0)
            writeReply(socket, 202, "application/json", "");
        return; // "hang": never answered
    }
    // Comes after the check above, so rawBody replaces only answers that would have been sent;
    // notifications still get their 202.
    if (rawBody) {
        writeReply(socket, 200, "text/plain", *rawBody, headers);
        return;
    }
    if (answerAsEventStream) {
        // A notification of the server's own first, then the answer; the stream stays open.
        writeStreamHead(socket, headers);
        socket->write(sseEvent({{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", nlohmann::json::object()}}));
        socket->write(sseEvent(*answer));
        // The stream head gave no length, so the response lasts until the socket closes; keeping
        // the socket here lets closeStreams() do that.
        m_streams.append(socket);
        return;
    }
    writeReply(socket, 200, "application/json", QByteArray::fromStdString(answer->dump()), headers);
}

void FakeMcpServer::handleSseMessage(const RecordedRequest &request, QTcpSocket *socket)
{
    // Written before the message is even parsed, so the POST is accepted whether or not an answer
    // follows on a stream.
    writeReply(socket, 202, "application/json", "");
    const nlohmann::json message = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    const auto answer = answerFor(message);
    if (!answer)
        return;
    // Each stream still connected gets the answer, so with two open both receive it. Closed ones
    // stay in the list and are passed over.
    for (const auto &stream : m_streams)
        if (stream && stream->state() == QAbstractSocket::ConnectedState)
            stream->write(sseEvent(*answer));
}

} // namespace corvana::test

#include "moc_fake_mcp_server.cpp"
