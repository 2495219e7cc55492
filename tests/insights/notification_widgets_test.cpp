#include "notification_widgets_test.h"

#include "app/insights/notifications/notification_banner.h"
#include "app/insights/notifications/notification_center_panel.h"
#include "app/insights/notifications/notification_service.h"
#include "app/insights/notifications/notification_tile.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"
#include "insights_fixture.h"
#include "tests/support/fake_insights_routes.h"

#include <QListView>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<test::InsightsFixture> g_fixture;
const DateTime kNow = DateTime::local(2025, 3, 17, 10, 0, 0);

AppNotification notice(const QString &id, NotificationType type, qint64 secondsAgo = 120)
{
    AppNotification n;
    n.id = id;
    n.type = type;
    n.priority = NotificationPriority::p1;
    n.title = QStringLiteral("通知 ") + id;
    n.createdAt = kNow.addSeconds(-secondsAgo);
    return n;
}

// A themed window holding the panel, as the main window's overlay does.
struct PanelHost
{
    ThemeController controller{AppThemeMode::dark};
    QWidget window;
    ThemeProvider provider{&controller, &window};
    NotificationCenterPanel *panel;
    int closes = 0;
    QList<AppNotification> taps;

    PanelHost()
    {
        window.resize(400, 520);
        window.setAutoFillBackground(true);
        panel = new NotificationCenterPanel([this] { ++closes; },
                                            [this](const AppNotification &n) { taps.append(n); }, &window);
        panel->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

void click(QWidget *w, QPoint pos = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.isNull() ? w->rect().center() : pos);
}

void answerConfirm(const char *button)
{
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() != nullptr; }, 1s));
    auto *target = DialogRoute::topmost()->findChild<QWidget *>(QLatin1String(button));
    QVERIFY(target);
    click(target);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
}

} // namespace

void NotificationWidgetsTest::init()
{
    g_fixture = std::make_unique<test::InsightsFixture>();
    DateTime::setClockOverride([] { return kNow.microsecondsSinceEpoch(); });
    NotificationBanner::setAnimationDuration(30ms);
}

void NotificationWidgetsTest::cleanup()
{
    NotificationBanner::setAnimationDuration(300ms);
    g_fixture.reset();
}

void NotificationWidgetsTest::emptyPanel()
{
    PanelHost host;
    QCOMPARE(host.panel->size(), QSize(360, 480));
    QVERIFY(!host.panel->countPill()->isVisible());
    QVERIFY(!host.panel->markAllReadButton()->isVisible());
    QVERIFY(!host.panel->footer()->isVisible());
    auto *empty = host.panel->findChild<QWidget *>(QStringLiteral("notificationEmptyState"));
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->accessibleName(), QStringLiteral("暂无通知"));
    click(host.panel->closeButton());
    QCOMPARE(host.closes, 1);
}

void NotificationWidgetsTest::onlyReadNotices_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("confirmed") << QByteArray("confirmButton") << 1;
    QTest::newRow("declined") << QByteArray("cancelButton") << 2;
}

void NotificationWidgetsTest::onlyReadNotices()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, left);
    auto &service = NotificationService::instance();
    AppNotification read = notice(QStringLiteral("r"), NotificationType::archiveSuccess);
    read.readAt = kNow;
    service.add(read);
    PanelHost host;
    QVERIFY(!host.panel->countPill()->isVisible());
    QVERIFY(!host.panel->markAllReadButton()->isVisible());
    QVERIFY(host.panel->footer()->isVisible());
    service.add(notice(QStringLiteral("u"), NotificationType::eventReminder));
    click(host.panel->clearReadButton());
    answerConfirm(answer.constData());
    QVERIFY(test::waitUntil([&] { return service.items().size() == left; }, 1s));
    QTest::qWait(20);
    QCOMPARE(service.items().size(), left);
    QCOMPARE(host.panel->model()->rowCount(), left);
    if (left == 1)
        QVERIFY(service.dismissedIds().contains(QStringLiteral("r")));
    click(host.panel->clearAllButton());
    answerConfirm("confirmButton");
    QVERIFY(test::waitUntil([&] { return service.items().isEmpty(); }, 1s));
    QVERIFY(!host.panel->footer()->isVisible());
}

void NotificationWidgetsTest::liveInsertAndMarkAll()
{
    auto &backend = *g_fixture->backend;
    test::notification_routes::routeMarkAllRead(backend);
    auto &service = NotificationService::instance();
    service.add(notice(QStringLiteral("old"), NotificationType::archiveSuccess));
    PanelHost host;
    service.add(notice(QStringLiteral("new"), NotificationType::eventReminder, 0));
    QCOMPARE(host.panel->model()->rowCount(), 2);
    QCOMPARE(host.panel->model()->index(0, 0).data(NotificationListModel::idRole).toString(), QStringLiteral("new"));
    QVERIFY(host.panel->countPill()->isVisible());
    QCOMPARE(host.panel->countPill()->plainText(), QStringLiteral("2"));
    // Local notices only, and the server is still told.
    click(host.panel->markAllReadButton());
    QVERIFY(service.unreadNotifications().isEmpty());
    QVERIFY(!host.panel->countPill()->isVisible());
    QVERIFY(test::waitUntil([&] { return backend.countTo(test::notification_routes::readAllPath) == 1; }, 2s));
}

void NotificationWidgetsTest::rowTapAndSwipe()
{
    auto &service = NotificationService::instance();
    service.add(notice(QStringLiteral("a"), NotificationType::archiveSuccess));
    service.add(notice(QStringLiteral("b"), NotificationType::eventReminder));
    PanelHost host;
    QListView *list = host.panel->listView();
    const QRect first = list->visualRect(host.panel->model()->index(0, 0));
    QCOMPARE(first.height(), NotificationTile::rowHeight);
    // The unread row: accent bar on its leading edge.
    const QImage before = list->viewport()->grab().toImage();
    QCOMPARE(before.pixelColor(first.left() + 9, first.center().y()).name(), AppPalette::dark().accent.name());

    // A drag past half the width removes the row and remembers its id.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center() + QPoint(120, 0));
    QTest::mouseMove(list->viewport(), first.center() + QPoint(60, 0));
    QCOMPARE(host.panel->tile()->swipeRow(), 0);
    QTest::mouseMove(list->viewport(), first.center() + QPoint(-80, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first.center() + QPoint(-80, 0));
    QCOMPARE(service.items().size(), 1);
    QVERIFY(service.dismissedIds().contains(QStringLiteral("b")));
    QVERIFY(host.taps.isEmpty());

    // A short drag springs back; a click opens and closes.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseMove(list->viewport(), first.center() + QPoint(-40, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first.center() + QPoint(-40, 0));
    QCOMPARE(service.items().size(), 1);
    QCOMPARE(host.panel->tile()->swipeRow(), -1);
    click(list->viewport(), first.center());
    QCOMPARE(host.taps.size(), 1);
    QCOMPARE(host.taps.first().id, QStringLiteral("a"));
    QCOMPARE(host.closes, 1);
    QVERIFY(service.items().first().isRead());

    // Delete on the current row.
    list->setCurrentIndex(host.panel->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(service.items().isEmpty());
}

void NotificationWidgetsTest::gestureKeepsItsNoticeWhenOneArrives_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QStringList>("tapped");
    QTest::addColumn<QStringList>("left");
    const QStringList all{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    QTest::newRow("tap") << QStringLiteral("tap") << QStringList{QStringLiteral("a")} << all;
    QTest::newRow("swipe") << QStringLiteral("swipe") << QStringList{}
                           << QStringList{QStringLiteral("c"), QStringLiteral("b")};
    QTest::newRow("delete") << QStringLiteral("delete") << QStringList{}
                            << QStringList{QStringLiteral("c"), QStringLiteral("b")};
}

void NotificationWidgetsTest::gestureKeepsItsNoticeWhenOneArrives()
{
    // Regression: the gesture acted on the row index of the press, so a notice
    // arriving meanwhile got "b" dismissed for good or opened instead of "a".
    QFETCH(QString, gesture);
    QFETCH(QStringList, tapped);
    QFETCH(QStringList, left);
    auto &service = NotificationService::instance();
    service.add(notice(QStringLiteral("a"), NotificationType::archiveSuccess));
    service.add(notice(QStringLiteral("b"), NotificationType::eventReminder));
    PanelHost host;
    QListView *list = host.panel->listView();
    QWidget *viewport = list->viewport();
    const QPoint onA = list->visualRect(host.panel->model()->index(1, 0)).center();
    const QPoint press = gesture == QStringLiteral("swipe") ? onA + QPoint(120, 0) : onA;
    QTest::mousePress(viewport, Qt::LeftButton, {}, press);
    if (gesture == QStringLiteral("delete")) {
        // A short drag springs back and leaves "a" the current row.
        QTest::mouseMove(viewport, press + QPoint(-30, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, press + QPoint(-30, 0));
    }

    service.add(notice(QStringLiteral("c"), NotificationType::contractExpiring, 0));
    QCOMPARE(host.panel->model()->rowCount(), 3);
    if (gesture == QStringLiteral("tap")) {
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, press);
    } else if (gesture == QStringLiteral("swipe")) {
        QTest::mouseMove(viewport, press + QPoint(-200, 0));
        QCOMPARE(host.panel->tile()->swipeRow(), 2);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, press + QPoint(-200, 0));
    } else {
        QTest::keyClick(list, Qt::Key_Delete);
    }

    QStringList tappedIds;
    for (const auto &n : host.taps)
        tappedIds << n.id;
    QCOMPARE(tappedIds, tapped);
    QStringList ids;
    for (const auto &n : service.items())
        ids << n.id;
    QCOMPARE(ids, left);
    QCOMPARE(service.dismissedIds().contains(QStringLiteral("a")), left.size() == 2);
    QVERIFY(!service.dismissedIds().contains(QStringLiteral("b")));
}

void NotificationWidgetsTest::rowTexts()
{
    AppNotification merged = notice(QStringLiteral("m"), NotificationType::archiveSuccess);
    merged.isMerged = true;
    merged.mergedCount = 3;
    merged.actionTarget = QStringLiteral("星河科技");
    QCOMPARE(NotificationTile::badgeText(merged), QStringLiteral("×3"));
    QCOMPARE(NotificationTile::secondLine(merged), QStringLiteral("星河科技"));
    merged.subtitle = QStringLiteral("3 张截图");
    QCOMPARE(NotificationTile::secondLine(merged), QStringLiteral("3 张截图"));
    AppNotification plain = notice(QStringLiteral("p"), NotificationType::eventReminder);
    QCOMPARE(NotificationTile::badgeText(plain), QString());
    QVERIFY(!NotificationTile::secondLine(plain));
}

void NotificationWidgetsTest::bannerPriority_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("role");
    QTest::newRow("p0") << int(NotificationPriority::p0) << QStringLiteral("紧急") << QStringLiteral("danger");
    QTest::newRow("p1") << int(NotificationPriority::p1) << QStringLiteral("重要") << QStringLiteral("warning");
    QTest::newRow("p2") << int(NotificationPriority::p2) << QStringLiteral("通知") << QStringLiteral("accent");
}

void NotificationWidgetsTest::bannerPriority()
{
    QFETCH(int, priority);
    QFETCH(QString, label);
    QFETCH(QString, role);
    const auto p = NotificationPriority(priority);
    const AppPalette &palette = AppPalette::dark();
    const QColor expected = role == QStringLiteral("danger") ? palette.danger
        : role == QStringLiteral("warning")                  ? palette.warning
                                                             : palette.accent;
    QCOMPARE(notificationPriorityLabel(p), label);
    QCOMPARE(notificationPriorityColor(p, palette), expected);
}

void NotificationWidgetsTest::bannerTimeLabels_data()
{
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("label");
    QTest::newRow("30 s") << 30 << QStringLiteral("刚刚");
    QTest::newRow("5 min") << 300 << QStringLiteral("5分钟前");
    QTest::newRow("2 h") << 7200 << QStringLiteral("08:00");
}

void NotificationWidgetsTest::bannerTimeLabels()
{
    QFETCH(int, secondsAgo);
    QFETCH(QString, label);
    QCOMPARE(bannerTimeLabel(kNow.addSeconds(-secondsAgo)), label);
}

void NotificationWidgetsTest::bannerTapThenTimeout()
{
    int taps = 0;
    int dismissals = 0;
    QWidget window;
    window.resize(400, 200);
    auto *banner = new NotificationBanner(notice(QStringLiteral("b"), NotificationType::eventReminder),
                                          [&] { ++taps; }, [&] { ++dismissals; }, 200ms, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(banner->width(), NotificationBanner::bannerWidth);
    QVERIFY(test::waitUntil([&] { return banner->progress() == 1.0; }, 1s));
    click(banner, QPoint(60, 60));
    QVERIFY(test::waitUntil([&] { return dismissals == 1; }, 1s));
    QCOMPARE(taps, 1);
    // The display time passes after the tap: nothing more.
    QTest::qWait(300);
    QCOMPARE(taps, 1);
    QCOMPARE(dismissals, 1);

    // The close icon: dismissed, never tapped; the timeout alone does the same.
    auto *closing = new NotificationBanner(notice(QStringLiteral("c"), NotificationType::eventReminder),
                                           [&] { ++taps; }, [&] { ++dismissals; }, 10s, &window);
    closing->show();
    click(closing, closing->closeButtonRect().center());
    QVERIFY(test::waitUntil([&] { return dismissals == 2; }, 1s));
    new NotificationBanner(notice(QStringLiteral("t"), NotificationType::eventReminder), [&] { ++taps; },
                           [&] { ++dismissals; }, 50ms, &window);
    QVERIFY(test::waitUntil([&] { return dismissals == 3; }, 1s));
    QCOMPARE(taps, 1);
}

void NotificationWidgetsTest::screenshots()
{
    auto &service = NotificationService::instance();
    AppNotification merged = notice(QStringLiteral("m"), NotificationType::archiveSuccess, 3 * 3600);
    merged.title = QStringLiteral("归档完成");
    merged.subtitle = QStringLiteral("3 张截图已归档到 远山物流");
    merged.isMerged = true;
    merged.mergedCount = 3;
    merged.readAt = kNow;
    AppNotification summary = notice(QStringLiteral("s"), NotificationType::aiSalesSummaryComplete, 300);
    summary.title = QStringLiteral("AI总结已生成");
    summary.actionTarget = QStringLiteral("星河科技");
    service.add(merged);
    service.add(summary);
    AppNotification urgent = notice(QStringLiteral("u"), NotificationType::automationFailed, 30);
    urgent.priority = NotificationPriority::p0;
    urgent.title = QStringLiteral("自动任务执行失败");
    urgent.subtitle = QStringLiteral("每日客户汇总：模型额度不足，请在设置中检查额度或更换模型后重试，本次任务已跳过。");
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        ThemeController controller(mode);
        QWidget window;
        window.resize(760, 520);
        window.setAutoFillBackground(true);
        ThemeProvider provider(&controller, &window);
        auto *panel = new NotificationCenterPanel({}, {}, &window);
        panel->move(20, 20);
        auto *banner = new NotificationBanner(urgent, {}, {}, 10s, &window);
        banner->move(410, 20);
        auto *plain = new NotificationBanner(summary, {}, {}, 10s, &window);
        plain->move(410, 40 + banner->height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(test::waitUntil([&] { return plain->progress() == 1.0; }, 1s));
        const QString suffix = mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage image = window.grab().toImage();
        // The p0 banner's pill in the danger colour of this palette.
        const AppPalette &palette = mode == AppThemeMode::dark ? AppPalette::dark() : AppPalette::light();
        QCOMPARE(notificationPriorityColor(urgent.priority, palette), palette.danger);
        QVERIFY(image.save(test::artifactPath(QStringLiteral("notifications-") + suffix + QStringLiteral(".png"))));
    }
}

#include "moc_notification_widgets_test.cpp"
