/*
 * Runs JSON-RPC exchanges with one server over three transports and turns the answers, or their
 * failures, into tool lists and texts. listTools and callTool first await ensureInitialized, then
 * go through request, which picks the transport. Over HTTP each exchange reads its own reply; over
 * SSE and stdio a request parks a waiter under its id, and the reader of the stream or of the
 * child's output completes it through settle. Both readers and close reset shared state such as
 * m_initialized, so the next call connects and shakes hands again. Coroutines can outlive the
 * client, so they hold a QPointer to it and test that after a suspension before touching members.
 */
#include "app/agent/mcp/mcp_client.h"

#include "app/agent/mcp/mcp_stdio_launch.h"
#include "app/agent/mcp/mcp_stream_reply.h"
#include "app/core/api_errors.h"
#include "app/core/command_lookup.h"
#include "app/core/http/http_client.h"
#include "app/core/logger.h"

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("McpClient");

McpError stateError(const QString &text)
{
    return McpError(McpErrorKind::state, text);
}

// Yields the id only when it is a JSON integer, because this client numbers its requests with
// integers. An id of "7" as a string, a null id or an absent one gives nullopt, so such a message
// matches no request.
std::optional<qint64> integerId(const Json &message)
{
    const auto it = message.find("id");
    if (it == message.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Completes the waiting entry the answer names; anything else is not ours.
void settle(QHash<qint64, std::shared_ptr<McpWaiter>> &pending, const Json &message)
{
    if (!message.is_object())
        return;
    const auto id = integerId(message);
    if (!id)
        return;
    // take() removes the entry while reading it, so a second answer with the same id finds nothing
    // and is ignored. The same happens to an answer that arrives after its request timed out and
    // was removed.
    const auto waiter = pending.take(*id);
    if (!waiter)
        return;
    // An error answer makes unwrapMcpResponse throw. The exception is stored in the waiter so that
    // it surfaces in the coroutine that sent the request, not in the reader that happened to
    // receive the line.
    try {
        waiter->resolve(unwrapMcpResponse(message));
    } catch (...) {
        waiter->fail(std::current_exception());
    }
}

Json initializeParams()
{
    Json info = Json::object();
    info["name"] = "corvana-local";
    info["version"] = "1.0";
    Json params = Json::object();
    params["protocolVersion"] = json::toStd(kMcpProtocolVersion);
    params["capabilities"] = Json::object();
    params["clientInfo"] = info;
    return params;
}

// A wakeup only says that something about the reply may have changed, so callers use this in a
// loop and test their own condition again each time. The pointer is not owned here; the caller
// keeps the reply alive across the wait.
QCoro::Task<> nextChange(McpStreamReply *reply)
{
    co_await nextWakeup(reply->wakeups());
}

} // namespace

// The text is kept twice: as UTF-8 for what(), so that generic handlers can print it, and as a
// QString for text(), which needs no conversion back.
McpError::McpError(McpErrorKind kind, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
    , m_text(text)
{
}

// The base class gets the composed text while message() keeps the server's bare words. With code
// -32601 and message "no such method" the text reads "McpRemoteError(-32601): no such method";
// without a code, "-" takes the number's place.
McpRemoteError::McpRemoteError(const QString &message, std::optional<qint64> code)
    : McpError(McpErrorKind::remote,
               QStringLiteral("McpRemoteError(") + (code ? QString::number(*code) : QStringLiteral("-"))
                   + QStringLiteral("): ") + message)
    , m_message(message)
    , m_code(code)
{
}

// Reduces a tool's content to plain text. An array keeps only its text items, joined by newlines:
// a text "a", an image and a text "b" give "a", a line break, then "b". Null gives an empty
// string, and a value of another shape is dumped as JSON so that nothing is lost silently.
QString mcpContentToText(const Json &content)
{
    if (content.is_null())
        return {};
    if (content.is_string())
        return json::toQString(content.get<std::string>());
    if (content.is_array()) {
        QStringList parts;
        for (const Json &item : content)
            if (item.is_object() && json::stringAt(item, "type") == u"text")
                if (const auto text = json::stringAt(item, "text"))
                    parts.append(*text);
        return parts.join(QLatin1Char('\n'));
    }
    return json::dump(content);
}

Json unwrapMcpResponse(const Json &message)
{
    if (!message.is_object())
        throw McpError(McpErrorKind::format, QStringLiteral("MCP 响应格式异常"));
    const auto error = message.find("error");
    // An explicit "error": null counts as no error. A success without a "result" member yields a
    // null Json, which callers must accept as an empty answer.
    if (error == message.end() || error->is_null()) {
        const auto result = message.find("result");
        return result == message.end() ? Json() : *result;
    }
    if (!error->is_object())
        throw McpError(McpErrorKind::format, QStringLiteral("MCP 响应格式异常"));
    const QString text = json::stringAt(*error, "message").value_or(QStringLiteral("未知错误"));
    std::optional<qint64> code;
    // A code that is not an integer is left out instead of failing the whole answer, so the
    // server's message still reaches the caller.
    if (const auto it = error->find("code"); it != error->end() && it->is_number_integer())
        code = it->get<qint64>();
    throw McpRemoteError(text, code);
}

Json parseMcpHttpBody(const QString &body)
{
    const QString trimmed = body.trimmed();
    const auto formatError = [&body] {
        return McpError(McpErrorKind::format, QStringLiteral("无法解析 MCP 响应: ") + clipForMessage(body));
    };
    // A body that starts like JSON must parse as a whole; there is no second attempt at reading it
    // as event-stream lines.
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) {
        const auto parsed = json::parse(trimmed);
        if (!parsed)
            throw formatError();
        return *parsed;
    }
    // Each data line is taken as a complete JSON message here, unlike in httpExchange, which joins
    // the data lines of one event. Empty payloads and "[DONE]" are passed over, and the first
    // remaining line decides: it is either returned or reported as a format error.
    for (const QString &line : trimmed.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("data:")))
            continue;
        const QString rest = line.mid(5).trimmed();
        if (rest.isEmpty() || rest == u"[DONE]")
            continue;
        const auto parsed = json::parse(rest);
        if (!parsed)
            throw formatError();
        return *parsed;
    }
    throw formatError();
}

QString clipForMessage(const QString &text)
{
    // The size counts UTF-16 units. A text of 200 units comes back unchanged; one of 201 becomes
    // its first 200 plus the ellipsis.
    return text.size() <= 200 ? text : text.left(200) + QStringLiteral("…");
}

HttpHeaders mcpAuthHeaders(const McpConnectorConfig &connector)
{
    HttpHeaders headers;
    if (connector.headers.is_object())
        for (const auto &[name, value] : connector.headers.items())
            headers.set(QByteArray::fromStdString(name), json::textOf(value).toUtf8());
    // The connector's own headers apply to every authType; only the key header built below depends
    // on "api_key".
    if (connector.authType != u"api_key")
        return headers;
    const Json &auth = connector.authConfig;
    Json keyValue;
    // "api_key" takes precedence, but a null value there falls through to "key". A value that is
    // not a string, or is blank after trimming, ends in no key header at all.
    if (auth.contains("api_key") && !auth["api_key"].is_null())
        keyValue = auth["api_key"];
    else if (auth.contains("key"))
        keyValue = auth["key"];
    const QString key = keyValue.is_string() ? json::toQString(keyValue.get<std::string>()).trimmed() : QString();
    if (key.isEmpty())
        return headers;
    QString name = json::stringAt(auth, "header_name").value_or(QString()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Authorization");
    const auto prefixText = json::stringAt(auth, "prefix");
    // An absent prefix and an empty one differ. For the key "abc", no "prefix" entry gives "Bearer
    // abc", while a prefix of "" gives just "abc", which suits servers that expect the bare key in
    // a header of their own.
    const QString prefix = prefixText ? prefixText->trimmed() : QStringLiteral("Bearer");
    headers.set(name.toUtf8(), (prefix.isEmpty() ? key : prefix + u' ' + key).toUtf8());
    return headers;
}

QString mcpErrorText(std::exception_ptr error)
{
    // Rethrowing is the way to recover the type from an exception_ptr, so the argument must not be
    // null. McpError derives from std::exception and therefore has to be caught before it;
    // McpRemoteError arrives through the McpError handler.
    try {
        std::rethrow_exception(error);
    } catch (const McpError &e) {
        return e.text();
    } catch (const McpCommandNotFound &e) {
        return e.message();
    } catch (const HttpError &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QProcessEnvironment mcpChildEnvironment(const QHash<QString, QString> &launchEnvironment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a separate list, so removing entries does not disturb the loop. The launch
    // variables are inserted afterwards and win over inherited ones of the same name; a CORVANA_
    // name given there explicitly is kept.
    for (const QString &name : env.keys())
        if (name.startsWith(QStringLiteral("CORVANA_")))
            env.remove(name);
    for (auto it = launchEnvironment.cbegin(); it != launchEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

McpClient::McpClient(McpConnectorConfig connector, McpClientLimits limits, QObject *parent)
    : QObject(parent)
    , m_connector(std::move(connector))
    , m_limits(limits)
{
    // A client of its own without interceptors: no backend header reaches an MCP server.
    HttpClientOptions options;
    options.connectTimeout = m_limits.requestTimeout;
    m_http = std::make_shared<HttpClient>(options);
}

McpClient::~McpClient()
{
    // A child still running gets its SIGTERM and grace time under the reaper.
    close();
}

QString McpClient::logPrefix() const
{
    return QStringLiteral("[mcp:") + m_connector.name + u']';
}

// An exited process object lingers until its deferred deletion, so a non-null m_process alone does
// not mean that a child is running; m_exited tells the two apart.
qint64 McpClient::childPid() const
{
    return m_process && !m_exited ? m_process->processId() : 0;
}

HttpHeaders McpClient::httpHeaders() const
{
    HttpHeaders headers;
    headers.set("Content-Type", "application/json");
    headers.set("Accept", "application/json");
    const HttpHeaders auth = mcpAuthHeaders(m_connector);
    for (const auto &[name, value] : auth.entries())
        headers.set(name, value);
    return headers;
}

// Builds a request when an id is given and a notification when it is not. The "id" member is left
// out entirely for a notification, since its absence is what tells a JSON-RPC server not to
// answer.
Json McpClient::message(const QString &method, const Json &params, std::optional<qint64> id) const
{
    Json out = Json::object();
    out["jsonrpc"] = "2.0";
    if (id)
        out["id"] = *id;
    out["method"] = json::toStd(method);
    out["params"] = params;
    return out;
}

// Leaves the client initialized or throws the reason it is not. request does not call this itself,
// because handshake sends "initialize" through request and would end up waiting for its own
// completion.
QCoro::Task<> McpClient::ensureInitialized()
{
    QPointer self(this);
    if (m_initialized)
        co_return;
    // Requests that arrive during the handshake wait for it instead of starting another.
    if (const auto running = m_handshakeRunning) {
        // The local shared_ptr keeps the waiter alive even if the client drops its own during the
        // wait. value() is called for its side effect: it rethrows the failure of the shared
        // handshake, so every caller that waited sees the same outcome.
        if (!running->isDone())
            co_await qCoro(running.get(), &McpWaiter::done);
        (void)running->value();
        co_return;
    }
    const auto running = std::make_shared<McpWaiter>();
    m_handshakeRunning = running;
    std::exception_ptr failure;
    try {
        co_await handshake();
    } catch (...) {
        failure = std::current_exception();
    }
    // The slot is emptied before the waiter is completed, so a caller that resumes and tries again
    // starts a fresh handshake instead of finding the finished one. After a failure m_initialized
    // has not been set by this attempt, and a later call can retry.
    if (self && m_handshakeRunning == running)
        m_handshakeRunning.reset();
    if (failure) {
        running->fail(failure);
        std::rethrow_exception(failure);
    }
    running->resolve(Json());
}

QCoro::Task<> McpClient::handshake()
{
    QPointer self(this);
    // Over HTTP the handshake is optional: a failure is logged and the client still counts as
    // initialized, so the real request decides whether the server is usable. Over SSE and stdio a
    // failure propagates to the caller.
    if (m_connector.transport == McpTransport::http) {
        try {
            // The final false forbids a new handshake on a 404. This code already runs inside one,
            // so ensureInitialized would find m_handshakeRunning set and wait for itself forever.
            co_await httpExchange(QStringLiteral("initialize"), initializeParams(), false, false);
            if (!self)
                co_return;
            co_await httpExchange(QStringLiteral("notifications/initialized"), Json::object(), true, false);
        } catch (...) {
            Logger::warning(logPrefix() + QStringLiteral(" initialize(optional) failed: ")
                                + mcpErrorText(std::current_exception()),
                            kTag);
        }
        if (self)
            m_initialized = true; // servers without the handshake keep working
        co_return;
    }
    const Json result = co_await request(QStringLiteral("initialize"), initializeParams());
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    if (!result.is_null() && !result.is_object())
        throw McpError(McpErrorKind::format, QStringLiteral("MCP 响应格式异常"));
    const Json note = message(QStringLiteral("notifications/initialized"), Json::object(), std::nullopt);
    if (m_connector.transport == McpTransport::sse) {
        // Normally returns at once, since the initialize request has already connected. The wait
        // for that answer may have seen the stream end, though, so the endpoint is established
        // again before the notification is posted.
        co_await sseConnect();
        if (!self)
            throw stateError(QStringLiteral("client closed"));
        co_await ssePost(note);
    } else {
        co_await stdioStart();
        if (!self)
            throw stateError(QStringLiteral("client closed"));
        writeStdioLine(note);
    }
    if (self)
        m_initialized = true;
}

QCoro::Task<Json> McpClient::request(QString method, Json params)
{
    switch (m_connector.transport) {
    case McpTransport::stdio: co_return co_await stdioRequest(method, params);
    case McpTransport::sse: co_return co_await sseRequest(method, params);
    case McpTransport::http: break;
    }
    co_return co_await httpExchange(method, params, false, true);
}

// ---- streamable HTTP ----

QCoro::Task<Json> McpClient::httpExchange(QString method, Json params, bool notification, bool mayShakeHandsAgain)
{
    QPointer self(this);
    std::optional<qint64> id;
    // Ids are never reset, not even by close, so a late answer to an old request cannot match a
    // newer one.
    if (!notification)
        id = m_nextId++;
    HttpHeaders headers = httpHeaders();
    // One answer may come as JSON or as an event stream; the server chooses.
    headers.set("Accept", "application/json, text/event-stream");
    // Remembered before sending, because m_sessionId may change while this request is suspended.
    // Only a request that really carried a session may read a 404 as a forgotten session.
    const bool carriedSession = !m_sessionId.isEmpty();
    if (carriedSession)
        headers.set("Mcp-Session-Id", m_sessionId);
    if (m_protocolAgreed)
        headers.set("MCP-Protocol-Version", kMcpProtocolVersion.toUtf8());

    McpStreamLimits limits;
    limits.headerTimeout = m_limits.requestTimeout;
    limits.silenceTimeout = m_limits.silenceTimeout;
    limits.maxBytes = m_limits.maxAnswerBytes;
    auto reply = std::make_unique<McpStreamReply>(m_http, "POST", QUrl(m_connector.url), headers,
                                                  json::dumpBytes(message(method, params, id)), limits);
    // The loop also stops when the reply ends without headers, which covers a refused connection
    // or a header timeout; that case is told apart below and turned into a timeout or http error.
    while (!reply->headersArrived() && !reply->isEnded())
        co_await nextChange(reply.get());
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    if (!reply->headersArrived())
        throw McpError(reply->timedOut() ? McpErrorKind::timeout : McpErrorKind::http,
                       QStringLiteral("MCP HTTP 请求失败: ") + reply->errorText());

    const int status = reply->status();
    if (method == u"initialize") {
        const QByteArray session = reply->header("Mcp-Session-Id").trimmed();
        if (status < 400 && !session.isEmpty())
            m_sessionId = session;
    }
    // The server forgot the session: shake hands once more and resend.
    if (status == 404 && carriedSession && mayShakeHandsAgain) {
        // ensureInitialized returns immediately while m_initialized is true, and a stale session
        // id would travel with the new initialize, so all of this is cleared first. The resend
        // passes false for mayShakeHandsAgain: a second 404 is reported as "HTTP 404: ..." instead
        // of starting another round.
        reply.reset();
        m_sessionId.clear();
        m_protocolAgreed = false;
        m_initialized = false;
        co_await ensureInitialized();
        if (!self)
            throw stateError(QStringLiteral("client closed"));
        co_return co_await httpExchange(method, params, notification, false);
    }

    // Error answers, notifications and plain JSON bodies are read to their end before being
    // judged. For a status of 400 or more this lets the body become part of the error text.
    if (status >= 400 || notification || !reply->isEventStream()) {
        while (!reply->isEnded())
            co_await nextChange(reply.get());
        if (!self)
            throw stateError(QStringLiteral("client closed"));
        const QString body = QString::fromUtf8(reply->body());
        // With an error status the status and body are reported in preference to a transport
        // error, since they say more about the cause. A transport error under a good status still
        // fails the exchange, as the body may be cut short.
        if (!reply->errorText().isEmpty() && status < 400)
            throw McpError(reply->timedOut() ? McpErrorKind::timeout : McpErrorKind::http, reply->errorText());
        if (status >= 400)
            throw McpError(McpErrorKind::http,
                           QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") + clipForMessage(body));
        if (method == u"initialize")
            m_protocolAgreed = true;
        // An empty body is a valid outcome and becomes a null Json; for a notification the body is
        // not parsed even if there is one.
        if (notification || body.trimmed().isEmpty())
            co_return Json();
        co_return unwrapMcpResponse(parseMcpHttpBody(body));
    }

    // An event stream: read until the message that answers this request; the
    // server may keep the stream open after it.
    if (method == u"initialize")
        m_protocolAgreed = true;
    // Collects the data lines of one event. The lines "data: {"id":4," and "data: "result":{}}"
    // are joined to one JSON text, and the blank line after them ends the event and triggers
    // parsing.
    QString data;
    while (true) {
        for (const QByteArray &raw : reply->takeLines()) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QStringLiteral("data:"))) {
                data += line.mid(5).trimmed();
                continue;
            }
            if (!line.isEmpty() || data.isEmpty())
                continue;
            const auto parsed = data == u"[DONE]" ? std::nullopt : json::parse(data);
            data.clear();
            // Messages with other ids or none, such as progress notifications, are skipped.
            // Returning destroys the reply, which ends this exchange even if the server would have
            // kept the stream open.
            if (parsed && parsed->is_object() && integerId(*parsed) == id)
                co_return unwrapMcpResponse(*parsed);
        }
        // The end is tested only after takeLines, so lines that arrived together with the end of
        // the stream are still examined.
        if (reply->isEnded())
            break;
        co_await nextChange(reply.get());
        if (!self)
            throw stateError(QStringLiteral("client closed"));
    }
    if (reply->timedOut())
        throw McpError(McpErrorKind::timeout, QStringLiteral("MCP HTTP 超时: ") + method);
    if (!reply->errorText().isEmpty())
        throw McpError(McpErrorKind::http, reply->errorText());
    throw McpError(McpErrorKind::format, QStringLiteral("无法解析 MCP 响应: 事件流中没有对应的应答"));
}

// ---- SSE ----

QCoro::Task<> McpClient::sseConnect()
{
    QPointer self(this);
    // A known endpoint means that the stream is up: sseStreamEnded and close both clear it when
    // the stream goes away.
    if (m_sseEndpoint)
        co_return;
    if (m_endpointWaiter) {
        // Another request is connecting; share its outcome.
        const auto waiter = m_endpointWaiter;
        if (!waiter->isDone())
            co_await qCoro(waiter.get(), &McpWaiter::done);
        (void)waiter->value();
        co_return;
    }
    HttpHeaders headers = httpHeaders();
    headers.set("Accept", "text/event-stream");
    if (m_protocolAgreed)
        headers.set("MCP-Protocol-Version", kMcpProtocolVersion.toUtf8());
    // This stream serves many requests and may be quiet between them, so it does not take the
    // per-answer silence and size limits from m_limits.
    McpStreamLimits limits;
    limits.headerTimeout = m_limits.requestTimeout;
    limits.silenceTimeout = std::chrono::milliseconds(0);
    limits.maxBytes = 0;
    const auto waiter = std::make_shared<McpWaiter>();
    m_endpointWaiter = waiter;
    m_sseBuffer.clear();
    m_sseStream = std::make_unique<McpStreamReply>(m_http, "GET", QUrl(m_connector.url), headers, QByteArray(), limits);
    McpStreamReply *stream = m_sseStream.get();
    while (!stream->headersArrived() && !stream->isEnded()) {
        co_await nextChange(stream);
        // close can drop the stream during the wait, and a later request may already have opened
        // another. Comparing the pointer detects both before the old one is dereferenced.
        if (!self || m_sseStream.get() != stream)
            throw stateError(QStringLiteral("client closed"));
    }
    // Ends the attempt for everyone: the slot is freed for a new try, callers sharing the waiter
    // get the same error, and this coroutine throws it too. It does not return, so the code after
    // each call can rely on the tested condition.
    auto giveUp = [this, waiter](const McpError &error) {
        if (m_endpointWaiter == waiter)
            m_endpointWaiter.reset();
        waiter->fail(std::make_exception_ptr(error));
        m_sseStream.reset();
        throw error;
    };
    if (!stream->headersArrived())
        giveUp(McpError(McpErrorKind::http, QStringLiteral("MCP SSE 连接失败: ") + stream->errorText()));
    if (stream->status() >= 400) {
        while (!stream->isEnded()) {
            co_await nextChange(stream);
            if (!self || m_sseStream.get() != stream)
                throw stateError(QStringLiteral("client closed"));
        }
        giveUp(McpError(McpErrorKind::http, QStringLiteral("MCP SSE 连接失败 HTTP ") + QString::number(stream->status())
                                                + QStringLiteral(": ") + clipForMessage(QString::fromUtf8(stream->body()))));
    }
    // Line mode starts only now because the error path above needs the raw body. The direct call
    // to onSseProgress picks up data that arrived before the signal was connected; it may already
    // complete the waiter, hence the isDone test that follows.
    stream->setLineMode(true);
    connect(stream, &McpStreamReply::changed, this, &McpClient::onSseProgress);
    onSseProgress();
    if (!waiter->isDone()) {
        const auto arrived = co_await qCoro(waiter.get(), &McpWaiter::done, m_limits.requestTimeout);
        if (!self)
            throw stateError(QStringLiteral("client closed"));
        if (!arrived) {
            if (m_endpointWaiter == waiter)
                m_endpointWaiter.reset();
            m_sseStream.reset();
            waiter->fail(std::make_exception_ptr(McpError(McpErrorKind::timeout, QStringLiteral("MCP SSE 未收到 endpoint 事件"))));
        }
    }
    // sseDispatch and sseStreamEnded complete the waiter but leave it in the slot, so it is
    // removed here. value() then throws if the stream ended, the client closed or the endpoint
    // event never came.
    if (m_endpointWaiter == waiter)
        m_endpointWaiter.reset();
    (void)waiter->value();
}

void McpClient::onSseProgress()
{
    if (!m_sseStream)
        return;
    for (const QByteArray &raw : m_sseStream->takeLines()) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QStringLiteral("data:"))) {
            m_sseBuffer += line.mid(5).trimmed();
        } else if (line.isEmpty() && !m_sseBuffer.isEmpty()) {
            // The buffer is emptied before the dispatch, so the next event starts from nothing. An
            // event may span several calls of this method, which is why the buffer is a member and
            // not a local.
            const QString data = std::exchange(m_sseBuffer, QString());
            sseDispatch(data);
        }
        // Completing a waiter can run code that closes the client, so the stream is tested again
        // before the next line and before isEnded below.
        if (!m_sseStream)
            return;
    }
    if (m_sseStream->isEnded())
        sseStreamEnded();
}

void McpClient::sseDispatch(const QString &data)
{
    // A path or an http address is the endpoint announcement; JSON messages begin differently and
    // fall through to settle. A relative value is resolved against the connector's URL: with a
    // connector path of /sse, "/messages?s=7" gives the same host with path /messages. Later
    // announcements are ignored while an endpoint is set.
    if (data.startsWith(u'/') || data.startsWith(QStringLiteral("http"))) {
        if (!m_sseEndpoint) {
            m_sseEndpoint = QUrl(m_connector.url).resolved(QUrl(data));
            if (m_endpointWaiter)
                m_endpointWaiter->resolve(Json());
        }
        return;
    }
    if (const auto parsed = json::parse(data))
        settle(m_ssePending, *parsed);
}

void McpClient::sseStreamEnded()
{
    // Nothing answers on a closed stream: fail the waiters now, and let the
    // next request connect and shake hands again.
    const QString reason = m_sseStream && !m_sseStream->errorText().isEmpty() ? m_sseStream->errorText()
                                                                               : QStringLiteral("stream ended");
    // This can run inside the stream's own changed signal, where deleting the sender at once would
    // pull it away beneath its caller. Ownership is released and the deletion left to the event
    // loop; the reason was copied out beforehand.
    m_sseStream.release()->deleteLater();
    m_sseEndpoint.reset();
    m_initialized = false;
    const McpError error = stateError(QStringLiteral("MCP SSE 连接已断开: ") + reason);
    if (m_endpointWaiter)
        m_endpointWaiter->fail(std::make_exception_ptr(error));
    failAll(m_ssePending, error);
    Logger::warning(logPrefix() + QStringLiteral(" SSE 连接已断开，下次调用将重新连接"), kTag);
}

QCoro::Task<Json> McpClient::sseRequest(QString method, Json params)
{
    QPointer self(this);
    co_await sseConnect();
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    const qint64 id = m_nextId++;
    const auto waiter = std::make_shared<McpWaiter>();
    // Registered before the POST, because the answer can arrive on the stream while the POST is
    // still in progress. awaitAnswer then finds the waiter already done and does not suspend.
    m_ssePending.insert(id, waiter);
    co_await ssePost(message(method, params, id));
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    co_return co_await awaitAnswer(waiter, &m_ssePending, id, QStringLiteral("MCP SSE 超时: ") + method);
}

QCoro::Task<> McpClient::ssePost(Json body)
{
    // The stream may have ended or the client been closed between connecting and sending, and both
    // clear the endpoint.
    if (!m_sseEndpoint)
        throw stateError(QStringLiteral("MCP SSE 连接已断开"));
    HttpHeaders headers = httpHeaders();
    if (!m_sessionId.isEmpty())
        headers.set("Mcp-Session-Id", m_sessionId);
    McpStreamLimits limits;
    limits.headerTimeout = m_limits.requestTimeout;
    limits.silenceTimeout = m_limits.silenceTimeout;
    limits.maxBytes = m_limits.maxAnswerBytes;
    auto reply = std::make_unique<McpStreamReply>(m_http, "POST", *m_sseEndpoint, headers, json::dumpBytes(body), limits);
    while (!reply->isEnded())
        co_await nextChange(reply.get());
    // The status is not examined: the answer comes on the stream, or the request times out.
    if (!reply->headersArrived())
        throw McpError(reply->timedOut() ? McpErrorKind::timeout : McpErrorKind::http,
                       QStringLiteral("MCP SSE 发送失败: ") + reply->errorText());
}

// ---- stdio ----

QCoro::Task<> McpClient::stdioStart()
{
    QPointer self(this);
    if (m_process && !m_exited)
        co_return;
    // Reached on first use, after an exit or after close. The new child is stored in m_process
    // only once it has started, so until then the handlers below treat it as not current.
    m_process = nullptr;
    m_exited = false;
    std::optional<StdioCommand> command;
    try {
        command = stdioCommandOf(m_connector);
    } catch (const std::invalid_argument &e) {
        throw McpError(McpErrorKind::argument, QString::fromUtf8(e.what()));
    }
    if (!command)
        throw McpError(McpErrorKind::argument, QStringLiteral("stdio transport 需要 command 配置"));
    const StdioLaunch launch = resolveStdioLaunch(command->command, stdioEnvOf(m_connector));

    auto *process = new QProcess(this);
    process->setProgram(launch.executable);
    process->setArguments(command->args);
    process->setProcessEnvironment(mcpChildEnvironment(launch.environment));
    if (const auto cwd = stdioCwdOf(m_connector))
        process->setWorkingDirectory(*cwd);
    // The splitter keeps an unfinished line between reads and belongs to this one child, so a
    // fragment left by an earlier child cannot run into the output of the next.
    auto splitter = std::make_shared<ByteLineSplitter>();
    splitter->setMaxLine(m_limits.maxAnswerBytes);
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, splitter] {
        const int droppedBefore = splitter->dropped();
        const QList<QByteArray> lines = splitter->feed(process->readAllStandardOutput());
        if (splitter->dropped() != droppedBefore)
            Logger::warning(logPrefix() + QStringLiteral(" stdio 输出行过长，已丢弃"), kTag);
        // A child let go by close may still write while it terminates. Its output is read, but its
        // lines are not matched against current requests.
        if (process != m_process)
            return;
        for (const QByteArray &line : lines)
            onStdioLine(line);
    });
    // Read and dropped, so the child never blocks on a full pipe.
    connect(process, &QProcess::readyReadStandardError, process, [process] { (void)process->readAllStandardError(); });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus) {
        onStdioExit(process, exitCode);
    });
    process->start(QIODevice::ReadWrite);
    const bool started = co_await qCoro(process).waitForStarted(m_limits.requestTimeout);
    // The process is a child object of the client and may be gone together with it, so the client
    // is tested before the process is touched.
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    if (!started) {
        const QString why = process->errorString();
        // Disconnecting first keeps the client's handlers from running for a child that never
        // became current.
        process->disconnect(this);
        process->deleteLater();
        throw stateError(QStringLiteral("MCP stdio 启动失败: ") + why);
    }
    m_process = process;
}

void McpClient::writeStdioLine(const Json &body)
{
    if (!m_process || m_exited || !m_process->isWritable())
        throw stateError(QStringLiteral("stdio is not connected"));
    // The newline ends the message; both directions use one line per JSON message.
    m_process->write(json::dumpBytes(body) + '\n');
}

QCoro::Task<Json> McpClient::stdioRequest(QString method, Json params)
{
    QPointer self(this);
    co_await stdioStart();
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    const qint64 id = m_nextId++;
    const auto waiter = std::make_shared<McpWaiter>();
    // Registered before writing, so the answer always finds its waiter. If the write throws, the
    // entry is taken out again, since no answer will come for it.
    m_stdioPending.insert(id, waiter);
    try {
        writeStdioLine(message(method, params, id));
    } catch (...) {
        m_stdioPending.remove(id);
        throw;
    }
    co_return co_await awaitAnswer(waiter, &m_stdioPending, id, QStringLiteral("MCP stdio 超时: ") + method);
}

void McpClient::onStdioLine(const QByteArray &line)
{
    // Lines that are not JSON are the server's own log output.
    if (const auto parsed = json::parse(line))
        settle(m_stdioPending, *parsed);
}

void McpClient::onStdioExit(QProcess *process, int exitCode)
{
    Logger::warning(logPrefix() + QStringLiteral(" stdio 进程已退出（code=") + QString::number(exitCode)
                        + QStringLiteral("），下次调用将重新拉起"),
                    kTag);
    process->deleteLater();
    // A child replaced or released earlier only needs its object deleted. For the current one
    // m_exited makes stdioStart launch a new child, and clearing m_initialized makes the next tool
    // call shake hands with it.
    if (process != m_process)
        return;
    m_exited = true;
    m_initialized = false;
    failAll(m_stdioPending,
            stateError(QStringLiteral("MCP stdio 进程已退出（code=") + QString::number(exitCode) + QStringLiteral("）")));
}

QCoro::Task<Json> McpClient::awaitAnswer(std::shared_ptr<McpWaiter> waiter,
                                         QHash<qint64, std::shared_ptr<McpWaiter>> *pending, qint64 id,
                                         QString timeoutText)
{
    QPointer self(this);
    if (!waiter->isDone()) {
        const auto arrived = co_await qCoro(waiter.get(), &McpWaiter::done, m_limits.requestTimeout);
        // On a timeout the entry is removed, so a late answer is ignored. The hash is a member of
        // the client, so the pointer is used only while the client lives; the waiter itself is
        // shared and stays valid either way.
        if (!arrived) {
            if (self)
                pending->remove(id);
            throw McpError(McpErrorKind::timeout, timeoutText);
        }
    }
    co_return waiter->value();
}

void McpClient::failAll(QHash<qint64, std::shared_ptr<McpWaiter>> &pending, const McpError &error)
{
    // The hash is swapped out first, so a caller that resumes inside fail() and registers a new
    // request changes a fresh hash, not the one being walked.
    const auto waiters = std::exchange(pending, {});
    for (const auto &waiter : waiters)
        waiter->fail(std::make_exception_ptr(error));
}

// ---- tools ----

QCoro::Task<QList<McpTool>> McpClient::listTools()
{
    QPointer self(this);
    co_await ensureInitialized();
    if (!self)
        throw stateError(QStringLiteral("client closed"));
    const Json result = co_await request(QStringLiteral("tools/list"), Json::object());
    // A null result or a missing "tools" member means an empty list, while a wrong type is a
    // format error. Within the array, entries that are not objects or have no name are skipped, so
    // one bad entry does not hide the others.
    if (!result.is_null() && !result.is_object())
        throw McpError(McpErrorKind::format, QStringLiteral("MCP 响应格式异常"));
    QList<McpTool> tools;
    const Json list = result.is_object() ? result.value("tools", Json()) : Json();
    if (!list.is_null() && !list.is_array())
        throw McpError(McpErrorKind::format, QStringLiteral("MCP 响应格式异常"));
    if (list.is_array())
        for (const Json &item : list)
            if (item.is_object())
                if (McpTool tool = McpTool::fromJson(item, m_connector.name); !tool.name.isEmpty())
                    tools.append(std::move(tool));
    co_return tools;
}

QCoro::Task<McpCallOutcome> McpClient::callTool(QString name, Json arguments)
{
    // Copied up front so that the failure text can be built in the catch block even if the client
    // was destroyed during the call.
    const QString connectorName = m_connector.name;
    McpCallOutcome outcome;
    // The handshake too: a server that never answers it is a failed call, told as one.
    try {
        co_await ensureInitialized();
        Json params = Json::object();
        params["name"] = json::toStd(name);
        // Arguments of another type, null included, are sent as an empty object, so "arguments" is
        // an object in every call.
        params["arguments"] = arguments.is_object() ? arguments : Json::object();
        Json result = co_await request(QStringLiteral("tools/call"), params);
        if (!result.is_object())
            result = Json();
        const Json content = result.is_object() ? result.value("content", Json()) : Json();
        // Only a literal true marks a failure; an absent "isError" or a value such as "true"
        // counts as success. A result that is not an object gives a successful outcome with empty
        // text.
        outcome.failed = result.is_object() && result.value("isError", Json()) == Json(true);
        outcome.text = outcome.failed ? QStringLiteral("MCP 工具执行出错：") + mcpContentToText(content)
                                      : mcpContentToText(content);
    } catch (...) {
        outcome.failed = true;
        outcome.text = QStringLiteral("MCP 工具调用失败（") + connectorName + u'/' + name + QStringLiteral("）：")
            + mcpErrorText(std::current_exception());
    }
    co_return outcome;
}

// ---- closing ----

namespace {

// Children on their way out: they outlive the client that started them
// until they exit (or are killed), and quitting waits for them.
QObject &childReaper()
{
    static QObject reaper;
    return reaper;
}

} // namespace

void reapMcpChildren(std::chrono::milliseconds grace)
{
    // One deadline covers all children together. With a grace of 5000 ms, if the first child takes
    // 3000, the second has 2000 left; once the time is used up, the others are killed without
    // further waiting. The lower bound of 0 keeps out negative values, which waitForFinished takes
    // as no timeout.
    const QDeadlineTimer deadline(grace);
    for (QProcess *process : childReaper().findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        if (!process->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

void McpClient::terminate(QProcess *process)
{
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The new parent keeps the process from being deleted along with the client, whose destructor
    // reaches this through close. It also lets reapMcpChildren find the child.
    process->setParent(&childReaper());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    // A child that ignores SIGTERM is killed after the grace time.
    QTimer::singleShot(m_limits.terminateGrace, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void McpClient::close()
{
    m_initialized = false;
    m_sseEndpoint.reset();
    m_sessionId.clear();
    m_protocolAgreed = false;
    const McpError closed = stateError(QStringLiteral("client closed"));
    // The waiter is taken out of the member before it fails, so code resumed by the failure
    // already sees a closed client and can begin a new connection attempt.
    if (const auto waiter = std::exchange(m_endpointWaiter, nullptr))
        waiter->fail(std::make_exception_ptr(closed));
    failAll(m_ssePending, closed);
    failAll(m_stdioPending, closed);
    m_sseBuffer.clear();
    m_sseStream.reset();
    if (m_process && !m_exited)
        terminate(m_process);
    m_process = nullptr;
    m_exited = false;
}

void McpClient::closeAndWait()
{
    // close has to come first: it hands the running child to the reaper, and only children found
    // there are waited for. The wait blocks the calling thread and covers children released by
    // other clients too.
    close();
    reapMcpChildren(m_limits.terminateGrace);
}

} // namespace corvana

#include "moc_mcp_client.cpp"
