#include "shell_tests.h"

#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/core/shell/app_router.h"
#include "app/core/shell/desktop_shell_bridge.h"
#include "app/core/shell/main_window.h"
#include "app/core/shell/main_window_chrome.h"
#include "app/core/shell/pending_count.h"
#include "app/core/shell/root_view.h"
#include "app/core/shell/section_page.h"
#include "app/core/shell/tray_service.h"
#include "app/core/shell/window_manager.h"
#include "app/insights/notification_service.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "main_window_fixture.h"
#include "tests/support/test_env.h"

#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

using Fixture = test::MainWindowFixture;

std::unique_ptr<Fixture> g_fixture;

// Pending counts answered by the test, one request at a time.
struct CountServer
{
    QList<std::function<void(int)>> waiting;
    int requests = 0;
};
CountServer *g_counts = nullptr;

struct CountAwaiter
{
    std::optional<int> *value;
    std::coroutine_handle<> *waiter;
    bool await_ready() const noexcept { return value->has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { *waiter = h; }
    int await_resume() { return **value; }
};

QCoro::Task<int> heldCount()
{
    struct Slot
    {
        std::optional<int> value;
        std::coroutine_handle<> waiter;
    };
    auto slot = std::make_shared<Slot>();
    ++g_counts->requests;
    g_counts->waiting.append([slot](int n) {
        slot->value = n;
        if (auto h = std::exchange(slot->waiter, {}))
            h.resume();
    });
    CountAwaiter awaiter{&slot->value, &slot->waiter};
    co_return co_await awaiter;
}

} // namespace

void MainWindowTest::init()
{
    ChannelLink::resetForTests();
    test::resetMainWindowState();
}

void MainWindowTest::cleanup()
{
    g_fixture.reset();
    PendingCountSource::setOverride({});
    MainWindow::hooks() = MainWindowHooks{};
    QCoreApplication::processEvents();
}

void MainWindowTest::sidebarSectionsAndRefreshes()
{
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QCOMPARE(MainWindow::sectionLabels(),
             (QStringList{QStringLiteral("AI 助理"), QStringLiteral("客户"), QStringLiteral("资产"),
                          QStringLiteral("工作日志"), QStringLiteral("日程"), QStringLiteral("技能"),
                          QStringLiteral("MCP"), QStringLiteral("设置")}));
    QCOMPARE(MainWindow::pageNames().at(6), QStringLiteral("MCP 连接器"));
    QCOMPARE(main->selectedSection(), 0);
    for (int i = 0; i < MainWindow::sectionCount; ++i) {
        main->sidebarEntry(i)->click();
        QCOMPARE(main->selectedSection(), i);
        QVERIFY(main->sidebarEntry(i)->isSelected());
        QCOMPARE(g_fixture->page(i)->title(), MainWindow::sectionLabels().at(i));
        QVERIFY(g_fixture->page(i)->isVisible());
    }
    // The schedule refreshes on every click, also when already selected; the hub never.
    main->sidebarEntry(4)->click();
    main->sidebarEntry(4)->click();
    QCOMPARE(g_fixture->page(4)->refreshCount(), 3);
    main->sidebarEntry(1)->click();
    QCOMPARE(g_fixture->page(1)->refreshCount(), 0);
    QCOMPARE(g_fixture->page(5)->refreshCount(), 0);
    // The pages stay alive: the same objects after a round trip.
    SectionPage *hub = main->sectionPage(1);
    main->sidebarEntry(7)->click();
    main->sidebarEntry(1)->click();
    QCOMPARE(main->sectionPage(1), hub);
}

void MainWindowTest::pendingBadge()
{
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 12; });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 12; }, 2s));
    QCOMPARE(main->sidebarEntry(1)->badgeText(), QStringLiteral("12"));
    for (int i : {0, 2, 3, 4, 5, 6, 7})
        QCOMPARE(main->sidebarEntry(i)->badgeText(), QString());
    main->setPendingCount(0);
    QCOMPARE(main->sidebarEntry(1)->badgeText(), QString());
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
    QVERIFY(main->titleBar()->bell()->isDotVisible());
    service.markRead(QStringLiteral("u2"));
    QCOMPARE(main->unreadCount(), 0);
    QVERIFY(!main->titleBar()->bell()->isDotVisible());
}

void MainWindowTest::spaceSwitchRebuildsVersionedPages()
{
    MainWindow::hooks().switchSpace = [](QWidget *) -> QCoro::Task<bool> { co_return true; };
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QPointer<SectionPage> before[MainWindow::sectionCount];
    for (int i = 0; i < MainWindow::sectionCount; ++i)
        before[i] = main->sectionPage(i);
    main->openClient(QStringLiteral("c42"), QStringLiteral("Acme"));
    QVERIFY(test::runTask(main->switchSpaceFromShell()));
    QCOMPARE(main->version(), 1);
    for (int i : {0, 1, 2, 5, 6, 7}) {
        QVERIFY(main->sectionPage(i) != before[i]);
        QCOMPARE(main->sectionPage(i)->property("sectionIdentity").toString(), MainWindow::sectionIdentity(i, 1));
    }
    QCOMPARE(MainWindow::sectionIdentity(1, 1), QStringLiteral("client_hub_1"));
    QCOMPARE(main->sectionPage(3), before[3].data());
    QCOMPARE(main->sectionPage(4), before[4].data());
    QCOMPARE(g_fixture->page(4)->reloadCount(), 1);
    QCOMPARE(g_fixture->page(3)->refreshCount(), 1);
    QVERIFY(!main->workspaceClientId());
    QVERIFY(!main->focusClientId());
    // The client hub stays on screen, as the fresh page.
    QCOMPARE(main->selectedSection(), 1);
    QVERIFY(main->sectionPage(1)->isVisible());
    const QStringList lines = Logger::ringLines();
    QVERIFY(lines.filter(QStringLiteral("空间切换刷新完成，版本: 1")).size() == 1);
}

void MainWindowTest::lateCountAfterSpaceSwitchIsDropped()
{
    // Regression: a count loaded for the old space overwrote the new space's badge.
    CountServer counts;
    g_counts = &counts;
    PendingCountSource::setOverride([] { return heldCount(); });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QCOMPARE(counts.requests, 1); // the start's load, still out
    main->bumpVersion();
    main->refreshPendingCount();
    QCOMPARE(counts.requests, 2);
    counts.waiting.at(1)(3); // the new space answers first
    QTest::qWait(5);
    QCOMPARE(main->pendingCount(), 3);
    counts.waiting.at(0)(40); // the old space's answer arrives late
    QTest::qWait(5);
    QCOMPARE(main->pendingCount(), 3);
    QCOMPARE(main->sidebarEntry(1)->badgeText(), QStringLiteral("3"));
    g_counts = nullptr;
}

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
    loads = 0;
    main->navigateTo(target);
    QCOMPARE(main->selectedSection(), section);
    QCOMPARE(g_fixture->page(1)->currentTab(), hubTab);
    QCOMPARE(loads > 0, reloads);
    if (target == QStringLiteral("client:c42:Acme")) {
        QCOMPARE(main->focusClientId(), QStringLiteral("c42"));
        QCOMPARE(main->workspaceDisplayText(), QStringLiteral("Acme"));
        QCOMPARE(g_fixture->page(1)->focusedClientId(), QStringLiteral("c42"));
    }
    // Target moves set the section directly: no refresh of the page.
    if (section == 3)
        QCOMPARE(g_fixture->page(3)->refreshCount(), 0);
    if (section == 4)
        QCOMPARE(g_fixture->page(4)->reloadCount(), 1);
}

void MainWindowTest::pendingForClientWaitsForTheHub()
{
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    DesktopShellBridge::instance().openPending(QStringLiteral("星河科技"));
    QCOMPARE(main->selectedSection(), 1);
    QCOMPARE(g_fixture->page(1)->focusedPendingClient(), QString());
    QTest::qWait(60);
    QCOMPARE(g_fixture->page(1)->focusedPendingClient(), QString()); // not before 120 ms
    QVERIFY(test::waitUntil([&] { return !g_fixture->page(1)->focusedPendingClient().isEmpty(); }, 1s));
    QCOMPARE(g_fixture->page(1)->focusedPendingClient(), QStringLiteral("星河科技"));
    QCOMPARE(g_fixture->page(1)->currentTab(), 1);
    // The other slots, and that they disappear with the window.
    DesktopShellBridge::instance().openMcp();
    QCOMPARE(main->selectedSection(), 6);
    DesktopShellBridge::instance().openAssetLibrary(QStringLiteral("c1"), std::nullopt);
    QCOMPARE(main->selectedSection(), 2);
    QCOMPARE(g_fixture->page(2)->refreshCount(), 1);
    g_fixture.reset();
    QVERIFY(DesktopShellBridge::instance().allAbsent());
}

void MainWindowTest::trayMenuEntries()
{
    auto labels = [](bool loggedIn, int n) {
        QStringList out;
        const auto entries = corvana::trayMenuEntries(loggedIn, n);
        for (const auto &e : entries) {
            if (e.key != QStringLiteral("separator"))
                out.append(e.icon.isEmpty() ? e.label : e.icon + e.label);
        }
        return out;
    };
    QCOMPARE(labels(false, 5), (QStringList{QStringLiteral("澜序 Corvana"), QStringLiteral("待确认项 (请先登录)"),
                                            QStringLiteral("打开主窗口"), QStringLiteral("截图识别 (请先登录)"),
                                            QStringLiteral("退出")}));
    QCOMPARE(labels(true, 0).at(1), QStringLiteral("待确认项"));
    QCOMPARE(labels(true, 3).at(1), QStringLiteral("🔔待确认项 (3)"));
    QCOMPARE(labels(true, 3).at(3), QStringLiteral("截图识别 (Cmd+Shift+E)"));
}

void MainWindowTest::savesScreenshotsOfBothPalettes()
{
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 12; });
    g_fixture = std::make_unique<Fixture>();
    auto *main = g_fixture->main;
    QVERIFY(test::waitUntil([&] { return main->pendingCount() == 12 && main->isLoggedIn(); }, 2s));
    main->switchSection(1);
    for (const auto &[mode, file] : {std::pair{AppThemeMode::dark, QStringLiteral("main-window-dark.png")},
                                     std::pair{AppThemeMode::light, QStringLiteral("main-window-light.png")}}) {
        g_fixture->controller->setMode(mode);
        QTest::qWait(20);
        const QImage image = g_fixture->window->grab().toImage();
        QCOMPARE(image.size(), QSize(1200, 800));
        // The content area shows the palette's background.
        const AppPalette &p = g_fixture->controller->palette();
        QCOMPARE(image.pixelColor(1100, 700), p.background);
        QVERIFY(image.save(test::artifactPath(file)));
    }
}
