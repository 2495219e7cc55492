#include "app/core/logger.h"

#include "app/core/date_time.h"
#include "app/core/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvana {

namespace {

struct FileState
{
    QString directory;
    QString currentPath;
    QString currentDate;
};

struct LoggerState
{
    bool fileLoggingOn = false;
    QStringList ring;
    QStringList pending;
    QPointer<QTimer> flushTimer;
    QString directory;
    std::optional<QString> homePath;
    Logger::CrashReportHook crashHook;
    std::atomic<bool> consoleEcho = false; // also read by the writer thread
};

LoggerState &state()
{
    static LoggerState s;
    return s;
}

void echo(const QString &text)
{
    if (state().consoleEcho)
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// The local date of the lines about to be written, read where they were
// logged: the C library's zone conversion takes one lock for all threads, and
// the writer thread reading the zone held the logging thread at every line.
QString todayText()
{
    return DateTime::now().toIso8601String().left(10);
}

// Date switch and rotation; runs on the writer thread.
QString currentLogFile(FileState &file, const QString &today)
{
    if (file.currentPath.isEmpty() || file.currentDate != today) {
        file.currentDate = today;
        file.currentPath = file.directory + QStringLiteral("/corvana-") + today + QStringLiteral(".log");
    }
    const QFileInfo info(file.currentPath);
    if (info.exists() && info.size() >= Logger::rotationSize) {
        const QString rotated = file.currentPath + QStringLiteral(".1");
        QFile::remove(rotated);
        if (!QFile::rename(file.currentPath, rotated))
            echo(QStringLiteral("日志轮转失败: rename ") + file.currentPath);
    }
    return file.currentPath;
}

bool writeBatch(FileState &file, const QString &today, const QStringList &batch)
{
    QFile out(currentLogFile(file, today));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (out.size() == 0)
        out.setPermissions(kPrivateFileMode);
    const QByteArray bytes = batch.join(QLatin1Char('\n')).toUtf8() + '\n';
    return out.write(bytes) == bytes.size() && out.flush();
}

// Set once the writer is gone at exit: lines logged by later destructors stay pending.
std::atomic<bool> writerClosed = false;

// One long-lived thread writes the batches in the order they were handed
// over. Handing one on is a lock and at most one wake: a pool task per batch,
// its future and the trip back through the event loop cost the logging thread
// more than its lines did.
class BatchWriter
{
public:
    ~BatchWriter()
    {
        writerClosed = true;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join(); // what was handed over still reaches the file
    }

    // The batch's number: written(number) once it is on disk (or failed).
    // `now`: a flush waits for it, so the writer is woken even while it looks
    // again on its own.
    quint64 post(const QString &today, QStringList batch, bool now)
    {
        quint64 number;
        bool wake;
        std::vector<Batch> spent;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            wake = m_asleep || now;
            m_queue.push_back(Batch{today, std::move(batch)});
            number = ++m_posted;
            spent.swap(m_spent);
        }
        if (wake)
            m_wake.notify_one();
        return number; // `spent` goes here, on the thread that allocated its lines
    }

    // A flush with nothing new to hand over: the writer takes what is queued now.
    void hurry() { m_wake.notify_one(); }

    quint64 lastPosted()
    {
        const std::lock_guard lock(m_mutex);
        return m_posted;
    }

    bool written(quint64 number)
    {
        const std::lock_guard lock(m_mutex);
        return m_written >= number;
    }

    void waitWritten(quint64 number)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_written >= number; });
    }

    // A new folder (or none): waits for the batches already handed over.
    void restart(const QString &directory)
    {
        hurry();
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_written >= m_posted; });
        m_file = FileState{directory, {}, {}};
    }

private:
    struct Batch
    {
        QString today;
        QStringList lines;
    };

    // Written batches go back to the logging thread to be freed there: freeing
    // its lines here took the allocator's lock from under it at every line.
    void run()
    {
        const auto ready = [this] { return m_stop || !m_queue.empty(); };
        std::unique_lock lock(m_mutex);
        for (;;) {
            // While lines keep coming, the writer looks again shortly instead
            // of being woken for each batch (a wake cost the logging thread
            // about a tenth of its time); it sleeps once the queue stays empty.
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(20), ready)) {
                m_asleep = true;
                m_wake.wait(lock, ready);
                m_asleep = false;
            }
            if (m_queue.empty())
                return;
            std::vector<Batch> work;
            work.swap(m_queue);
            lock.unlock();
            for (const Batch &batch : work) {
                if (!writeBatch(m_file, batch.today, batch.lines))
                    echo(QStringLiteral("日志落盘失败: ") + m_file.currentPath);
            }
            lock.lock();
            m_written += work.size();
            if (m_spent.empty())
                m_spent.swap(work);
            else
                std::move(work.begin(), work.end(), std::back_inserter(m_spent));
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // work for the writer, or the end
    std::condition_variable m_done; // a batch is written
    std::vector<Batch> m_queue;
    std::vector<Batch> m_spent; // written, waiting to be freed by the next post
    quint64 m_posted = 0;
    quint64 m_written = 0;
    bool m_stop = false;
    bool m_asleep = false; // in the untimed wait: a post must wake it
    FileState m_file; // the writer thread's, or anyone's while nothing is posted
    std::thread m_thread;
};

BatchWriter &batchWriter()
{
    state(); // built first, so gone after the writer that echoes through it
    static BatchWriter writer;
    return writer;
}

// Hands the pending lines to the writer; the number to wait for, the last
// batch's when nothing was pending.
quint64 handOffPending(bool now)
{
    auto &s = state();
    if (writerClosed)
        return 0;
    if (s.pending.isEmpty()) {
        if (now)
            batchWriter().hurry();
        return batchWriter().lastPosted();
    }
    return batchWriter().post(todayText(), std::exchange(s.pending, {}), now);
}

void purgeOldLogs(const QString &directory)
{
    const qint64 limit = DateTime::now().secondsSinceEpoch() - qint64(Logger::retentionDays) * 86400;
    static const QRegularExpression suffix(QStringLiteral(R"(\.log(\.\d+)?$)"));
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (!name.startsWith(QStringLiteral("corvana-")))
            continue;
        QString datePart = name.mid(8);
        datePart.remove(suffix);
        const QDate date = QDate::fromString(datePart, QStringLiteral("yyyy-MM-dd"));
        const qint64 when = date.isValid() ? QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch()
                                           : info.lastModified().toSecsSinceEpoch();
        if (when < limit)
            QFile::remove(info.absoluteFilePath());
    }
}

void startFlushTimer()
{
    auto &s = state();
    if (s.flushTimer && s.flushTimer->isActive())
        return;
    if (!QCoreApplication::instance())
        return; // no event loop: lines stay pending until an explicit flush
    if (!s.flushTimer) {
        s.flushTimer = new QTimer(QCoreApplication::instance());
        s.flushTimer->setSingleShot(true);
        s.flushTimer->setInterval(1000);
        QObject::connect(s.flushTimer, &QTimer::timeout, [] { Logger::flush(); });
    }
    s.flushTimer->start();
}

void cancelFlushTimer()
{
    if (auto timer = state().flushTimer)
        timer->stop();
}

void toRing(const QString &line)
{
    auto &ring = state().ring;
    while (ring.size() >= Logger::ringCapacity)
        ring.removeFirst();
    ring.append(Logger::maskHomePath(line));
}

void toFileSink(const QString &line)
{
    auto &s = state();
    if (s.pending.isEmpty())
        s.pending.reserve(Logger::batchLines); // a batch's list grows once, not at every line
    s.pending.append(line);
    if (s.pending.size() < Logger::batchLines) {
        // Started with the batch's first line; it keeps running until the flush.
        if (s.pending.size() == 1 || !s.flushTimer || !s.flushTimer->isActive())
            startFlushTimer();
        return;
    }
    cancelFlushTimer();
    handOffPending(false);
}

QString timestampNow()
{
    QString iso = DateTime::now().toIso8601String();
    return iso;
}

} // namespace

QString nameForLog(const QString &name)
{
    constexpr qsizetype limit = 40;
    if (name.size() <= limit)
        return name;
    const qsizetype kept = name.at(limit - 1).isHighSurrogate() ? limit - 1 : limit; // whole characters only
    return name.left(kept) + QStringLiteral("…（共 %1 字）").arg(name.size());
}

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return QStringLiteral("LogLevel.debug");
    case LogLevel::info: return QStringLiteral("LogLevel.info");
    case LogLevel::warning: return QStringLiteral("LogLevel.warning");
    case LogLevel::error: return QStringLiteral("LogLevel.error");
    }
    return {};
}

QString Logger::formatLine(LogLevel level, const QString &message, const QString &tag,
                           const QString &error, const QString &stackTrace)
{
    QString line = timestampNow() + QLatin1Char(' ');
    switch (level) {
    case LogLevel::debug: line += QStringLiteral("[DEBUG] "); break;
    case LogLevel::info: line += QStringLiteral("[INFO] "); break;
    case LogLevel::warning: line += QStringLiteral("[WARNING] "); break;
    case LogLevel::error: line += QStringLiteral("[ERROR] "); break;
    }
    if (!tag.isEmpty())
        line += QLatin1Char('[') + tag + QStringLiteral("] ");
    line += message;
    if (!error.isEmpty())
        line += QStringLiteral("\nError: ") + error;
    if (!stackTrace.isEmpty() && level == LogLevel::error)
        line += QLatin1Char('\n') + stackTrace;
    return line;
}

void Logger::log(LogLevel level, const QString &message, const QString &tag, const QString &error,
                 const QString &stackTrace)
{
    if (level < LogLevel::info)
        return;
    const QString line = formatLine(level, message, tag, error, stackTrace);
    echo(line);
    if (state().fileLoggingOn)
        toFileSink(line);
    else
        toRing(line);
}

void Logger::debug(const QString &message, const QString &tag)
{
    log(LogLevel::debug, message, tag);
}

void Logger::info(const QString &message, const QString &tag, const Json &)
{
    log(LogLevel::info, message, tag);
}

void Logger::warning(const QString &message, const QString &tag, const Json &)
{
    log(LogLevel::warning, message, tag);
}

void Logger::error(const QString &message, const QString &tag, const QString &error, const QString &stackTrace)
{
    log(LogLevel::error, message, tag, error, stackTrace);
    if (const auto &hook = state().crashHook)
        hook(message, tag, error, stackTrace);
}

QCoro::Task<> Logger::flush()
{
    cancelFlushTimer();
    if (!state().fileLoggingOn || writerClosed)
        co_return;
    // Lines logged while this waits stay pending for the next flush.
    const quint64 number = handOffPending(true);
    if (batchWriter().written(number))
        co_return;
    // Named first: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    auto wait = QtConcurrent::run([number] { batchWriter().waitWritten(number); });
    co_await wait;
    if (!state().pending.isEmpty())
        startFlushTimer();
}

void Logger::flushNow()
{
    if (!state().fileLoggingOn || writerClosed)
        return;
    cancelFlushTimer();
    // Behind the batches already handed over, so the lines keep their order.
    batchWriter().waitWritten(handOffPending(true));
}

QCoro::Task<> Logger::flushPending()
{
    for (int i = 0; i < 100; ++i) {
        auto &s = state();
        if (!s.fileLoggingOn || writerClosed || (s.pending.isEmpty() && batchWriter().written(batchWriter().lastPosted())))
            co_return;
        co_await flush();
    }
}

QString Logger::defaultLogDirectory()
{
    // Linux keeps logs in the XDG state home; the data folder is the fallback.
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty()) {
        const QString home = QDir::homePath();
        if (!home.isEmpty())
            stateHome = home + QStringLiteral("/.local/state");
    }
    if (!stateHome.isEmpty())
        return stateHome + QStringLiteral("/corvana");
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
}

QCoro::Task<> Logger::initFileLogging()
{
    auto &s = state();
    if (s.fileLoggingOn || qEnvironmentVariableIsSet("CORVANA_TEST_MODE"))
        co_return;
    const QString directory = defaultLogDirectory();
    if (!ensurePrivateFolder(directory)) {
        echo(QStringLiteral("文件日志初始化失败，降级为控制台输出: mkpath ") + directory);
        co_return;
    }
    cancelFlushTimer();
    s.pending.clear();
    s.directory = directory;
    batchWriter().restart(directory);
    auto purge = QtConcurrent::run([directory] {
        purgeOldLogs(directory);
        // Files an older version wrote readable by everyone (no logging here: another thread).
        for (const QFileInfo &info : QDir(directory).entryInfoList(QDir::Files))
            if (Logger::isLogFileName(info.fileName()))
                QFile::setPermissions(info.absoluteFilePath(), kPrivateFileMode);
    });
    co_await purge;
    s.fileLoggingOn = true;

    // Replay what was logged before the sink existed.
    if (s.ring.isEmpty())
        co_return;
    const qsizetype count = s.ring.size();
    s.pending.append(std::exchange(s.ring, {}));
    s.pending.append(timestampNow() + QStringLiteral(" [INFO] [Logger] 以上 ") + QString::number(count)
                     + QStringLiteral(" 行为日志落盘初始化前缓冲的启动日志回放"));
    flush();
}

bool Logger::isFileLoggingOn()
{
    return state().fileLoggingOn;
}

QString Logger::logDirectory()
{
    return state().fileLoggingOn ? state().directory : QString();
}

QStringList Logger::ringLines()
{
    return state().ring;
}

int Logger::pendingCount()
{
    return int(state().pending.size());
}

bool Logger::isLogFileName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral(R"(^corvana-\d{4}-\d{2}-\d{2}\.log(\.\d+)?$)"));
    return re.match(fileName).hasMatch();
}

QString Logger::maskHomePath(const QString &line)
{
    auto &s = state();
    if (!s.homePath) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = qEnvironmentVariable("USERPROFILE");
        while (home.endsWith(QLatin1Char('/')) || home.endsWith(QLatin1Char('\\')))
            home.chop(1);
        s.homePath = home;
    }
    if (s.homePath->size() < 2)
        return line;
    const QRegularExpression re(QRegularExpression::escape(*s.homePath)
                                + QStringLiteral(R"((?=[/\s"'），:：；;]|$))"));
    QString out = line;
    out.replace(re, QStringLiteral("~"));
    return out;
}

void Logger::setCrashReportHook(CrashReportHook hook)
{
    state().crashHook = std::move(hook);
}

void Logger::setConsoleEcho(bool on)
{
    state().consoleEcho = on;
}

void Logger::resetForTests()
{
    auto &s = state();
    cancelFlushTimer();
    s.fileLoggingOn = false;
    s.ring.clear();
    s.pending.clear();
    s.directory.clear();
    batchWriter().restart({});
    s.homePath.reset();
    s.crashHook = nullptr;
}

} // namespace corvana
