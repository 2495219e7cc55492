/*
 * Runs the shell with the account area wired in against a fake backend and a fake keychain, and
 * checks sign-in, expiry, logout and space switching end to end. init() rebuilds the process-wide
 * singletons and cleanup() tears them down, so that no test sees the session, routes or log lines
 * of another. A test first stores a session and adds its routes, then builds a WiredShell, because
 * the shell begins its start sequence on construction. Results are read from the navigator, the
 * widgets, the log ring and the requests the backend recorded.
 */
#include "shell_tests.h"

#include "app/app_modules.h"
#include "app/account/account_dropdown.h"
#include "app/account/account_module.h"
#include "app/account/auth_flow.h"
#include "app/account/device_flow.h"
#include "app/account/login_page.h"
#include "app/account/qt_keychain.h"
#include "app/account/space_selector_page.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/core/api_client.h"
#include "app/core/auth_event_bus.h"
#include "app/core/channels/method_channel.h"
#include "app/core/feature_flags.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/core/secure_token_storage.h"
#include "app/core/keychain_backoff.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/core/http/http_client.h"
#include "app/shell/app_router.h"
#include "app/shell/auth_gate.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_chrome.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/pending_count.h"
#include "app/shell/root_view.h"
#include "app/shell/shell_module.h"
#include "app/shell_api/shell_registry.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_drag_area.h"
#include "app/shell/window_manager.h"
#include "app/data/local_db/local_database.h"
#include "app/insights/notifications/notifications_module.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_asset_routes.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_keychain.h"
#include "tests/support/test_env.h"

#include "app/ui_kit/theme_provider.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace corvana;
using namespace corvana::test::account_routes;
using namespace std::chrono_literals;

namespace {

// Members are destroyed in reverse order, so the environment set up first is still there while the
// backend and the keychain go away.
struct Backend
{
    test::TestEnv env;
    test::FakeBackend backend;
    std::shared_ptr<test::FakeKeychain> keychain = std::make_shared<test::FakeKeychain>();
};
// Made first in init() and released last in cleanup(), since the clients hold its base URL and the
// token store is built on its keychain.
std::unique_ptr<Backend> g_backend;

// Used by both init() and cleanup(). It empties the shell registry as well, so areas and openers
// must be registered after this call; doing it before would lose them.
void resetShell()
{
    ChannelLink::resetForTests();
    AppRouter::attach(nullptr, {});
    ShellRegistry::instance().reset();
    DesktopShellBridge::instance().clear();
    RootView::resetDeepLinkListeningForTests();
    DeepLink::instance().resetForTests(5ms);
    // Answers the badge count with 0 without any request. Tests that look at the pending-count
    // traffic have to remove this override first.
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    WindowManager::instance().resetForTests();
    TrayService::instance().resetForTests();
    // Shortens the retry unit so that login status calls, which have no host handler to answer
    // them here, run through their retries in milliseconds.
    setLoginStatusRetryUnitForTests(1ms);
    Logger::resetForTests();
    // Without animations the tests can check and grab pages after short waits, with no transition
    // half way through.
    motion::setAnimationsEnabled(false);
}

// A session kept from an earlier run, in `space`.
void storeSession(const SpaceFields &space)
{
    ApiClient::SessionUpdate update;
    update.tenantId = space.tenantId;
    update.tenantName = space.tenantName;
    update.tenantType = space.tenantType;
    update.ownershipType = space.ownershipType;
    update.role = space.role;
    update.userName = QStringLiteral("小林");
    update.token = QStringLiteral("access-1");
    update.refreshToken = QStringLiteral("refresh-1");
    // Runs the save to its end before returning, so a shell built on the next line already finds
    // the session.
    test::runTask(ApiClient::instance().saveSession(update));
}

// A team session owned by an enterprise, under tenant `t-1`. Passing QString() leaves only the
// name empty: id and tokens are still stored, and that is the state which makes the shell force
// the space selector.
void storeSession(const QString &tenantName)
{
    SpaceFields space;
    space.tenantId = QStringLiteral("t-1");
    space.tenantName = tenantName;
    space.tenantType = QStringLiteral("team");
    space.ownershipType = QStringLiteral("enterprise");
    storeSession(space);
}

// A removed banner can still be a child of the window, so isRemoved() is checked as well.
// Otherwise a toast on its way out would count as shown.
QList<NoticeBanner *> shownBanners(QWidget *window, const QString &title)
{
    QList<NoticeBanner *> out;
    for (NoticeBanner *banner : window->findChildren<NoticeBanner *>()) {
        if (!banner->isRemoved() && banner->title() == title)
            out.append(banner);
    }
    return out;
}

// Counts the log lines that contain the text, not its occurrences: a line holding it twice adds 1.
// Logger::resetForTests() in resetShell() makes the count start from nothing in each test.
int logCount(const QString &text)
{
    return int(Logger::ringLines().filter(text).size());
}

// The real program's shell: root view in a host window, the account area wired in.
struct WiredShell
{
    // Declared before the window so that it is destroyed after it: the root view holds a raw
    // pointer to this controller.
    std::unique_ptr<ThemeController> controller = std::make_unique<ThemeController>(AppThemeMode::dark);
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    // Owned by the window, as its parent and through setCentralWidget(). It dangles once the
    // window is gone.
    RootView *root = nullptr;

    // Waits until the root view has finished its start check, so a test can read isLoggedIn(), the
    // gate or the main window straight after construction. Session and routes must therefore be in
    // place before this runs.
    WiredShell()
    {
        root = new RootView(controller.get(), window.get());
        window->setCentralWidget(root);
        WindowManager::instance().ensureInitialized(root);
        window->resize(1200, 800);
        window->show();
        QVERIFY(test::waitUntil([&] { return !root->isChecking(); }, 3s));
    }
    ~WiredShell()
    {
        // Takes the window down while the controller still exists, then lets events already queued
        // run before the test goes on to cleanup().
        window.reset();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] AuthGate *gate() const { return root->findChild<AuthGate *>(); }
    // Null when there is no gate, when the gate has no page, or when its page holds no login page.
    // Tests use null against non-null to tell whether the gate shows the login screen, even while
    // another route lies on top of it.
    [[nodiscard]] LoginPage *loginPage() const
    {
        QWidget *page = gate() ? gate()->currentPage() : nullptr;
        return page ? page->findChild<LoginPage *>() : nullptr;
    }
};

} // namespace

// The order matters: the fakes exist before anything points at them, the service locator is
// initialised before its shared client gets the base URL, and resetShell() comes before the areas
// are registered because it clears the registry.
void AccountWiringTest::init()
{
    g_backend = std::make_unique<Backend>();
    keychain::resetForTests();
    ServiceLocator::resetForTests();
    test::runTask(ServiceLocator::init());
    ServiceLocator::sharedClient().setBaseUrl(g_backend->backend.baseUrl());
    // ApiClient gets the fake address separately from the shared client set one line above. With
    // only one of them set, part of the requests would miss the fake backend.
    ApiClient::instance().setBaseUrl(g_backend->backend.baseUrl());
    installSecureTokenStore(g_backend->keychain);
    resetRepositorySingletons();
    resetShell();
    // The areas this test links, as the application's module list calls them.
    auto &registry = ShellRegistry::instance();
    registerShellInto(registry);
    registerAccountInto(registry);
    registerNotificationsInto(registry);
    // Flags and logout are routed for every test, since the start sequence asks for the flags and
    // several tests end the session.
    routeFeatureFlags(g_backend->backend, R"({"local_first_enabled": true})");
    routeLogout(g_backend->backend);
}

// Works from the outside in: shell and overrides first, then the repositories, then the databases,
// and only then the locator, the token store and the fakes beneath them.
void AccountWiringTest::cleanup()
{
    resetShell();
    // resetShell() has just installed the stub that answers 0, so the override is cleared after
    // it, not before.
    PendingCountSource::setOverride({});
    resetRepositorySingletons();
    test::runTask(LocalDatabase::closeAll());
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    keychain::resetForTests();
    g_backend.reset();
}

void AccountWiringTest::signedOutShowsTheLoginScreen()
{
    WiredShell shell;
    QVERIFY(!shell.root->isLoggedIn());
    LoginPage *login = shell.loginPage();
    QVERIFY(login);
    QCOMPARE(login->state(), AuthPageState::idle);
    // The whole screen drags the window; the window buttons sit on top.
    QVERIFY(qobject_cast<WindowDragArea *>(shell.gate()->currentPage()));
    QVERIFY(login->findChild<LoginWindowButtons *>());
    for (const auto &[mode, file] : {std::pair{AppThemeMode::dark, QStringLiteral("login-screen-dark.png")},
                                     std::pair{AppThemeMode::light, QStringLiteral("login-screen-light.png")}}) {
        shell.controller->setMode(mode);
        // Gives the event loop time to apply the new theme and repaint; a grab straight after
        // setMode() could still show the old colours.
        QTest::qWait(20);
        QVERIFY(shell.window->grab().toImage().save(test::artifactPath(file)));
    }
}

void AccountWiringTest::storedSessionOpensTheMainWindow()
{
    storeSession(QStringLiteral("销售一组"));
    WiredShell shell;
    QVERIFY(shell.root->isLoggedIn());
    MainWindow *main = shell.root->mainWindow();
    QVERIFY(main);
    // The main window exists as soon as the root view has decided, but its own login state follows
    // later, so this is waited for and not read at once.
    QVERIFY(test::waitUntil([&] { return main->isLoggedIn(); }, 3s));
    AccountDropdown *account = main->titleBar()->accountDropdown();
    QVERIFY(account->isSignedIn());
    // The label is the general word for an account, although the stored session carries the user
    // name 小林.
    QCOMPARE(account->label(), QStringLiteral("账户"));
    QCOMPARE(main->spaceName(), std::optional<QString>(QStringLiteral("销售一组")));
    // Opens the layer synchronously: the next line reads it without waiting.
    account->activate();
    QVERIFY(account->openLayer());
    QVERIFY(account->openLayer()->findChild<AccountMenu *>());
    for (const auto &[mode, file] : {std::pair{AppThemeMode::dark, QStringLiteral("signed-in-main-window-dark.png")},
                                     std::pair{AppThemeMode::light, QStringLiteral("signed-in-main-window-light.png")}}) {
        shell.controller->setMode(mode);
        QTest::qWait(20);
        QVERIFY(shell.window->grab().toImage().save(test::artifactPath(file)));
    }
}

void AccountWiringTest::sessionWithoutSpaceForcesTheSelector()
{
    storeSession(QString());
    routeMySpaces(g_backend->backend, {});
    WiredShell shell;
    Navigator *navigator = shell.root->navigator();
    // Depth 2 is the root route plus the pushed selector. The root view pushes it by itself here,
    // as the test does nothing but wait.
    QVERIFY(test::waitUntil([&] { return navigator->depth() == 2; }, 3s));
    QCOMPARE(navigator->routeNames().last(), QStringLiteral("/space-selector"));
    auto *selector = navigator->topPage() ? navigator->topPage()->findChild<SpaceSelectorPage *>() : nullptr;
    QVERIFY(selector);
    QVERIFY(selector->isForced());
    QVERIFY(!selector->canGoBack());
    // A stored token alone does not count as signed in: until a space is chosen the root view
    // stays logged out.
    QVERIFY(!shell.root->isLoggedIn());

    // No way back, so the window strip must still move and close the window.
    auto *buttons = selector->findChild<LoginWindowButtons *>();
    QVERIFY(buttons && buttons->isVisible());
    QVERIFY(qobject_cast<WindowDragArea *>(navigator->topPage()));
    QWidget *closeButton = nullptr;
    for (auto *w : buttons->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("关闭（隐藏到托盘）"))
            closeButton = w;
    QVERIFY(closeButton && closeButton->isVisible());
    for (const auto &[mode, file] : {std::pair{AppThemeMode::dark, QStringLiteral("forced-space-selector-dark.png")},
                                     std::pair{AppThemeMode::light, QStringLiteral("forced-space-selector-light.png")}}) {
        shell.controller->setMode(mode);
        QTest::qWait(20);
        QVERIFY(shell.window->grab().toImage().save(test::artifactPath(file)));
    }
    // With prevent-close on, a click on the close button has to arrive as exactly one
    // closeRequested signal, which is what the window manager's listeners act on.
    WindowManager::instance().setPreventClose(true);
    QSignalSpy closeRequests(&WindowManager::instance(), &WindowManager::closeRequested);
    QTest::mouseClick(closeButton, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(closeRequests.size(), 1);
}

void AccountWiringTest::selectorErrorReportsItsError()
{
    storeSession(QString());
    // The 500 makes the selector replace its list by an error card, whose report button is the
    // subject of this test.
    g_backend->backend.route("GET", QStringLiteral("/api/v1/my-spaces"), test::FakeReply::json(R"({"detail":"空间服务不可用"})", 500));
    QList<FeedbackRequest> reports;
    // Stands in for the real opener and only collects the requests, so the page name and the error
    // context can be checked without a dialog.
    ShellRegistry::instance().setFeedbackOpener(
        [&reports](QWidget *, const FeedbackRequest &request) { reports.append(request); });
    WiredShell shell;
    Navigator *navigator = shell.root->navigator();
    ErrorCard *card = nullptr;
    // The card is looked up afresh in each round, because neither the selector route nor the card
    // exists when the wait begins.
    QVERIFY(test::waitUntil([&] {
        card = navigator->topPage() ? navigator->topPage()->findChild<ErrorCard *>() : nullptr;
        return card && card->reportButton();
    }, 3s));
    card->reportButton()->activate();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].page, QStringLiteral("空间选择"));
    QVERIFY(reports[0].errorContext && !reports[0].errorContext->isEmpty());
}

void AccountWiringTest::expiryReturnsToLoginOnce()
{
    storeSession(QStringLiteral("销售一组"));
    WiredShell shell;
    QVERIFY(shell.root->mainWindow());
    AuthEventBus::instance().emitEvent(AuthEvent::expired);
    QVERIFY(test::waitUntil([&] { return shell.loginPage() != nullptr; }, 2s));
    // Leaves time for a second, unwanted return to the login page to be logged. Counting at once
    // would pass even if the event were handled twice.
    QTest::qWait(20);
    QCOMPARE(logCount(QStringLiteral("会话已过期，返回登录界面")), 1);
    QVERIFY(!shell.root->isLoggedIn());
    QVERIFY(!shell.root->mainWindow());
}

void AccountWiringTest::logoutFromTheMenuEndsTheSession()
{
    storeSession(QStringLiteral("销售一组"));
    WiredShell shell;
    MainWindow *main = shell.root->mainWindow();
    QVERIFY(main && test::waitUntil([&] { return main->isLoggedIn(); }, 3s));
    AccountDropdown *account = main->titleBar()->accountDropdown();
    account->activate();
    // The row is found by its accessible name, so a change to that text breaks this test along
    // with what screen readers announce.
    QWidget *logoutRow = nullptr;
    for (auto *w : account->openLayer()->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("退出登录"))
            logoutRow = w;
    QVERIFY(logoutRow);
    QTest::mouseClick(logoutRow, Qt::LeftButton);
    // The click only asks: nothing is logged out until the dialog is answered. The title check
    // below makes sure that this dialog, and not some other route, is the topmost one.
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QVERIFY(frame && frame->titleLabel()->text() == QStringLiteral("确认退出"));
    // Result 1 is the confirming answer; the session ends only after it.
    DialogRoute::topmost()->finish(1);
    QVERIFY(test::waitUntil([&] { return shell.loginPage() != nullptr; }, 2s));
    QVERIFY(!shell.root->isLoggedIn());
    QCOMPARE(g_backend->backend.countTo(logoutPath), 1);
    // The window's logout ran the account flow: the tenant's database is closed.
    QVERIFY(test::waitUntil([] { return LocalDatabase::currentTenantKey() == QStringLiteral("default"); }, 2s));
    // Looks from both sides: the token reader finds nothing, and the entry is gone from the
    // keychain itself. A token dropped from memory alone would return at the next start.
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
    QVERIFY(!g_backend->keychain->items.contains(QStringLiteral("auth_token")));
}

void AccountWiringTest::pendingCountWaitsForTheRestoredTenant()
{
    // Regression: the window asked before the restore had loaded the tenant,
    // so the first request went out without X-Tenant-ID.
    PendingCountSource::setOverride({});
    g_backend->backend.route("GET", QStringLiteral("/api/v1/pending/count"),
                             test::FakeReply::json(R"({"count": 4})"));
    storeSession(QStringLiteral("销售一组"));
    ApiClient::instance().session().tenantId.reset(); // as a browser sign-in leaves it
    auto controller = std::make_unique<ThemeController>(AppThemeMode::dark);
    ThemeProvider scope(controller.get(), nullptr);
    QMainWindow window;
    // Built without a RootView, so nothing else restores the tenant first. The window itself has
    // to wait for the restore before it asks for the count.
    auto *main = new MainWindow({}, &window);
    window.setCentralWidget(main);
    window.show();
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 4; }, 3s));
    // Time for a second request to appear. One request with `t-1` shows that the count waited; two
    // would mean an early one went out as well.
    QTest::qWait(30);
    const auto requests = g_backend->backend.requestsTo(QStringLiteral("/api/v1/pending/count"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("X-Tenant-ID"), QByteArray("t-1"));
}

void AccountWiringTest::expiryUnderThePushedSelectorShowsLoginOnce()
{
    // Regression: the selector stayed on top of the login page until "back".
    storeSession(QString());
    routeMySpaces(g_backend->backend, {});
    WiredShell shell;
    Navigator *navigator = shell.root->navigator();
    QVERIFY(test::waitUntil([&] { return navigator->depth() == 2; }, 3s));
    QVERIFY(shell.loginPage());
    // A QPointer turns null when its page is deleted. Together with the comparison below it proves
    // that the login page under the selector was kept and not built again.
    QPointer<LoginPage> login = shell.loginPage();
    AuthEventBus::instance().emitEvent(AuthEvent::expired);
    QVERIFY(test::waitUntil([&] { return navigator->depth() == 1; }, 2s));
    // The depth is already 1 here; the wait is for a late second push or a repeated log line,
    // which the checks below would then catch.
    QTest::qWait(50);
    QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/")});
    QCOMPARE(logCount(QStringLiteral("会话已过期，返回登录界面")), 1);
    QVERIFY(login);
    QCOMPARE(shell.loginPage(), login.data());
    QVERIFY(login->isVisible());
    QVERIFY(!shell.root->isLoggedIn());
}

void AccountWiringTest::spaceSwitchFromTheChipShowsOneToast()
{
    storeSession(QStringLiteral("销售一组"));
    // The initialisers are positional and follow the member order of SpaceFields, so a new member
    // in the middle would shift them silently. The two spaces differ in id, name and the second
    // flag.
    const SpaceFields current{QStringLiteral("t-1"), QStringLiteral("销售一组"), QStringLiteral("enterprise"),
                              QStringLiteral("owner"), QStringLiteral("team"), false, true, true};
    const SpaceFields other{QStringLiteral("t-b"), QStringLiteral("销售二组"), QStringLiteral("enterprise"),
                            QStringLiteral("owner"), QStringLiteral("team"), false, false, true};
    routeMySpaces(g_backend->backend, {spaceJson(current), spaceJson(other)});
    routeSwitchSpace(g_backend->backend, switchAcceptedJson(other));
    WiredShell shell;
    MainWindow *main = shell.root->mainWindow();
    QVERIFY(main && test::waitUntil([&] { return main->isLoggedIn(); }, 3s));
    QTest::mouseClick(main->titleBar()->spaceChip(), Qt::LeftButton);
    Navigator *navigator = shell.root->navigator();
    QVERIFY(test::waitUntil([&] { return navigator->depth() == 2; }, 2s));
    auto *selector = navigator->topPage() ? navigator->topPage()->findChild<SpaceSelectorPage *>() : nullptr;
    QVERIFY(selector && !selector->isForced());
    QVERIFY(test::waitUntil([&] { return !selector->isLoading(); }, 2s));
    // The index follows the order of the routed list: 0 is the current space 销售一组, 1 is 销售二组.
    selector->selectSpace(1);
    const QString title = QStringLiteral("空间切换成功");
    // Waits for both effects of the switch, the rebuilt window (version 1 after the first switch)
    // and its toast, as this test does not fix which comes first.
    QVERIFY(test::waitUntil([&] { return main->version() == 1 && !shownBanners(shell.window.get(), title).isEmpty(); },
                            3s));
    QTest::qWait(30);
    const auto banners = shownBanners(shell.window.get(), title);
    QCOMPARE(banners.size(), 1);
    QCOMPARE(banners.first()->message(), QStringLiteral("已切换到「销售二组」"));
    // Below the title strip: the window buttons stay free.
    const int stripBottom = main->titleBar()->mapTo(shell.window.get(), QPoint(0, main->titleBar()->height())).y();
    QVERIFY(banners.first()->geometry().top() >= stripBottom - 10);
    QCOMPARE(main->spaceName(), std::optional<QString>(QStringLiteral("销售二组")));
    QCOMPARE(logCount(QStringLiteral("空间切换刷新完成，版本: 1")), 1);
    shell.window->grab().save(test::artifactPath(QStringLiteral("space-switch-toast-dark.png")));
}

void AccountWiringTest::loginFromTheMenuRunsTheStartAgain()
{
    storeSession(QStringLiteral("销售一组"));
    WiredShell shell;
    MainWindow *main = shell.root->mainWindow();
    QVERIFY(main && test::waitUntil([&] { return main->isLoggedIn(); }, 3s));
    // Taken after the first start, which has already asked for the flags; only the growth from
    // here on counts.
    const int flagRequests = g_backend->backend.countTo(featureFlagsPath);
    bool done = false;
    // The window and the flag come in as parameters because these are copied into the coroutine
    // frame. Captures would live in the lambda object, which the frame does not keep alive.
    auto run = [](MainWindow *window, bool *finished) -> QCoro::Task<> {
        auto logging = window->loginFromShell();
        co_await logging;
        *finished = true;
    };
    // A QCoro task starts running at once and returns here at its first real suspension, so the
    // test can go on and act as the user while the login is pending.
    auto running = run(main, &done);
    Navigator *navigator = shell.root->navigator();
    QVERIFY(test::waitUntil([&] { return navigator->depth() == 2; }, 2s));
    QCOMPARE(navigator->routeNames().last(), QStringLiteral("/auth"));
    QVERIFY(navigator->topPage()->findChild<LoginPage *>());
    navigator->pop(true); // the login page's success with a space already stored
    QVERIFY(test::waitUntil([&] { return done; }, 3s));
    // Exactly one more flag request shows that the start sequence ran again, and ran only once.
    QCOMPARE(g_backend->backend.countTo(featureFlagsPath), flagRequests + 1);
    QVERIFY(main->isLoggedIn());
    QCOMPARE(main->spaceName(), std::optional<QString>(QStringLiteral("销售一组")));
}

// Regression: at the first entry after a sign-in the pages built under the
// start sequence asked for their lists before it applied the space: without
// X-Tenant-ID (the agent's lists, the work log, the calendar, the action
// centre), and as cloud reads in the personal space's local data mode.
void AccountWiringTest::agentListsWaitForTheEnteredSpace_data()
{
    QTest::addColumn<bool>("signIn"); // through the chooser after a sign-in, else a start with the stored session
    QTest::addColumn<int>("first");   // the space entered first; the chip then switches to the other
    // The number is an index into the list of spaces, where 0 is personal and 1 is team. Both
    // directions are covered because local data mode must be switched on and off correctly.
    QTest::newRow("sign-in: personal, then team") << true << 0;
    QTest::newRow("sign-in: team, then personal") << true << 1;
    QTest::newRow("later start: personal, then team") << false << 0;
    QTest::newRow("later start: team, then personal") << false << 1;
}

void AccountWiringTest::agentListsWaitForTheEnteredSpace()
{
    QFETCH(bool, signIn);
    QFETCH(int, first);
    namespace config = test::agent_config_routes;
    namespace assets = test::asset_routes;
    // Every area, as the application's module list registers them.
    ShellRegistry::instance().reset();
    registerAppModules(ShellRegistry::instance());
    test::FakeBackend &backend = g_backend->backend;
    routeFeatureFlags(backend, R"({"local_first_enabled": true})");
    routeLogout(backend);
    config::routeModels(backend, Json::array());
    config::routeBindings(backend, Json::array());
    config::routePartners(backend, Json::array());
    assets::routeArtifacts(backend, assets::pageJson({}, 0));
    assets::routeExperienceCards(backend, assets::pageJson({}, 0));
    const QString timelinePath = QStringLiteral("/api/v1/contacts/timeline/daily");
    const QString eventsPath = QStringLiteral("/api/v1/calendar/events");
    const QString actionsPath = QStringLiteral("/api/v1/agent/sales-actions");
    backend.route("GET", timelinePath, test::FakeReply::json(R"({"days": []})"));
    backend.route("GET", eventsPath, test::FakeReply::json("[]"));
    backend.route("GET", actionsPath, test::FakeReply::json(R"({"items": [], "total": 0})"));
    // The window's and the tray's badge count, as the application asks for it.
    const QString pendingPath = QStringLiteral("/api/v1/pending/count");
    PendingCountSource::setOverride({});
    backend.route("GET", pendingPath, test::FakeReply::json(R"({"count": 0})"));
    // Apart from id and name the personal space keeps the SpaceFields defaults, while the team
    // overrides them. checkEntered() reads isPersonal to decide what to expect.
    SpaceFields personal;
    personal.tenantId = QStringLiteral("t-personal");
    personal.tenantName = QStringLiteral("小林的空间");
    SpaceFields team;
    team.tenantId = QStringLiteral("t-team");
    team.tenantName = QStringLiteral("华东销售部");
    team.ownershipType = QStringLiteral("enterprise");
    team.tenantType = QStringLiteral("team");
    team.isPersonal = false;
    const QList<SpaceFields> spaces{personal, team};
    // Routes the list again with another space marked as current. Each space is copied in the
    // loop, so the originals stay as they are, and the list order stays that of `spaces`, on which
    // the selectSpace() indexes rely.
    const auto routeSpaces = [&backend, &spaces](const QString &current) {
        QList<QByteArray> listed;
        for (SpaceFields space : spaces) {
            space.isCurrent = space.tenantId == current;
            listed << spaceJson(space);
        }
        routeMySpaces(backend, listed);
    };
    routeSpaces(personal.tenantId);
    // Loads that every space sends, and the reads its screens make of data the
    // personal space keeps on the device.
    const QStringList everySpace{config::userModelsPath, config::bindingsPath, config::partnersPath};
    const QStringList cloudReads{assets::artifactsPath, assets::experienceCardsPath, timelinePath, eventsPath,
                                 actionsPath, pendingPath};
    // The open actions the action centre and the calendar list; the device's
    // first import pages through all of them (no status) to fill its store.
    const auto isScreenRead = [&cloudReads, &actionsPath](const test::RecordedRequest &request) {
        return cloudReads.contains(request.path)
               && (request.path != actionsPath || !request.query(QStringLiteral("status")).isEmpty());
    };
    // The account's own calls, made before a space is chosen or to choose one.
    const QStringList accountCalls{QStringLiteral("/api/v1/my-spaces"), QStringLiteral("/api/v1/switch-space"),
                                   featureFlagsPath, logoutPath};
    // The sync requests go through a plain client of their own, without the header.
    const auto isSync = [](const test::RecordedRequest &request) {
        return request.path.startsWith(QStringLiteral("/api/v1/sync/"));
    };
    const auto describe = [](const test::RecordedRequest &request) {
        return QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path + QStringLiteral(" [")
               + QString::fromUtf8(request.header("X-Tenant-ID")) + QLatin1Char(']');
    };
    // True once each path has been requested at least once since the last clearRequests(). It says
    // nothing about headers; those are checked later, on the full record.
    const auto sent = [&backend](const QStringList &paths) {
        for (const QString &path : paths)
            if (backend.countTo(path) == 0)
                return false;
        return true;
    };
    // Each space's loads once its pages are built: all under its tenant, and
    // none of the cloud reads where its data is local.
    const auto checkEntered = [&](const SpaceFields &space) {
        const bool local = space.isPersonal;
        // The personal space must send 3 paths, the team those 3 plus the 6 cloud reads, 9 in all.
        // Waiting for them first keeps the header checks below from passing on an empty record.
        QVERIFY(test::waitUntil([&] { return sent(local ? everySpace : everySpace + cloudReads); }, 3s));
        // Until the space is quiet: the personal space's first import pages on
        // in the background, and what it sends before a switch is its own.
        for (qsizetype seen = -1, rounds = 0; seen != backend.requests().size() && rounds < 20; ++rounds) {
            seen = backend.requests().size();
            QTest::qWait(150);
        }
        QCOMPARE(isLocalDataMode(), local);
        // Goes through the whole record and not just the latest entries, so a single early request
        // without the tenant fails the test even if it was later repeated correctly.
        for (const test::RecordedRequest &request : backend.requests()) {
            if (accountCalls.contains(request.path) || isSync(request))
                continue;
            QVERIFY2(request.header("X-Tenant-ID") == space.tenantId.toUtf8(), qPrintable(describe(request)));
            if (local)
                QVERIFY2(!isScreenRead(request), qPrintable(describe(request)));
        }
    };

    const SpaceFields &entered = spaces[first];
    routeSwitchSpace(backend, switchAcceptedJson(entered));
    if (!signIn) {
        // Stored before the shell is built, because this case starts up directly in the space and
        // never sees the chooser.
        storeSession(entered);
        routeSpaces(entered.tenantId);
    }
    WiredShell shell;
    Navigator *navigator = shell.root->navigator();
    if (signIn) {
        QVERIFY(shell.loginPage());
        // What the login page's browser sign-in does: the session stored, then its success step.
        DeviceFlowToken token;
        token.token = QStringLiteral("access-1");
        token.refreshToken = QStringLiteral("refresh-1");
        // The sign-in always lands in the personal tenant, also in the row that then chooses the
        // team. There a request sent too early would carry the wrong tenant or none.
        token.tenantId = personal.tenantId;
        token.tenantType = personal.tenantType;
        token.userName = QStringLiteral("小林");
        token.role = QStringLiteral("owner");
        token.deviceId = QStringLiteral("dev-login");
        QVERIFY(test::runTaskValue(saveDeviceFlowSession(token)));
        // Drops what the signed-out start sent. From here the record holds only what follows the
        // sign-in, which the check on the open chooser depends on.
        backend.clearRequests();
        shell.root->enterForcedSpaceSelection();
        QVERIFY(test::waitUntil([&] { return navigator->depth() == 2; }, 3s));
        auto *chooser = navigator->topPage()->findChild<SpaceSelectorPage *>();
        QVERIFY(chooser && chooser->isForced());
        QVERIFY(test::waitUntil([&] { return !chooser->isLoading(); }, 2s));
        // While the chooser is open no space is entered: only the account's calls.
        QTest::qWait(100);
        for (const test::RecordedRequest &request : backend.requests())
            QVERIFY2(accountCalls.contains(request.path), qPrintable(describe(request)));
        chooser->selectSpace(first);
    }
    QVERIFY(test::waitUntil([&] { return shell.root->mainWindow() && shell.root->mainWindow()->isLoggedIn(); }, 3s));
    MainWindow *main = shell.root->mainWindow();
    checkEntered(entered);
    // A QVERIFY inside the lambda returns from the lambda only. Without this check the test would
    // go on to the switch after a failure and bury the first message.
    if (QTest::currentTestFailed())
        return;

    // A switch rebuilds the pages: they ask again, under the other space's tenant.
    const SpaceFields &other = spaces[1 - first];
    routeSpaces(entered.tenantId);
    routeSwitchSpace(backend, switchAcceptedJson(other));
    // Has to come after checkEntered() has seen the space go quiet and before the click. Requests
    // left over from the first space carry its tenant and would fail the second check.
    backend.clearRequests();
    QTest::mouseClick(main->titleBar()->spaceChip(), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return navigator->depth() == 2; }, 2s));
    auto *selector = navigator->topPage()->findChild<SpaceSelectorPage *>();
    QVERIFY(selector && !selector->isForced());
    QVERIFY(test::waitUntil([&] { return !selector->isLoading(); }, 2s));
    selector->selectSpace(1 - first);
    QVERIFY(test::waitUntil([&] { return main->version() == 1; }, 3s));
    checkEntered(other);
}
