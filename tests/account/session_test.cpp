#include "session_test.h"

#include "account_fixture.h"

#include "app/account/auth_flow.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/shell_api/shell_registry.h"
#include "app/core/secure_token_storage.h"
#include "app/core/service_locator.h"
#include "app/core/keychain_backoff.h"
#include "app/core/token_store.h"
#include "app/core/http/http_client.h"
#include "app/data/local_db/local_database.h"
#include "app/ui_kit/dialog_frame.h"

#include <QTest>

using namespace corvana;
using namespace corvana::test::account_routes;

namespace {

// The start steps that ran, by the signed-in flag each was given.
void recordStartSteps(QList<bool> &runs)
{
    ShellRegistry::instance().setStartStep(StartStep::notificationPoller, [&runs](bool signedIn) -> QCoro::Task<> {
        runs << signedIn;
        co_return;
    });
}

QStringList sessionKeys()
{
    QStringList keys;
    for (const QString &key : PreferencesStore::instance().keys())
        if (key.startsWith(QStringLiteral("auth_")) || key == QStringLiteral("device_id"))
            keys << key;
    keys.sort();
    return keys;
}

std::optional<QByteArray> authorizationHeader()
{
    return ServiceLocator::sharedClient().defaultHeaders().value("Authorization");
}

} // namespace

void SessionTest::restoreSession()
{
    auto &api = ApiClient::instance();
    {
        // A tenant and a token: signed in with the header.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
        api.session() = {};
        QVERIFY(test::runTaskValue(api.restoreSession()));
        QVERIFY(api.isLoggedIn());
        QCOMPARE(api.session().tenantName, std::optional<QString>(QStringLiteral("我的空间")));
        QCOMPARE(authorizationHeader(), std::optional<QByteArray>("Bearer access-1"));
    }
    {
        // A tenant without a token: the half session is ended for good.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
        test::runTask(deleteAuthToken());
        QVERIFY(!test::runTaskValue(api.restoreSession()));
        QVERIFY(test::AccountFixture::logged(QStringLiteral("检测到 tenantId 但缺少 token，清除过期登录态")));
        QVERIFY(sessionKeys().isEmpty());
        QVERIFY(!test::runTaskValue(readRefreshToken()).has_value());
        QVERIFY(!api.deviceId().has_value());
    }
    {
        // A token without a tenant: signed out, nothing removed; an empty device id keeps the current one.
        test::AccountFixture fx;
        test::runTask(saveAuthToken(QStringLiteral("orphan")));
        PreferencesStore::instance().setString(QStringLiteral("device_id"), QString());
        api.setDeviceId(QStringLiteral("dev-live"));
        QVERIFY(!test::runTaskValue(api.restoreSession()));
        QVERIFY(!authorizationHeader());
        QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("orphan")));
        QCOMPARE(api.deviceId(), std::optional<QString>(QStringLiteral("dev-live")));
    }
}

void SessionTest::saveSessionWritesOnlyGivenFields()
{
    test::AccountFixture fx;
    const QStringList before = sessionKeys(); // the device id of the start
    ApiClient::SessionUpdate update;
    update.tenantName = QString(); // an empty text is written too
    update.ownershipType = QStringLiteral("personal");
    test::runTask(ApiClient::instance().saveSession(update));
    QStringList expected = before;
    expected << QStringLiteral("auth_tenant_name") << QStringLiteral("auth_tenant_ownership_type");
    expected.sort();
    QCOMPARE(sessionKeys(), expected);
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
    QVERIFY(!ApiClient::instance().session().tenantName.has_value()); // in memory: the caller's business
}

void SessionTest::logoutTellsServerOnceAndClearsAll()
{
    test::AccountFixture fx;
    routeLogout(fx.backend());
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
    auto &api = ApiClient::instance();
    QVERIFY(test::runTaskValue(api.restoreSession()));

    auto first = api.logout();
    auto second = api.logout(); // while the first runs: nothing
    test::runTask(std::move(second));
    test::runTask(std::move(first));
    QCOMPARE(fx.backend().countTo(logoutPath), 1);
    QCOMPARE(fx.backend().requestsTo(logoutPath).first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QVERIFY(sessionKeys().isEmpty());
    QVERIFY(!api.deviceId().has_value());
    QVERIFY(!api.isLoggedIn());
    QVERIFY(!authorizationHeader());
    QVERIFY(fx.keychain().items.isEmpty());
    QVERIFY(test::AccountFixture::logged(QStringLiteral("用户已退出登录，所有认证数据已清除")));

    // Without a device id: no server call, still a full local logout.
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
    api.setDeviceId(std::nullopt);
    test::runTask(api.logout());
    QCOMPARE(fx.backend().countTo(logoutPath), 1);
    QVERIFY(fx.keychain().items.isEmpty());

    // An unreachable server: the local logout still completes.
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
    routeLogout(fx.backend(), 500);
    test::runTask(api.logout());
    QVERIFY(sessionKeys().isEmpty());
    QVERIFY(!api.isLoggingOut());
}

void SessionTest::logoutDuringKeychainBackoffLeavesNoToken()
{
    test::AccountFixture fx;
    routeLogout(fx.backend());
    qint64 now = DateTime::local(2026, 3, 1, 9).microsecondsSinceEpoch();
    DateTime::setClockOverride([&now] { return now; });
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间")); // both tokens in the keychain
    // A refresh while the keychain fails: the new tokens go to the fallback, the back-off starts.
    fx.keychain().failWrites = true;
    fx.keychain().failRemoves = true;
    test::runTask(saveAuthToken(QStringLiteral("access-new")));
    test::runTask(saveRefreshToken(QStringLiteral("refresh-new")));
    QVERIFY(!isKeychainUsable());

    test::runTask(logoutSession());
    const auto &prefs = PreferencesStore::instance();
    QVERIFY(!prefs.containsKey(SecureTokenStorage::fallbackPreferenceKey(QStringLiteral("auth_token"))));
    QVERIFY(!prefs.containsKey(SecureTokenStorage::fallbackPreferenceKey(QStringLiteral("refresh_token"))));
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());

    // The keychain answers again: the items the logout could not reach go too.
    now += 301'000'000;
    fx.keychain().failRemoves = false;
    QVERIFY(!test::runTaskValue(readRefreshToken()).has_value());
    QVERIFY(fx.keychain().items.isEmpty());
    QVERIFY(!FeatureFlags::isLocalMode());
    QCOMPARE(UserTierState::current(), UserTier::team);
}

void SessionTest::expiryDuringUseReturnsToLoginOnce()
{
    test::AccountFixture fx;
    fx.backend().route("GET", QStringLiteral("/api/v1/data"), test::FakeReply::json(R"({"detail":"expired"})", 401));
    fx.backend().route("POST", QStringLiteral("/api/v1/auth/refresh"), test::FakeReply::json(R"({"detail":"no"})", 401));
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
    QVERIFY(test::runTaskValue(ApiClient::instance().restoreSession()));
    auto host = std::make_shared<test::FakeAuthHost>();
    host->checking = false;
    host->signedIn = true;
    const auto connection = watchSessionExpiry(host);

    // Three requests fail at once, as the screens of a main window do.
    auto request = []() -> QCoro::Task<> {
        try {
            co_await ServiceLocator::sharedClient().get(QStringLiteral("/api/v1/data"));
        } catch (...) {
        }
    };
    auto a = request();
    auto b = request();
    auto c = request();
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    test::runTask(std::move(c));
    QVERIFY(test::waitUntil([&] { return host->loggedOutCalls > 0; }));
    QTest::qWait(100); // a second event would arrive by now
    QObject::disconnect(connection);
    QCOMPARE(host->loggedOutCalls, 1);
    QCOMPARE(test::AccountFixture::logCount(QStringLiteral("会话已过期，返回登录界面")), 1);
    QCOMPARE(host->loginStatuses, QList<bool>{false});
    QVERIFY(!host->checking && !host->signedIn);
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
}

void SessionTest::confirmAndLogoutAsks()
{
    test::AccountFixture fx;
    routeLogout(fx.backend());
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto host = std::make_shared<test::FakeMainHost>(&window);
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
    QVERIFY(test::runTaskValue(restoreLoginState(host)));
    QVERIFY(FeatureFlags::isLocalMode());

    auto answer = [](int code) {
        QVERIFY(test::waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
        QVERIFY(frame && frame->titleLabel()->text() == QStringLiteral("确认退出"));
        DialogRoute::topmost()->finish(code);
    };
    // "取消": nothing changes.
    auto cancelled = corvana::confirmAndLogout(host);
    answer(0);
    test::runTask(std::move(cancelled));
    QCOMPARE(host->loggedOutCalls, 0);
    QVERIFY(test::runTaskValue(readAuthToken()).has_value());

    // "退出": server, session, switches and the window's fields, then the logout callback.
    auto confirmed = logoutFromShell(host);
    answer(1);
    test::runTask(std::move(confirmed));
    QCOMPARE(fx.backend().countTo(logoutPath), 1);
    QCOMPARE(host->loggedOutCalls, 1);
    QVERIFY(!host->applied.last().signedIn && !host->applied.last().userName);
    QVERIFY(!FeatureFlags::isLocalMode());
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
}

void SessionTest::tenantScopeGoesStaleOnSwitch()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    QVERIFY(test::runTaskValue(ApiClient::instance().restoreSession()));
    resetRepositoriesForTenant(QStringLiteral("t-a"));
    const auto scope = test::runTaskValue(TenantScope::capture());
    QVERIFY(scope && scope->isCurrent());
    QCOMPARE(scope->token(), QStringLiteral("access-1"));
    QCOMPARE(scope->database()->tenantKey(), QStringLiteral("t-a"));

    // A → B → A: the job's scope stays stale, the new one is current.
    ApiClient::instance().session().tenantId = QStringLiteral("t-b");
    resetRepositoriesForTenant(QStringLiteral("t-b"));
    QVERIFY(!scope->isCurrent());
    ApiClient::instance().session().tenantId = QStringLiteral("t-a");
    resetRepositoriesForTenant(QStringLiteral("t-a"));
    QVERIFY(!scope->isCurrent());
    const auto fresh = test::runTaskValue(TenantScope::capture());
    QVERIFY(fresh && fresh->isCurrent());
    resetRepositoriesAfterLogout(); // the logout reset
    QVERIFY(!fresh->isCurrent());

    test::runTask(deleteAuthToken());
    QVERIFY(!test::runTaskValue(TenantScope::capture()).has_value());
}

void SessionTest::overlappingStartRunsLastWins_data()
{
    QTest::addColumn<bool>("startSignedIn");
    QTest::addColumn<QString>("laterType");
    QTest::addColumn<bool>("local");
    QTest::newRow("menu login during a signed-out start") << false << QStringLiteral("free") << true;
    QTest::newRow("space switch during the start") << true << QStringLiteral("team") << false;
}

// Overlapping start sequences applied their flags, steps and account in the
// order their awaits finished, so the older run had the last word.
void SessionTest::overlappingStartRunsLastWins()
{
    QFETCH(bool, startSignedIn);
    QFETCH(QString, laterType);
    QFETCH(bool, local);
    test::AccountFixture fx;
    if (startSignedIn)
        fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    QList<bool> pollerRuns;
    recordStartSteps(pollerRuns);
    // The first run's kill switch answers late, and would turn the local mode off.
    auto hold = std::make_shared<test::ReplyHold>();
    fx.backend().routeSequence("GET", featureFlagsPath,
                               {test::FakeReply::json(R"({"local_first_enabled":false})").heldBy(hold),
                                test::FakeReply::json(R"({"local_first_enabled":true})")});
    QWidget window;
    auto main = std::make_shared<test::FakeMainHost>(&window);
    auto older = restoreLoginState(main);
    QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));

    fx.storeSession(QStringLiteral("t-b"), QStringLiteral("B"), laterType);
    QVERIFY(test::runTaskValue(restoreLoginState(main)));
    hold->release();
    QVERIFY(!test::runTaskValue(std::move(older)));

    QCOMPARE(pollerRuns, QList<bool>{true});
    QCOMPARE(main->applied.size(), 1);
    QVERIFY(main->applied.last().signedIn);
    QCOMPARE(main->applied.last().tenantName, std::optional<QString>(QStringLiteral("B")));
    QCOMPARE(isLocalDataMode(), local);
    QCOMPARE(LocalDatabase::currentTenantKey(), QStringLiteral("t-b"));
}

// A logout while the start sequence waited on the backend let that sequence go
// on and sign the account back into the window.
void SessionTest::logoutStopsAStartOnItsWay()
{
    test::AccountFixture fx;
    routeLogout(fx.backend());
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    QList<bool> pollerRuns;
    recordStartSteps(pollerRuns);
    auto hold = std::make_shared<test::ReplyHold>();
    fx.backend().route("GET", featureFlagsPath, test::FakeReply::json(R"({"local_first_enabled":true})").heldBy(hold));
    QWidget window;
    auto main = std::make_shared<test::FakeMainHost>(&window);
    auto starting = restoreLoginState(main);
    QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));

    test::runTask(logoutSession());
    hold->release();
    QVERIFY(!test::runTaskValue(std::move(starting)));
    QVERIFY(pollerRuns.isEmpty());
    QVERIFY(main->applied.isEmpty());
}

#include "moc_session_test.cpp"
