#include "app/core/shell/account_wiring.h"

#include "app/account/auth_flow.h"
#include "app/account/login_page.h"
#include "app/account/space_selector_page.h"
#include "app/core/shell/app_router.h"
#include "app/core/shell/auth_gate.h"
#include "app/core/shell/main_window.h"
#include "app/core/shell/navigator.h"
#include "app/core/shell/root_view.h"
#include "app/core/shell/window_drag_area.h"
#include "app/insights/notification_poller.h"
#include "app/insights/notification_service.h"

#include <QPointer>

namespace corvana {

namespace {

std::optional<bool> boolResult(const QVariant &result)
{
    if (result.typeId() != QMetaType::Bool)
        return std::nullopt;
    return result.toBool();
}

QCoro::Task<std::optional<bool>> pushForResult(QString name, QVariantMap arguments)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    if (!navigator)
        co_return std::nullopt;
    auto pushing = navigator->pushNamed(std::move(name), std::move(arguments));
    const QVariant result = co_await pushing;
    co_return boolResult(result);
}

// The main window as the start sequence and the account actions see it.
class MainWindowAccountHost final : public MainWindowHost
{
public:
    explicit MainWindowAccountHost(MainWindow *window)
        : m_window(window)
    {
    }

    [[nodiscard]] bool isMounted() const override { return !m_window.isNull(); }
    void applyAccount(const AccountFields &fields) override
    {
        if (m_window)
            m_window->applyAccount(fields.signedIn, fields.userName, fields.userEmail, fields.tenantType,
                                   fields.tenantName);
    }
    QCoro::Task<std::optional<bool>> pushLoginRoute() override { return pushForResult(QStringLiteral("/auth"), {}); }
    QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) override
    {
        return pushForResult(QStringLiteral("/space-selector"), {{QStringLiteral("isForcedSelection"), forced}});
    }
    int refreshSectionsForNewSpace() override { return m_window ? m_window->refreshSectionsForNewSpace() : 0; }
    void onLoggedOut() override
    {
        if (m_window)
            m_window->finishLogout();
    }
    [[nodiscard]] QWidget *context() const override { return m_window; }

private:
    QPointer<MainWindow> m_window;
};

std::shared_ptr<MainWindowHost> hostOf(MainWindow *window)
{
    return std::make_shared<MainWindowAccountHost>(window);
}

QCoro::Task<bool> restoreMainWindow(MainWindow *window)
{
    // The poller's ticks follow this window's signed-in flag and stop with it.
    auto &poller = NotificationPoller::instance();
    poller.setLoggedInCheck([w = QPointer<MainWindow>(window)] { return w && w->isLoggedIn(); });
    QObject::connect(window, &QObject::destroyed, &poller, [&poller] { poller.setEnabled(false); });
    return restoreLoginState(hostOf(window));
}

QCoro::Task<bool> chooseOtherSpace(MainWindow *window)
{
    auto host = hostOf(window);
    const auto chosen = co_await host->openSpaceSelector(false);
    co_return chosen == true;
}

QCoro::Task<bool> loginFromMenu(MainWindow *window)
{
    return ensureSpaceAfterRouteLogin(hostOf(window));
}

QCoro::Task<> clearNotifications()
{
    NotificationPoller::instance().setEnabled(false);
    NotificationService::instance().clearAll();
    co_return;
}

// The login screen: the window buttons on top, the whole page a drag area.
QWidget *buildLoginScreen(std::function<void()> onSuccess)
{
    LoginPage::Options options;
    options.onLoginSuccess = std::move(onSuccess);
    options.topStrip = new LoginWindowButtons;
    return new WindowDragArea(new LoginPage(std::move(options)));
}

QWidget *buildLoginRoute(const QVariantMap &, QString *)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    LoginPage::Options options;
    options.canClose = [navigator] { return navigator && navigator->depth() > 1; };
    options.closeWithTrue = [navigator] {
        if (navigator)
            navigator->pop(true);
    };
    options.topStrip = new LoginWindowButtons;
    return new WindowDragArea(new LoginPage(std::move(options)));
}

QWidget *buildSpaceSelector(const QVariantMap &arguments, QString *)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    SpaceSelectorPage::Options options;
    options.forced = arguments.value(QStringLiteral("isForcedSelection")).toBool();
    options.onSelected = [navigator] {
        if (navigator)
            navigator->pop(true);
    };
    // The forced selection has no way back: only a chosen space closes it.
    if (!options.forced) {
        options.onBack = [navigator] {
            if (navigator)
                navigator->pop();
        };
    }
    options.onReport = [](const QString &pageName, const QString &error) {
        if (feedbackOpener())
            feedbackOpener()(AppRouter::navigator(), pageName, error);
    };
    return new SpaceSelectorPage(std::move(options));
}

} // namespace

void installAccountIntoShell()
{
    RootView::hooks().loginPage = buildLoginScreen;

    auto &main = MainWindow::hooks();
    main.restoreLoginState = restoreMainWindow;
    main.switchSpace = chooseOtherSpace;
    main.login = loginFromMenu;
    // The window asked "确认退出" already.
    main.logout = logoutSession;

    RouteTable::registerAuthRoute(QStringLiteral("/auth"), buildLoginRoute);
    RouteTable::registerPage(QStringLiteral("/space-selector"), buildSpaceSelector);

    accountStartHooks().clearNotifications = clearNotifications;
    accountStartHooks().setNotificationPolling = [](bool signedIn) {
        NotificationPoller::instance().setEnabled(signedIn);
    };
}

} // namespace corvana
