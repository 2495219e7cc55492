#pragma once

#include "app/shell_api/shell_registry.h"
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

// Top of the application's view tree: the navigator, the theme scope and the
// login state that picks the checking screen, the login screen or the main
// window. Returns to login when the session expires; hides the window on close.
class RootView : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(ThemeController *controller, QWidget *parent = nullptr);
    ~RootView() override;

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
    // Where notices over the window start: below the header of the page on top.
    [[nodiscard]] int noticeTop() const;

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
