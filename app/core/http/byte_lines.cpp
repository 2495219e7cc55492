/*
 * Finds line ends for the splitter's header templates and passes lines to a callback or collects
 * them. Chunks go in by order, then finish() hands out an unterminated last line. A callback's
 * false sets m_stopped, which blocks later reading.
 */
#include "app/core/http/byte_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvana {

// One pass for both ends.
const char *ByteLineSplitter::findLineEnd(const char *from, const char *end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - from >= 16; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        // One mask bit per byte, lowest address first: a mask of binary 100100 gives from + 2.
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

bool ByteLineSplitter::feed(QByteArrayView bytes, const LineCallback &onLine)
{
    return feedEach(bytes, onLine);
}

QList<QByteArray> ByteLineSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    feed(bytes, [&lines](QByteArrayView line) {
        // Copied, since the view points into the caller's chunk or a line buffer freed after the
        // callback.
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
    // An over-long line was already counted in m_dropped when skipping began.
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
