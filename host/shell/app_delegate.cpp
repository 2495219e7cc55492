#include "host/shell/app_delegate.h"

#include "host/ocr/vision_ocr_plugin.h"

#include "app/app_entry.h"
#include "app/core/host_channels.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace corvana::host {

namespace {

const QString kViewClass = QStringLiteral("ApplicationView");

} // namespace

void hostLog(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

HostMainWindow::HostMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("澜序"));
}

void HostMainWindow::awake()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // The window stays hidden: the application shows it once its options are set.
    setCentralWidget(createApplicationView(this));
}

AppDelegate::AppDelegate(HostMainWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
}

bool AppDelegate::isAppView(const QWidget *widget)
{
    return widget && widget->objectName() == QStringLiteral("applicationView");
}

void AppDelegate::applicationDidFinishLaunching()
{
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(deferredSetupMs, this, [self] {
        if (self)
            self->findAppViewController();
        if (self)
            self->setupMethodChannel();
        // The global hotkey registers here once the screenshot editor exists.
        if (self)
            self->ensureDeepLinkChannel();
    });
}

void AppDelegate::findAppViewController()
{
    if (m_window && isAppView(m_window->centralWidget())) {
        m_appView = m_window->centralWidget();
        hostLog(QStringLiteral("通过 mainWindow 获取到 ") + kViewClass);
        return;
    }
    if (QMainWindow *main = findAppWindow()) {
        m_appView = main->centralWidget();
        hostLog(QStringLiteral("通过遍历窗口获取到 ") + kViewClass);
        return;
    }
    hostLog(QStringLiteral("警告: 未能获取到 ") + kViewClass + QStringLiteral("，将在稍后重试"));
}

void AppDelegate::setupMethodChannel()
{
    if (!m_appView) {
        findAppViewController();
        if (!m_appView) {
            hostLog(QStringLiteral("无法获取 ") + kViewClass + QStringLiteral("，1秒后重试..."));
            QPointer<AppDelegate> self(this);
            QTimer::singleShot(viewRetryMs, this, [self] {
                if (self)
                    self->setupMethodChannel();
            });
            return;
        }
    }
    ensureDeepLinkChannel();
    VisionOcrPlugin::registerWith(ChannelLink::instance().host());
    if (!m_screenshotChannel) {
        m_screenshotChannel.emplace(channel_names::screenshot, ChannelLink::instance().host());
        QPointer<AppDelegate> self(this);
        m_screenshotChannel->setMethodCallHandler([self](const MethodCall &call, const MethodReply &reply) {
            if (self)
                self->handleScreenshotCall(call, reply);
            else
                reply.notImplemented();
        });
    }
    hostLog(QStringLiteral("方法通道已设置"));
}

void AppDelegate::handleScreenshotCall(const MethodCall &call, const MethodReply &reply)
{
    hostLog(QStringLiteral("收到方法调用: ") + call.method);
    if (call.method == QStringLiteral("setLoginStatus")) {
        const QVariant value = call.argument(QStringLiteral("isLoggedIn"));
        const bool loggedIn = value.typeId() == QMetaType::Bool && value.toBool();
        QPointer<AppDelegate> self(this);
        QTimer::singleShot(0, this, [self, loggedIn, reply] {
            if (!self)
                return;
            self->m_isLoggedIn = loggedIn;
            hostLog(QStringLiteral("登录状态已更新: ") + (loggedIn ? QStringLiteral("已登录") : QStringLiteral("未登录")));
            reply.success(true);
        });
        return;
    }
    // Capture, editor, toast and badge calls are served once the screenshot
    // editor is built into the host; until then they find no implementation.
    reply.notImplemented();
}

void AppDelegate::ensureDeepLinkChannel()
{
    QWidget *view = m_appView;
    if (!view && m_window && isAppView(m_window->centralWidget()))
        view = m_window->centralWidget();
    if (!view) {
        hostLog(QStringLiteral("深链 channel：未找到 ") + kViewClass + QStringLiteral("，随 setupMethodChannel 重试"));
        return;
    }
    if (m_deepLinkChannel)
        return;
    m_deepLinkChannel.emplace(channel_names::deepLink, ChannelLink::instance().host());
    QPointer<AppDelegate> self(this);
    m_deepLinkChannel->setMethodCallHandler([self](const MethodCall &call, const MethodReply &reply) {
        if (self)
            self->handleDeepLinkCall(call, reply);
        else
            reply.notImplemented();
    });
}

void AppDelegate::handleDeepLinkCall(const MethodCall &call, const MethodReply &reply)
{
    if (call.method != QStringLiteral("ready")) {
        reply.notImplemented();
        return;
    }
    m_deepLinkReady = true;
    flushPendingDeepLinks();
    reply.success();
}

void AppDelegate::flushPendingDeepLinks()
{
    if (!m_deepLinkChannel || !m_deepLinkReady)
        return;
    const QStringList urls = std::exchange(m_pendingDeepLinks, {});
    for (const QString &url : urls) {
        hostLog(QStringLiteral("深链转发: ") + url);
        m_deepLinkChannel->invokeMethodNoReply(QStringLiteral("onUrl"), url);
    }
}

void AppDelegate::openUrls(const QStringList &urls)
{
    for (const QString &text : urls) {
        const QUrl url(text);
        if (url.scheme().isEmpty() || url.scheme().toLower() != QStringLiteral("corvana"))
            continue;
        if (m_deepLinkChannel && m_deepLinkReady) {
            hostLog(QStringLiteral("深链转发: ") + text);
            m_deepLinkChannel->invokeMethodNoReply(QStringLiteral("onUrl"), text);
        } else {
            hostLog(QStringLiteral("深链排队（应用未就绪）: ") + text);
            m_pendingDeepLinks.append(text);
        }
        bringWindowsForward();
    }
}

QMainWindow *AppDelegate::findAppWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *main = qobject_cast<QMainWindow *>(window);
        if (main && isAppView(main->centralWidget()))
            return main;
    }
    return nullptr;
}

void AppDelegate::bringWindowsForward()
{
    QMainWindow *main = findAppWindow();
    if (!main)
        return;
    if (main->isMinimized())
        main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
    main->raise();
    main->activateWindow();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    bringWindowsForward();
    return true;
}

} // namespace corvana::host
