#include "app/core/http/sse_lines.h"

#include "app/core/api_errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvana {

namespace {

constexpr qsizetype kKeptLineCapacity = 64 * 1024;

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// UTF-8 to UTF-16 with the check in the same pass: overlong forms,
// surrogates, code points past U+10FFFF and cut sequences fail. Runs of
// ASCII, most of a stream, are widened 16 bytes at a time. Writes into
// `text`, whose buffer is reused when no callback kept the last line: an
// allocation per line cost as much as the decoding.
bool decodeStrictUtf8(QByteArrayView bytes, QString &text)
{
    if (!text.isDetached() || text.capacity() < bytes.size())
        text = QString(bytes.size(), Qt::Uninitialized);
    else
        text.resize(bytes.size());
    auto *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = in + bytes.size();
    // A byte order mark opening the line is dropped, as the stream's first one is.
    if (bytes.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF)
        in += 3;
    while (in < end) {
#if defined(__SSE2__)
        // Output never runs ahead of input, so 16 units fit wherever 16 bytes
        // remain. A run of non-ASCII goes on byte by byte.
        while (*in < 0x80 && end - in >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
            const int high = _mm_movemask_epi8(chunk);
            if (high == 0) {
                in += 16;
                out += 16;
                continue;
            }
            const int ascii = __builtin_ctz(unsigned(high));
            in += ascii;
            out += ascii;
            break;
        }
        if (in == end)
            break;
        // A line's last 8 to 15 bytes, mostly ASCII too: 8 at a time, not one by one.
        if (*in < 0x80 && end - in >= 8) {
            const __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, _mm_setzero_si128()));
            const int high = _mm_movemask_epi8(chunk) & 0xFF;
            const int ascii = high == 0 ? 8 : __builtin_ctz(unsigned(high));
            in += ascii;
            out += ascii;
            continue;
        }
#endif
        const unsigned char lead = *in;
        if (lead < 0x80) {
            *out++ = lead;
            ++in;
            continue;
        }
        const qsizetype left = end - in;
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left < 2 || !continuation(in[1]))
                return false;
            *out++ = char16_t(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (left < 3 || !continuation(in[1]) || !continuation(in[2]))
                return false;
            if ((lead == 0xE0 && in[1] < 0xA0) || (lead == 0xED && in[1] > 0x9F))
                return false; // overlong, or a surrogate
            *out++ = char16_t(((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F));
            in += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            if (left < 4 || !continuation(in[1]) || !continuation(in[2]) || !continuation(in[3]))
                return false;
            if ((lead == 0xF0 && in[1] < 0x90) || (lead == 0xF4 && in[1] > 0x8F))
                return false; // overlong, or past U+10FFFF
            const char32_t point = (char32_t(lead & 0x07) << 18) | (char32_t(in[1] & 0x3F) << 12)
                                   | (char32_t(in[2] & 0x3F) << 6) | char32_t(in[3] & 0x3F);
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
            in += 4;
        } else {
            return false;
        }
    }
    text.resize(qsizetype(out - reinterpret_cast<char16_t *>(text.data())));
    return true;
}

// Qt's decoder replaces each malformed sequence; only the rare bad line pays
// for the second pass.
QString decodeReplacingUtf8(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

} // namespace

bool SseLineReader::emitLine(QByteArrayView line, const LineCallback &onLine)
{
    m_lineSize = line.size();
    if (line.isEmpty()) {
        static const QString empty = QString::fromUtf8("");
        return onLine(empty);
    }
    if (decodeStrictUtf8(line, m_text)) {
        const bool more = onLine(m_text);
        // One very long line does not keep its buffer for the rest of the stream.
        if (m_text.capacity() > kKeptLineCapacity)
            m_text = QString();
        return more;
    }
    if (m_malformed == Malformed::fail)
        throw FormatError("stream line is not valid UTF-8");
    return onLine(decodeReplacingUtf8(line));
}

bool SseLineReader::feed(QByteArrayView bytes, const LineCallback &onLine)
{
    return m_bytes.feedEach(bytes, [this, &onLine](QByteArrayView line) { return emitLine(line, onLine); });
}

bool SseLineReader::finish(const LineCallback &onLine)
{
    return m_bytes.finish([this, &onLine](QByteArrayView line) { return emitLine(line, onLine); });
}

} // namespace corvana
