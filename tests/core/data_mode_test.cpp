/*
 * Checks when the application works on local data, and that shared repositories follow the mode.
 * Each row sets the local switches and a user tier, then reads both predicates: free and pro go
 * local with the switch on, team and enterprise do not. A reset must bring back cloud mode and the
 * team tier, and each test relies on that to start from a known state.
 */
#include "data_mode_test.h"

#include "app/core/feature_flags.h"
#include "app/core/logger.h"

#include <QTest>

using namespace corvana;

Q_DECLARE_METATYPE(corvana::UserTier)

void DataModeTest::predicates_data()
{
    QTest::addColumn<bool>("localSwitch");
    QTest::addColumn<UserTier>("tier");
    QTest::addColumn<bool>("local");
    QTest::newRow("free + switch") << true << UserTier::free << true;
    QTest::newRow("pro + switch") << true << UserTier::pro << true;
    QTest::newRow("team + switch") << true << UserTier::team << false;
    QTest::newRow("enterprise + switch") << true << UserTier::enterprise << false;
    QTest::newRow("free, switch off") << false << UserTier::free << false;
}

void DataModeTest::predicates()
{
    QFETCH(bool, localSwitch);
    QFETCH(UserTier, tier);
    QFETCH(bool, local);
    Logger::resetForTests();
    FeatureFlags::setLocalMode(localSwitch);
    FeatureFlags::setLocalAgent(localSwitch);
    UserTierState::set(tier);
    QCOMPARE(isLocalDataMode(), local);
    QCOMPARE(isLocalAgentMode(), local);
    // Each row expects the old value to be false, even the one that sets false again. The setter
    // must therefore log an unchanged value too, and the reset below must clear the flag for the
    // next row.
    QVERIFY(Logger::ringLines().join(QLatin1Char('\n')).contains(QStringLiteral("[FeatureFlags] isLocalMode: false → ")));
    resetRepositorySingletons();
    QVERIFY(!isLocalDataMode());
    QVERIFY(!isLocalAgentMode());
    QCOMPARE(UserTierState::current(), UserTier::team);
}

namespace {
struct DemoRepository
{
    virtual ~DemoRepository() = default;
    virtual bool isLocal() const = 0;
};
struct LocalDemo : DemoRepository
{
    bool isLocal() const override { return true; }
};
struct CloudDemo : DemoRepository
{
    bool isLocal() const override { return false; }
};
// Reads the mode at each call, so a repository made before a mode change keeps its old kind until
// it is replaced.
std::shared_ptr<DemoRepository> createDemoRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalDemo>();
    return std::make_shared<CloudDemo>();
}
} // namespace

void DataModeTest::holdersShareUntilReset()
{
    // The holder is given the factory and not an object, so it can build a new repository after a
    // reset.
    static RepositoryHolder<DemoRepository> holder(createDemoRepository);
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    QVERIFY(createDemoRepository() != createDemoRepository()); // factories never cache
    const auto first = holder.get();
    QVERIFY(first->isLocal());
    QCOMPARE(holder.get(), first);
    resetRepositorySingletons();
    QVERIFY(!holder.get()->isLocal()); // rebuilt for the mode after logout
}

#include "moc_data_mode_test.cpp"
