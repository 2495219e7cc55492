#pragma once

#include "app/core/http/byte_lines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace corvana {

// Turns a byte stream into text lines as the event-stream format reads them
// (CR, LF and CRLF, split by ByteLineSplitter). Bytes are decoded only at a
// line's end, so a character split across chunks arrives whole. A line that
// is not valid UTF-8 throws FormatError out of feed() or finish(), unless the
// reader replaces malformed bytes.
class SseLineReader
{
public:
    // Answers false to stop: nothing after that line is read.
    using LineCallback = std::function<bool(const QString &line)>;

    enum class Malformed {
        fail,    // FormatError: a model's answer must arrive as it was sent
        replace, // malformed bytes become U+FFFD and the stream goes on
    };

    SseLineReader() = default;
    explicit SseLineReader(Malformed malformed)
        : m_malformed(malformed)
    {
    }

    // Answers false when a callback stopped the reading.
    bool feed(QByteArrayView bytes, const LineCallback &onLine);
    // The last line when the stream ended without a line end.
    bool finish(const LineCallback &onLine);

    [[nodiscard]] bool isStopped() const { return m_bytes.isStopped(); }
    // Bytes of the line still waiting for its end.
    [[nodiscard]] qsizetype openLineSize() const { return m_bytes.pendingSize(); }
    // Bytes of the line being handed to the callback, as they came.
    [[nodiscard]] qsizetype lineSize() const { return m_lineSize; }

private:
    bool emitLine(QByteArrayView line, const LineCallback &onLine);

    ByteLineSplitter m_bytes;
    Malformed m_malformed = Malformed::fail;
    qsizetype m_lineSize = 0;
    // The decoded line handed to the callback, its buffer kept for the next.
    QString m_text;
};

} // namespace corvana
