/*
 * Checks how agent memories and the user profile are kept per tenant in local storage and
 * exchanged with the backend. Every test builds its own SyncFixture first; the local ones write
 * through LocalMemoryStore, UserProfile or raw PreferencesStore entries and read the result back.
 * The cloud calls get canned answers from routes registered on the fixture's backend before the
 * call runs. Tenant switches go through the saved session, which decides whose entries a read
 * sees. Tests that set the user tier reset it at their end.
 */
#include "tests/agent/assets/agent_assets_test.h"

#include "app/agent/memory/local_memory_store.h"
#include "app/agent/memory/memory_api.h"
#include "app/agent/memory/user_profile.h"
#include "app/core/agent_config_revision.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"

#include <QTest>
#include <QUrlQuery>

namespace corvana::test {

using namespace asset_routes;

namespace {

void switchTenant(const QString &tenant)
{
    ApiClient::SessionUpdate update;
    update.tenantId = tenant;
    runTask(ApiClient::instance().saveSession(update));
}

// The id doubles as the value, and an empty supersededBy makes an active entry. All entries share
// one createdAt, so a test that depends on age must overwrite it, as saveKeepsNewest500 does.
LocalMemory stored(const QString &id, const std::optional<QString> &supersededBy, const QString &key = QStringLiteral("k"))
{
    LocalMemory m;
    m.id = id;
    m.key = key;
    m.value = id;
    m.createdAt = QStringLiteral("2025-01-01T00:00:00.000");
    m.supersededById = supersededBy;
    return m;
}

// Writes a superseded memory as "A→C" and an active one as "C", so a single list comparison checks
// order and links together.
QStringList ids(const std::vector<LocalMemory> &memories)
{
    QStringList out;
    for (const LocalMemory &m : memories)
        out << m.id + (m.supersededById ? QStringLiteral("→") + *m.supersededById : QString());
    return out;
}

} // namespace

void MemoryProfileTest::deleteRelinksChains()
{
    SyncFixture fx;
    // B is the end of the chain here, so removing it must clear A's link: list() then shows a
    // plain "A" again, not "A→B".
    LocalMemoryStore::writeAll({stored(QStringLiteral("A"), QStringLiteral("B")), stored(QStringLiteral("B"), {})});
    QVERIFY(LocalMemoryStore::remove(QStringLiteral("B")));
    QCOMPARE(ids(LocalMemoryStore::list()), QStringList{QStringLiteral("A")});

    LocalMemoryStore::writeAll({stored(QStringLiteral("A"), QStringLiteral("B")),
                                stored(QStringLiteral("B"), QStringLiteral("C")), stored(QStringLiteral("C"), {})});
    // With A→B→C, removing the middle entry must point A at C, or A would refer to an id that no
    // longer exists. readAll() is read because it also returns superseded entries.
    QVERIFY(LocalMemoryStore::remove(QStringLiteral("B")));
    QCOMPARE(ids(LocalMemoryStore::readAll()), (QStringList{QStringLiteral("A→C"), QStringLiteral("C")}));

    // A removal that finds nothing returns false and must not raise the revision.
    const int revision = agentConfigRevision();
    QVERIFY(!LocalMemoryStore::remove(QStringLiteral("missing")));
    QCOMPARE(agentConfigRevision(), revision);
}

void MemoryProfileTest::savesInOneTickKeepTheirOwnIds()
{
    SyncFixture fx;
    // The clock stands still, so both saves see the same microsecond and their ids cannot differ
    // by time alone. With equal ids, the removal below could not single out the first entry.
    const qint64 tick = DateTime::local(2025, 3, 1, 9).microsecondsSinceEpoch();
    DateTime::setClockOverride([tick] { return tick; });
    const auto [first, none] = LocalMemoryStore::save(QStringLiteral("preference"), QStringLiteral("称呼"),
                                                      QStringLiteral("王工"), 0.9);
    const auto [second, replaced] = LocalMemoryStore::save(QStringLiteral("decision"), QStringLiteral("折扣"),
                                                           QStringLiteral("不超过九折"), 1.7);
    // The two saves differ in category and key, so neither replaces anything. The confidence of
    // 1.7 is stored as 1.0, the upper bound.
    QVERIFY(!none && !replaced);
    QVERIFY(first.id != second.id);
    QCOMPARE(second.confidence, 1.0);
    QVERIFY(LocalMemoryStore::remove(first.id));
    QCOMPARE(ids(LocalMemoryStore::readAll()), QStringList{second.id});

    // The same category and key replaces the active one and links it.
    const auto [third, old] = LocalMemoryStore::save(QStringLiteral("decision"), QStringLiteral("折扣"),
                                                     QStringLiteral("不超过八折"), 0.8);
    QVERIFY(old);
    QCOMPARE(old->id, second.id);
    QCOMPARE(ids(LocalMemoryStore::readAll()), (QStringList{second.id + u'→' + third.id, third.id}));
}

void MemoryProfileTest::saveKeepsNewest500()
{
    SyncFixture fx;
    std::vector<LocalMemory> full;
    for (int i = 0; i < 500; ++i) {
        // Distinct keys keep the new save from replacing an entry, and one second between entries
        // makes m0 the oldest. The save brings the count to 501, so m0 is dropped and m1 leads the
        // 500 that stay.
        LocalMemory m = stored(QStringLiteral("m%1").arg(i), {}, QStringLiteral("k%1").arg(i));
        m.createdAt = DateTime::local(2024, 1, 1).addSeconds(i).toIso8601String();
        full.push_back(m);
    }
    LocalMemoryStore::writeAll(full);
    const auto [created, old] =
        LocalMemoryStore::save(QStringLiteral("preference"), QStringLiteral("新"), QStringLiteral("值"), 0.5);
    const std::vector<LocalMemory> all = LocalMemoryStore::readAll();
    QCOMPARE(int(all.size()), 500);
    QCOMPARE(all.front().id, QStringLiteral("m1"));
    QCOMPARE(all.back().id, created.id);
}

void MemoryProfileTest::accountsKeepTheirOwnData()
{
    SyncFixture fx;
    UserTierState::set(UserTier::free);
    (void)LocalMemoryStore::save(QStringLiteral("preference"), QStringLiteral("称呼"), QStringLiteral("王工"), 0.9);
    UserProfile profile;
    profile.displayName = QStringLiteral("王工");
    UserProfile::saveLocal(profile);

    // The fixture's session belongs to t1, as the switch back shows. The save under t2 uses the
    // same category and key, yet must leave t1's value alone.
    switchTenant(QStringLiteral("t2"));
    QVERIFY(LocalMemoryStore::list().empty());
    QVERIFY(!UserProfile::load().displayName);
    (void)LocalMemoryStore::save(QStringLiteral("preference"), QStringLiteral("称呼"), QStringLiteral("李总"), 0.9);

    switchTenant(QStringLiteral("t1"));
    QCOMPARE(LocalMemoryStore::list().front().value, QStringLiteral("王工"));
    QCOMPARE(UserProfile::load().displayName, QStringLiteral("王工"));
    UserTierState::reset();
}

// Values under keys without a tenant suffix go to the tenant that reads them first. The two reads
// must come before the containsKey checks, and t2 then finds nothing left to take over.
void MemoryProfileTest::unkeyedValuesMoveOnce()
{
    SyncFixture fx;
    UserTierState::set(UserTier::free);
    PreferencesStore::instance().setString(QStringLiteral("agent_memories_v1"),
                                           QStringLiteral(R"([{"id":"old","key":"称呼","value":"王工"}])"));
    PreferencesStore::instance().setString(QStringLiteral("user_profile_v1"), QStringLiteral(R"({"tone":"formal"})"));
    QCOMPARE(ids(LocalMemoryStore::readAll()), QStringList{QStringLiteral("old")});
    QCOMPARE(UserProfile::load().tone, QStringLiteral("formal"));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("agent_memories_v1")));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("user_profile_v1")));
    switchTenant(QStringLiteral("t2"));
    QVERIFY(LocalMemoryStore::readAll().empty());
    QVERIFY(!UserProfile::load().tone);
    UserTierState::reset();
}

void MemoryProfileTest::cloudMemoryCalls()
{
    SyncFixture fx;
    routeMemoryList(fx.backend(), QStringLiteral("preferences"), QByteArray(R"([{"id":"m1","key":"k","value":"v"}])"));
    // The list call accepts a bare array, as for the preferences above. An object around the items
    // gives no value and one log entry.
    routeMemoryList(fx.backend(), QStringLiteral("decisions"), QByteArray(R"({"items":[]})"));
    // Both 204 and 200 have to count as a successful delete.
    routeMemoryDelete(fx.backend(), QStringLiteral("m1"), 204);
    routeMemoryDelete(fx.backend(), QStringLiteral("m2"), 200);
    routeMemoryExport(fx.backend(), QByteArray(R"({"preferences":[{"id":"m1"}],"decisions":null})"));
    const auto preferences = runTaskValue(MemoryApi::listPreferences());
    QVERIFY(preferences);
    QCOMPARE(preferences->front().value, QStringLiteral("v"));
    // This looks at the last recorded request, so it has to stay ahead of the next call.
    QCOMPARE(QUrlQuery(fx.backend().requests().back().url).queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    QVERIFY(!runTaskValue(MemoryApi::listDecisions()));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("获取决策记忆")), 1);
    QVERIFY(runTaskValue(MemoryApi::remove(QStringLiteral("m1"))));
    QVERIFY(runTaskValue(MemoryApi::remove(QStringLiteral("m2"))));
    const auto exported = runTaskValue(MemoryApi::exportAll());
    QVERIFY(exported);
    QCOMPARE(int(exported->preferences.size()), 1);
    // A null list and an absent one both come out empty instead of failing the export.
    QVERIFY(exported->decisions.empty() && exported->entities.empty());
}

void MemoryProfileTest::profileRecords()
{
    SyncFixture fx;
    UserTierState::set(UserTier::free);
    UserProfile spaces;
    spaces.displayName = QStringLiteral("   ");
    spaces.extraNotes = QStringLiteral(" 用万为单位 ");
    UserProfile::saveLocal(spaces);
    QCOMPARE(UserProfile::load().extraNotes, QStringLiteral("用万为单位"));
    // Saving an empty profile removes the stored key instead of writing an empty record.
    UserProfile::saveLocal(UserProfile{});
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("user_profile_v1_t1")));

    // Valid JSON that is no object and text that is no JSON both load as an empty profile.
    PreferencesStore::instance().setString(QStringLiteral("user_profile_v1_t1"), QStringLiteral("[1]"));
    QVERIFY(UserProfile::load().isEmpty());
    PreferencesStore::instance().setString(QStringLiteral("user_profile_v1_t1"), QStringLiteral("not json"));
    QVERIFY(UserProfile::load().isEmpty());

    // The backend's answer keeps its values as sent; the body carries all eight keys.
    routeProfile(fx.backend(), "PUT", QByteArray(R"({"display_name":" 王工 "})"));
    UserProfile cloud;
    cloud.displayName = trimToNull(QStringLiteral(" 王工 "));
    // A blank field becomes null, which the body below sends as "industry":null. The comparison is
    // byte for byte, so the key order counts too.
    cloud.industry = trimToNull(QStringLiteral("  "));
    const int revision = agentConfigRevision();
    const auto saved = runTaskValue(ProfileApi::save(cloud));
    QVERIFY(saved);
    QCOMPARE(saved->displayName, QStringLiteral(" 王工 "));
    // Saving to the backend leaves the config revision as it was.
    QCOMPARE(agentConfigRevision(), revision);
    QCOMPARE(fx.backend().requestsTo(profilePath).front().body,
             QByteArray(R"({"display_name":"王工","role":null,"industry":null,"client_calling":null,"team_size":null,)"
                        R"("report_detail":null,"tone":null,"extra_notes":null})"));
    UserTierState::reset();
}

} // namespace corvana::test
