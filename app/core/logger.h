#pragma once

#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

enum class LogLevel { debug, info, warning, error };

[[nodiscard]] QString logLevelName(LogLevel level); // "LogLevel.info"

// A name as a log line shows it: whole up to 40 characters, else its first 40,
// "…" and the length (a pasted page is no name to copy into every log).
[[nodiscard]] QString nameForLog(const QString &name);

// The process-wide log. Lines wait in a 500-line ring until file logging starts,
// then go in batches (64 lines or 1 s) to one file a day. Sink failures never
// reach the caller; a failed write loses only its own batch.
class Logger
{
public:
    using CrashReportHook = std::function<void(const QString &message, const QString &tag,
                                               const QString &error, const QString &stack)>;

    static constexpr int ringCapacity = 500;
    static constexpr int batchLines = 64;
    static constexpr qint64 rotationSize = 10'485'760;
    static constexpr int retentionDays = 7;

    // Detail notes: below the minimum level, never stored or written.
    static void debug(const QString &message, const QString &tag = {});
    // `data` is accepted for callers' convenience and written nowhere.
    static void info(const QString &message, const QString &tag = {}, const Json &data = {});
    static void warning(const QString &message, const QString &tag = {}, const Json &data = {});
    static void error(const QString &message, const QString &tag = {}, const QString &error = {},
                      const QString &stackTrace = {});
    static void log(LogLevel level, const QString &message, const QString &tag = {},
                    const QString &error = {}, const QString &stackTrace = {});

    [[nodiscard]] static QString formatLine(LogLevel level, const QString &message, const QString &tag,
                                            const QString &error, const QString &stackTrace);

    // Starts the file sink once; skipped entirely when CORVANA_TEST_MODE is set.
    static QCoro::Task<> initFileLogging();
    static QCoro::Task<> flush();
    // Writes every pending line before returning (quitting: no event loop will
    // run the batch timer again). Waits for a batch already being written.
    static void flushNow();
    // Waits until nothing is pending and no write runs (before reading the files back).
    static QCoro::Task<> flushPending();

    [[nodiscard]] static bool isFileLoggingOn();
    [[nodiscard]] static QString logDirectory(); // empty before file logging
    [[nodiscard]] static QString defaultLogDirectory();
    [[nodiscard]] static QStringList ringLines();
    [[nodiscard]] static int pendingCount();
    [[nodiscard]] static bool isLogFileName(const QString &fileName);

    [[nodiscard]] static QString maskHomePath(const QString &line);
    static void setCrashReportHook(CrashReportHook hook);
    static void setConsoleEcho(bool on);

    // Tests only: back to ring mode with empty state and a re-read home path.
    static void resetForTests();
};

} // namespace corvana
