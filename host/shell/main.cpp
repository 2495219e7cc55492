#include "app/app_entry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <qcoro/qcorotask.h>

namespace {

QCoro::Task<> start(QMainWindow *window)
{
    co_await corvana::runApplicationStartup();
    window->setCentralWidget(corvana::createRootView(window));
    window->resize(1200, 800);
    window->setMinimumSize(900, 600);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->activateWindow();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    QApplication::setOrganizationName(QStringLiteral("corvana"));
    QApplication::setApplicationDisplayName(QStringLiteral("澜序"));
    QApplication::setApplicationVersion(QStringLiteral("1.5.21"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("澜序"));
    start(&window);
    return app.exec();
}
