/*
 * Runs the application shell in a real window and checks its routes, login gate, deep links,
 * session expiry, closing and notice placement. Tests usually build a Shell, which stores or
 * clears a session, mounts a RootView and waits for the login check; they then push routes through
 * AppRouter and read the outcome from the navigator, the main window's sections or the log ring.
 * The shared state sits in process-wide singletons, so init resets it before a test and cleanup
 * resets it again afterwards. Handlers that take part in start-up must be in place before the
 * Shell is built.
 */
#include "shell_tests.h"

#include "app/core/api_client.h"
#include "app/core/auth_event_bus.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/shell/app_router.h"
#include "app/shell/auth_gate.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_chrome.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/page_with_header.h"
#include "app/shell_api/pending_count.h"
#include "app/shell/root_view.h"
#include "app/shell_api/section_page.h"
#include "app/shell/shell_module.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_manager.h"
#include "app/data/local_db/local_database.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "tests/support/test_env.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

// Takes a new snapshot of the log ring on each call, so it can be polled from waitUntil until a
// line turns up. The match is a case-sensitive substring, which leaves room for whatever the
// logger puts around the message.
bool ringHas(const QString &needle)
{
    const QStringList lines = Logger::ringLines();
    for (const QString &line : lines) {
        if (line.contains(needle))
            return true;
    }
    return false;
}

// A host window with the root view inside, logged in or not.
struct Shell
{
    // Declared before the window, so it is destroyed after it: the root view inside the window
    // holds a raw pointer to this controller.
    std::unique_ptr<ThemeController> controller = std::make_unique<ThemeController>(AppThemeMode::dark);
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    // Owned by the window as its central widget. The pointer dangles once the window is reset.
    RootView *root = nullptr;

    explicit Shell(bool loggedIn)
    {
        // The stored session the gate restores: a selected space, or none.
        if (loggedIn) {
            ApiClient::SessionUpdate update;
            update.tenantId = QStringLiteral("t-1");
            update.tenantName = QStringLiteral("销售一组");
            update.token = QStringLiteral("access-1");
            // The session has to be stored before the RootView below exists, because its check
            // reads the stored state as it starts.
            test::runTask(ApiClient::instance().saveSession(update));
        } else {
            // Logged out is set up explicitly instead of relying on an empty store.
            test::runTask(ApiClient::instance().clearSession());
        }
        root = new RootView(controller.get(), window.get());
        window->setCentralWidget(root);
        // Called once the root view is the central widget, so its window() is already this
        // QMainWindow, and before the window is first shown.
        WindowManager::instance().ensureInitialized(root);
        window->resize(1200, 800);
        window->show();
        // Tests read main() and the navigator right after construction, which makes sense once the
        // gate has decided. On a timeout QVERIFY records the failure and returns from this
        // constructor; it does not return from the test that is building the Shell.
        QVERIFY(test::waitUntil([&] { return !root->isChecking(); }, 3s));
    }
    ~Shell()
    {
        // The order matters: the widgets go first, then the events their teardown queued are run,
        // and the databases close last, when no page of this window can still use them.
        window.reset();
        QCoreApplication::processEvents();
        test::runTask(LocalDatabase::closeAll());
    }
    // Null while nobody is logged in, and null again after the session expires, so tests check it
    // before they use it.
    [[nodiscard]] MainWindow *main() const { return root->mainWindow(); }
    [[nodiscard]] SectionPlaceholderPage *page(int section) const
    {
        // Needs a logged-in shell, since main() is dereferenced unchecked. The cast gives null if
        // the section shows another kind of page.
        return qobject_cast<SectionPlaceholderPage *>(main()->sectionPage(sectionAt(section)));
    }
};

// A routed page that starts with a bar holding a back button, under the window
// buttons it is handed.
class HeaderedTestPage : public QWidget, public PageWithHeader
{
public:
    explicit HeaderedTestPage(QWidget *strip)
    {
        auto *column = new QVBoxLayout(this);
        // Zero margins and spacing put the strip and the bar flush against the page's top, so the
        // header's bottom is the sum of their heights.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // A null strip is allowed; the bar then starts at the page's top. A strip that is added
        // becomes a child of this page through the layout and goes with it.
        if (strip)
            column->addWidget(strip);
        bar = new QWidget;
        bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(bar);
        back = new QPushButton(QStringLiteral("返回"));
        row->addWidget(back);
        row->addStretch(1);
        column->addWidget(bar);
        column->addStretch(1);
    }
    // Maps the bar's bottom edge into page coordinates, so a strip above it is counted: with a 32
    // high strip the result is 32 + 56 = 88, without one it is 56. The value is right once the
    // layout has placed the bar.
    [[nodiscard]] int headerHeight() const override { return bar->mapTo(this, QPoint(0, bar->height())).y(); }

    // Both are children of the page through its layouts; the pointers are public so that a test
    // can measure where they ended up.
    QWidget *bar = nullptr;
    QPushButton *back = nullptr;
};

// Puts the process-wide shell state back to a known start. It runs on both sides of a test, so
// nothing that one test registers or overrides reaches the next. It needs a live TestEnv, which is
// why init creates that first and cleanup drops it last.
void resetShellState()
{
    ChannelLink::resetForTests();
    AppRouter::attach(nullptr, {});
    // Emptying the registry and registering the shell again drops routes, feedback openers and
    // OAuth handlers added by a test, while the built-in routes stay available.
    ShellRegistry::instance().reset();
    registerShellInto(ShellRegistry::instance());
    DesktopShellBridge::instance().clear();
    RootView::resetDeepLinkListeningForTests();
    DeepLink::instance().resetForTests(5ms);
    // Answers the pending count with a constant 0, so a shell that asks for it gets its answer at
    // once from here.
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    WindowManager::instance().resetForTests();
    TrayService::instance().resetForTests();
    // Shrinks the retry unit to a millisecond, so a retried login status report fits easily into
    // the tests' waits of a few seconds.
    setLoginStatusRetryUnitForTests(1ms);
    Logger::resetForTests();
    // With animations off, pages and notices stand at their final place at once, which the
    // geometry checks rely on.
    motion::setAnimationsEnabled(false);
}

// Lives from init to cleanup of one test, so a Shell, being local to the test body, is always
// destroyed before it.
std::unique_ptr<test::TestEnv> g_env;

} // namespace

void RoutesTest::init()
{
    g_env = std::make_unique<test::TestEnv>();
    resetShellState();
}

void RoutesTest::cleanup()
{
    // The reset has just installed the zero pending count again, so the override is cleared after
    // it, and the environment goes last.
    resetShellState();
    PendingCountSource::setOverride({});
    g_env.reset();
}

// An empty message means that the text is not checked: the invalid reset link page is recognised
// by its object name alone.
void RoutesTest::errorPages_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << QStringLiteral("/nowhere") << QVariantMap{} << QStringLiteral("routeErrorPage")
                             << QStringLiteral("未找到路由: /nowhere");
    QTest::newRow("pending with query") << QStringLiteral("/pending?clientName=x") << QVariantMap{}
                                        << QStringLiteral("routeErrorPage")
                                        << QStringLiteral("未找到路由: /pending?clientName=x");
    // The route itself is known here; it is refused because the object it needs is not in the
    // arguments.
    QTest::newRow("client without client") << QStringLiteral("/client") << QVariantMap{}
                                           << QStringLiteral("routeErrorPage") << QStringLiteral("缺少客户对象");
    QTest::newRow("reset without token") << QStringLiteral("/reset-password") << QVariantMap{}
                                         << QStringLiteral("invalidResetLinkPage") << QString();
    // A token that is present but empty ends on the same page as a missing one.
    QTest::newRow("reset with empty token") << QStringLiteral("/reset-password")
                                            << QVariantMap{{QStringLiteral("token"), QString()}}
                                            << QStringLiteral("invalidResetLinkPage") << QString();
    // Route names are matched whole, with no query parsing. A token written into the name
    // therefore makes an unknown route, not a reset page with a token.
    QTest::newRow("reset query") << QStringLiteral("/reset-password?token=t") << QVariantMap{}
                                 << QStringLiteral("routeErrorPage")
                                 << QStringLiteral("未找到路由: /reset-password?token=t");
}

void RoutesTest::errorPages()
{
    QFETCH(QString, route);
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, page);
    QFETCH(QString, message);
    Shell shell(false);
    AppRouter::pushNamed(route, arguments);
    Navigator *navigator = shell.root->navigator();
    // One entry for the gate at the bottom and one for the error page: a bad route still pushes a
    // page instead of being dropped.
    QCOMPARE(navigator->depth(), 2);
    QCOMPARE(navigator->topPage()->objectName(), page);
    if (!message.isEmpty())
        QCOMPARE(navigator->topPage()->property("errorMessage").toString(), message);
}

void RoutesTest::routeErrorReportsItsError()
{
    Shell shell(false);
    QList<FeedbackRequest> reports;
    // This opener takes the place of the real feedback window and records the request, so the test
    // can read exactly what the report button passes on.
    ShellRegistry::instance().setFeedbackOpener(
        [&reports](QWidget *, const FeedbackRequest &request) { reports.append(request); });
    AppRouter::pushNamed(QStringLiteral("/nowhere"));
    auto *card = shell.root->navigator()->topPage()->findChild<ErrorCard *>();
    QVERIFY(card && card->reportButton());
    card->reportButton()->activate();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].page, QStringLiteral("路由错误"));
    // The error context has to be the same text that the page shows, including the route that was
    // not found.
    QCOMPARE(reports[0].errorContext, std::optional<QString>(QStringLiteral("未找到路由: /nowhere")));
}

namespace {

// Runs up to the co_await as soon as it is called, so the route is already pushed when the caller
// gets its task back. After resuming it writes through heard and no longer touches the navigator,
// which may be gone by then; the caller's optional must outlive the coroutine.
QCoro::Task<> awaitPushedRoute(Navigator *navigator, std::optional<QVariant> *heard)
{
    auto pushing = navigator->pushNamed(QStringLiteral("/detail"));
    *heard = co_await pushing;
}

} // namespace

void RoutesTest::awaitedRouteAnswersWhenTheNavigatorGoes_data()
{
    QTest::addColumn<bool>("popFirst");
    QTest::newRow("popped, then gone at once") << true;
    QTest::newRow("gone with the route open") << false;
}

// A window closed right after its top page: the caller waiting on that page
// hears "no result" (and its coroutine ends).
void RoutesTest::awaitedRouteAnswersWhenTheNavigatorGoes()
{
    QFETCH(bool, popFirst);
    // Every name resolves to a blank widget, so the start page and "/detail" both build without
    // the application's route table.
    auto navigator = std::make_unique<Navigator>([](const RouteSettings &) {
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    navigator->start();
    // Two layers: an empty optional means the waiting coroutine has not resumed, while a value
    // holding an invalid QVariant means it resumed with no result.
    std::optional<QVariant> heard;
    auto waiting = awaitPushedRoute(navigator.get(), &heard);
    QCOMPARE(navigator->depth(), 2);
    // In this row the pop offers "done", but the navigator is destroyed before the event loop runs
    // again, so the caller is still expected to hear an invalid value.
    if (popFirst)
        navigator->pop(QStringLiteral("done"));
    navigator.reset();
    QVERIFY(test::waitUntil([&] { return heard.has_value(); }, 1s));
    QVERIFY(!heard->isValid());
}

// Expected section index, tab inside section 1, and whether the agent page was sent to its action
// centre. A hubTab of -1 means that the row says nothing about a tab.
void RoutesTest::sectionRoutesSwitchTheMainWindow_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("hubTab");
    QTest::addColumn<bool>("actionCenter");
    QTest::newRow("agent, action centre") << QStringLiteral("/agent-workspace")
                                          << QVariantMap{{QStringLiteral("actionCenter"), true}} << 0 << -1 << true;
    // The flag has to be a real bool; the string "true" opens the agent section without the action
    // centre.
    QTest::newRow("agent, text true is false") << QStringLiteral("/agent-workspace")
                                               << QVariantMap{{QStringLiteral("actionCenter"), QStringLiteral("true")}}
                                               << 0 << -1 << false;
    QTest::newRow("contacts") << QStringLiteral("/contacts") << QVariantMap{} << 1 << 0 << false;
    QTest::newRow("pending") << QStringLiteral("/pending") << QVariantMap{} << 1 << 1 << false;
    QTest::newRow("timeline") << QStringLiteral("/timeline") << QVariantMap{{QStringLiteral("periodIndex"), 2}} << 3
                              << -1 << false;
    QTest::newRow("contracts") << QStringLiteral("/contracts") << QVariantMap{} << 1 << 2 << false;
    QTest::newRow("funnel") << QStringLiteral("/sales-funnel") << QVariantMap{} << 1 << 5 << false;
    QTest::newRow("settings") << QStringLiteral("/settings") << QVariantMap{} << 7 << -1 << false;
}

void RoutesTest::sectionRoutesSwitchTheMainWindow()
{
    QFETCH(QString, route);
    QFETCH(QVariantMap, arguments);
    QFETCH(int, section);
    QFETCH(int, hubTab);
    QFETCH(bool, actionCenter);
    Shell shell(true);
    QVERIFY(shell.main());
    // Gives each row the same known starting section, whatever the window opened on.
    shell.main()->switchSection(SectionId::schedule);
    // Two pages above the main window are popped before the switch.
    AppRouter::pushNamed(QStringLiteral("/nowhere"));
    AppRouter::pushNamed(QStringLiteral("/also-nowhere"));
    QCOMPARE(shell.root->navigator()->depth(), 3);
    // A section route pushes no page of its own: the depth is expected to fall from 3 to 1,
    // leaving just "/" under the switched section.
    AppRouter::pushNamed(route, arguments);
    QVERIFY(test::waitUntil([&] { return sectionIndex(shell.main()->selectedSection()) == section; }, 2s));
    QCOMPARE(shell.root->navigator()->depth(), 1);
    QCOMPARE(shell.root->navigator()->routeNames(), QStringList{QStringLiteral("/")});
    if (hubTab >= 0)
        QCOMPARE(shell.page(1)->currentTab(), hubTab);
    // Checked for the other routes too: they must leave the agent page without the action centre
    // target.
    QCOMPARE(shell.page(sectionIndex(SectionId::agent))->lastTarget() == section_target::actionCenter, actionCenter);
    if (route == QStringLiteral("/timeline"))
        QCOMPARE(shell.page(3)->timelinePeriod(), 2);
}

void RoutesTest::sectionRouteWithoutMainWindowWarns()
{
    Shell shell(false);
    QVERIFY(!shell.main());
    // The precondition for the warning: with no main window mounted, nothing has registered its
    // callbacks with the bridge.
    QVERIFY(DesktopShellBridge::instance().allAbsent());
    AppRouter::pushNamed(QStringLiteral("/settings"));
    QVERIFY(test::waitUntil([] { return ringHas(QStringLiteral("DesktopShellBridge 未注册（MainWindow 未挂载）")); },
                            2s));
    // The request is dropped with a log line; the gate stays on top and no error page is pushed.
    QCOMPARE(shell.root->navigator()->depth(), 1);
    QCOMPARE(shell.root->navigator()->topPage()->objectName(), QStringLiteral("authGate"));
}

void RoutesTest::deepLinkRecognition_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("host") << QStringLiteral("corvana://mcp-oauth-callback?code=c&state=s") << true;
    // QUrl lowercases scheme and host while parsing, so links written in capitals count as the
    // same callback.
    QTest::newRow("capitals") << QStringLiteral("CORVANA://MCP-OAUTH-CALLBACK?code=c") << true;
    // With a single slash the URL has no host, and the callback name arrives as the path
    // "/mcp-oauth-callback". Both forms are accepted.
    QTest::newRow("path") << QStringLiteral("corvana:/mcp-oauth-callback?code=c") << true;
    QTest::newRow("other scheme") << QStringLiteral("https://mcp-oauth-callback/?code=c") << false;
    QTest::newRow("other host") << QStringLiteral("corvana://settings") << false;
}

void RoutesTest::deepLinkRecognition()
{
    QFETCH(QString, url);
    QFETCH(bool, recognised);
    QCOMPARE(isMcpOAuthCallback(QUrl(url)), recognised);

    // Through the host channel to the MCP handler, unchanged.
    QList<QUrl> handled;
    ShellRegistry::instance().setMcpOAuthHandler([&](QUrl uri) -> QCoro::Task<McpOAuthOutcome> {
        handled.append(uri);
        co_return McpOAuthOutcome{true, QStringLiteral("已授权")};
    });
    // Plays the native side of the deep link channel, so the URL takes the same way in as one sent
    // by the host.
    MethodChannel host(channel_names::deepLink, ChannelLink::instance().host());
    bool ready = false;
    // The application's first call on this channel shows that it is listening. A URL sent before
    // that could arrive with no handler in place.
    host.setMethodCallHandler([&](const MethodCall &, const MethodReply &r) {
        ready = true;
        r.success();
    });
    Shell shell(false);
    QVERIFY(test::waitUntil([&] { return ready; }, 2s));
    host.invokeMethodNoReply(QStringLiteral("onUrl"), url);
    // A fixed wait, because the rejected rows produce no event to wait for; the count of 0 is read
    // after the loop has had time to deliver.
    QTest::qWait(30);
    QCOMPARE(handled.size(), recognised ? 1 : 0);
    // Compared with a strict parse of the original text, so escapes altered on the way would show
    // up as a difference.
    if (recognised)
        QCOMPARE(handled.first(), QUrl(url, QUrl::StrictMode));
}

void RoutesTest::expiryReturnsToLogin()
{
    QList<bool> hostValues;
    MethodChannel host(channel_names::screenshot, ChannelLink::instance().host());
    // Records each login state reported to the host, in order. It is installed before the Shell so
    // that the first report is caught as well.
    host.setMethodCallHandler([&](const MethodCall &call, const MethodReply &r) {
        hostValues.append(call.argument(QStringLiteral("isLoggedIn")).toBool());
        r.success(true);
    });
    Shell shell(true);
    QVERIFY(shell.main());
    QVERIFY(!DesktopShellBridge::instance().allAbsent());
    AuthEventBus::instance().emitEvent(AuthEvent::expired);
    QVERIFY(test::waitUntil([&] { return !shell.root->isLoggedIn(); }, 2s));
    QVERIFY(ringHas(QStringLiteral("会话已过期，返回登录界面")));
    // Two reports are expected in all: true once the stored session is restored, false after the
    // expiry.
    QVERIFY(test::waitUntil([&] { return hostValues.size() == 2; }, 2s));
    // Only the post-login check decided the state: never a false before the true.
    QCOMPARE(hostValues, (QList<bool>{true, false}));
    // Lets the work queued by the logout run before the main window and its bridge callbacks are
    // checked to be gone.
    QTest::qWait(10);
    QVERIFY(!shell.main());
    QVERIFY(DesktopShellBridge::instance().allAbsent());
}

void RoutesTest::closeHidesOnlyWithTray()
{
    Shell shell(false);
    auto &wm = WindowManager::instance();
    wm.setPreventClose(true);
    // The precondition that picks the branch: with no visible tray icon a hidden window could not
    // be brought back, so a prevented close has to minimise it.
    QVERIFY(!TrayService::instance().hasVisibleIcon());
    shell.window->close();
    QTest::qWait(20);
    // No tray on the test platform: the window stays reachable from the task bar.
    QVERIFY(shell.window->isMinimized());
    QVERIFY(!shell.window->isHidden());
}

void RoutesTest::noticesOpenBelowThePageHeader_data()
{
    QTest::addColumn<QString>("route"); // empty: the main window
    QTest::newRow("routed page with a header") << QStringLiteral("/test-headed");
    QTest::newRow("routed page without one") << QStringLiteral("/test-plain");
    QTest::newRow("main window") << QString();
}

void RoutesTest::noticesOpenBelowThePageHeader()
{
    // Fault pinned: toasts and banners opened over the client page's header,
    // covering its back button and title.
    QFETCH(QString, route);
    auto &registry = ShellRegistry::instance();
    // The strip from the request goes into the page, so the header ends below the window buttons
    // and not merely 56 below the top.
    registry.addRoute({QStringLiteral("/test-headed"), RouteGroup::page,
                       [](const PageRequest &request, QString *) -> QWidget * {
                           return new HeaderedTestPage(request.topStrip);
                       },
                       true});
    registry.addRoute({QStringLiteral("/test-plain"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * { return new QWidget; }, false});
    Shell shell(true);
    QVERIFY(shell.main());
    QWidget *window = shell.window.get();
    QWidget *page = shell.main();
    if (!route.isEmpty()) {
        AppRouter::pushNamed(route);
        QVERIFY(test::waitUntil([&] { return shell.root->navigator()->depth() == 2; }, 2s));
        page = shell.root->navigator()->topPage();
        // Positions are mapped below, and they hold once the page is shown and laid out.
        QVERIFY(test::waitUntil([&] { return page->isVisible(); }, 2s));
    }
    HeaderedTestPage *headed = nullptr; // no meta-object of its own: found by its C++ type
    // findChildren leaves out the page itself, so the header page is found as a descendant of the
    // navigator's top page. For the other rows the loop ends with headed null.
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if ((headed = dynamic_cast<HeaderedTestPage *>(child)))
            break;
    }
    // Where the page's controls end: the header's bottom, the title bar on the
    // main window, the window's top for a page without a header.
    int top = 0;
    if (headed)
        top = headed->bar->mapTo(window, QPoint(0, headed->bar->height())).y();
    else if (route.isEmpty())
        top = shell.main()->toastTopInset();
    // Counted from the window's top, as the mapped value is. A 32 high strip and the 56 high bar
    // give 88.
    QCOMPARE(shell.root->noticeTop(), top);

    ToastView *toast = showToast(page, QStringLiteral("已保存"));
    showSuccessToast(page, QStringLiteral("客户已更新"));
    // showSuccessToast returns nothing used here, so its banner is looked up by type in the
    // window.
    NoticeBanner *banner = window->findChild<NoticeBanner *>();
    QVERIFY(toast && banner);
    // The visible card is smaller than the toast widget, so its own rectangle is mapped, not the
    // widget's.
    const QRect toastCard = QRect(toast->mapTo(window, toast->cardRect().topLeft().toPoint()),
                                  toast->cardRect().size().toSize());
    // The banner widget is 10 larger than its card on each side. For a top of 88 the card has to
    // start at 96, so the widget itself starts at 86; the toast's card starts at 108.
    const QRect bannerCard = banner->geometry().adjusted(10, 10, -10, -10);
    // The toast's and banner's own distances, from the window's top as before
    // when there is no header.
    QCOMPARE(toastCard.top(), top + 20);
    QCOMPARE(bannerCard.top(), top + 8);
    if (headed) {
        const QRect back(headed->back->mapTo(window, QPoint(0, 0)), headed->back->size());
        QVERIFY(!toastCard.intersects(back) && !bannerCard.intersects(back));
        QVERIFY(toastCard.top() >= top && bannerCard.top() >= top);
    }
}
