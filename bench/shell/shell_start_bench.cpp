// Start-up time by hand: process start to the first painted frame of the main
// window, against a bare Qt program showing one empty window of the same size.
// A second bare window shows one line of Chinese text in the application's
// families: the part of the gap any first frame with text pays (font list,
// faces, glyphs), which the empty window never does.
// Run: bench-shell-start [runs]   (needs a display, or QT_QPA_PLATFORM=offscreen)

#include "app/ui_kit/text_styles.h"
#include "host/shell/app_delegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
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

enum class Child { bare, bareText, app };

int runChild(int argc, char **argv, Child kind)
{
    QApplication app(argc, argv);
    FirstFrame watcher(kind != Child::app ? QStringList{QStringLiteral("bare")}
                                          : QStringList{QStringLiteral("loginPage"), QStringLiteral("checkingPage"),
                                                        QStringLiteral("mainWindow")});
    app.installEventFilter(&watcher);
    if (kind != Child::app) {
        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("bare"));
        window->resize(1200, 800);
        if (kind == Child::bareText) {
            QFont font = QApplication::font();
            font.setFamilies(corvana::appFontFamilies());
            QApplication::setFont(font);
            auto *column = new QVBoxLayout(window);
            column->addWidget(new QLabel(QStringLiteral("正在检查登录状态…")), 0, Qt::AlignCenter);
        }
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
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return runChild(argc, argv, Child::bare);
    if (argc > 1 && qstrcmp(argv[1], "--bare-text") == 0)
        return runChild(argc, argv, Child::bareText);
    if (argc > 1 && qstrcmp(argv[1], "--app") == 0)
        return runChild(argc, argv, Child::app);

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
    QList<double> bareText;
    QList<double> shell;
    timeOnce(self, QStringLiteral("--bare"), env); // warm the caches once
    timeOnce(self, QStringLiteral("--bare-text"), env);
    timeOnce(self, QStringLiteral("--app"), env);
    for (int i = 0; i < runs; ++i) {
        bare.append(timeOnce(self, QStringLiteral("--bare"), env));
        bareText.append(timeOnce(self, QStringLiteral("--bare-text"), env));
        shell.append(timeOnce(self, QStringLiteral("--app"), env));
    }
    const double b = median(bare);
    const double t = median(bareText);
    const double s = median(shell);
    std::printf("first frame, median of %d runs: bare Qt window %.1f ms, main window %.1f ms, ratio %.2f"
                " (bare window with one line of text %.1f ms, ratio %.2f)\n",
                runs, b, s, s / b, t, t / b);
    return 0;
}
