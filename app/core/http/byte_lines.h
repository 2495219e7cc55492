#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <limits>
#include <utility>

namespace corvana {

// Splits a byte stream into lines: CR, LF and CRLF each end one, also when a
// CR ends one chunk and its LF starts the next. A line longer than maxLine is
// dropped whole (dropped() counts them) so one runaway line cannot fill memory.
class ByteLineSplitter
{
public:
    // Answers false to stop: nothing after that line is read.
    using LineCallback = std::function<bool(QByteArrayView line)>;

    // Answers false when a callback stopped the reading.
    bool feed(QByteArrayView bytes, const LineCallback &onLine);
    // The same with the callback called directly, for readers that decode
    // every line: no std::function between the split and the decoding.
    template<typename OnLine>
    bool feedEach(QByteArrayView bytes, OnLine &&onLine);
    // The complete lines in `bytes`.
    [[nodiscard]] QList<QByteArray> feed(QByteArrayView bytes);
    // The last line when the stream ended without a line end.
    bool finish(const LineCallback &onLine);

    void setMaxLine(qsizetype bytes) { m_maxLine = bytes; }
    // Bytes of the line still waiting for its end.
    [[nodiscard]] qsizetype pendingSize() const { return m_pending.size(); }
    [[nodiscard]] int dropped() const { return m_dropped; }
    [[nodiscard]] bool isStopped() const { return m_stopped; }

private:
    // The first CR or LF in [from, end), or null.
    static const char *findLineEnd(const char *from, const char *end);
    template<typename OnLine>
    bool endLine(QByteArrayView tail, OnLine &onLine);

    QByteArray m_pending;
    qsizetype m_maxLine = std::numeric_limits<qsizetype>::max();
    int m_dropped = 0;
    bool m_afterCr = false;
    bool m_skipping = false;
    bool m_stopped = false;
};

// `tail` is the part of the line in the current chunk; the part from earlier
// chunks waits in m_pending.
template<typename OnLine>
bool ByteLineSplitter::endLine(QByteArrayView tail, OnLine &onLine)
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
        more = onLine(QByteArrayView(line));
    }
    if (!more)
        m_stopped = true;
    return more;
}

template<typename OnLine>
bool ByteLineSplitter::feedEach(QByteArrayView bytes, OnLine &&onLine)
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
        const char *stop = findLineEnd(start, end);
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

} // namespace corvana
