/*
 * Exercises what the shell does with notifications: where a tap leads, when popups appear, which
 * report key is chosen and how the centre panel behaves. The window tests share one path: put
 * notifications into the NotificationService singleton, build the main window fixture, tap or
 * click, then read the outcome from placeholder pages, the navigator and visible banners. Whether
 * a notification is added before or after the window exists matters, because the ones already
 * there count as seen and never pop up. init() and cleanup() reset the shared singletons around
 * every test, so no test may rely on what another left behind. The report key and seen set tests
 * need no window and work on plain values.
 */
#include "shell_tests.h"

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/core/settings_service.h"
#include "app/shell/app_router.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell/main_window_chrome.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/pending_count.h"
#include "app/insights/notifications/notification_center_panel.h"
#include "app/insights/notifications/notification_banner.h"
#include "app/insights/notifications/notification_service.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "main_window_fixture.h"
#include "tests/support/fake_backend.h"

#include <QListView>
#include <QTest>

using namespace corvana;
using namespace std::chrono_literals;

// Lets QTest::addColumn and QFETCH carry the enum, since test data is stored in QVariant.
Q_DECLARE_METATYPE(corvana::NotificationType)

namespace {

// Empty until a test builds it, so that a test can first decide what the service already holds.
// The helpers below dereference it without a check and must run only after that.
std::unique_ptr<test::MainWindowFixture> g_window;
// Created for every test in init(). AppRouter is given only the raw pointer, so it has to be
// detached before this is reset.
std::unique_ptr<Navigator> g_navigator;

// The creation time lies 120 seconds back so that the centre shows a fixed age, "2分钟前", in
// centrePanelListsAndRoutes. Tests that add several at once pass different types, because like
// ones would merge.
AppNotification notification(const QString &id, NotificationType type = NotificationType::screenshotDetected)
{
    AppNotification n;
    n.id = id;
    n.type = type;
    n.title = QStringLiteral("通知 ") + id;
    n.createdAt = DateTime::now().addSeconds(-120);
    return n;
}

// Gives an empty string both when no popup is up and when the popup holds no banner, so callers
// can compare ids without a null check.
QString popupId()
{
    QWidget *popup = g_window->main->currentPopup();
    auto *card = popup ? popup->findChild<NotificationBanner *>() : nullptr;
    return card ? card->notificationId() : QString();
}

// A banner can still be a child of the window after it was removed, so isRemoved() filters those
// out and only live titles are returned.
QStringList bannerTitles()
{
    QStringList out;
    const auto banners = g_window->window->findChildren<NoticeBanner *>();
    for (const NoticeBanner *banner : banners) {
        if (!banner->isRemoved())
            out.append(banner->title());
    }
    return out;
}

// What a tap did, in the words of the routing table.
QString observedMoves()
{
    // The parts are appended in a fixed order and joined by spaces, and the expected strings in
    // the data table must follow the same order. A move nobody expected adds a word and fails the
    // comparison, so the text also proves what did not happen.
    QStringList parts;
    const MainWindow *main = g_window->main;
    const SectionPlaceholderPage *hub = g_window->page(1);
    const SectionPlaceholderPage *workLog = g_window->page(3);
    // Needs both the refresh request and tab 1. Rows that focus a client expect no "pending" word,
    // which keeps the plain list apart from a focused one.
    if (hub->pendingViewRefreshes() > 0 && hub->currentTab() == 1)
        parts << QStringLiteral("pending");
    if (!hub->focusedPendingClient().isEmpty()) {
        parts << (hub->focusedArchived() ? QStringLiteral("archived:") : QStringLiteral("pendingFor:"))
                + hub->focusedPendingClient();
    }
    // Missing values leave their place empty between the colons. Client c9 without project or
    // workspace text gives "client:c9:: nosummary"; client c42 with only the text Acme gives
    // "client:c42::Acme summary".
    if (main->focusClientId()) {
        parts << QStringLiteral("client:") + *main->focusClientId() + QLatin1Char(':')
                + main->focusProjectId().value_or(QString()) + QLatin1Char(':')
                + main->workspaceDisplayText().value_or(QString())
                + (main->focusOpensSalesSummary() ? QStringLiteral(" summary") : QStringLiteral(" nosummary"));
    }
    // Reported only while the work log is selected; otherwise rows that never touch the timeline
    // would have to name a period too.
    if (main->selectedSection() == SectionId::workLog)
        parts << QStringLiteral("period:") + QString::number(main->timelinePeriod());
    // The second number is the period the page opened the report with, which can differ from the
    // timeline period above.
    if (!workLog->openedReport().isEmpty())
        parts << QStringLiteral("report:") + workLog->openedReport() + QLatin1Char(':')
                + QString::number(workLog->openedReportPeriod());
    const QStringList routes = g_navigator->routeNames();
    for (const QString &route : routes)
        parts << QStringLiteral("route:") + route;
    if (g_window->page(SectionId::agent)->lastTarget() == section_target::actionCenter)
        parts << QStringLiteral("actionCenter");
    // Exactly one matching banner counts. If a tap raised the same notice twice, the word would be
    // missing and the row would fail.
    if (bannerTitles().filter(QStringLiteral("的待处理卡片")).size() == 1)
        parts << QStringLiteral("toast");
    return parts.join(QLatin1Char(' '));
}

const QString kAutomationRoute = QStringLiteral("/automation-settings");

// Every section's page and the automation route, as once their areas register;
// `missing` and the route left out stand for an area not built in yet.
void registerStandIns(std::optional<SectionId> missing = std::nullopt, bool automationRoute = true)
{
    auto &registry = ShellRegistry::instance();
    for (const SectionInfo &info : sectionTable) {
        const SectionId id = info.id;
        // An empty optional equals no section, so by default all of them get a builder. The
        // missing one is given an empty builder explicitly. The lambda copies id because it runs
        // long after the loop has ended.
        registry.setSectionBuilder(id, id == missing ? SectionBuilder{} : [id](const QString &identity) -> SectionPage * {
            return new SectionPlaceholderPage(sectionLabel(id), identity);
        });
    }
    if (automationRoute) {
        registry.addRoute({kAutomationRoute, RouteGroup::page,
                           [](const PageRequest &, QString *) -> QWidget * { return new QWidget; }, false});
    }
}

} // namespace

// Qt Test runs this before every data row as well as every plain test, so each row of a table
// starts from fresh state.
void NotificationRoutingTest::init()
{
    test::resetMainWindowState();
    registerStandIns();
    NotificationPopupPresenter::setDisplayTime(5000ms);
    // The factory returns empty routes, as these tests look only at the names the navigator lists.
    g_navigator = std::make_unique<Navigator>([](const RouteSettings &) { return Route{}; });
    AppRouter::attach(g_navigator.get(), {});
}

void NotificationRoutingTest::cleanup()
{
    // The order matters: the window goes first while router and navigator still exist, then the
    // router lets go of the navigator, and only then is the navigator destroyed.
    g_window.reset();
    AppRouter::attach(nullptr, {});
    g_navigator.reset();
    PendingCountSource::setOverride({});
    ShellRegistry::instance().reset();
    NotificationService::instance().resetForTests();
    // popupsShowOneAtATime shortens this time. A failed QVERIFY leaves a test at once, so the
    // value is restored here rather than at the end of that test.
    NotificationPopupPresenter::setDisplayTime(5000ms);
    // Runs events still queued by the teardown now, instead of in the middle of the next test.
    QCoreApplication::processEvents();
}

// An empty subtitle or target means the field is left unset. section is the raw index the window
// must end on: 1 is clients, 3 the work log, 4 the schedule and 7 settings. moves is the exact
// text observedMoves() must give, empty when nothing but the section may change.
void NotificationRoutingTest::tapRoutesByType_data()
{
    using T = NotificationType;
    QTest::addColumn<NotificationType>("type");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("moves");
    const QString client = QStringLiteral("星河科技");
    QTest::newRow("summary for a client") << T::aiSummaryComplete << client << QString() << QByteArray("{}") << 1
                                          << QStringLiteral("pendingFor:星河科技 toast");
    QTest::newRow("summary without subtitle") << T::aiSummaryComplete << QString() << QString() << QByteArray("{}")
                                              << 1 << QStringLiteral("pending");
    QTest::newRow("sales summary") << T::aiSalesSummaryComplete << QStringLiteral("Acme") << QStringLiteral("c42")
                                   << QByteArray(R"({"project_id":"p7"})") << 1
                                   << QStringLiteral("client:c42:p7:Acme summary");
    // A project_id of the wrong JSON type is dropped, not converted, and the client is still
    // focused: the project place between the colons stays empty.
    QTest::newRow("sales summary, project id not a text")
        << T::aiSalesSummaryComplete << QStringLiteral("Acme") << QStringLiteral("c42")
        << QByteArray(R"({"project_id":7})") << 1 << QStringLiteral("client:c42::Acme summary");
    // Without a target there is no client id to focus, and the subtitle alone does not open the
    // hub.
    QTest::newRow("sales summary without target") << T::aiSalesSummaryComplete << QStringLiteral("Acme") << QString()
                                                  << QByteArray("{}") << 0 << QString();
    QTest::newRow("recurring summary") << T::recurringAiSummaryComplete << QString() << QString()
                                       << QByteArray("{}") << 1 << QStringLiteral("pending");
    // A failed recurring summary leads to settings, unlike the finished one above, which leads to
    // the pending list.
    QTest::newRow("recurring summary failed") << T::recurringAiSummaryFailed << QString() << QString()
                                              << QByteArray("{}") << 7 << QString();
    // Archive notices take the client name from the target, while the AI summary rows above take
    // it from the subtitle.
    QTest::newRow("archived") << T::archiveSuccess << QString() << client << QByteArray("{}") << 1
                              << QStringLiteral("archived:星河科技 toast");
    QTest::newRow("archived without target") << T::archiveSuccess << QString() << QString() << QByteArray("{}") << 1
                                             << QStringLiteral("pending");
    // After a failure the cards are looked for among the pending ones, not the archived ones,
    // although the target is the same.
    QTest::newRow("archive failed") << T::archiveError << QString() << client << QByteArray("{}") << 1
                                    << QStringLiteral("pendingFor:星河科技 toast");
    QTest::newRow("archive failed without target") << T::archiveError << QString() << QString() << QByteArray("{}")
                                                   << 1 << QStringLiteral("pending");
    QTest::newRow("screenshot") << T::screenshotDetected << QString() << QString() << QByteArray("{}") << 1
                                << QStringLiteral("pending");
    QTest::newRow("follow-up") << T::followUpReminder << QString() << QString() << QByteArray("{}") << 3
                               << QStringLiteral("period:0");
    QTest::newRow("event") << T::eventReminder << QString() << QString() << QByteArray("{}") << 4 << QString();
    QTest::newRow("storage") << T::storageWarning << QString() << QString() << QByteArray("{}") << 7 << QString();
    // The target is a plain word and not a report key, so the timeline moves to the daily period
    // but no report is opened.
    QTest::newRow("daily report without key") << T::reportDailyGenerated << QString() << QStringLiteral("日报")
                                              << QByteArray("{}") << 3 << QStringLiteral("period:0");
    // In merged_targets the number 3 is no text and "weekly" is no full key, so
    // "2025-03-10_weekly" is taken. It wins over the cache_key of the week before.
    QTest::newRow("weekly report, merged key")
        << T::reportWeeklyGenerated << QString() << QString()
        << QByteArray(R"({"merged_targets":[3,"weekly","2025-03-10_weekly"],"cache_key":"2025-03-03_weekly"})") << 3
        << QStringLiteral("period:1 report:2025-03-10_weekly:1");
    // The two periods come from different places: the notice type sets the timeline to 1 (weekly),
    // while the key's own suffix opens the report with 2 (monthly).
    QTest::newRow("weekly notice, monthly key") << T::reportWeeklyGenerated << QString() << QString()
                                                << QByteArray(R"({"cache_key":"2025-03_monthly"})") << 3
                                                << QStringLiteral("period:1 report:2025-03_monthly:2");
    // With no key in the data, the target is tried as the key.
    QTest::newRow("monthly report, key in target") << T::reportMonthlyGenerated << QString()
                                                   << QStringLiteral("2025-02_monthly") << QByteArray("{}") << 3
                                                   << QStringLiteral("period:2 report:2025-02_monthly:2");
    QTest::newRow("automation done") << T::automationCompleted << QString() << QString() << QByteArray("{}") << 0
                                     << QStringLiteral("route:/automation-settings");
    QTest::newRow("automation failed") << T::automationFailed << QString() << QString() << QByteArray("{}") << 0
                                       << QStringLiteral("route:/automation-settings");
    // The client comes from client_id in the data. The filled target must have no effect, and the
    // sales summary must stay closed.
    QTest::newRow("contract expiring") << T::contractExpiring << QString() << QStringLiteral("ignored")
                                       << QByteArray(R"({"client_id":"c9"})") << 1
                                       << QStringLiteral("client:c9:: nosummary");
    QTest::newRow("action overdue") << T::actionOverdue << QString() << QString() << QByteArray("{}") << 0
                                    << QStringLiteral("actionCenter");
}

void NotificationRoutingTest::tapRoutesByType()
{
    QFETCH(NotificationType, type);
    QFETCH(QString, subtitle);
    QFETCH(QString, target);
    QFETCH(QByteArray, data);
    QFETCH(int, section);
    QFETCH(QString, moves);
    AppNotification n = notification(QStringLiteral("n1"), type);
    // Unset and empty are different states of these optional fields, so an empty column must not
    // be assigned.
    if (!subtitle.isEmpty())
        n.subtitle = subtitle;
    if (!target.isEmpty())
        n.actionTarget = target;
    // The parse result is dereferenced unchecked, so every data column has to hold valid JSON, at
    // least "{}".
    n.data = *json::parse(data);
    // Added before the window is built, so it counts as seen and no popup gets in the way of the
    // tap.
    NotificationService::instance().add(n);
    g_window = std::make_unique<test::MainWindowFixture>();
    auto *main = g_window->main;
    main->toggleNotificationCentre();
    QVERIFY(main->isNotificationCentreOpen());

    main->onNotificationTap(n);
    QVERIFY(!main->isNotificationCentreOpen());
    // Checks the service's own entry, because the tapped n is only this test's copy.
    QVERIFY(NotificationService::instance().items().first().isRead());
    QCOMPARE(g_window->section(), section);
    // Moves into the pending page wait for the hub.
    if (moves.contains(QStringLiteral("toast")))
        QVERIFY(test::waitUntil([] { return !bannerTitles().isEmpty(); }));
    QCOMPARE(observedMoves(), moves);
    // The pages are placeholders without cards, so looking for the client's card finds none and
    // the user is told so.
    if (moves.contains(QStringLiteral("toast")))
        QCOMPARE(bannerTitles(), QStringList{QStringLiteral("未找到「星河科技」的待处理卡片")});
    // Table moves set the section directly: no page refresh of switchSection.
    for (int i : {2, 3, 4})
        QCOMPARE(g_window->page(i)->refreshCount(), 0);
}

void NotificationRoutingTest::tapOnAnAreaNotBuiltInReturnsToTheCentre_data()
{
    using T = NotificationType;
    QTest::addColumn<NotificationType>("type");
    QTest::addColumn<int>("missing"); // the section without a page; -1: the route is missing
    QTest::newRow("event reminder, no calendar") << T::eventReminder << sectionIndex(SectionId::schedule);
    QTest::newRow("follow-up, no work log") << T::followUpReminder << sectionIndex(SectionId::workLog);
    QTest::newRow("report, no work log") << T::reportWeeklyGenerated << sectionIndex(SectionId::workLog);
    QTest::newRow("overdue action, no agent") << T::actionOverdue << sectionIndex(SectionId::agent);
    QTest::newRow("automation, no route") << T::automationFailed << -1;
}

void NotificationRoutingTest::tapOnAnAreaNotBuiltInReturnsToTheCentre()
{
    // Regression: the tap ended on the router's error page or on an empty section.
    QFETCH(NotificationType, type);
    QFETCH(int, missing);
    // init() has already registered everything. Without this reset the area meant to be missing,
    // above all the automation route, would still be there.
    ShellRegistry::instance().reset();
    registerShellInto(ShellRegistry::instance());
    registerNotificationsInto(ShellRegistry::instance());
    // A section index removes just that page and keeps the route; -1 keeps all pages and leaves
    // out the route.
    registerStandIns(missing >= 0 ? std::optional<SectionId>(sectionAt(missing)) : std::nullopt, missing >= 0);
    AppNotification n = notification(QStringLiteral("n1"), type);
    // Every row gets a valid report key, so the check below that no report was opened means
    // something for the report row.
    n.actionTarget = QStringLiteral("2025-03-10_weekly");
    NotificationService::instance().add(n);
    g_window = std::make_unique<test::MainWindowFixture>();
    auto *main = g_window->main;
    // Starts from a chosen section, so that the check on selectedSection() below shows the tap did
    // not leave the user somewhere else.
    main->showSection(SectionId::clients);
    main->toggleNotificationCentre();
    // The QPointer turns null when this very panel is deleted. That tells the old panel from the
    // one opened in its place.
    QPointer<NotificationCenterPanel> tapped = main->findChild<NotificationCenterPanel *>();
    QVERIFY(tapped);

    // Through the row, as the user taps: the panel closes itself after the tap.
    QListView *list = tapped->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(tapped->model()->index(0, 0)).center());
    QCOMPARE(bannerTitles(), QStringList{QStringLiteral("该功能暂未开放")});
    QVERIFY(test::waitUntil([&] { return !tapped; }));
    QVERIFY(main->isNotificationCentreOpen());
    // The old panel is gone by now, so exactly one means the centre was opened again once and not
    // stacked.
    QCOMPARE(main->findChildren<NotificationCenterPanel *>().size(), 1);
    QCOMPARE(main->selectedSection(), SectionId::clients);
    QVERIFY(g_navigator->routeNames().isEmpty());
    QVERIFY(g_window->page(SectionId::agent)->lastTarget().isEmpty());
    QCOMPARE(g_window->page(SectionId::workLog)->openedReport(), QString());
    QVERIFY(NotificationService::instance().items().first().isRead());
}

// Fixes the order in which a key is looked for: the last match in merged_targets, then cache_key,
// then the target. A candidate that is no valid key is passed over and the next source is tried.
// In the first row "x" is last but does not match, so the entry before it wins.
void NotificationRoutingTest::reportKeys_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("key");
    // A merged notice opens its newest report: the last target.
    QTest::newRow("merged list newest match")
        << QByteArray(R"({"merged_targets":["2025-03-10_weekly","2025-03-17_weekly","x"]})") << QString()
        << QStringLiteral("2025-03-17_weekly");
    QTest::newRow("merged without a match falls back")
        << QByteArray(R"({"merged_targets":["x"],"cache_key":"2025-03-11_daily"})") << QString()
        << QStringLiteral("2025-03-11_daily");
    QTest::newRow("cache key before target") << QByteArray(R"({"cache_key":"2025-03_monthly"})")
                                             << QStringLiteral("2025-04_monthly") << QStringLiteral("2025-03_monthly");
    // A cache_key that is a number is ignored rather than turned into text, so the target is used.
    QTest::newRow("target") << QByteArray(R"({"cache_key":5})") << QStringLiteral("2025-04_monthly")
                            << QStringLiteral("2025-04_monthly");
    // Both candidates fail: one has a character before the date, the other an unknown suffix. An
    // empty key column stands for no result.
    QTest::newRow("anchored pattern") << QByteArray(R"({"cache_key":"x2025-03_monthly"})")
                                      << QStringLiteral("2025-03_yearly") << QString();
}

void NotificationRoutingTest::reportKeys()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, target);
    QFETCH(QString, key);
    AppNotification n = notification(QStringLiteral("r"), NotificationType::reportWeeklyGenerated);
    n.data = *json::parse(data);
    if (!target.isEmpty())
        n.actionTarget = target;
    QCOMPARE(reportKeyOf(n).value_or(QString()), key);
}

void NotificationRoutingTest::serverNotificationFailingMarkStillRoutes()
{
    test::FakeBackend backend;
    backend.route("PUT", QStringLiteral("/api/v1/notifications/srv-9/read"),
                  test::FakeReply::json(R"({"detail":"down"})", 503));
    // The base URL can only be set after init(), and it must be set before the tap so that the
    // request reaches the fake backend.
    ServiceLocator::resetForTests();
    QVERIFY(test::runTask(ServiceLocator::init()));
    ServiceLocator::sharedClient().setBaseUrl(backend.baseUrl());
    AppNotification server = notification(QStringLiteral("srv-9"), NotificationType::storageWarning);
    // Recording the id is what makes this notification count as the server's. The one called
    // "local" is never recorded, so its tap must send nothing.
    NotificationService::instance().recordBackendIds({server.id});
    NotificationService::instance().add(server);
    NotificationService::instance().add(notification(QStringLiteral("local"), NotificationType::eventReminder));
    g_window = std::make_unique<test::MainWindowFixture>();

    // The list runs newest first, so first() is the notification added last.
    g_window->main->onNotificationTap(NotificationService::instance().items().first()); // the local one
    g_window->main->onNotificationTap(server);
    QCOMPARE(g_window->main->selectedSection(), SectionId::settings);
    QVERIFY(NotificationService::instance().unreadNotifications().isEmpty());
    const QString warning = QStringLiteral("标记服务端通知已读失败（忽略）: ");
    // Marking on the server runs in the background after the tap has routed. Its failure shows up
    // only as this log line, so the test waits for it before counting requests.
    QVERIFY(test::waitUntil([&] { return !Logger::ringLines().filter(warning).isEmpty(); }));
    // Only the server's notification went to the server, with this device's id.
    const auto marks = backend.requestsTo(QStringLiteral("/api/v1/notifications/srv-9/read"));
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().query(QStringLiteral("device_id")), *ApiClient::instance().deviceId());
    for (const auto &request : backend.requests())
        QVERIFY(!request.path.contains(QStringLiteral("local")));
    // The 503 does not undo the local state: the notification stays read here.
    QVERIFY(NotificationService::instance().items().last().isRead());
    ServiceLocator::resetForTests();
}

void NotificationRoutingTest::numberIdIsMarkedReadOnTheServer()
{
    // Regression: an id the server sent as a number was read as absent, so the
    // notice was never marked read there.
    test::FakeBackend backend;
    backend.route("PUT", QStringLiteral("/api/v1/notifications/42/read"), test::FakeReply::json(R"({"success":true})"));
    ServiceLocator::resetForTests();
    QVERIFY(test::runTask(ServiceLocator::init()));
    ServiceLocator::sharedClient().setBaseUrl(backend.baseUrl());
    // Merging is the second way in for server notifications, and it needs no recordBackendIds()
    // call. The number 42 must become the text "42", as that text forms the request path, and
    // related_id supplies the client to focus.
    NotificationService::instance().mergeServerNotifications(
        {*json::parse(QByteArray(R"({"id":42,"notification_type":"contract_expiring","related_id":"c9"})"))});
    g_window = std::make_unique<test::MainWindowFixture>();
    const AppNotification server = NotificationService::instance().items().first();
    QCOMPARE(server.id, QStringLiteral("42"));

    g_window->main->onNotificationTap(server);
    const QString path = QStringLiteral("/api/v1/notifications/42/read");
    // The request is sent asynchronously, so it may not have arrived when the tap returns.
    QVERIFY(test::waitUntil([&] { return backend.requestsTo(path).size() == 1; }));
    QCOMPARE(backend.requestsTo(path).first().method, QByteArray("PUT"));
    QCOMPARE(g_window->main->focusClientId(), QStringLiteral("c9"));
    ServiceLocator::resetForTests();
}

void NotificationRoutingTest::popupsShowOneAtATime()
{
    auto &service = NotificationService::instance();
    // Already in the service when the window is built: it is marked as seen and must not pop up.
    service.add(notification(QStringLiteral("old")));
    g_window = std::make_unique<test::MainWindowFixture>();
    QVERIFY(g_window->main->popupQueue().hasSeen(QStringLiteral("old")));
    QVERIFY(!g_window->main->currentPopup());

    // Each of its own type: like notices within 5 minutes would merge.
    AppNotification silent = notification(QStringLiteral("silent"), NotificationType::aiSummaryComplete);
    // The flag in the data and the read time below each keep a notification out of the popup
    // queue, though both are still listed.
    silent.data["silent"] = true;
    AppNotification read = notification(QStringLiteral("read"), NotificationType::eventReminder);
    read.readAt = DateTime::now();
    service.add(notification(QStringLiteral("a"), NotificationType::archiveSuccess));
    service.add(silent);
    service.add(read);
    service.add(notification(QStringLiteral("b"), NotificationType::contractExpiring));

    // One at a time, in arrival order: each waits for the one before it to go.
    auto *main = g_window->main;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
        QVERIFY(test::waitUntil([&] { return popupId() == id; }));
        // While "a" is showing only "b" waits, so the count is 1; silent and read ones are not
        // counted. Once "b" is up, nothing waits.
        QCOMPARE(main->popupQueue().waiting(), id == QStringLiteral("a") ? 1 : 0);
        auto *card = main->currentPopup()->findChild<NotificationBanner *>();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->closeButtonRect().center());
    }
    QVERIFY(test::waitUntil([&] { return !main->currentPopup(); }));
    QVERIFY(!main->popupQueue().isShowing());
    QCOMPARE(main->popupQueue().waiting(), 0);

    // Left alone, a popup goes by itself after its display time.
    NotificationPopupPresenter::setDisplayTime(100ms);
    service.add(notification(QStringLiteral("c"), NotificationType::storageWarning));
    // No wait is needed: with the queue idle, the popup is up as soon as add() returns.
    QCOMPARE(popupId(), QStringLiteral("c"));
    QVERIFY(test::waitUntil([&] { return !main->currentPopup(); }));
    QVERIFY(!main->popupQueue().isShowing());
}

void NotificationRoutingTest::popupTapRoutesAndSettingOffSilences()
{
    auto &service = NotificationService::instance();
    g_window = std::make_unique<test::MainWindowFixture>();
    auto *main = g_window->main;
    AppNotification archived = notification(QStringLiteral("arch"), NotificationType::archiveSuccess);
    service.add(archived);
    QCOMPARE(popupId(), QStringLiteral("arch"));
    // Top right of the window: 60 from the top, 20 from the right.
    const QWidget *popup = main->currentPopup();
    QCOMPARE(popup->geometry().top(), 60);
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge that
    // lies 20 from the window's side.
    QCOMPARE(popup->geometry().right() + 1, g_window->window->width() - 20);

    auto *card = popup->findChild<NotificationBanner *>();
    // A point on the card away from its close button, so that the click counts as a tap.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 40));
    // The banner slides out first, then the tap routes.
    QVERIFY(test::waitUntil([&] { return !main->currentPopup(); }));
    QCOMPARE(main->selectedSection(), SectionId::clients); // no target: the plain pending list
    QVERIFY(g_window->page(1)->pendingViewRefreshes() > 0);
    QVERIFY(service.items().first().isRead());
    QVERIFY(!main->currentPopup());

    // Off: never shown, also not once it is on again.
    SettingsService::instance().setShowNotifications(false);
    service.add(notification(QStringLiteral("quiet")));
    QVERIFY(!main->currentPopup());
    SettingsService::instance().setShowNotifications(true);
    // Has another type than "quiet", so the two cannot merge. "loud" showing at once proves that
    // "quiet" was not kept back in the queue.
    service.add(notification(QStringLiteral("loud"), NotificationType::followUpReminder));
    QCOMPARE(popupId(), QStringLiteral("loud"));
    auto *loud = main->currentPopup()->findChild<NotificationBanner *>();
    QTest::mouseClick(loud, Qt::LeftButton, {}, loud->closeButtonRect().center());
    QVERIFY(test::waitUntil([&] { return !main->currentPopup(); }));
    QCOMPARE(main->popupQueue().waiting(), 0);
    // Closing is not a tap: the notification stays unread.
    QVERIFY(!service.items().first().isRead());
}

// The two rows sit on either side of the boundary: a set of exactly seenLimit ids is kept, one
// more is rebuilt.
void NotificationRoutingTest::seenSetIsRebuiltPastItsLimit_data()
{
    QTest::addColumn<int>("seen");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("at the limit") << NotificationPopupQueue::seenLimit << false;
    QTest::newRow("one past the limit") << NotificationPopupQueue::seenLimit + 1 << true;
}

void NotificationRoutingTest::seenSetIsRebuiltPastItsLimit()
{
    // Regression: past the limit the whole list was taken as seen, so a notice
    // arriving with that update never popped up.
    QFETCH(int, seen);
    QFETCH(bool, rebuilt);
    NotificationPopupQueue queue;
    QList<AppNotification> many;
    // Adds seen - 1 numbered ids; "kept" then makes the total exactly seen.
    for (int i = 0; i < seen - 1; ++i)
        many.append(notification(QString::number(i)));
    many.append(notification(QStringLiteral("kept")));
    queue.markSeen(many);
    AppNotification read = notification(QStringLiteral("read"));
    read.readAt = DateTime::now();
    // "kept" was seen before and "read" is already read, so only "new1" is queued. In the first
    // row the set grows past the limit through this very call and is still not rebuilt, so the
    // limit is compared with the size before the new ids go in.
    queue.enqueue({notification(QStringLiteral("new1")), read, notification(QStringLiteral("kept"))});
    QCOMPARE(queue.waiting(), 1);
    QCOMPARE(queue.takeNext()->id, QStringLiteral("new1"));
    QVERIFY(!queue.takeNext()); // one at a time
    // A read notification is noted as seen too although it was never queued, so it cannot pop up
    // later.
    for (const char *id : {"new1", "read", "kept"})
        QVERIFY2(queue.hasSeen(QString::fromLatin1(id)), id);
    // Only the ids of the current list survive a rebuild.
    QCOMPARE(queue.hasSeen(QStringLiteral("0")), !rebuilt);

    // takeNext() hands out nothing more until the popup being shown is reported as finished.
    queue.finishShowing();
    // "new1" and "kept" must still be known after a rebuild; otherwise they would pop up a second
    // time.
    queue.enqueue({notification(QStringLiteral("new2")), notification(QStringLiteral("new1")),
                   notification(QStringLiteral("kept"))});
    QCOMPARE(queue.waiting(), 1);
    QCOMPARE(queue.takeNext()->id, QStringLiteral("new2"));

    // A batch (the list runs newest first) pops up in the order it arrived.
    queue.finishShowing();
    // Passed as newest, middle, oldest and "new2", which is already seen and drops out. The other
    // three are taken from the back: oldest, middle, newest.
    queue.enqueue({notification(QStringLiteral("newest")), notification(QStringLiteral("middle")),
                   notification(QStringLiteral("oldest")), notification(QStringLiteral("new2"))});
    QCOMPARE(queue.takeNext()->id, QStringLiteral("oldest"));
    queue.finishShowing();
    QCOMPARE(queue.takeNext()->id, QStringLiteral("middle"));
    queue.finishShowing();
    QCOMPARE(queue.takeNext()->id, QStringLiteral("newest"));
}

void NotificationRoutingTest::centrePanelListsAndRoutes()
{
    auto &service = NotificationService::instance();
    AppNotification event = notification(QStringLiteral("ev"), NotificationType::eventReminder);
    event.subtitle = QStringLiteral("明天 10:00 拜访星河科技");
    // Added first, so it ends up in row 1, while the event added next is row 0.
    service.add(notification(QStringLiteral("older")));
    service.add(event);
    g_window = std::make_unique<test::MainWindowFixture>();
    auto *main = g_window->main;
    main->titleBar()->bell()->click();
    QVERIFY(main->isNotificationCentreOpen());
    auto *panel = main->findChild<NotificationCenterPanel *>();
    QVERIFY(panel);
    const auto *model = panel->model();
    QCOMPARE(model->rowCount(), 2);
    const QModelIndex first = model->index(0, 0);
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("通知 ev"));
    QCOMPARE(first.data(NotificationListModel::subtitleRole).toString(), event.subtitle.value());
    QCOMPARE(first.data(NotificationListModel::timeRole).toString(), QStringLiteral("2分钟前"));
    QVERIFY(first.data(NotificationListModel::unreadRole).toBool());

    // A click on the row, through the list view.
    QListView *list = panel->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    QCOMPARE(main->selectedSection(), SectionId::schedule);
    QVERIFY(!main->isNotificationCentreOpen());
    // The centre counts as closed right after the click, but the panel widget is deleted only
    // later. Without this wait the next opening could find the old one.
    QVERIFY(test::waitUntil([&] { return !main->findChild<NotificationCenterPanel *>(); }));
    // Two were unread, and the click marked only its own row as read.
    QCOMPARE(main->unreadCount(), 1);

    // A click outside the panel closes it.
    main->toggleNotificationCentre();
    QWidget *layer = main->findChild<QWidget *>(QStringLiteral("notificationCentreLayer"));
    // The layer takes clicks beside the panel; this point must stay clear of the panel for the
    // test to hold.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(100, 400));
    QVERIFY(test::waitUntil([&] { return !main->isNotificationCentreOpen(); }));
}

void NotificationRoutingTest::savesScreenshotWithCentreAndPopup()
{
    auto &service = NotificationService::instance();
    AppNotification summary = notification(QStringLiteral("s1"), NotificationType::aiSummaryComplete);
    summary.title = QStringLiteral("AI 摘要已生成");
    summary.subtitle = QStringLiteral("星河科技");
    AppNotification merged = notification(QStringLiteral("s2"), NotificationType::archiveSuccess);
    merged.title = QStringLiteral("归档完成");
    merged.subtitle = QStringLiteral("3 张截图已归档到 远山物流");
    merged.isMerged = true;
    merged.mergedCount = 3;
    merged.createdAt = DateTime::now().addSeconds(-3 * 3600);
    merged.readAt = DateTime::now();
    // Added before the summary, so the merged, already read entry is listed below the unread one.
    service.add(merged);
    service.add(summary);
    g_window = std::make_unique<test::MainWindowFixture>();
    auto *main = g_window->main;
    main->toggleNotificationCentre();
    // Arrives after the window was built and while the centre is open, so the picture shows a
    // popup and the panel together.
    AppNotification weekly = notification(QStringLiteral("w1"), NotificationType::reportWeeklyGenerated);
    weekly.title = QStringLiteral("周报已生成");
    weekly.subtitle = QStringLiteral("2025-03-10 至 2025-03-16");
    weekly.createdAt = DateTime::now();
    service.add(weekly);
    QVERIFY(main->currentPopup());
    QVERIFY(main->titleBar()->bell()->isDotVisible());
    // Gives the event loop a moment to lay out and paint before the window is grabbed.
    QTest::qWait(20);
    const QImage image = g_window->window->grab().toImage();
    // grab() returns device pixels, so this size holds at a scale factor of 1.
    QCOMPARE(image.size(), QSize(1200, 800));
    // The picture is only saved for people to look at; its pixels are not compared with anything.
    QVERIFY(image.save(test::artifactPath(QStringLiteral("main-window-notifications.png"))));
}
