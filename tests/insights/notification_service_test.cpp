#include "notification_service_test.h"

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/insights/notifications/notification_api.h"
#include "app/insights/notifications/notification_service.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvana;

namespace {

std::unique_ptr<test::TestEnv> g_env;

AppNotification sample(const QString &id)
{
    AppNotification n;
    n.id = id;
    n.type = NotificationType::reportWeeklyGenerated;
    n.title = QStringLiteral("周报已生成");
    n.createdAt = DateTime::local(2025, 3, 17, 9, 30, 0, 250'000);
    return n;
}

// A fresh process: the store re-read from its file, the service loaded again.
void reload()
{
    PreferencesStore::resetInstanceForTests(PreferencesStore::instance().filePath());
    NotificationService::instance().resetForTests();
    QVERIFY(test::runTask(NotificationService::instance().init()));
}

QStringList warnings()
{
    return Logger::ringLines().filter(QStringLiteral("[WARNING]"));
}

} // namespace

void NotificationServiceTest::init()
{
    g_env = std::make_unique<test::TestEnv>();
    Logger::resetForTests();
    NotificationService::instance().resetForTests();
}

void NotificationServiceTest::cleanup()
{
    NotificationService::instance().resetForTests();
    g_env.reset();
}

void NotificationServiceTest::listSurvivesReload()
{
    auto &service = NotificationService::instance();
    QSignalSpy changes(&service, &NotificationService::changed);
    AppNotification full = sample(QStringLiteral("n1"));
    full.subtitle = QStringLiteral("2025-03-10 至 2025-03-16");
    full.actionTarget = QStringLiteral("2025-03-10_weekly");
    full.data = Json{{"merged_targets", Json::array({"2025-03-10_weekly"})}, {"client_id", "c9"}};
    full.isMerged = true;
    full.mergedCount = 2;
    full.priority = NotificationPriority::p1;
    AppNotification server = sample(QStringLiteral("srv-1"));
    server.type = NotificationType::contractExpiring;
    AppNotification third = sample(QStringLiteral("n3"));
    third.type = NotificationType::archiveSuccess;
    service.add(full);
    service.recordBackendIds({server.id});
    service.add(server);
    service.add(third);
    service.markRead(QStringLiteral("n3"));
    service.markRead(QStringLiteral("unknown"));
    QCOMPARE(changes.size(), 4);
    const QList<AppNotification> before = service.items();
    QCOMPARE(before.size(), 3);
    QCOMPARE(before.first().id, QStringLiteral("n3")); // newest first
    QCOMPARE(service.unreadNotifications().size(), 2);

    reload();
    const QList<AppNotification> after = service.items();
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        QCOMPARE(json::dump(after.at(i).toJson()), json::dump(before.at(i).toJson()));
    QCOMPARE(after.at(2).createdAt, full.createdAt); // microseconds kept
    QVERIFY(after.at(2).isMerged);
    QCOMPARE(after.at(2).mergedCount, 2);
    QCOMPARE(after.at(2).priority, NotificationPriority::p1);
    QVERIFY(after.first().isRead());
    QVERIFY(service.isBackendId(QStringLiteral("srv-1")));
    QVERIFY(!service.isBackendId(QStringLiteral("n1")));
    QVERIFY(warnings().isEmpty());

    service.clearAll();
    reload();
    QVERIFY(service.items().isEmpty());
    QVERIFY(service.isBackendId(QStringLiteral("srv-1")));
}

void NotificationServiceTest::dismissKeepsThreeHundredNewest()
{
    auto &service = NotificationService::instance();
    QSignalSpy changes(&service, &NotificationService::changed);
    for (int i = 0; i < 305; ++i) {
        AppNotification n = sample(QStringLiteral("d%1").arg(i));
        n.priority = NotificationPriority::p0; // never merged
        service.add(n);
        service.dismiss(n.id);
    }
    service.dismiss(QStringLiteral("never-listed")); // changes nothing
    QCOMPARE(changes.size(), 610);
    QVERIFY(service.items().isEmpty());
    reload();
    const QStringList dismissed = service.dismissedIds();
    QCOMPARE(dismissed.size(), NotificationService::dismissedKept);
    QCOMPARE(dismissed.first(), QStringLiteral("d5"));
    QCOMPARE(dismissed.last(), QStringLiteral("d304"));
    // A dismissed notification does not come back.
    service.add(sample(QStringLiteral("d304")));
    QVERIFY(service.items().isEmpty());
    service.add(sample(QStringLiteral("d0"))); // fell out of the kept 300
    QCOMPARE(service.items().size(), 1);
}

void NotificationServiceTest::unreadableStoredPartStartsEmpty_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<QString>("warning");
    QTest::newRow("list is no JSON") << QStringLiteral("corvana_notifications_v1") << true
                                     << QStringLiteral("加载通知失败: ");
    QTest::newRow("list is a number") << QStringLiteral("corvana_notifications_v1") << false
                                      << QStringLiteral("加载通知失败: ");
    QTest::newRow("dismissed not a list") << QStringLiteral("corvana_notifications_dismissed_v1") << true
                                          << QStringLiteral("加载已处理通知失败: ");
    QTest::newRow("server ids not a list") << QStringLiteral("corvana_notifications_backend_ids_v1") << false
                                           << QStringLiteral("加载后端通知 id 失败: ");
}

void NotificationServiceTest::unreadableStoredPartStartsEmpty()
{
    QFETCH(QString, key);
    QFETCH(bool, asText);
    QFETCH(QString, warning);
    auto &service = NotificationService::instance();
    service.recordBackendIds({QStringLiteral("srv-1")});
    service.add(sample(QStringLiteral("srv-1")));
    AppNotification gone = sample(QStringLiteral("gone"));
    gone.priority = NotificationPriority::p0; // kept apart from srv-1
    service.add(gone);
    service.dismiss(QStringLiteral("gone"));
    auto &prefs = PreferencesStore::instance();
    if (asText)
        prefs.setString(key, QStringLiteral("[{\"id\": broken"));
    else
        prefs.setInt(key, 7);
    reload();
    QCOMPARE(warnings().filter(warning).size(), 1);
    QCOMPARE(warnings().size(), 1);
    // Only the unreadable part is empty.
    const bool listBad = key == QStringLiteral("corvana_notifications_v1");
    QCOMPARE(service.items().isEmpty(), listBad);
    QCOMPARE(service.dismissedIds().isEmpty(), key == QStringLiteral("corvana_notifications_dismissed_v1"));
    QCOMPARE(service.backendIds().isEmpty(), key == QStringLiteral("corvana_notifications_backend_ids_v1"));
}

namespace {

struct ServerFixture
{
    test::FakeBackend backend;

    ServerFixture()
    {
        ServiceLocator::resetForTests();
        TokenStore::install(nullptr);
        test::runTask(ServiceLocator::init());
        ServiceLocator::sharedClient().setBaseUrl(backend.baseUrl());
    }
    ~ServerFixture() { ServiceLocator::resetForTests(); }
};

} // namespace

void NotificationServiceTest::markReadOnTheServer()
{
    ServerFixture server;
    server.backend.route("PUT", QStringLiteral("/api/v1/notifications/srv-1/read"), test::FakeReply::json("{}"));
    QVERIFY(test::runTask(NotificationApi::markRead(QStringLiteral("srv-1"))));
    const auto sent = server.backend.requestsTo(QStringLiteral("/api/v1/notifications/srv-1/read"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    QVERIFY(ApiClient::instance().deviceId().has_value());
    QCOMPARE(sent.first().query(QStringLiteral("device_id")), *ApiClient::instance().deviceId());
    QVERIFY(warnings().isEmpty());
}

void NotificationServiceTest::failingServerMarkOnlyWarns()
{
    ServerFixture server;
    server.backend.route("PUT", QStringLiteral("/api/v1/notifications/srv-1/read"),
                         test::FakeReply::json(R"({"detail":"boom"})", 500));
    QVERIFY(test::runTask(NotificationApi::markRead(QStringLiteral("srv-1"))));
    QCOMPARE(server.backend.countTo(QStringLiteral("/api/v1/notifications/srv-1/read")), 1);
    QCOMPARE(warnings().filter(QStringLiteral("标记服务端通知已读失败（忽略）: ")).size(), 1);
}

#include "moc_notification_service_test.cpp"
