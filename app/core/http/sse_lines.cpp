#include "app/core/http/sse_lines.h"

#include "app/core/api_errors.h"

#include <cstring>

namespace corvana {

bool SseLineReader::emitLine(QByteArrayView line, const LineCallback &onLine)
{
    QString text = QString::fromUtf8(line);
    // Bad bytes decode to U+FFFD: only a line holding one is checked again.
    if (text.contains(QChar::ReplacementCharacter) && !line.isValidUtf8())
        throw FormatError("stream line is not valid UTF-8");
    if (!onLine(text))
        m_stopped = true;
    return !m_stopped;
}

bool SseLineReader::feed(QByteArrayView bytes, const LineCallback &onLine)
{
    if (m_stopped)
        return false;
    const char *data = bytes.data();
    const char *const end = data + bytes.size();
    const char *start = data;
    if (m_afterCr && start < end) {
        m_afterCr = false;
        if (*start == '\n')
            ++start;
    }
    // Streams end lines with LF almost always: each end is found with memchr,
    // and the search for CR runs once a chunk until one is met.
    const char *nextCr = nullptr;
    bool crSearched = false;
    while (start < end) {
        if (!crSearched || (nextCr && nextCr < start)) {
            nextCr = static_cast<const char *>(std::memchr(start, '\r', size_t(end - start)));
            crSearched = true;
        }
        const char *lf = static_cast<const char *>(std::memchr(start, '\n', size_t((nextCr ? nextCr : end) - start)));
        const char *stop = lf ? lf : nextCr;
        if (!stop)
            break;
        bool more;
        if (m_pending.isEmpty()) {
            more = emitLine(QByteArrayView(start, stop - start), onLine);
        } else {
            m_pending.append(start, stop - start);
            more = emitLine(m_pending, onLine);
            m_pending.clear();
        }
        if (!more)
            return false;
        start = stop + 1;
        if (*stop == '\r') {
            if (start < end) {
                if (*start == '\n')
                    ++start;
            } else {
                m_afterCr = true;
            }
        }
    }
    if (start < end)
        m_pending.append(start, end - start);
    return true;
}

bool SseLineReader::finish(const LineCallback &onLine)
{
    if (m_stopped)
        return false;
    m_afterCr = false;
    if (m_pending.isEmpty())
        return true;
    const QByteArray last = std::exchange(m_pending, QByteArray());
    return emitLine(last, onLine);
}

} // namespace corvana
