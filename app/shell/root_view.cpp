/*
 * Builds the view at the top of the window and joins the process-wide services to it. The
 * constructor hooks up the navigator, router, window manager, tray, deep links and session expiry
 * in turn, then starts the account check without waiting for it. That check reaches the view
 * through a shared RootAuthHost, whose setFlags call moves the account gate between its states.
 * Events from the tray, the close button and deep links come back as slots on the view. The
 * singletons can outlive the view, so callbacks hold guarded pointers and the destructor cuts the
 * stored connections.
 */
#include "app/shell/root_view.h"

#include "app/account/auth_flow.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/shell/app_router.h"
#include "app/shell/auth_gate.h"
#include "app/shell/main_window.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/page_with_header.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_manager.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/overlay_entry.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The deep-link stream is listened to once per process.
bool g_deepLinkListening = false;

// The root view as the account gate sees it.
class RootAuthHost final : public AuthHost
{
public:
    explicit RootAuthHost(RootView *root)
        : m_root(root)
    {
    }

    // False once the view is gone. The other calls then turn harmless too: flags are dropped, and
    // checking and navigator both read as false.
    [[nodiscard]] bool isMounted() const override { return !m_root.isNull(); }
    void setFlags(bool checking, bool signedIn) override
    {
        if (m_root)
            m_root->setFlags(checking, signedIn);
    }
    [[nodiscard]] bool isChecking() const override { return m_root && m_root->isChecking(); }
    [[nodiscard]] bool hasNavigator() const override { return m_root && m_root->navigator(); }
    // Yields the bool the selector page was closed with, or nullopt when there is no navigator or
    // no such answer.
    QCoro::Task<std::optional<bool>> openSpaceSelector(bool forced) override
    {
        QPointer<Navigator> navigator = m_root ? m_root->navigator() : nullptr;
        if (!navigator)
            co_return std::nullopt;
        auto selecting = navigator->pushNamed(QStringLiteral("/space-selector"),
                                              {{QStringLiteral("isForcedSelection"), forced}});
        const QVariant result = co_await selecting;
        // Checked by type because toBool() turns an invalid QVariant into false: a page closed
        // without a result must stay distinct from one that answered false.
        if (result.typeId() != QMetaType::Bool)
            co_return std::nullopt;
        co_return result.toBool();
    }
    // The corvana:: prefix is needed: the member hides the free function of the same name, and an
    // unqualified call would mean the member itself.
    QCoro::Task<> setLoginStatus(bool signedIn) override { return corvana::setLoginStatus(signedIn); }
    void refreshTray() override { TrayService::instance().refreshIfReady(); }
    void popPushedRoutes() override
    {
        if (m_root && m_root->navigator())
            m_root->navigator()->popUntilFirst();
    }

private:
    // Guarded because the host is held by shared_ptr, so a holder may keep it longer than the view
    // lives.
    QPointer<RootView> m_root;
};

} // namespace

// The view starts as checking and not logged in (the header's defaults) and stays so until
// setFlags is called.
RootView::RootView(ThemeController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_authHost(std::make_shared<RootAuthHost>(this))
{
    setObjectName(QStringLiteral("rootView"));
    // The application-wide scope: dialogs, menus and toasts live in their own
    // windows and must follow the palette too.
    m_themeScope = new ThemeProvider(controller, nullptr);
    // Being a child only ties the scope's lifetime to this view; Qt deletes it with the view.
    m_themeScope->setParent(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Captured by the callbacks below in place of this, so one that runs after the view is gone
    // sees null.
    QPointer<RootView> self(this);
    m_navigator = new Navigator(
        [self](const RouteSettings &settings) {
            if (settings.name.isEmpty() || settings.name == QStringLiteral("/")) {
                // Both an empty name and "/" lead to the start page; other names go on to
                // onGenerateRoute.
                Route start;
                // Whether the user is logged in is decided by the post-login
                // check alone: reading the session here would race its restore.
                start.build = [self]() -> QWidget * {
                    // The gate is made when the route is built, not here. Remembering it in m_gate
                    // is what lets setFlags and mainWindow reach it; until then both cope with
                    // null.
                    auto *gate = new AuthGate(self);
                    if (self)
                        self->m_gate = gate;
                    return gate;
                };
                return start;
            }
            return onGenerateRoute(settings);
        },
        this);
    layout->addWidget(m_navigator);

    // 1. the router
    AppRouter::attach(m_navigator, [self] {
        if (self)
            self->m_navigator->popUntilFirst();
    });
    m_navigator->start();

    // 2. window and tray events
    auto &wm = WindowManager::instance();
    m_connections.append(connect(&wm, &WindowManager::closeRequested, this, &RootView::onWindowCloseRequested));
    auto &tray = TrayService::instance();
    // The tray is sender and receiver here, so this connection would survive the view. Without the
    // disconnect in the destructor, a second view would make one click open the menu twice.
    m_connections.append(connect(&tray, &TrayService::iconClicked, &tray, &TrayService::popUpMenu));
    m_connections.append(connect(&tray, &TrayService::menuClicked, this, &RootView::onTrayMenuClick));

    // 3. deep links
    openDeepLinkSubscription();

    // 4. the native window follows the palette
    if (controller) {
        // Runs on palette changes; WindowManager ignores the call while it has no window.
        m_connections.append(connect(controller, &ThemeController::changed, this, [self] {
            if (self && self->m_controller)
                WindowManager::instance().setBackgroundColor(self->m_controller->palette().background);
        }));
    }

    // 5. the host's screenshot channel, not awaited
    ShellRegistry::instance().runStartSteps(StepPhase::rootView);

    // 6. session expiry
    m_connections.append(watchSessionExpiry(m_authHost));

    // 7. the post-login check, not awaited
    checkSpaceAfterLogin();

    // 8. notices keep clear of the header of the page on top
    setNoticeTopSource(this, [self] { return self ? self->noticeTop() : 0; });
}

// Gives 0 when no page is on top. The main window answers for itself only while it is visible
// inside the top page; a page pushed over it is not its ancestor, so that page's own header is
// measured instead.
int RootView::noticeTop() const
{
    QWidget *top = m_navigator ? m_navigator->topPage() : nullptr;
    if (!top)
        return 0;
    if (MainWindow *main = mainWindow(); main && main->isVisible() && top->isAncestorOf(main))
        return main->noticeTop();
    return headerBottomIn(top, window());
}

RootView::~RootView()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    // The deep-link connection is kept apart from the list, so it has to be cut separately.
    disconnect(m_deepLinkSlot);
    TrayService::instance().dispose();
}

MainWindow *RootView::mainWindow() const
{
    return m_gate ? m_gate->mainWindow() : nullptr;
}

// Both fields are stored before the gate refreshes and the signal goes out, so neither can see a
// new value beside an old one, such as checking finished with the login state still stale.
void RootView::setFlags(bool checking, bool loggedIn)
{
    m_checking = checking;
    m_loggedIn = loggedIn;
    if (m_gate)
        m_gate->refresh();
    Q_EMIT flagsChanged();
}

// The task may be dropped by the caller, as the constructor does: a QCoro task starts at once and
// runs on without being awaited.
QCoro::Task<> RootView::checkSpaceAfterLogin()
{
    return corvana::checkSpaceAfterLogin(m_authHost);
}

QCoro::Task<> RootView::enterForcedSpaceSelection()
{
    return corvana::enterForcedSpaceSelection(m_authHost);
}

void RootView::onLoggedOut()
{
    authGateOnLoggedOut(*m_authHost);
}

void RootView::showAndFocus()
{
    auto &wm = WindowManager::instance();
    wm.show();
    wm.focus();
}

// The keys are those set in trayMenuEntries; an unknown key does nothing.
void RootView::onTrayMenuClick(const QString &key)
{
    Logger::debug(QStringLiteral("托盘菜单点击：") + key);
    if (key == QStringLiteral("show")) {
        showAndFocus();
    } else if (key == QStringLiteral("capture")) {
        // The capture line stays clickable when logged out, so the login state is tested here. The
        // window is brought up first so that the toast can be seen.
        if (!m_loggedIn) {
            showAndFocus();
            ToastOptions options;
            options.type = CorvanaToastType::warning;
            options.description = QStringLiteral("截图功能需要登录后才能使用");
            showToast(this, QStringLiteral("请先登录"), options);
        } else {
            showScreenshotOverlay();
        }
    } else if (key == QStringLiteral("pending")) {
        showAndFocus();
        // Needs both a login and a mounted main window; otherwise the window is just shown.
        if (MainWindow *main = m_loggedIn ? mainWindow() : nullptr)
            main->openPending();
    } else if (key == QStringLiteral("quit")) {
        // The icon goes first, then destroy() closes the window past the close filter that would
        // otherwise hide it to the tray.
        TrayService::instance().dispose();
        WindowManager::instance().destroy();
    }
}

void RootView::onWindowCloseRequested()
{
    // Hidden is only reachable again through the tray; without one the window
    // goes to the task bar instead.
    auto &wm = WindowManager::instance();
    if (TrayService::instance().hasVisibleIcon())
        wm.hide();
    else
        wm.minimize();
}

void RootView::openDeepLinkSubscription()
{
    if (g_deepLinkListening)
        return;
    g_deepLinkListening = true;
    auto &link = DeepLink::instance();
    link.start();
    // Does nothing on a default-constructed connection; it keeps one view from holding two slots
    // and handling a link twice.
    disconnect(m_deepLinkSlot);
    m_deepLinkSlot = connect(&link, &DeepLink::urlReceived, this, &RootView::handleDeepLink);
}

void RootView::handleDeepLink(const QString &text)
{
    // Strict parsing makes malformed text invalid rather than repaired, so it is dropped here
    // along with links that are no MCP OAuth callback.
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid() || !isMcpOAuthCallback(uri))
        return;
    const McpOAuthHandler &handler = ShellRegistry::instance().mcpOAuthHandler();
    if (!handler) {
        Logger::debug(QStringLiteral("MCP OAuth 深链无处理者: ") + text, QStringLiteral("DeepLink"));
        return;
    }
    QPointer<RootView> self(this);
    // The values are passed as parameters, not captured: parameters are copied into the coroutine
    // frame, while captures would live in the closure, which dies when this function returns at
    // the first suspension.
    auto run = [](QPointer<RootView> self, McpOAuthHandler handler, QUrl uri) -> QCoro::Task<> {
        auto handling = handler(uri);
        const McpOAuthOutcome outcome = co_await handling;
        // The view may have been destroyed while the handler ran; its outcome is then not shown.
        if (!self || !self->m_navigator)
            co_return;
        ToastOptions options;
        options.type = outcome.completed ? CorvanaToastType::success : CorvanaToastType::error;
        showToast(self, outcome.message, options);
    };
    run(self, handler, uri);
}

void RootView::resetDeepLinkListeningForTests()
{
    g_deepLinkListening = false;
}

} // namespace corvana

#include "moc_root_view.cpp"
