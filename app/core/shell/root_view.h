#pragma once

#include "app/ui_kit/theme_controller.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvana {

class MainWindow;
class Navigator;
class ThemeProvider;
class AuthGate;
class AuthHost;

// The answer of the MCP sign-in handler for one callback link.
struct McpOAuthOutcome
{
    bool completed = false;
    QString message;
};

// What the root view takes from areas that come later; each has a default
// that works without them.
struct RootViewHooks
{
    // The login page with its success callback; null shows the stand-in page.
    std::function<QWidget *(std::function<void()> onSuccess)> loginPage;
    // Completes an MCP sign-in from a callback link.
    std::function<QCoro::Task<McpOAuthOutcome>(QUrl)> mcpOAuth;
    // Installs the handler of the host's screenshot channel.
    std::function<void(class RootView *root)> installScreenshotHandler;
};

// Top of the application's view tree: the navigator, the theme scope and the
// login state that picks the checking screen, the login screen or the main
// window. Returns to login when the session expires; hides the window on close.
class RootView : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(ThemeController *controller, QWidget *parent = nullptr);
    ~RootView() override;

    [[nodiscard]] static RootViewHooks &hooks();

    [[nodiscard]] bool isChecking() const { return m_checking; }
    [[nodiscard]] bool isLoggedIn() const { return m_loggedIn; }
    [[nodiscard]] Navigator *navigator() const { return m_navigator; }
    // The mounted main window (the main-window key), or null.
    [[nodiscard]] MainWindow *mainWindow() const;
    [[nodiscard]] ThemeController *themeController() const { return m_controller; }

    // Both flags in one state change.
    void setFlags(bool checking, bool loggedIn);

    // The account gate's steps, run on this view.
    QCoro::Task<> checkSpaceAfterLogin();
    QCoro::Task<> enterForcedSpaceSelection();
    void onLoggedOut();
    void onTrayMenuClick(const QString &key);
    void onWindowCloseRequested();
    void handleDeepLink(const QString &text);

    // Tests: the deep-link subscription may be opened again.
    static void resetDeepLinkListeningForTests();

Q_SIGNALS:
    void flagsChanged();

private:
    void openDeepLinkSubscription();
    void showAndFocus();

    QPointer<ThemeController> m_controller;
    ThemeProvider *m_themeScope = nullptr;
    Navigator *m_navigator = nullptr;
    QPointer<AuthGate> m_gate;
    std::shared_ptr<AuthHost> m_authHost;
    bool m_checking = true;
    bool m_loggedIn = false;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_deepLinkSlot;
};

} // namespace corvana
