#pragma once

#include "app/core/http/byte_lines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace corvana {

// Turns a byte stream into text lines as the event-stream format reads them
// (CR, LF and CRLF, split by ByteLineSplitter). Bytes are decoded only at a
// line's end, so a character split across chunks arrives whole. A line that is not valid UTF-8 throws
// FormatError out of feed() or finish().
class SseLineReader
{
public:
    // Answers false to stop: nothing after that line is read.
    using LineCallback = std::function<bool(const QString &line)>;

    // Answers false when a callback stopped the reading.
    bool feed(QByteArrayView bytes, const LineCallback &onLine);
    // The last line when the stream ended without a line end.
    bool finish(const LineCallback &onLine);

    [[nodiscard]] bool isStopped() const { return m_bytes.isStopped(); }

private:
    bool emitLine(QByteArrayView line, const LineCallback &onLine);

    ByteLineSplitter m_bytes;
};

} // namespace corvana
