#include "app/agent/workspace/session/agent_stream.h"

#include "app/core/api_client.h"
#include "app/core/http/http_client.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <QPointer>
#include <QScopeGuard>
#include <QStringEncoder>

#include <qcoro/qcorotask.h>

namespace corvana {

namespace {

const QString kSseTag = QStringLiteral("AgentSSE");

// The parser's own text without the input it quotes ("last read: …"): event
// data may hold customer records, which stay out of the log.
QString jsonErrorForLog(const Json::exception &error)
{
    QString text = QString::fromUtf8(error.what());
    // A syntax error quotes after "; last read", a number too large for a
    // double as "parsing '…'".
    for (const QLatin1String quote : {QLatin1String("; last read"), QLatin1String(" parsing '")}) {
        const qsizetype quoted = text.indexOf(quote);
        if (quoted >= 0)
            text.truncate(quoted);
    }
    return text;
}

} // namespace

void SseEventParser::Block::addLine(QStringView raw)
{
    const QStringView line = raw.trimmed();
    if (line.startsWith(u"event:")) {
        const QStringView name = line.sliced(6).trimmed();
        if (name != lastType)
            lastType = name.toString();
        type = lastType;
    } else if (line.startsWith(u"data:")) {
        if (hasData)
            data += u'\n';
        data += line.sliced(5).trimmed();
        hasData = true;
    }
}

std::optional<SseEvent> SseEventParser::Block::take()
{
    const QString eventType = std::exchange(type, QString());
    const bool withData = std::exchange(hasData, false);
    bytes = 0;
    cutShort = false;
    if (eventType.isEmpty() || !withData) {
        data.truncate(0);
        return std::nullopt;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    utf8.resize(encoder.requiredSpace(data.size()));
    const char *const end = encoder.appendToBuffer(utf8.data(), data);
    data.truncate(0); // keeps its capacity for the next block
    Json value;
    try {
        value = Json::parse(utf8.constData(), end);
    } catch (const Json::parse_error &error) {
        // Past the last byte: the data stopped before its value did.
        cutShort = error.byte > std::size_t(end - utf8.constData());
        Logger::warning(QStringLiteral("SSE JSON 解析失败（非 JSON 事件，忽略）: ") + jsonErrorForLog(error), kSseTag);
        return std::nullopt;
    } catch (const Json::exception &error) {
        // Also a number past a double's range (out_of_range), not only bad syntax.
        Logger::warning(QStringLiteral("SSE JSON 解析失败（非 JSON 事件，忽略）: ") + jsonErrorForLog(error), kSseTag);
        return std::nullopt;
    }
    if (!value.is_object())
        return std::nullopt;
    return SseEvent{eventType, std::move(value)};
}

SseEventParser::SseEventParser()
    : m_lines(SseLineReader::Malformed::replace)
{
}

bool SseEventParser::emitBlock(const EventCallback &onEvent)
{
    std::optional<SseEvent> event = m_block.take();
    if (event && !onEvent(*event)) {
        m_stopped = true;
        return false;
    }
    return true;
}

bool SseEventParser::takeLine(const QString &line, const EventCallback &onEvent)
{
    if (line.isEmpty())
        return m_block.isEmpty() || emitBlock(onEvent);
    m_block.bytes += m_lines.lineSize();
    m_block.addLine(line);
    return true;
}

bool SseEventParser::feed(QByteArrayView chunk, const EventCallback &onEvent)
{
    if (m_stopped)
        return false;
    m_lines.feed(chunk, [this, &onEvent](const QString &line) { return takeLine(line, onEvent); });
    if (m_stopped)
        return false;
    // Measured after the chunk's complete blocks are out: one large read of
    // many small events is a healthy stream, only an endless block is not.
    if (openBlockSize() > kMaxOpenBlockBytes) {
        m_stopped = true;
        m_block = Block();
        m_lines = SseLineReader(SseLineReader::Malformed::replace);
        onEvent(sseOverflowEvent());
        return false;
    }
    return true;
}

void SseEventParser::finish(const EventCallback &onEvent)
{
    if (m_stopped)
        return;
    m_lines.finish([this, &onEvent](const QString &line) { return takeLine(line, onEvent); });
    if (!m_stopped && !m_block.isEmpty()) {
        // Qt may end a chunked body cut by the peer as if it were complete; a
        // last block whose data stops inside its value tells the cut apart.
        std::optional<SseEvent> event = m_block.take();
        m_endedInsideBlock = m_block.cutShort;
        if (event)
            onEvent(*event);
    }
    m_stopped = true;
}

std::optional<SseEvent> parseSseBlock(const QString &text)
{
    // The stream's own line reader; an empty line adds nothing to a block.
    SseLineReader lines(SseLineReader::Malformed::replace);
    SseEventParser::Block block;
    const SseLineReader::LineCallback add = [&block](const QString &line) {
        block.addLine(line);
        return true;
    };
    const QByteArray bytes = text.toUtf8();
    lines.feed(bytes, add);
    lines.finish(add);
    return block.take();
}

SseEvent sseOverflowEvent()
{
    return SseEvent{QStringLiteral("error"), Json{{"message", "SSE buffer overflow"}}};
}

struct AgentEventStreamRun
{
    HttpRequest request;
    std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
    SseEventParser parser;
    bool started = false;
    bool cancelled = false;
    bool finished = false;
    // Inside the reply's own signal: the reply is stopped by answering false
    // there, never aborted in place.
    bool delivering = false;
};

namespace {

QCoro::Task<> runAgentEventStream(std::shared_ptr<AgentEventStreamRun> run, QPointer<AgentEventStream> self)
{
    auto onChunk = [run, self](const QByteArray &chunk) {
        if (run->cancelled || !self)
            return false;
        run->delivering = true;
        const auto delivered = qScopeGuard([&run] { run->delivering = false; });
        const bool more = run->parser.feed(chunk, [&run, &self](const SseEvent &event) {
            Q_EMIT self->eventReceived(event);
            return self && !run->cancelled;
        });
        return more && self && !run->cancelled;
    };
    std::optional<HttpError> failure;
    try {
        HttpClient &client = ApiClient::instance().http();
        auto streaming = client.stream(run->request, std::move(onChunk));
        co_await streaming;
    } catch (const HttpError &error) {
        // A refusal's small JSON body is read, so its "detail" can be shown.
        failure = rest::withReadableErrorBody(error);
    } catch (const std::exception &error) {
        failure = HttpError(HttpErrorKind::unknown, run->request, QString::fromUtf8(error.what()));
    }
    if (run->cancelled || !self)
        co_return;
    if (!failure) {
        // A last block without its empty line is read here; whatever it
        // throws must still end the stream.
        try {
            run->parser.finish([&run, &self](const SseEvent &event) {
                Q_EMIT self->eventReceived(event);
                return self && !run->cancelled;
            });
        } catch (const std::exception &error) {
            failure = HttpError(HttpErrorKind::unknown, run->request, QString::fromUtf8(error.what()));
        }
        if (run->cancelled || !self)
            co_return;
        if (!failure && run->parser.endedInsideBlock())
            failure = HttpError(HttpErrorKind::connectionError, run->request,
                                QStringLiteral("The connection closed inside an event."));
    }
    run->finished = true;
    if (failure)
        Q_EMIT self->failed(*failure);
    else
        Q_EMIT self->ended();
}

} // namespace

AgentEventStream::AgentEventStream(HttpRequest request, QObject *parent)
    : QObject(parent)
    , m_run(std::make_shared<AgentEventStreamRun>())
{
    request.cancelToken = m_run->token;
    m_run->request = std::move(request);
    QMetaObject::invokeMethod(this, &AgentEventStream::start, Qt::QueuedConnection);
}

AgentEventStream::~AgentEventStream()
{
    cancel();
}

void AgentEventStream::start()
{
    if (m_run->started || m_run->cancelled)
        return;
    m_run->started = true;
    auto running = runAgentEventStream(m_run, QPointer<AgentEventStream>(this));
    Q_UNUSED(running);
}

void AgentEventStream::cancel()
{
    if (m_run->cancelled || m_run->finished)
        return;
    m_run->cancelled = true;
    if (m_run->started && !m_run->delivering)
        m_run->token->cancel();
}

bool AgentEventStream::isCancelled() const
{
    return m_run->cancelled;
}

bool AgentEventStream::isFinished() const
{
    return m_run->finished;
}

} // namespace corvana

#include "moc_agent_stream.cpp"
