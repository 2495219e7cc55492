#pragma once

#include <QString>

#include <functional>

namespace corvana::host {

// One long-capture diagnostics line on standard output ("长截图 Stitcher: …",
// "长截图 AX: …"); the stitcher writes from its pool thread.
void longCaptureLog(const QString &line);

// Tests read the lines instead of standard output; an empty sink restores it.
// Set it before any capture runs: it is read without a lock.
void setLongCaptureLogSink(std::function<void(const QString &)> sink);

} // namespace corvana::host
