#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvana {

// What the sign-in and start steps need of the root view (the auth gate).
// The shell implements it over its root view; tests over a plain object.
class AuthHost
{
public:
    virtual ~AuthHost() = default;
    // False once the root view is gone: later steps are dropped.
    [[nodiscard]] virtual bool isMounted() const = 0;
    // Both flags in one state change.
    virtual void setFlags(bool checking, bool signedIn) = 0;
    [[nodiscard]] virtual bool isChecking() const = 0;
    // False when no navigator context exists to push a page on.
    [[nodiscard]] virtual bool hasNavigator() const = 0;
    // Pushes "/space-selector" with {"isForcedSelection": forced}; the page's
    // result, nullopt when it closed without one.
    virtual QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) = 0;
    // The host program's "setLoginStatus".
    virtual QCoro::Task<> setLoginStatus(bool signedIn) = 0;
    // TrayService.refreshIfReady.
    virtual void refreshTray() = 0;
    // Pops every route pushed over the start page (the space selector, …).
    virtual void popPushedRoutes() = 0;
};

// The account fields the main window shows (sidebar space name, account menu).
struct AccountFields
{
    bool signedIn = false;
    std::optional<QString> userName{};
    std::optional<QString> userEmail{};
    std::optional<QString> tenantType{};
    std::optional<QString> tenantName{};
};

// What the start sequence and the account actions need of the main window.
class MainWindowHost
{
public:
    virtual ~MainWindowHost() = default;
    [[nodiscard]] virtual bool isMounted() const = 0;
    // Copies the fields in one state change.
    virtual void applyAccount(const AccountFields &fields) = 0;
    // Pushes "/auth" (the login page as a route); its result.
    virtual QCoro::Task<std::optional<bool>> pushLoginRoute() = 0;
    virtual QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) = 0;
    // Rebuilds the sections for a new space (version bump, pending count,
    // skills, schedule and work-log pages); answers the new section version.
    virtual int refreshSectionsForNewSpace() = 0;
    // The window's end-of-session callback (AuthGate.onLoggedOut).
    virtual void onLoggedOut() = 0;
    // Where dialogs and toasts appear.
    [[nodiscard]] virtual QWidget *context() const = 0;
    // How far below the window's top edge a toast goes: under the title strip.
    [[nodiscard]] virtual int toastTopInset() const { return 0; }
};

// The widget that holds a main window's account host (the main window).
class AccountHostOwner
{
public:
    virtual ~AccountHostOwner() = default;
    [[nodiscard]] virtual std::shared_ptr<MainWindowHost> accountHost() = 0;
};
// The account host of the main window `widget` sits in; null outside one.
[[nodiscard]] std::shared_ptr<MainWindowHost> enclosingAccountHost(const QWidget *widget);

// --- the auth gate ---
// The root view's first session check: main window, login page or the forced
// space selection.
QCoro::Task<> checkSpaceAfterLogin(std::shared_ptr<AuthHost> host);
// After every sign-in: the space selector in forced mode; only a chosen space
// (tenant name stored) leads to the main window.
QCoro::Task<> enterForcedSpaceSelection(std::shared_ptr<AuthHost> host);
// The end of a session (logout or expiry): login page, host told false.
void authGateOnLoggedOut(AuthHost &host);
// Runs authGateOnLoggedOut once per "expired" event of the session bus while
// the host lives, after popping every pushed route; answers the connection
// for the caller to drop.
QMetaObject::Connection watchSessionExpiry(std::shared_ptr<AuthHost> host);

// --- the main window ---
// The start sequence of the main window; answers whether it is signed in.
// Runs may overlap: the last one started wins, an older one stops at its next
// step without applying anything and answers false.
QCoro::Task<bool> restoreLoginState(std::shared_ptr<MainWindowHost> host);
// The account entry's "登录账户": the login route, the space selection when
// none is stored, then the start sequence; answers whether it signed in.
QCoro::Task<bool> loginFromShell(std::shared_ptr<MainWindowHost> host);
// The login route and, when no space is stored, the forced selection.
QCoro::Task<bool> ensureSpaceAfterRouteLogin(std::shared_ptr<MainWindowHost> host);
// "确认退出" dialog, then the logout; cancelling changes nothing.
QCoro::Task<> confirmAndLogout(std::shared_ptr<MainWindowHost> host);
QCoro::Task<> logoutFromShell(std::shared_ptr<MainWindowHost> host);
// The logout without its dialog: server, session, switches and the tenant's
// database, then the registered logout steps. Errors of the session clear
// reach the caller.
QCoro::Task<> logoutSession();
// The space selector in normal mode, the start sequence for the new space and
// the "空间切换成功" toast (left to a newer run when one overtook this one).
QCoro::Task<> switchSpaceFromShell(std::shared_ptr<MainWindowHost> host);
QCoro::Task<> refreshAfterSpaceSwitch(std::shared_ptr<MainWindowHost> host);

} // namespace corvana
