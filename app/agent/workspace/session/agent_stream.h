#pragma once

#include "app/core/http/http_types.h"
#include "app/core/http/sse_lines.h"
#include "app/core/json.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

struct AgentEventStreamRun;

// One event of the agent's server-sent stream: its "event:" name and the
// JSON object of its "data:" lines.
struct SseEvent
{
    QString type;
    Json data = Json::object();
};

// Reads the agent's event stream chunk by chunk. CR, LF and CRLF end a line
// and an empty line ends a block (core's SseLineReader, which decodes a line
// only at its end and turns malformed bytes into U+FFFD). Only the open
// block is held: its type, its data lines and the reader's unfinished line.
class SseEventParser
{
public:
    // Answers false to stop reading.
    using EventCallback = std::function<bool(const SseEvent &event)>;

    // What the unfinished block (with the reader's open line) may hold.
    static constexpr qsizetype kMaxOpenBlockBytes = 1'048'576;

    SseEventParser();

    // Answers false once reading has stopped: the callback said so, or the
    // unfinished block grew past the limit after this chunk's complete blocks
    // were taken out (then the synthetic "SSE buffer overflow" error event
    // was the last one).
    bool feed(QByteArrayView chunk, const EventCallback &onEvent);
    // The response ended: a last block without its empty line still counts.
    void finish(const EventCallback &onEvent);

    [[nodiscard]] bool isStopped() const { return m_stopped; }
    // After finish: the response stopped inside the value of its last block.
    [[nodiscard]] bool endedInsideBlock() const { return m_endedInsideBlock; }
    // Bytes waiting for the end of their block.
    [[nodiscard]] qsizetype openBlockSize() const { return m_block.bytes + m_lines.openLineSize(); }

    // The lines of one block, read by the rules of the stream.
    struct Block
    {
        QString type;
        QString data;
        bool hasData = false;
        qsizetype bytes = 0;
        // Set by take: the data's JSON ended before its value did (a cut, not a wrong value).
        bool cutShort = false;
        // Kept from block to block: a stream repeats its event names, and the
        // data's UTF-8 form needs a buffer each time.
        QString lastType;
        QByteArray utf8;

        void addLine(QStringView line);
        [[nodiscard]] bool isEmpty() const { return bytes == 0 && type.isEmpty() && !hasData; }
        // The block's event, if it carries one; the block is empty afterwards.
        [[nodiscard]] std::optional<SseEvent> take();
    };

private:
    bool takeLine(const QString &line, const EventCallback &onEvent);
    bool emitBlock(const EventCallback &onEvent);

    SseLineReader m_lines;
    Block m_block;
    bool m_stopped = false;
    bool m_endedInsideBlock = false;
};

// One block's text: lines trimmed, "event:" names it (the last one wins),
// "data:" lines are joined with LF and must be one JSON object. Data that is
// not JSON logs a warning ("AgentSSE"); any other value gives nothing.
[[nodiscard]] std::optional<SseEvent> parseSseBlock(const QString &text);

// The event a stream ends with when its unfinished block grew past the limit.
[[nodiscard]] SseEvent sseOverflowEvent();

// One streamed agent request: sends it through ApiClient's shared client
// once the event loop runs again (connect first), parses the answer and
// reports each event. It ends with exactly one of failed() and ended(),
// unless cancel() came first: nothing is emitted after cancel().
class AgentEventStream : public QObject
{
    Q_OBJECT
public:
    explicit AgentEventStream(HttpRequest request, QObject *parent = nullptr);
    // Cancels a running request.
    ~AgentEventStream() override;

    // Aborts the request through its CancelToken; safe from inside a slot of
    // this stream's own signals.
    void cancel();
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] bool isFinished() const;

Q_SIGNALS:
    void eventReceived(const corvana::SseEvent &event);
    // The request failed: HTTP status (with its response), time-out or a
    // dropped connection.
    void failed(const corvana::HttpError &error);
    // The response ended (also after the overflow event).
    void ended();

private:
    void start();

    std::shared_ptr<AgentEventStreamRun> m_run;
};

} // namespace corvana
