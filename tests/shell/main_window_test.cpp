/*
 * Drives the main window, the shell registry and the tray service, all reached through
 * process-wide singletons, while the tests themselves answer the pending counts and play the
 * tray's host. Before each test the shared state is reset; a test then installs its count source
 * or handler, and only after that builds the window, which loads its count on start. Loads are
 * coroutines, so results are awaited by spinning the event loop. Two tests hold answers back to
 * see what a late one does.
 */
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/local_write_undo_banner.h"
#include "app/agent/workspace/workspace_module.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "shell_tests.h"

#include "app/app_modules.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/insights/notifications/notification_service.h"
#include "app/shell/app_router.h"
#include "app/shell/auth_gate.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_chrome.h"
#include "app/shell/root_view.h"
#include "app/shell/tray_service.h"
#include "app/shell/window_manager.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/section_page.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/window_dot_button.h"
#include "main_window_fixture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace corvana;
using namespace std::chrono_literals;

// The data tables below store SectionId in their columns, and QTest keeps such cells by meta-type,
// so the type has to be declared before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(corvana::SectionId)

namespace {

using Fixture = test::MainWindowFixture;

// Kept at file scope because a failed QCOMPARE or QVERIFY returns from the test body at once;
// cleanup can then still destroy the window. Tests with a local fixture leave this one empty.
std::unique_ptr<Fixture> g_fixture;

// Pending counts answered by the test, one request at a time.
struct CountServer
{
    // Entry n answers request n, counted from 0. Entries stay in the list after use, so a test can
    // answer them in whatever order it wants.
    QList<std::function<void(int)>> waiting;
    int requests = 0;
};
// Points at the CountServer of the running test. heldCount uses it without a null check, so it has
// to be set before the window is built and asks for its first count.
CountServer *g_counts = nullptr;

// The host's end of the channel: what reaches the tray icon's badge.
void recordBadges(QList<int> &badges)
{
    // The handler sits on the host end of the link and so sees what the app side sends. Other
    // methods get a success as well, so no caller is left waiting for a reply.
    MethodChannel(channel_names::screenshot, ChannelLink::instance().host())
        .setMethodCallHandler([&badges](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QStringLiteral("setBadgeCount"))
                badges.append(call.argument(QStringLiteral("count")).toInt());
            reply.success(true);
        });
}

// Finds the entry by its key, since the label changes with the count and the login state. An empty
// result means that the menu has no such entry.
QString trayPendingLine(TrayService &tray)
{
    for (const TrayMenuEntry &entry : tray.currentEntries()) {
        if (entry.key == QStringLiteral("pending"))
            return entry.label;
    }
    return QString();
}

// Lets a coroutine wait for a value that a plain callback will store. If the value is already
// there it does not suspend; otherwise its handle goes into waiter, for the callback to resume.
// Both pointers aim at storage owned elsewhere, which has to outlive the wait.
struct CountAwaiter
{
    std::optional<int> *value;
    std::coroutine_handle<> *waiter;
    bool await_ready() const noexcept { return value->has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { *waiter = h; }
    int await_resume() { return **value; }
};

// Registers a request with g_counts and stays suspended until the test calls the stored function
// with a number. A QCoro task runs at once up to its first suspension, so the request is counted
// as soon as the source is called, with no turn of the event loop in between.
QCoro::Task<int> heldCount()
{
    struct Slot
    {
        std::optional<int> value;
        std::coroutine_handle<> waiter;
    };
    // Shared by the coroutine frame and the stored answer function, so the slot lasts as long as
    // either of them still needs it.
    auto slot = std::make_shared<Slot>();
    ++g_counts->requests;
    g_counts->waiting.append([slot](int n) {
        // Stored before the resume, because resume runs the coroutine on the spot and await_resume
        // reads the value straight away.
        slot->value = n;
        // The handle is taken out before it is used, so answering the same request twice cannot
        // resume a coroutine that has already gone on. With no waiter yet, the value simply stays
        // for await_ready to find.
        if (auto h = std::exchange(slot->waiter, {}))
            h.resume();
    });
    CountAwaiter awaiter{&slot->value, &slot->waiter};
    co_return co_await awaiter;
}

} // namespace

// QTest calls this before each test function and again before each data row. Checks that expect an
// exact number of log lines or refreshes rely on starting from this clean state.
void MainWindowTest::init()
{
    ChannelLink::resetForTests();
    test::resetMainWindowState();
}

// Runs after a failed test too. The window goes first, while the registry, tray and router that it
// works with are still set up; the last line lets events posted during the teardown run before the
// next test.
void MainWindowTest::cleanup()
{
    g_fixture.reset();
    PendingCountSource::setOverride({});
    ShellRegistry::instance().reset();
    TrayService::instance().resetForTests();
    // The attached navigator is a local of the test body, so the router must not keep its pointer
    // for the next test.
    AppRouter::attach(nullptr, {});
    QCoreApplication::processEvents();
}

void MainWindowTest::titleBarReportNamesTheSection()
{
    QList<FeedbackRequest> reports;
    ShellRegistry::instance().setFeedbackOpener(
        [&reports](QWidget *, const FeedbackRequest &request) { reports.append(request); });
    test::MainWindowFixture fx;
    // Moves away from the section the window starts on, so a report that always named the first
    // page would fail.
    fx.main->showSection(SectionId::workLog);
    fx.main->titleBar()->feedbackButton()->activate();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].page, QStringLiteral("工作日志"));
    // No error context: the snapshot's model error line may stand in.
    QVERIFY(!reports[0].errorContext.has_value());
    ShellRegistry::instance().setFeedbackOpener({});
}

void MainWindowTest::sectionFacts_data()
{
    // The identity column holds the value for version 3. Identities ending in _3 belong to pages
    // that are rebuilt for a new space, while those without a number belong to kept ones. An empty
    // route means that the row has none to look up.
    QTest::addColumn<SectionId>("section");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("route");
    QTest::newRow("agent") << SectionId::agent << QStringLiteral("AI 助理") << QStringLiteral("AI 助理")
                           << QStringLiteral("agent_3") << QStringLiteral("/agent-workspace");
    QTest::newRow("clients") << SectionId::clients << QStringLiteral("客户") << QStringLiteral("客户")
                             << QStringLiteral("client_hub_3") << QStringLiteral("/contracts");
    QTest::newRow("assets") << SectionId::assets << QStringLiteral("资产") << QStringLiteral("资产")
                            << QStringLiteral("asset_library_3") << QString();
    QTest::newRow("work log") << SectionId::workLog << QStringLiteral("工作日志") << QStringLiteral("工作日志")
                              << QStringLiteral("work_log") << QStringLiteral("/timeline");
    QTest::newRow("schedule") << SectionId::schedule << QStringLiteral("日程") << QStringLiteral("日程")
                              << QStringLiteral("schedule") << QString();
    QTest::newRow("skills") << SectionId::skills << QStringLiteral("技能") << QStringLiteral("技能")
                            << QStringLiteral("skills_3") << QString();
    QTest::newRow("mcp") << SectionId::mcp << QStringLiteral("MCP") << QStringLiteral("MCP 连接器")
                         << QStringLiteral("mcp_3") << QString();
    QTest::newRow("settings") << SectionId::settings << QStringLiteral("设置") << QStringLiteral("设置")
                              << QStringLiteral("settings_3") << QStringLiteral("/settings");
}

void MainWindowTest::sectionFacts()
{
    QFETCH(SectionId, section);
    QFETCH(QString, label);
    QFETCH(QString, pageName);
    QFETCH(QString, identity);
    QFETCH(QString, route);
    QCOMPARE(sectionInfo(section).id, section);
    // A round trip through the index, so the section order and its inverse cannot drift apart.
    QCOMPARE(sectionAt(sectionIndex(section)), section);
    QCOMPARE(sectionLabel(section), label);
    QCOMPARE(sectionPageName(section), pageName);
    QCOMPARE(sectionIdentity(section, 3), identity);
    // Kept pages are neither renamed nor rebuilt by a space switch.
    QCOMPARE(sectionIdentity(section, 4) == identity, sectionInfo(section).keepsIdentity);
    if (!route.isEmpty()) {
        const SectionRoute *found = ShellRegistry::instance().sectionRoute(route);
        QVERIFY(found);
        QCOMPARE(found->section, section);
    }
}

void MainWindowTest::sectionRoutesNameTheirSection()
{
    // "/contacts", "/pending", "/contracts" and "/sales-funnel" all open the client hub.
    const QMap<QString, SectionId> expected{
        {QStringLiteral("/agent-workspace"), SectionId::agent}, {QStringLiteral("/contacts"), SectionId::clients},
        {QStringLiteral("/pending"), SectionId::clients},       {QStringLiteral("/timeline"), SectionId::workLog},
        {QStringLiteral("/contracts"), SectionId::clients},     {QStringLiteral("/sales-funnel"), SectionId::clients},
        {QStringLiteral("/settings"), SectionId::settings},
    };
    // Comparing whole maps works both ways: a missing route fails, and so does a registered one
    // that is not in the expected list. A new section route therefore has to be added above as
    // well.
    QMap<QString, SectionId> registered;
    for (const SectionRoute &route : ShellRegistry::instance().sectionRoutes())
        registered.insert(route.name, route.section);
    QCOMPARE(registered, expected);
}

void MainWindowTest::startStepsRunInOrder()
{
    auto &registry = ShellRegistry::instance();
    // Drops what init registered, so that only the steps set below exist. The notification polling
    // step stays unset and produces the skip line checked further down.
    registry.reset();
    QStringList ran;
    // The suffix records the flag that the step was given: sync+ for a signed-in start, sync- for
    // a signed-out one.
    auto record = [&ran](const QString &name) {
        return [&ran, name](bool signedIn) -> QCoro::Task<> {
            ran << name + (signedIn ? QStringLiteral("+") : QStringLiteral("-"));
            co_return;
        };
    };
    // Registered out of order; they run in the step order.
    registry.setStartStep(StartStep::updateCheck, record(QStringLiteral("updateCheck")));
    registry.setStartStep(StartStep::sync, record(QStringLiteral("sync")));
    registry.setStartStep(StartStep::updaterSetUp, [&ran](bool) -> QCoro::Task<> {
        ran << QStringLiteral("updater");
        throw std::runtime_error("feed unreachable");
        // Never reached, but without a co_ keyword the lambda would not be a coroutine, and the
        // exception would leave the call itself instead of being carried by the task.
        co_return;
    });
    registry.setStartStep(StartStep::firstStartImport, record(QStringLiteral("import")));
    // Registered like the others yet absent from the expected list: the tray step does not belong
    // to the sign-in phase that is run here.
    registry.setStartStep(StartStep::trayService, record(QStringLiteral("tray")));
    test::runTask(registry.runStartSteps(StepPhase::signIn, true));
    // A failing step is logged and the sequence goes on.
    QCOMPARE(ran, (QStringList{QStringLiteral("import+"), QStringLiteral("sync+"), QStringLiteral("updater"),
                               QStringLiteral("updateCheck+")}));
    const QStringList lines = Logger::ringLines();
    QCOMPARE(lines.filter(QStringLiteral("启动步骤未注册，跳过: 通知轮询")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("更新器初始化")).filter(QStringLiteral("feed unreachable")).size(), 1);

    // Signed out: the signed-in-only steps are left out, without a line.
    ran.clear();
    test::runTask(registry.runStartSteps(StepPhase::signIn, false));
    QCOMPARE(ran, QStringList{QStringLiteral("updater")});
    // The polling step also counts for a signed-out start, so its skip line is written again, 2 in
    // all. Unlike the line for an unset slot, this one is not limited to the first time.
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("启动步骤未注册，跳过: 通知轮询")).size(), 2);
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("启动步骤未注册，跳过: 首次启动导入")).size(), 0);

    // Logout steps in their order; a failing one does not stop the next.
    QStringList cleared;
    // Set in the reverse of the order they have to run in, so registration order cannot pass for
    // step order. The notifications step records itself before it throws, which shows that it ran
    // and that the chats step still followed.
    registry.setLogoutStep(LogoutStep::clearChatHistories, [&cleared]() -> QCoro::Task<> {
        cleared << QStringLiteral("chats");
        co_return;
    });
    registry.setLogoutStep(LogoutStep::clearNotifications, [&cleared]() -> QCoro::Task<> {
        cleared << QStringLiteral("notifications");
        throw std::runtime_error("disk full");
        co_return;
    });
    test::runTask(registry.runLogoutSteps());
    QCOMPARE(cleared, (QStringList{QStringLiteral("notifications"), QStringLiteral("chats")}));
}

void MainWindowTest::unsetAreaSlotLogsOnce()
{
    auto &registry = ShellRegistry::instance();
    registry.reset();
    const QString line = QStringLiteral("插槽未注册: 本地待确认数量");
    // Asked twice while unset: nothing to call, one line.
    QVERIFY(!registry.slot<AreaSlot::localPendingCount>());
    QVERIFY(!registry.slot<AreaSlot::localPendingCount>());
    QVERIFY(!registry.hasSlot(AreaSlot::localPendingCount));
    QCOMPARE(Logger::ringLines().filter(line).size(), 1);
    // The wider filter finds the same single line, so no other slot has logged anything.
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("插槽未注册")).size(), 1);

    int calls = 0;
    registry.setSlot<AreaSlot::localPendingCount>([&calls]() -> QCoro::Task<int> {
        ++calls;
        co_return 4;
    });
    QVERIFY(registry.hasSlot(AreaSlot::localPendingCount));
    // Taking the slot only hands out the function. The count of calls below is 1, not 2, because
    // nothing runs until count() is called.
    const auto count = registry.slot<AreaSlot::localPendingCount>();
    QVERIFY(count);
    QCOMPARE(test::runTaskValue(count()), 4);
    QCOMPARE(calls, 1);

    // Unset again it stays quiet: the line was written.
    registry.setSlot<AreaSlot::localPendingCount>({});
    // An empty function counts as unset. The mark that the line was written survives both setting
    // and clearing the slot; only the registry's reset takes it away.
    QVERIFY(!registry.slot<AreaSlot::localPendingCount>());
    QCOMPARE(Logger::ringLines().filter(line).size(), 1);
    // A reset registry starts over.
    registry.reset();
    QVERIFY(!registry.slot<AreaSlot::localPendingCount>());
    // The logger has not been reset, so the new line adds to the earlier one and the total is 2.
    QCOMPARE(Logger::ringLines().filter(line).size(), 2);
}

void MainWindowTest::appModulesSetTheSlotsTheyBring()
{
    auto &registry = ShellRegistry::instance();
    registry.reset();
    registerAppModules(registry);
    // The areas of the other slots are not built yet.
    const QList<AreaSlot> provided{AreaSlot::salesSummaryNotice, AreaSlot::orphanAttachmentCleanup,
                                   AreaSlot::recordVectorRemoval, AreaSlot::clientOpen,
                                   AreaSlot::clientOpenById,     AreaSlot::companyDialog,
                                   AreaSlot::clientImport,       AreaSlot::localPendingCount,
                                   AreaSlot::appWindowRaise,     AreaSlot::trayRefresh,
                                   AreaSlot::clientContracts,    AreaSlot::clientContractsBlock,
                                   AreaSlot::hubContractsTab,    AreaSlot::contractCreation,
                                   AreaSlot::hubPendingTab,      AreaSlot::pendingNotice,
                                   AreaSlot::clientDelete,       AreaSlot::clientsDeleteSelected,
                                   AreaSlot::clientExport,       AreaSlot::clientMerge,
                                   AreaSlot::clientRecycleBin,   AreaSlot::ragIndexRebuild,
                                   AreaSlot::clientColumnSettings, AreaSlot::hubQuotationsTab,
                                   AreaSlot::hubProductsTab,     AreaSlot::clientQuotations,
                                   AreaSlot::profileEditor,     AreaSlot::backupPanel,
                                   AreaSlot::hubFunnelTab, AreaSlot::manualUpdateCheck};
    // Checks both directions for every row of the table: a listed slot has to be set and an
    // unlisted one has to be empty. A module that begins to provide a slot fails here until the
    // slot joins the list, and the message names it.
    for (const AreaSlotInfo &info : areaSlotTable)
        QVERIFY2(registry.hasSlot(info.slot) == provided.contains(info.slot), qPrintable(QString::fromUtf16(info.name)));
}

void MainWindowTest::sidebarSectionsAndRefreshes()
{
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QCOMPARE(main->selectedSection(), SectionId::agent);
    // Each section is clicked once in table order. The refresh counts checked after the loop
    // include these clicks.
    for (const SectionInfo &info : sectionTable) {
        main->sidebarEntry(info.id)->click();
        QCOMPARE(main->selectedSection(), info.id);
        QVERIFY(main->sidebarEntry(info.id)->isSelected());
        QCOMPARE(main->sidebarEntry(info.id)->label(), sectionLabel(info.id));
        QCOMPARE(g_fixture->page(info.id)->title(), sectionLabel(info.id));
        QVERIFY(g_fixture->page(info.id)->isVisible());
    }
    // The schedule refreshes on every click, also when already selected; the hub never.
    main->sidebarEntry(SectionId::schedule)->click();
    main->sidebarEntry(SectionId::schedule)->click();
    // One click in the loop plus the two just above, the last of which found the schedule already
    // selected: 1 + 2 = 3.
    QCOMPARE(g_fixture->page(SectionId::schedule)->refreshCount(), 3);
    main->sidebarEntry(SectionId::clients)->click();
    QCOMPARE(g_fixture->page(SectionId::clients)->refreshCount(), 0);
    QCOMPARE(g_fixture->page(SectionId::skills)->refreshCount(), 0);
    // The sidebar's "技能" leaves the skills page's tab alone.
    QVERIFY(g_fixture->page(SectionId::skills)->lastTarget().isEmpty());
    // Settings re-reads what the space allows (the sync card) on every show.
    QCOMPARE(g_fixture->page(SectionId::settings)->refreshCount(), 1);
    // The pages stay alive: the same objects after a round trip.
    SectionPage *hub = main->sectionPage(SectionId::clients);
    main->sidebarEntry(SectionId::settings)->click();
    main->sidebarEntry(SectionId::clients)->click();
    QCOMPARE(main->sectionPage(SectionId::clients), hub);
}

void MainWindowTest::pendingBadge()
{
    // Set before the window is built, so its very first load already answers 12 and no earlier
    // value has to be waited out.
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 12; });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 12; }, 2s));
    QCOMPARE(main->sidebarEntry(SectionId::clients)->badgeText(), QStringLiteral("12"));
    for (const SectionInfo &info : sectionTable) {
        if (info.id != SectionId::clients)
            QCOMPARE(main->sidebarEntry(info.id)->badgeText(), QString());
    }
    // A page reports a new count (its own list changed).
    main->reportPendingCount(0);
    // A count of 0 clears the badge text instead of showing "0".
    QCOMPARE(main->sidebarEntry(SectionId::clients)->badgeText(), QString());
    // The bell's dot follows the unread notifications.
    QVERIFY(!main->titleBar()->bell()->isDotVisible());
    auto &service = NotificationService::instance();
    // Of two types: a like pair would merge into one notice.
    for (const auto &[id, type] : {std::pair{"u1", NotificationType::aiSummaryComplete},
                                   std::pair{"u2", NotificationType::archiveSuccess}}) {
        AppNotification n;
        n.id = QString::fromLatin1(id);
        n.type = type;
        n.title = QStringLiteral("客户摘要已生成");
        n.createdAt = DateTime::now();
        n.data["silent"] = true;
        service.add(n);
    }
    QCOMPARE(main->unreadCount(), 2);
    QVERIFY(main->titleBar()->bell()->isDotVisible());
    service.markRead(QStringLiteral("u1"));
    // One of the two notices is still unread, so the dot stays. It goes only when the unread count
    // reaches 0.
    QVERIFY(main->titleBar()->bell()->isDotVisible());
    service.markRead(QStringLiteral("u2"));
    QCOMPARE(main->unreadCount(), 0);
    QVERIFY(!main->titleBar()->bell()->isDotVisible());
}

void MainWindowTest::spaceSwitchRebuildsVersionedPages()
{
    // The window's own switch: the selector route answers "chosen".
    Navigator navigator([](const RouteSettings &) {
        // Every route name gets a blank widget, so the selector can be pushed without its real
        // page. What matters is the value it is popped with.
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    navigator.start();
    AppRouter::attach(&navigator, {});
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->isLoggedIn(); }, 2s));
    // A QPointer turns null when its page is deleted. With raw pointers, a new page placed at the
    // address of a freed one would look like a kept page.
    std::array<QPointer<SectionPage>, sectionCount> before;
    for (const SectionInfo &info : sectionTable)
        before[std::size_t(sectionIndex(info.id))] = main->sectionPage(info.id);
    // Gives the window a client of the old space, so the checks that both client ids are empty
    // after the switch prove that they were cleared.
    main->openClient(QStringLiteral("c42"), QStringLiteral("Acme"));
    bool done = false;
    // Captures nothing and takes pointers as parameters, because parameters are copied into the
    // coroutine frame while captures would stay behind in the lambda object.
    auto run = [](MainWindow *window, bool *finished) -> QCoro::Task<> {
        auto switching = window->switchSpaceFromShell();
        co_await switching;
        *finished = true;
    };
    // Kept in a variable and not waited for: the switch is suspended at the selector until the
    // test pops it, so blocking on it here would never end.
    auto running = run(main, &done);
    // The start route plus the selector on top make a depth of 2.
    QVERIFY(test::waitUntil([&] { return navigator.depth() == 2; }, 2s));
    QCOMPARE(navigator.routeNames().last(), QStringLiteral("/space-selector"));
    navigator.pop(true);
    QVERIFY(test::waitUntil([&] { return done; }, 3s));
    QCOMPARE(main->version(), 1);
    for (const SectionInfo &info : sectionTable) {
        SectionPage *page = main->sectionPage(info.id);
        // One flag decides both checks. A kept page has to be the same object with its plain
        // identity, such as schedule; the others have to be new objects whose identity carries the
        // new version, such as agent_1.
        QCOMPARE(page == before[std::size_t(sectionIndex(info.id))].data(), info.keepsIdentity);
        QCOMPARE(page->property("sectionIdentity").toString(), sectionIdentity(info.id, 1));
    }
    // The schedule and the work log are kept objects, so they have to be told to fetch the new
    // space's data, one by a reload and the other by a refresh. The skills page is a new object,
    // and its count covers only the time since the switch.
    QCOMPARE(g_fixture->page(SectionId::schedule)->reloadCount(), 1);
    QCOMPARE(g_fixture->page(SectionId::workLog)->refreshCount(), 1);
    QCOMPARE(g_fixture->page(SectionId::skills)->reloadCount(), 1);
    QVERIFY(!main->workspaceClientId());
    QVERIFY(!main->focusClientId());
    // The client hub stays on screen, as the fresh page.
    QCOMPARE(main->selectedSection(), SectionId::clients);
    QVERIFY(main->sectionPage(SectionId::clients)->isVisible());
    const QStringList lines = Logger::ringLines();
    QVERIFY(lines.filter(QStringLiteral("空间切换刷新完成，版本: 1")).size() == 1);
    // One toast, below the title strip.
    int toasts = 0;
    for (const NoticeBanner *banner : g_fixture->window->findChildren<NoticeBanner *>()) {
        if (banner->title() != QStringLiteral("空间切换成功"))
            continue;
        ++toasts;
        QVERIFY(banner->geometry().top() + 10 >= main->toastTopInset());
        // The name in the message is the tenant name from the session that the fixture stored.
        QCOMPARE(banner->message(), QStringLiteral("已切换到「销售一组」"));
    }
    QCOMPARE(toasts, 1);
}

void MainWindowTest::agentSectionIsTheWorkspace()
{
    // Has to come before the window is built, so that the agent section is made from this
    // registration. cleanup resets the registry, so the other tests keep their placeholder page.
    registerAgentWorkspaceInto(ShellRegistry::instance());
    g_fixture = std::make_unique<Fixture>();
    MainWindow *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->isLoggedIn(); }, 2s));
    // Held weakly because the test later waits for this very page to be destroyed.
    QPointer<AgentWorkspacePage> page = qobject_cast<AgentWorkspacePage *>(main->sectionPage(SectionId::agent));
    QVERIFY(page);
    // "/agent-workspace" with the flag: the section, then the action centre once the workspace has started.
    main->switchSection(SectionId::clients);
    const SectionRoute *route = ShellRegistry::instance().sectionRoute(QStringLiteral("/agent-workspace"));
    QVERIFY(route);
    // The window was moved to the clients just before, so the section check below can only pass if
    // the route itself switches back.
    route->open(DesktopShellBridge::instance(), {{QStringLiteral("actionCenter"), true}});
    QCOMPARE(main->selectedSection(), SectionId::agent);
    // The workspace may or may not have finished starting at this point. Before that, the request
    // is only remembered; afterwards the side panel is already open. Either state is accepted.
    QVERIFY(page->actionCenterRequested() || page->session()->model()->sidePanelOpen());
    // While the workspace is loading, or after a failed load, the panel's content is not checked.
    if (!page->session()->model()->loading() && !page->session()->model()->loadError())
        QVERIFY(test::waitUntil([&] { return page->session()->model()->sidePanelContent() == PanelContent::actionCenter; }));
    // The undo banner of a write in this space goes with its page: nothing
    // offers to take it back over the next space.
    LocalToolExecutor::instance().recordUndo(QStringLiteral("save_followup"), QStringLiteral("f-1"));
    showUndoBanner(page, QStringLiteral("已确认执行"));
    QPointer<LocalWriteUndoBanner> banner = LocalWriteUndoBanner::current();
    QVERIFY(banner && banner->isVisible());
    // A new space builds a new page.
    main->refreshSectionsForNewSpace();
    // The old page need not be gone when the call returns, so its end is waited for. The banner
    // has to follow it, and current() must not go on returning it.
    QVERIFY(test::waitUntil([&] { return !page; }, 2s));
    QVERIFY(test::waitUntil([&] { return !banner; }, 2s));
    QVERIFY(!LocalWriteUndoBanner::current());
    // The executor is a singleton that neither init nor cleanup resets by name, so the write
    // recorded here is cleared by hand.
    LocalToolExecutor::instance().clearUndo();
    QVERIFY(qobject_cast<AgentWorkspacePage *>(main->sectionPage(SectionId::agent)));
}

void MainWindowTest::trayFollowsThePendingReload()
{
    // Fault pinned: the window reloaded its count but the tray menu kept the old one.
    int value = 3;
    // Captures value by reference, so assigning to it later changes what the next load answers.
    PendingCountSource::setOverride([&value]() -> QCoro::Task<int> { co_return value; });
    // The host's end of the channel: what reaches the tray icon's badge.
    QList<int> badges;
    recordBadges(badges);
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    // Waits for the login as well as the count, because a signed-out tray menu shows a request to
    // log in where the number would be.
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 3 && main->isLoggedIn(); }, 2s));
    auto &tray = TrayService::instance();
    test::runTask(tray.init());
    QVERIFY(tray.isInitialised());
    const auto pendingLine = [&tray] { return trayPendingLine(tray); };
    QCOMPARE(pendingLine(), QStringLiteral("待确认项 (3)"));
    QVERIFY(test::waitUntil([&] { return badges == QList<int>{3}; }, 2s));
    value = 8;
    main->refreshPendingCount();
    // The window's count, the menu line and the badge at the host are awaited one after the other,
    // so a failure shows which of them stayed behind.
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 8; }, 2s));
    QVERIFY(test::waitUntil([&] { return pendingLine() == QStringLiteral("待确认项 (8)"); }, 2s));
    QVERIFY(test::waitUntil([&] { return badges == (QList<int>{3, 8}); }, 2s));
    // An unchanged count is not sent again.
    main->refreshPendingCount();
    // Nothing signals a message that is not sent, so the test gives it a fixed 50 ms and then
    // checks that the list has not grown.
    QTest::qWait(50);
    QCOMPARE(badges, (QList<int>{3, 8}));
}

void MainWindowTest::trayFollowsAReportedCount_data()
{
    // The line column is the menu text for the count: 2 is shown in brackets, while 0 leaves the
    // bare label without any.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("line");
    QTest::newRow("after an archive") << 2 << QStringLiteral("待确认项 (2)");
    QTest::newRow("after a delete") << 0 << QStringLiteral("待确认项");
}

// Fault pinned: a count the hub reported (its list changed) reached the
// sidebar only; the tray kept badge "3" and "待确认项 (3)".
void MainWindowTest::trayFollowsAReportedCount()
{
    QFETCH(int, count);
    QFETCH(QString, line);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 3; });
    QList<int> badges;
    recordBadges(badges);
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 3 && main->isLoggedIn(); }, 2s));
    auto &tray = TrayService::instance();
    test::runTask(tray.init());
    QVERIFY(test::waitUntil([&] { return badges == QList<int>{3}; }, 2s));
    const auto pendingLine = [&tray] { return trayPendingLine(tray); };
    // What the hub does once its pending list has lost a card.
    main->reportPendingCount(count);
    // Read without a wait, so the sidebar has to change within the call. The tray's line and badge
    // may follow through the event loop.
    QCOMPARE(main->sidebarEntry(SectionId::clients)->badgeText(), count ? QString::number(count) : QString());
    QVERIFY2(test::waitUntil([&] { return pendingLine() == line; }, 2s), qPrintable(pendingLine()));
    // In the delete row the list has to become 3, 0: zero is sent like any other change, which is
    // what takes the old number off the icon.
    QVERIFY(test::waitUntil([&] { return badges == (QList<int>{3, count}); }, 2s));
}

// Fault pinned: 0→3 while the host had not yet answered the send of 3, then
// back to 0: the tray compared with the count the host had taken (still 0),
// skipped the second change, and the late answer left the badge at "3".
void MainWindowTest::trayBadgeFollowsAChangeBackWhileSending()
{
    // The count of 0 at start brings no message of its own, since the first entry expected below
    // is the 3.
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    // The host's end, slow as at start: it holds its answers until told.
    QList<int> badges;
    std::vector<MethodReply> held;
    MethodChannel(channel_names::screenshot, ChannelLink::instance().host())
        .setMethodCallHandler([&badges, &held](const MethodCall &call, const MethodReply &reply) {
            // Only the badge messages are held. The others are answered at once, so whatever the
            // tray waits for during init does not block the test.
            if (call.method != QStringLiteral("setBadgeCount")) {
                reply.success(true);
                return;
            }
            badges.append(call.argument(QStringLiteral("count")).toInt());
            // Keeps a copy of the reply, which can still answer its call after the handler has
            // returned.
            held.push_back(reply);
        });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->isLoggedIn(); }, 2s));
    auto &tray = TrayService::instance();
    test::runTask(tray.init());
    QVERIFY(tray.isInitialised());
    main->reportPendingCount(3);
    QVERIFY(test::waitUntil([&] { return badges == QList<int>{3}; }, 2s));
    main->reportPendingCount(0);
    QVERIFY(test::waitUntil([&] { return badges == (QList<int>{3, 0}); }, 2s));
    for (const MethodReply &reply : held)
        reply.success(true);
    // Both answers have now arrived after the count went back to 0. Neither may cause another
    // message, so the list has to stay at two entries, with 0 as the last.
    QTest::qWait(20);
    QCOMPARE(badges, (QList<int>{3, 0}));
}

void MainWindowTest::windowDotsTakeNoFocusMove_data()
{
    QTest::addColumn<bool>("login");
    QTest::newRow("main title bar") << false;
    QTest::newRow("login window") << true;
}

// Fault pinned: the close dot came first in the window's focus chain, so a
// focus move that wrapped round (the focused card of a rebuilt list) landed
// there; the login window's dots still took the focus after the title bar's stopped.
void MainWindowTest::windowDotsTakeNoFocusMove()
{
    QFETCH(bool, login);
    QList<WindowDotButton *> dots;
    QWidget *page = nullptr;
    // The login screen as the auth gate lays it out: its dots' strip above the form.
    QWidget loginWindow;
    if (login) {
        auto *column = new QVBoxLayout(&loginWindow);
        // Created before the form, so the dots come ahead of the line edit in the focus chain,
        // just where a move that wraps round would land.
        auto *strip = new LoginWindowButtons(&loginWindow);
        column->addWidget(strip);
        page = new QWidget(&loginWindow);
        auto *form = new QVBoxLayout(page);
        form->addWidget(new QLineEdit(page));
        column->addWidget(page);
        loginWindow.resize(480, 360);
        loginWindow.show();
        // Being shown is not enough here: QApplication::focusWidget() reports a widget only while
        // its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&loginWindow));
        dots = strip->findChildren<WindowDotButton *>();
    } else {
        g_fixture = std::make_unique<Fixture>();
        auto *main = g_fixture->main;
        QVERIFY(test::waitUntil([&] { return main->isLoggedIn(); }, 2s));
        dots = main->titleBar()->windowButtons();
        page = main->sectionPage(main->selectedSection());
    }
    // Checked before the loop, which would pass without testing anything if the list were empty.
    QCOMPARE(dots.size(), 3);
    for (WindowDotButton *dot : std::as_const(dots)) {
        QCOMPARE(dot->focusPolicy(), Qt::NoFocus);
        QVERIFY(!dot->accessibleName().isEmpty()); // still found by screen readers
    }
    // A focused control leaves: the focus goes on, but never to a dot.
    auto *field = new QLineEdit(page);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden widget cannot take the focus.
    field->show();
    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), field);
    // Hiding the focused widget makes Qt pass the focus along the chain, as happens when a list is
    // rebuilt under it.
    field->hide();
    // The cast gives null for other kinds of widget and for no focus at all, and the list holds no
    // null, so both cases pass.
    QVERIFY(!dots.contains(qobject_cast<WindowDotButton *>(QApplication::focusWidget())));
    // Tab walks the whole chain without stopping on one either.
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        // The chain is a ring, so the walk needs a limit: at most 60 presses, or fewer if nothing
        // holds the focus any more.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!dots.contains(qobject_cast<WindowDotButton *>(QApplication::focusWidget())));
    }
    delete field;
}

void MainWindowTest::lateCountAfterSpaceSwitchIsDropped()
{
    // Regression: a count loaded for the old space overwrote the new space's badge.
    CountServer counts;
    g_counts = &counts;
    PendingCountSource::setOverride([] { return heldCount(); });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return counts.requests == 1; }, 2s)); // the start's load, still out
    // Changes the version without a full space switch, so the request still waiting now belongs to
    // an older version than the window's.
    main->bumpVersion();
    main->refreshPendingCount();
    // The new load goes out although the first is unanswered; it neither waits for the old one nor
    // is merged with it.
    QCOMPARE(counts.requests, 2);
    counts.waiting.at(1)(3); // the new space answers first
    // Gives the event loop a moment to carry the answer from the resumed coroutine to the window.
    QTest::qWait(5);
    QCOMPARE(main->pendingCount(), 3);
    counts.waiting.at(0)(40); // the old space's answer arrives late
    QTest::qWait(5);
    // If the last answer to arrive won, this would read 40.
    QCOMPARE(main->pendingCount(), 3);
    QCOMPARE(main->sidebarEntry(SectionId::clients)->badgeText(), QStringLiteral("3"));
    g_counts = nullptr;
}

// The section and hubTab columns are indexes. Section 1 is the client hub, and 0 is the section
// the window starts on. "client:" without an id and an unknown word are ignored, so both rows
// expect section 0 and no reload.
void MainWindowTest::navigationTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("hubTab");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("client with text") << QStringLiteral("client:c42:Acme") << 1 << 0 << true;
    QTest::newRow("client alone") << QStringLiteral("client:") << 0 << 0 << false;
    QTest::newRow("pending") << QStringLiteral("pending") << 1 << 1 << true;
    QTest::newRow("funnel") << QStringLiteral("funnel") << 1 << 5 << true;
    QTest::newRow("products") << QStringLiteral("products") << 1 << 4 << true;
    QTest::newRow("quotations") << QStringLiteral("quotations") << 1 << 3 << true;
    QTest::newRow("contracts") << QStringLiteral("contracts") << 1 << 2 << true;
    QTest::newRow("timeline") << QStringLiteral("timeline") << 3 << 0 << true;
    QTest::newRow("schedule") << QStringLiteral("schedule") << 4 << 0 << true;
    QTest::newRow("skills") << QStringLiteral("skills") << 5 << 0 << true;
    QTest::newRow("settings") << QStringLiteral("settings") << 7 << 0 << true;
    QTest::newRow("other") << QStringLiteral("other") << 0 << 0 << false;
}

void MainWindowTest::navigationTargets()
{
    QFETCH(QString, target);
    QFETCH(int, section);
    QFETCH(int, hubTab);
    QFETCH(bool, reloads);
    int loads = 0;
    PendingCountSource::setOverride([&loads]() -> QCoro::Task<int> {
        ++loads;
        co_return 1;
    });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return loads > 0; }, 2s)); // the start's load
    // Set back to 0 so that only a load caused by the navigation is counted.
    loads = 0;
    main->navigateTo(target);
    QCOMPARE(g_fixture->section(), section);
    QCOMPARE(g_fixture->page(1)->currentTab(), hubTab);
    // Read with no wait in between, so the load has to be started within navigateTo itself.
    QCOMPARE(loads > 0, reloads);
    // The target splits at its colons: c42 becomes the focused client's id and Acme the text shown
    // for it. The hub page has to receive the id too.
    if (target == QStringLiteral("client:c42:Acme")) {
        QCOMPARE(main->focusClientId(), QStringLiteral("c42"));
        QCOMPARE(main->workspaceDisplayText(), QStringLiteral("Acme"));
        QCOMPARE(g_fixture->page(1)->focusedClientId(), QStringLiteral("c42"));
    }
    // Target moves set the section directly: no refresh of the page.
    if (section == 3)
        QCOMPARE(g_fixture->page(3)->refreshCount(), 0);
    // Unlike the work log, the schedule does load again when a target leads to it, exactly once.
    if (section == 4)
        QCOMPARE(g_fixture->page(4)->reloadCount(), 1);
    // The skills page picks its tab for a navigation (installed when asked for, else the market).
    if (section == 5)
        QCOMPARE(g_fixture->page(5)->lastTarget(), section_target::skillsNavigation.toString());
}

void MainWindowTest::pendingForClientWaitsForTheHub()
{
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QElapsedTimer clock;
    // Started before the call, so the measured time covers the whole delay and cannot come out
    // shorter than it.
    clock.start();
    DesktopShellBridge::instance().openPending(QStringLiteral("星河科技"));
    // The section changes within the call, while the client's name is still missing from the page;
    // it is handed over later, together with the pending tab.
    QCOMPARE(main->selectedSection(), SectionId::clients);
    QCOMPARE(g_fixture->page(1)->focusedPendingClient(), QString());
    QVERIFY(test::waitUntil([&] { return !g_fixture->page(1)->focusedPendingClient().isEmpty(); }));
    // Not before the 120 ms delay (less a rounding millisecond or so).
    QVERIFY2(clock.elapsed() >= 115, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(g_fixture->page(1)->focusedPendingClient(), QStringLiteral("星河科技"));
    QCOMPARE(g_fixture->page(1)->currentTab(), 1);
    // The other slots, and that they disappear with the window.
    DesktopShellBridge::instance().openMcp();
    QCOMPARE(main->selectedSection(), SectionId::mcp);
    DesktopShellBridge::instance().openAssetLibrary(QStringLiteral("c1"), std::nullopt);
    QCOMPARE(main->selectedSection(), SectionId::assets);
    QCOMPARE(g_fixture->page(2)->refreshCount(), 1);
    // Destroyed here and not left to cleanup, because the bridge is to be checked once the window
    // is gone.
    g_fixture.reset();
    QVERIFY(DesktopShellBridge::instance().allAbsent());
}

void MainWindowTest::trayMenuEntries()
{
    auto labels = [](bool loggedIn, int n) {
        QStringList out;
        // Qualified because inside this method the plain name would find the test method itself
        // instead of the free function.
        const auto entries = corvana::trayMenuEntries(loggedIn, n);
        for (const auto &e : entries) {
            // Separators are left out, so the indexes below count the visible entries: 1 is the
            // pending line and 3 the screenshot entry. The icon is put in front of the label so
            // that one comparison covers both.
            if (e.key != QStringLiteral("separator"))
                out.append(e.icon.isEmpty() ? e.label : e.icon + e.label);
        }
        return out;
    };
    // Signed out, the count of 5 must not appear anywhere: the pending line asks for a login
    // instead.
    QCOMPARE(labels(false, 5), (QStringList{QStringLiteral("澜序 Corvana"), QStringLiteral("待确认项 (请先登录)"),
                                            QStringLiteral("打开主窗口"), QStringLiteral("截图识别 (请先登录)"),
                                            QStringLiteral("退出")}));
    QCOMPARE(labels(true, 0).at(1), QStringLiteral("待确认项"));
    QCOMPARE(labels(true, 3).at(1), QStringLiteral("🔔待确认项 (3)"));
    QCOMPARE(labels(true, 3).at(3), QStringLiteral("截图识别 (Ctrl+Shift+E)"));
}

void MainWindowTest::trayBadgeIsPaintedOnTheIcon()
{
    const auto topRight = [](const QIcon &icon) { return icon.pixmap(32, 32).toImage().pixelColor(29, 4); };
    // Without a badge this pixel is fully transparent, so the red found there in the loop can only
    // come from the badge.
    QCOMPARE(topRight(TrayService::trayIcon(true)).alpha(), 0);
    for (const QString &badge : {QStringLiteral("5"), QStringLiteral("99+")}) {
        const QColor red = topRight(TrayService::trayIcon(true, badge));
        QVERIFY2(red.red() > 200 && red.green() < 100 && red.alpha() == 255, qPrintable(red.name(QColor::HexArgb)));
    }
    // The badge stays for the next icon build (a palette switch rebuilds it).
    auto &tray = TrayService::instance();
    tray.setBadgeText(QStringLiteral("7"));
    // Rebuilds the icon without passing the text again, so it has to come from what the service
    // stored.
    tray.setTrayIcon();
    QCOMPARE(tray.badgeText(), QStringLiteral("7"));
    tray.resetForTests();
    QVERIFY(tray.badgeText().isEmpty());
}

void MainWindowTest::savesScreenshotsOfBothPalettes()
{
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 12; });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 12 && main->isLoggedIn(); }, 2s));
    main->switchSection(SectionId::clients);
    for (const auto &[mode, file] : {std::pair{AppThemeMode::dark, QStringLiteral("main-window-dark.png")},
                                     std::pair{AppThemeMode::light, QStringLiteral("main-window-light.png")}}) {
        // Both pictures are taken of the same window, so the second also shows that a change of
        // mode reaches widgets that are already built.
        g_fixture->controller->setMode(mode);
        QTest::qWait(20);
        const QImage image = g_fixture->window->grab().toImage();
        // A grab is in device pixels, so this size holds at a pixel ratio of 1; at ratio 2 it
        // would be 2400×1600.
        QCOMPARE(image.size(), QSize(1200, 800));
        // The content area shows the palette's background.
        const AppPalette &p = g_fixture->controller->palette();
        // The match is exact, with no tolerance, so nothing may be drawn over this point of the
        // content area.
        QCOMPARE(image.pixelColor(1100, 700), p.background);
        QVERIFY(image.save(test::artifactPath(file)));
    }
}
