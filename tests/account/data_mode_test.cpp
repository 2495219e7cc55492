/*
 * Checks how a tenant type becomes a tier, how applying a tier sets six local-data flags, and how
 * a remote kill switch can turn them off again. The tests that touch shared state build an
 * AccountFixture first, then read the results back from FeatureFlags, UserTierState, the Logger
 * ring and the ApiClient session. Log lines pile up in that ring, so a test that judges a single
 * step resets the Logger right before it.
 */
#include "data_mode_test.h"

#include "account_fixture.h"

#include "app/account/data_mode.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"

#include <QElapsedTimer>
#include <QTest>

using namespace corvana;
using namespace corvana::test::account_routes;

// Makes UserTier known to Qt's meta-type system, which the table column of that type relies on.
Q_DECLARE_METATYPE(corvana::UserTier)

namespace {

int countPrefix(const QString &prefix)
{
    return test::AccountFixture::logCount(prefix);
}

// True when the six flags agree with the wanted value. A mixed state fails for both true and
// false, so sixLocalFlagsAre(false) says more than !sixLocalFlagsAre(true).
bool sixLocalFlagsAre(bool on)
{
    return FeatureFlags::isLocalMode() == on && FeatureFlags::isLocalAgent() == on && FeatureFlags::isLocalOcr() == on
        && FeatureFlags::isLocalRag() == on && FeatureFlags::isSyncEnabled() == on
        && FeatureFlags::isLocalScreenshotStorage() == on;
}

} // namespace

void DataModeFlagsTest::tierFromTenantType_data()
{
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<UserTier>("tier");
    QTest::newRow("PRO") << std::optional<QString>(QStringLiteral("PRO")) << UserTier::pro;
    // The type is not trimmed, so " pro" counts as unknown and falls back to free; "PRO" and
    // "Team" show that letter case is ignored.
    QTest::newRow("leading space") << std::optional<QString>(QStringLiteral(" pro")) << UserTier::free;
    QTest::newRow("null") << std::optional<QString>() << UserTier::free;
    QTest::newRow("empty") << std::optional<QString>(QString()) << UserTier::free;
    QTest::newRow("personal") << std::optional<QString>(QStringLiteral("personal")) << UserTier::free;
    QTest::newRow("Team") << std::optional<QString>(QStringLiteral("Team")) << UserTier::team;
    QTest::newRow("enterprise") << std::optional<QString>(QStringLiteral("enterprise")) << UserTier::enterprise;
}

void DataModeFlagsTest::tierFromTenantType()
{
    QFETCH(std::optional<QString>, type);
    QFETCH(UserTier, tier);
    QCOMPARE(userTierFromTenantType(type), tier);
}

void DataModeFlagsTest::bootstrapFollowsSpaceKind()
{
    test::AccountFixture fx;
    TierBootstrap::apply(QStringLiteral("free"));
    QVERIFY(sixLocalFlagsAre(true));
    QVERIFY(!FeatureFlags::isLocalActionExtract());
    QVERIFY(isLocalDataMode());
    // The line names the previous tier too, so this also pins that a fresh fixture starts as team.
    QCOMPARE(countPrefix(QStringLiteral("TierBootstrap: tier team → free")), 1);
    TierBootstrap::apply(QStringLiteral("pro"));
    QVERIFY(sixLocalFlagsAre(true));

    Logger::resetForTests();
    TierBootstrap::apply(QStringLiteral("team"));
    QVERIFY(sixLocalFlagsAre(false));
    // Going from pro to team flips the six flags, and each flip logs one line.
    QCOMPARE(countPrefix(QStringLiteral("[FeatureFlags] ")), 6);

    // The same tier again: only the tier line.
    Logger::resetForTests();
    TierBootstrap::apply(QStringLiteral("team"));
    QCOMPARE(countPrefix(QStringLiteral("[FeatureFlags] ")), 0);
    QCOMPARE(countPrefix(QStringLiteral("TierBootstrap")), 0);
    QCOMPARE(countPrefix(QStringLiteral("[UserTierState] tier changed: team → team")), 1);
}

void DataModeFlagsTest::killSwitchAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("enabled");
    // Nothing but a JSON boolean false in a 200 answer switches local mode off. The other rows,
    // even "false" as text or 0, leave it enabled.
    QTest::newRow("JSON false") << QByteArray(R"({"local_first_enabled":false})") << 200 << false;
    QTest::newRow("text false") << QByteArray(R"({"local_first_enabled":"false"})") << 200 << true;
    QTest::newRow("zero") << QByteArray(R"({"local_first_enabled":0})") << 200 << true;
    QTest::newRow("null") << QByteArray(R"({"local_first_enabled":null})") << 200 << true;
    QTest::newRow("missing") << QByteArray(R"({"other":false})") << 200 << true;
    QTest::newRow("true") << QByteArray(R"({"local_first_enabled":true})") << 200 << true;
    QTest::newRow("empty answer") << QByteArray() << 200 << true;
    QTest::newRow("not an object") << QByteArray("[false]") << 200 << true;
    QTest::newRow("server error") << QByteArray(R"({"local_first_enabled":false})") << 500 << true;
}

void DataModeFlagsTest::killSwitchAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, enabled);
    test::AccountFixture fx;
    routeFeatureFlags(fx.backend(), body, status);
    // Free turns the flags on first; from the fixture's team tier a working kill switch would
    // change nothing visible.
    TierBootstrap::apply(QStringLiteral("free"));
    const bool answer = test::runTaskValue(applyTierAndKillSwitch(fetchLocalFirstEnabled()));
    QCOMPARE(answer, enabled);
    QCOMPARE(FeatureFlags::isLocalMode(), enabled);
    QCOMPARE(sixLocalFlagsAre(enabled), true);
    QCOMPARE(UserTierState::current(), UserTier::free); // the kill switch leaves the tier
    QCOMPARE(countPrefix(QStringLiteral("kill-switch 生效")), enabled ? 0 : 1);
}

void DataModeFlagsTest::killSwitchTimesOut()
{
    test::AccountFixture fx;
    // The answer says false but is held back by 4500 ms. Getting true in under 4200 ms can
    // therefore only mean that the fetch gave up waiting and used its default.
    routeFeatureFlags(fx.backend(), R"({"local_first_enabled":false})", 200, 4500);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(test::runTaskValue(fetchLocalFirstEnabled()));
    QVERIFY(clock.elapsed() < 4200);
}

void DataModeFlagsTest::killSwitchOnlyActsInLocalMode()
{
    test::AccountFixture fx;
    TierBootstrap::apply(QStringLiteral("enterprise"));
    // Drops the lines logged by the tier change, so an empty ring proves that the kill switch
    // itself did nothing.
    Logger::resetForTests();
    applyKillSwitch(false);
    QVERIFY(Logger::ringLines().isEmpty());
    // Not signed in: the shared client is gone, the answer is still "enabled".
    ServiceLocator::resetForTests();
    ApiClient::instance().resetForTests();
    QVERIFY(test::runTaskValue(fetchLocalFirstEnabled()));
}

void DataModeFlagsTest::roleChecks()
{
    test::AccountFixture fx;
    auto &session = ApiClient::instance().session();
    QVERIFY(canManageSharedResources()); // signed out
    session.isLoggedIn = true;
    session.ownershipType = QStringLiteral("enterprise");
    session.role = QStringLiteral("member");
    QVERIFY(!canManageSharedResources());
    session.role = QStringLiteral("admin");
    QVERIFY(isOwnerOrAdmin());
    // The same member role that was refused in the enterprise space is enough in a personal one:
    // the kind of space decides before the role does.
    session.ownershipType = QStringLiteral("personal");
    session.role = QStringLiteral("member");
    QVERIFY(isPersonalSpace() && canManageSharedResources());
}

#include "moc_data_mode_test.cpp"
