#pragma once

#include "app/core/channels/method_channel.h"
#include "host/shell/host_log.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvana::host {

class CaptureFlow;
class DesktopSession;
class ScreenshotChannelHost;
class ScreenSource;

// The host's main window: a plain window whose content is the application view.
class HostMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit HostMainWindow(QWidget *parent = nullptr);

    // One-time set-up: white background, then the application view as content.
    void awake();
};

// The host's state for the whole process: the channels to the application,
// the login state it last heard and the URLs waiting for the application.
// Only ever touched on the UI thread.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static constexpr int deferredSetupMs = 500;
    static constexpr int viewRetryMs = 1000;

    explicit AppDelegate(HostMainWindow *window, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Schedules the deferred set-up (0.5 s after launch).
    void applicationDidFinishLaunching();
    void findAppViewController();
    void setupMethodChannel();
    void ensureDeepLinkChannel();
    void flushPendingDeepLinks();
    // URLs the system (or a second start) handed to the program.
    void openUrls(const QStringList &urls);
    // A second start without URLs: bring the window back.
    bool applicationShouldHandleReopen();

    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isDeepLinkReady() const { return m_deepLinkReady; }
    [[nodiscard]] QStringList pendingDeepLinks() const { return m_pendingDeepLinks; }
    [[nodiscard]] bool hasScreenshotChannel() const;
    [[nodiscard]] bool hasDeepLinkChannel() const { return m_deepLinkChannel.has_value(); }

private:
    void handleDeepLinkCall(const MethodCall &call, const MethodReply &reply);
    void bringWindowsForward();
    [[nodiscard]] static bool isAppView(const QWidget *widget);
    // The top-level main window that holds the application's view, or null.
    [[nodiscard]] static QMainWindow *findAppWindow();

    QPointer<HostMainWindow> m_window;
    QPointer<QWidget> m_appView;
    // The screenshot channel and the capture it opens.
    std::unique_ptr<ScreenSource> m_screenSource;
    std::unique_ptr<DesktopSession> m_desktop;
    ScreenshotChannelHost *m_screenshotHost = nullptr;
    CaptureFlow *m_captureFlow = nullptr;
    std::optional<MethodChannel> m_deepLinkChannel;
    QStringList m_pendingDeepLinks;
    bool m_deepLinkReady = false;
};

} // namespace corvana::host
