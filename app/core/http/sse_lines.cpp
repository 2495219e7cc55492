#include "app/core/http/sse_lines.h"

#include "app/core/api_errors.h"

#include <QStringDecoder>

namespace corvana {

bool SseLineReader::emitLine(QByteArrayView line, const LineCallback &onLine)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError())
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
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    if (m_afterCr && size > 0) {
        m_afterCr = false;
        if (data[0] == '\n')
            start = 1;
    }
    for (qsizetype i = start; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        bool more;
        if (m_pending.isEmpty()) {
            more = emitLine(QByteArrayView(data + start, i - start), onLine);
        } else {
            m_pending.append(data + start, i - start);
            more = emitLine(m_pending, onLine);
            m_pending.clear();
        }
        if (!more)
            return false;
        if (c == '\r') {
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    ++i;
            } else {
                m_afterCr = true;
            }
        }
        start = i + 1;
    }
    if (start < size)
        m_pending.append(data + start, size - start);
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
