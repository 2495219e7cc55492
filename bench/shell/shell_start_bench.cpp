// Start-up time by hand: process start to the first painted frame of the main
// window, against a bare Qt program showing one empty window of the same size.
// Run: bench-shell-start [runs]   (needs a display, or QT_QPA_PLATFORM=offscreen)

#include "host/shell/app_delegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Quits at the first paint of a widget whose name is in `names`.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(QStringList names)
        : m_names(std::move(names))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_names.contains(watched->objectName())) {
            std::printf("FRAME\n");
            std::fflush(stdout);
            // exit(), not quit(): quit() asks the windows, and the main window refuses to close.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QStringList m_names;
};

int runChild(int argc, char **argv, bool bare)
{
    QApplication app(argc, argv);
    FirstFrame watcher(bare ? QStringList{QStringLiteral("bare")}
                            : QStringList{QStringLiteral("loginPage"), QStringLiteral("checkingPage"),
                                          QStringLiteral("mainWindow")});
    app.installEventFilter(&watcher);
    if (bare) {
        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("bare"));
        window->resize(1200, 800);
        window->show();
        return app.exec();
    }
    QApplication::setApplicationName(QStringLiteral("corvana"));
    QApplication::setOrganizationName(QStringLiteral("corvana"));
    auto *window = new corvana::host::HostMainWindow;
    auto *delegate = new corvana::host::AppDelegate(window);
    window->awake();
    delegate->applicationDidFinishLaunching();
    return app.exec();
}

double timeOnce(const QString &self, const QString &mode, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(self, {mode});
    child.waitForStarted();
    QByteArray out;
    while (!out.contains("FRAME") && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(5000);
        out += child.readAllStandardOutput();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!child.waitForFinished(5000))
        child.kill();
    child.waitForFinished(1000);
    return ms;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "--bare") == 0 || qstrcmp(argv[1], "--app") == 0))
        return runChild(argc, argv, qstrcmp(argv[1], "--bare") == 0);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A private home: no data of the user is moved or read.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("CORVANA_DEFAULT_SERVER_URL"), QStringLiteral("http://127.0.0.1:9"));
    const QString self = QCoreApplication::applicationFilePath();
    QList<double> bare;
    QList<double> shell;
    timeOnce(self, QStringLiteral("--bare"), env); // warm the caches once
    timeOnce(self, QStringLiteral("--app"), env);
    for (int i = 0; i < runs; ++i) {
        bare.append(timeOnce(self, QStringLiteral("--bare"), env));
        shell.append(timeOnce(self, QStringLiteral("--app"), env));
    }
    const double b = median(bare);
    const double s = median(shell);
    std::printf("first frame, median of %d runs: bare Qt window %.1f ms, main window %.1f ms, ratio %.2f\n", runs, b,
                s, s / b);
    return 0;
}
