/*
 * Sends each line to the installed sink or, when there is none, to standard output.
 */
#include "host/long_capture/long_capture_log.h"

#include <cstdio>

namespace corvana::host {

namespace {

std::function<void(const QString &)> &logSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

} // namespace

void longCaptureLog(const QString &line)
{
    if (const auto &sink = logSink()) {
        sink(line);
        return;
    }
    // The newline joins the text in a single fwrite, so lines from different threads do not mix.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void setLongCaptureLogSink(std::function<void(const QString &)> sink)
{
    logSink() = std::move(sink);
}

} // namespace corvana::host
