#include "host/shell/app_delegate.h"
#include "host/shell/single_instance.h"
#include "app/core/ui_language.h"
#include "app/ui_kit/file_picker.h"

#include <QApplication>
#include <QUrl>

int main(int argc, char **argv)
{
    // The platform theme is chosen while the QApplication is made.
    corvana::selectPortalPlatformTheme();
    QApplication app(argc, argv);
    corvana::probeFileChooserPortal();
    QApplication::setApplicationName(QStringLiteral("corvana"));
    QApplication::setOrganizationName(QStringLiteral("corvana"));
    QApplication::setApplicationDisplayName(QStringLiteral("澜序"));
    QApplication::setApplicationVersion(QStringLiteral("1.5.21"));
    QApplication::setDesktopFileName(QStringLiteral("corvana"));
    corvana::installChineseUiLanguage();
    // Closing hides the window; the tray or a second start brings it back.
    QApplication::setQuitOnLastWindowClosed(false);

    // The desktop hands "corvana:" links over as arguments (the .desktop file's %u).
    QStringList urls = QApplication::arguments().mid(1);
    urls.removeIf([](const QString &arg) { return !arg.contains(QLatin1Char(':')); });

    // After a restore the ending instance still holds the single-instance
    // socket: wait for it before claiming.
    if (const auto previous = corvana::host::afterExitOfArgument(QApplication::arguments())) {
        if (!corvana::host::waitForProcessExit(*previous, 15000))
            corvana::host::hostLog(QStringLiteral("单实例：上一实例未在 15 秒内退出（pid ") + QString::number(*previous)
                                   + QStringLiteral("）"));
    }

    corvana::host::SingleInstance instance;
    const auto role = instance.claimOrForward(urls);
    if (role != corvana::host::SingleInstance::Role::primary && instance.droppedUrlCount() > 0)
        corvana::host::hostLog(QStringLiteral("单实例：链接过长，未转发 ") + QString::number(instance.droppedUrlCount())
                               + QStringLiteral(" 个"));
    switch (role) {
    case corvana::host::SingleInstance::Role::forwarded:
        return 0;
    case corvana::host::SingleInstance::Role::busy: {
        // A second program would open the same databases and outbox.
        const std::optional<qint64> holder = instance.lockHolderPid();
        corvana::host::hostLog(QStringLiteral("单实例：运行中的实例未应答，本次启动退出（pid ")
                               + (holder ? QString::number(*holder) : QStringLiteral("未知")) + QStringLiteral("）"));
        return 0;
    }
    case corvana::host::SingleInstance::Role::failed:
        corvana::host::hostLog(QStringLiteral("单实例：无法监听 ") + instance.serverName() + QStringLiteral("，独立运行"));
        break;
    case corvana::host::SingleInstance::Role::primary:
        break;
    }

    corvana::host::HostMainWindow window;
    corvana::host::AppDelegate delegate(&window);
    window.awake();
    QObject::connect(&instance, &corvana::host::SingleInstance::activationRequested, &delegate,
                     [&delegate](const QStringList &forwarded) {
                         if (forwarded.isEmpty())
                             delegate.applicationShouldHandleReopen();
                         else
                             delegate.openUrls(forwarded);
                     });
    delegate.applicationDidFinishLaunching();
    if (!urls.isEmpty())
        delegate.openUrls(urls);
    return app.exec();
}
