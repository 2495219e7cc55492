/*
 * Sets up the host's main window around the application's view and joins that view to the desktop
 * through channels. The delegate makes the screenshot host and the capture flow, whose hooks call
 * each other through it. Half a second after launch it looks for the view, opens the channels and
 * registers the hotkey; while no view is found, the channel step repeats every second. Deep links
 * wait in a queue until their channel exists and the application has called "ready", then leave in
 * the order they came.
 */
#include "host/shell/app_delegate.h"

#include "app/account/account_settings.h"
#include "app/app_entry.h"
#include "app/core/host_channels.h"
#include "app/core/private_files.h"
#include "app/shell/tray_service.h"
#include "host/ocr/vision_ocr_plugin.h"
#include "host/shell/app_suggestion_source.h"
#include "host/shell/capture_flow.h"
#include "host/shell/screenshot_channel_host.h"
#include "host/shell/update_channel_host.h"
#include "host/long_capture/atspi_accessibility.h"
#include "host/x11/x11_desktop_session.h"
#include "host/x11/x11_long_capture.h"
#include "host/x11/x11_screen_source.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace corvana::host {

namespace {

// Used in log texts only; the view itself is recognised by its object name in isAppView.
const QString kViewClass = QStringLiteral("ApplicationView");

} // namespace

HostMainWindow::HostMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("澜序"));
}

void HostMainWindow::awake()
{
    // The Window colour is painted only because autoFillBackground is on, so the two settings
    // belong together.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // Before the application view exists: its start asks for the updater.
    QPointer<HostMainWindow> self(this);
    // The factory may run after the window is gone, so it holds a guarded pointer and
    // windowContext then gives null. The public key is read when a driver is made, not when the
    // factory is installed.
    UpdateChannelHost::install(ChannelLink::instance().host(), [self]() -> std::unique_ptr<UpdaterDriver> {
        HostUpdater::Hooks hooks;
        hooks.windowContext = [self]() -> QWidget * { return self ? self->centralWidget() : nullptr; };
        hooks.publicKey = AccountSettings::updatePublicKey();
        return std::make_unique<HostUpdater>(std::move(hooks));
    });
    // The window stays hidden: the application shows it once its options are set.
    setCentralWidget(createApplicationView(this));
}

// The screen source and the desktop are made in the initialiser list because both sets of hooks
// borrow them as raw pointers. The overlay hooks use m_captureFlow, which is null until the last
// statement here; the channel that leads to them is opened later, in setupMethodChannel.
AppDelegate::AppDelegate(HostMainWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_screenSource(std::make_unique<X11ScreenSource>())
    , m_desktop(std::make_unique<X11DesktopSession>())
{
    const PrivateFileMaker makeFile = [](const QString &stem, const QString &suffix, QString *error) {
        return createPrivateNamedFile(stem, suffix, error);
    };
    ScreenshotChannelHost::Hooks hooks;
    hooks.screens = m_screenSource.get();
    hooks.makeFile = makeFile;
    hooks.setBadge = [](const QString &badge) { TrayService::instance().setBadgeText(badge); };
    QPointer<AppDelegate> self(this);
    hooks.showOverlay = [self] {
        if (self)
            self->m_captureFlow->showNativeScreenshotEditor();
    };
    hooks.closeOverlay = [self] {
        if (self)
            self->m_captureFlow->closeScreenshotOverlay();
    };
    // m_appView is a guarded pointer, so this turns false by itself once the view is destroyed.
    hooks.hasAppView = [self] { return self && self->m_appView; };
    m_screenshotHost = new ScreenshotChannelHost(std::move(hooks), this);

    CaptureFlow::Hooks flow;
    flow.screens = m_screenSource.get();
    flow.desktop = m_desktop.get();
    flow.makeFile = makeFile;
    flow.isLoggedIn = [self] { return self && self->isLoggedIn(); };
    // Looked up on every call, so the flow gets the window that holds the view at that moment, or
    // null before the view is found.
    flow.appWindow = [self]() -> QWidget * { return self && self->m_appView ? self->m_appView->window() : nullptr; };
    flow.sendCaptured = [self](const QString &path, const std::optional<QString> &name,
                               const std::optional<QString> &companyId) {
        if (self)
            self->m_screenshotHost->sendScreenshotCaptured(path, name, companyId);
    };
    flow.sendUndone = [self](const QString &path) {
        if (self)
            self->m_screenshotHost->sendScreenshotUndone(path);
    };
    flow.sendNavigateToPending = [self] {
        if (self)
            self->m_screenshotHost->sendNavigateToPending();
    };
    flow.suggestions = []() -> std::shared_ptr<CustomerSuggestionSource> {
        return std::make_shared<AppSuggestionSource>();
    };
    // Long capture borrows the same screen source and desktop as the flow, while the scroll input,
    // poster and clock are shared by all its editors.
    flow.longCapture.screens = m_screenSource.get();
    flow.longCapture.desktop = m_desktop.get();
    flow.longCapture.scrollInput = std::make_shared<X11ScrollInputSource>();
    flow.longCapture.poster = std::make_shared<X11ScrollPoster>();
    flow.longCapture.clock = makeSystemLongCaptureClock();
    flow.longCapture.accessibility = []() -> std::shared_ptr<AccessibilityTree> {
        return std::make_shared<AtspiAccessibility>();
    };
    flow.longCapture.supported = [] { return longCaptureSupported(); };
    flow.longCapture.ownPid = QCoreApplication::applicationPid();
    m_captureFlow = new CaptureFlow(std::move(flow), this);
}

// Left to the parent, the flow would be deleted in ~QObject, which runs after the members
// m_screenSource and m_desktop are destroyed, while its hooks still point to them.
AppDelegate::~AppDelegate()
{
    // The flow's editor goes before the screens it was made from.
    delete m_captureFlow;
}

// The delegate keeps no copy of the login state. The flow's hotkey entry asks through here before
// it captures.
bool AppDelegate::isLoggedIn() const
{
    return m_screenshotHost->isLoggedIn();
}

bool AppDelegate::hasScreenshotChannel() const
{
    return m_screenshotHost->hasChannel();
}

// Null gives false, so callers can pass the central widget of a window that has none.
bool AppDelegate::isAppView(const QWidget *widget)
{
    return widget && widget->objectName() == QStringLiteral("applicationView");
}

// The view is looked for first because the channels depend on it. The hotkey is registered even
// when the view is still missing. The last call does nothing if setupMethodChannel has already
// made the deep link channel.
void AppDelegate::applicationDidFinishLaunching()
{
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(deferredSetupMs, this, [self] {
        if (self)
            self->findAppViewController();
        if (self)
            self->setupMethodChannel();
        if (self)
            self->m_captureFlow->registerGlobalHotKey();
        if (self)
            self->ensureDeepLinkChannel();
    });
}

// Tries the window given at construction, then every top-level window. If both fail, m_appView
// stays as it was and setupMethodChannel goes on trying.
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

// Without a view it searches once more and then schedules itself again, with no limit on the
// number of tries: about 0.5 s after launch, then 1.5 s, 2.5 s and so on. A successful run
// schedules nothing.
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
    // The plugin is to be registered once per messenger. The retries keep to that, since they
    // return above this line until a view is found and end after the first success.
    VisionOcrPlugin::registerWith(ChannelLink::instance().host());
    m_screenshotHost->setupChannel(ChannelLink::instance().host());
    hostLog(QStringLiteral("方法通道已设置"));
}

// Can run before findAppViewController has stored a view, so it also checks the main window
// itself. A second call leaves the existing channel and its handler in place.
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
    // A call that comes in after the delegate is gone is still answered.
    m_deepLinkChannel->setMethodCallHandler([self](const MethodCall &call, const MethodReply &reply) {
        if (self)
            self->handleDeepLinkCall(call, reply);
        else
            reply.notImplemented();
    });
}

// The flag is set before the flush, which would otherwise return at once. Waiting links are sent
// before the reply. A repeated "ready" finds the queue empty and just succeeds.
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
    // The queue is emptied before the first link is sent, so a flush that starts during the loop
    // can't send the same links again.
    const QStringList urls = std::exchange(m_pendingDeepLinks, {});
    for (const QString &url : urls) {
        hostLog(QStringLiteral("深链转发: ") + url);
        m_deepLinkChannel->invokeMethodNoReply(QStringLiteral("onUrl"), url);
    }
}

// The scheme is compared without regard to case: "Corvana" passes, while "https" or no scheme is
// skipped. The text is forwarded as it was received, not as QUrl would write it. The window comes
// forward for a queued link too.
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
    bringWindowForward(findAppWindow());
}

// Returns true even when no window with the view was found.
bool AppDelegate::applicationShouldHandleReopen()
{
    bringWindowsForward();
    return true;
}

} // namespace corvana::host

#include "moc_app_delegate.cpp"
