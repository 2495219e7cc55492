#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <limits>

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
    // The complete lines in `bytes`.
    [[nodiscard]] QList<QByteArray> feed(QByteArrayView bytes);
    // The last line when the stream ended without a line end.
    bool finish(const LineCallback &onLine);

    void setMaxLine(qsizetype bytes) { m_maxLine = bytes; }
    [[nodiscard]] int dropped() const { return m_dropped; }
    [[nodiscard]] bool isStopped() const { return m_stopped; }

private:
    bool endLine(QByteArrayView tail, const LineCallback &onLine);

    QByteArray m_pending;
    qsizetype m_maxLine = std::numeric_limits<qsizetype>::max();
    int m_dropped = 0;
    bool m_afterCr = false;
    bool m_skipping = false;
    bool m_stopped = false;
};

} // namespace corvana
