#include "app/core/quit_flush.h"

#include "app/core/logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvana {

namespace {

int quitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; a full pipe means a quit is already on its way.
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

void installQuitLogFlush()
{
    auto *app = QCoreApplication::instance();
    if (!app || quitPipe[0] >= 0)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        Logger::info(QStringLiteral("应用退出，日志落盘"), QStringLiteral("Logger"));
        Logger::flushNow();
    });
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        quitPipe[0] = quitPipe[1] = -1;
        Logger::warning(QStringLiteral("无法安装退出信号处理"), QStringLiteral("Logger"));
        return;
    }
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte = 0;
        while (::read(quitPipe[0], &byte, 1) > 0) {
        }
        // exit, not quit: quit asks the windows first, and the main window only hides on close.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace corvana
