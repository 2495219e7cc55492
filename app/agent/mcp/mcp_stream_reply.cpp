/*
 * Sends one HTTP request and collects its answer as it arrives, either as a growing body or as
 * split lines. The network reply's signals drive everything: the headers set the status and may
 * switch on line mode, each chunk goes through onData(), and finish() records how it ended. One
 * timer guards first the wait for headers and then the silence between chunks. Each of these steps
 * tells waiting code through notify().
 */
#include "app/agent/mcp/mcp_stream_reply.h"

#include "app/core/http/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvana {

McpStreamReply::McpStreamReply(std::shared_ptr<HttpClient> http, const QByteArray &method, const QUrl &url,
                               const HttpHeaders &headers, const QByteArray &body, McpStreamLimits limits,
                               QObject *parent)
    : QObject(parent)
    , m_http(std::move(http))
    , m_limits(limits)
{
    m_splitter.setMaxLine(m_limits.maxLine);
    QNetworkAccessManager &network = *m_http->network();
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers.entries())
        request.setRawHeader(name, value);
    // A redirect is not followed, so the given headers go to no other address; the 3xx status
    // reaches the caller as the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A GET goes out without `body`; any other method sends it.
    m_reply = method == "GET" ? network.get(request) : network.sendCustomRequest(request, method, body);
    m_reply->setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        finish(headersArrived() ? QStringLiteral("MCP 响应超时（无数据）") : QStringLiteral("MCP 响应头超时"), true);
    });
    m_timer.start(m_limits.headerTimeout);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // metaDataChanged can fire more than once; the check for 0 lets only the first valid
        // status switch modes and restart the timer.
        if (status.isValid() && status.toInt() > 0 && m_status == 0) {
            m_status = status.toInt();
            if (isEventStream())
                setLineMode(true);
            m_timer.stop();
            // With a silence timeout of 0 the timer stays stopped from here on, so the stream may
            // be quiet for any length of time.
            if (m_limits.silenceTimeout.count() > 0)
                m_timer.start(m_limits.silenceTimeout);
            notify();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &McpStreamReply::onData);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Takes what is still unread before the end is recorded. This may itself end the reply
        // through the byte limit, hence the check that follows.
        onData();
        if (m_ended)
            return;
        const bool failed = m_reply->error() != QNetworkReply::NoError && m_status == 0;
        // An HTTP error status is an answer; only a transport failure is an error here.
        finish(failed ? m_reply->errorString() : QString());
    });
}

void McpStreamReply::notify()
{
    Q_EMIT changed();
    m_wakeups.wakeAll();
}

McpStreamReply::~McpStreamReply()
{
    // Whoever waits learns that this reply is gone.
    m_wakeups.wakeAll();
    // abort() makes the reply emit finished, so it is disconnected first; otherwise the handler
    // would run on an object being destroyed.
    if (m_reply && !m_reply->isFinished()) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QByteArray McpStreamReply::header(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

// The prefix test also accepts parameters, as in "text/event-stream; charset=utf-8".
bool McpStreamReply::isEventStream() const
{
    return header("Content-Type").trimmed().toLower().startsWith("text/event-stream");
}

// Bytes already gathered in the body are moved through the splitter, so switching late loses
// nothing. Switching off does not turn lines back into body.
void McpStreamReply::setLineMode(bool on)
{
    if (on && !m_lineMode && !m_body.isEmpty())
        m_lines.append(m_splitter.feed(std::exchange(m_body, QByteArray())));
    m_lineMode = on;
}

QList<QByteArray> McpStreamReply::takeLines()
{
    return std::exchange(m_lines, {});
}

void McpStreamReply::abort()
{
    if (m_ended)
        return;
    finish(QStringLiteral("aborted"));
}

void McpStreamReply::onData()
{
    if (m_ended || !m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    m_received += chunk.size();
    // Counts the whole answer, including lines already taken. With a limit of 16 MiB, exactly 16
    // MiB passes; one byte more ends the reply and the chunk that crossed the limit is not kept.
    if (m_limits.maxBytes > 0 && m_received > m_limits.maxBytes) {
        finish(QStringLiteral("MCP 响应超过 %1 MiB").arg(m_limits.maxBytes / (1024 * 1024)));
        return;
    }
    // Each chunk starts the wait afresh, so a long answer is fine as long as it keeps coming.
    if (m_limits.silenceTimeout.count() > 0)
        m_timer.start(m_limits.silenceTimeout);
    if (m_lineMode)
        m_lines.append(m_splitter.feed(chunk));
    else
        m_body.append(chunk);
    notify();
}

// The first end wins: later calls change neither the error nor the timeout flag. m_ended is set
// before the abort and the notification, so code they trigger already sees the reply as ended.
void McpStreamReply::finish(const QString &error, bool timedOut)
{
    if (m_ended)
        return;
    m_ended = true;
    m_error = error;
    m_timedOut = timedOut;
    m_timer.stop();
    if (m_reply && !m_reply->isFinished()) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // The added newline completes a last line that arrived without one.
    if (m_lineMode)
        m_lines.append(m_splitter.feed(QByteArrayLiteral("\n")));
    notify();
}

} // namespace corvana

#include "moc_mcp_stream_reply.cpp"
