// Log-line throughput with file logging on, against a plain buffered write of
// the same lines to a file. Run by hand: build/bench/core/bench-logger
#include "app/core/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace corvana;

namespace {

// Two benchmarks build the same numbered lines and send them through Logger or a bare QFile, so
// their items-per-second rates can be set side by side. main points the state directory at a
// temporary one and waits for file logging to start before a benchmark runs. waitFor turns the
// logger's coroutine tasks into blocking calls by pumping the event loop.
QString lineText(int i)
{
    return QStringLiteral("客户同步完成 client_id=%1 用时 12ms").arg(i);
}

void waitFor(QCoro::Task<> task)
{
    bool done = false;
    // Task and flag are parameters, which live in the coroutine's frame; captures would dangle
    // once this temporary lambda is gone.
    [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
        co_await t;
        *flag = true;
    }(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_LoggerFileLogging(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        Logger::info(lineText(i++), QStringLiteral("SyncEngine"));
        if (i % 64 == 0)
            QCoreApplication::processEvents(); // let finished batches hand back
    }
    // Timing ends with the loop, so this wait stays off the clock.
    waitFor(Logger::flushPending());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerFileLogging);

void BM_PlainBufferedWrite(benchmark::State &state)
{
    // Declared before the file, so the file closes before the directory is removed.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    int i = 0;
    for (auto _ : state) {
        const QString line = Logger::formatLine(LogLevel::info, lineText(i++), QStringLiteral("SyncEngine"), {}, {});
        file.write(line.toUtf8());
        file.write("\n");
    }
    file.flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBufferedWrite);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", home.path().toUtf8());
    qunsetenv("CORVANA_TEST_MODE");
    waitFor(Logger::initFileLogging());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
