#include "app/core/http/byte_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvana {

namespace {

// The first CR or LF in [from, end), or null: one pass for both ends.
const char *lineEnd(const char *from, const char *end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - from >= 16; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (hits != 0)
            return from + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; from < end; ++from) {
        if (*from == '\n' || *from == '\r')
            return from;
    }
    return nullptr;
}

} // namespace

// `tail` is the part of the line in the current chunk; the part from earlier
// chunks waits in m_pending.
bool ByteLineSplitter::endLine(QByteArrayView tail, const LineCallback &onLine)
{
    if (m_skipping) {
        m_skipping = false;
        return true;
    }
    if (m_pending.size() > m_maxLine - tail.size()) {
        m_pending.clear();
        ++m_dropped;
        return true;
    }
    bool more;
    if (m_pending.isEmpty()) {
        more = onLine(tail);
    } else {
        m_pending.append(tail.data(), tail.size());
        const QByteArray line = std::exchange(m_pending, QByteArray());
        more = onLine(line);
    }
    if (!more)
        m_stopped = true;
    return more;
}

bool ByteLineSplitter::feed(QByteArrayView bytes, const LineCallback &onLine)
{
    if (m_stopped)
        return false;
    const char *start = bytes.data();
    const char *const end = start + bytes.size();
    if (m_afterCr && start < end) {
        m_afterCr = false;
        if (*start == '\n')
            ++start;
    }
    while (start < end) {
        const char *stop = lineEnd(start, end);
        if (!stop)
            break;
        if (!endLine(QByteArrayView(start, stop - start), onLine))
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
    if (start < end && !m_skipping) {
        if (m_pending.size() > m_maxLine - (end - start)) {
            m_pending.clear();
            m_skipping = true;
            ++m_dropped;
        } else {
            m_pending.append(start, end - start);
        }
    }
    return true;
}

QList<QByteArray> ByteLineSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    feed(bytes, [&lines](QByteArrayView line) {
        lines.append(line.toByteArray());
        return true;
    });
    return lines;
}

bool ByteLineSplitter::finish(const LineCallback &onLine)
{
    if (m_stopped)
        return false;
    m_afterCr = false;
    if (m_skipping || m_pending.isEmpty()) {
        m_skipping = false;
        return true;
    }
    const QByteArray last = std::exchange(m_pending, QByteArray());
    const bool more = onLine(last);
    if (!more)
        m_stopped = true;
    return more;
}

} // namespace corvana
