/*
 * Checks how partner records and autonomy settings are read, sent, cached and stored. Tests that
 * make calls or touch preferences create PartnersModelsFixture first; the call tests set a route,
 * run the coroutine to its end and then look at the result and at the request the backend
 * recorded. Several cache and pin tests pass in their own loader coroutine and hold it on a
 * PinGate, so that a second call, a list change, a timeout or a toggle falls while the load is
 * still running.
 */
#include "tests/agent/partners_models/partners_test.h"

#include "app/agent/partners/agent_settings.h"
#include "app/agent/partners/partner.h"
#include "app/agent/partners/partner_api.h"
#include "app/agent/partners/partner_detail_cache.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/partners/partner_pins.h"
#include "app/core/json_reader.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace corvana;
using namespace corvana::test;
namespace routes = corvana::test::agent_config_routes;

namespace {

// Dereferences the parse result unchecked, so the text must be valid JSON; the callers pass
// literals.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

// Hands out a pin set only when told to, as a slow store would.
class PinGate : public QObject
{
    Q_OBJECT
public:
    QSet<QString> pins;
    // A signal is not remembered: it resumes the coroutines already waiting on opened(), and one
    // that starts to wait later needs another open().
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

} // namespace

// "flags" is one expected value for is_preset, is_archived and is_pinned together. "hasTools" and
// "tools" are separate columns because a null tool list must stay apart from an empty one: null
// gives no value, [] gives a value with no entries.
void PartnersTest::reader_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("tier");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("flags");
    QTest::addColumn<bool>("hasTools");
    QTest::addColumn<QStringList>("tools");
    QTest::newRow("defaults, tools null") << QByteArray(R"({"id":"a","tool_ids_json":null})") << QStringLiteral("custom")
                                          << QStringLiteral("baseline") << QStringLiteral("open") << false << false << QStringList();
    QTest::newRow("empty tools") << QByteArray(R"({"id":"a","tool_ids_json":[]})") << QStringLiteral("custom") << QStringLiteral("baseline")
                                 << QStringLiteral("open") << false << true << QStringList();
    // The tool list mixes a number and a string; the reader turns both into strings, so [1,"x"] is
    // expected as "1", "x".
    QTest::newRow("mixed tools, all set")
        << QByteArray(R"({"id":"a","tool_ids_json":[1,"x"],"partner_kind":"sales_coach","depth_tier":"enhanced",)"
                      R"("tool_policy":"strict","is_preset":true,"is_archived":true,"is_pinned":true})")
        << QStringLiteral("sales_coach") << QStringLiteral("enhanced") << QStringLiteral("strict") << true << true << QStringList{QStringLiteral("1"), QStringLiteral("x")};
}

void PartnersTest::reader()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, tier);
    QFETCH(QString, policy);
    QFETCH(bool, flags);
    QFETCH(bool, hasTools);
    QFETCH(QStringList, tools);
    // Taken before the record is read, so a created_at filled in by the reader cannot be earlier
    // than this.
    const DateTime before = DateTime::now();
    const Partner p = Partner::fromJson(*json::parse(body));
    QCOMPARE(p.partner_kind, kind);
    QCOMPARE(p.depth_tier, tier);
    QCOMPARE(p.tool_policy, policy);
    QCOMPARE(p.is_preset, flags);
    QCOMPARE(p.is_archived, flags);
    QCOMPARE(p.is_pinned, flags);
    QCOMPARE(p.tool_ids_json.has_value(), hasTools);
    QCOMPARE(p.tool_ids_json.value_or(QStringList()), tools);
    // No "created_at": the reading time.
    QVERIFY(p.created_at.microsecondsSinceEpoch() >= before.microsecondsSinceEpoch());
    // The config made from the partner must keep the difference between no tool list and an empty
    // one.
    QCOMPARE(PartnerConfig::of(p).tool_ids.has_value(), hasTools);
}

// One bad entry must not cost the whole list. Entry b has the string "true" where a boolean
// belongs, so it is dropped with one log line, and a and c move together at indexes 0 and 1.
void PartnersTest::listSkipsUnreadablePartner()
{
    PartnersModelsFixture fx;
    routes::routePartners(fx.backend, parsed(R"([{"id":"a","display_name":"甲"},)"
                                             R"({"id":"b","is_archived":"true"},)"
                                             R"({"id":"c","display_name":"丙"}])"));
    const auto list = runTaskValue(listPartners());
    QVERIFY(list);
    QCOMPARE(list->size(), std::size_t(2));
    QCOMPARE(list->at(0).id, QStringLiteral("a"));
    QCOMPARE(list->at(1).id, QStringLiteral("c"));
    QCOMPARE(PartnersModelsFixture::logCount(QStringLiteral("跳过无法读取的搭档")), 1);
    const auto sent = fx.backend.requestsTo(routes::partnersPath).front();
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(sent.query(QStringLiteral("include_archived")), QStringLiteral("true"));

    // Not a list, or a failed call: none.
    routes::routePartners(fx.backend, parsed(R"({"items":[]})"));
    // The reply is valid JSON, but an object instead of an array, so the result is none and not an
    // empty list.
    QVERIFY(!runTaskValue(listPartners()));
    routes::routePartners(fx.backend, Json::array(), 500);
    QVERIFY(!runTaskValue(listPartners()));
}

void PartnersTest::partnerCallsSendDeviceAndEncodedId()
{
    PartnersModelsFixture fx;
    const QString path = routes::partnersPath + QStringLiteral("/p1");
    const QByteArray body = json::dumpBytes(routes::partnerJson(QStringLiteral("p1"), QStringLiteral("新名")));
    fx.backend.route("PATCH", path, FakeReply::json(body));
    fx.backend.route("POST", path + QStringLiteral("/archive"), FakeReply::json(body));
    fx.backend.route("DELETE", path, FakeReply::json(QByteArray(), 204));
    // The body is a readable partner, but the status is 404: fetchPartnerDetail must go by the
    // status and give none.
    fx.backend.route("GET", path, FakeReply::json(body, 404));

    const auto renamed = runTaskValue(updatePartnerName(QStringLiteral("p1"), QStringLiteral("新名")));
    QVERIFY(renamed);
    QCOMPARE(renamed->display_name, QStringLiteral("新名"));
    const auto patch = fx.backend.requestsTo(path).front();
    QCOMPARE(patch.method, QByteArray("PATCH"));
    QCOMPARE(patch.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The whole body is compared, so a rename that also sent other fields would fail here.
    QVERIFY(*json::parse(patch.body) == parsed(R"({"display_name":"新名"})"));
    QVERIFY(runTaskValue(archivePartner(QStringLiteral("p1"))));
    // Any 2xx deletes; a failed activation is false, not a throw.
    QVERIFY(runTaskValue(deletePartner(QStringLiteral("p1"))));
    QVERIFY(!runTaskValue(activatePartner(QStringLiteral("p1"))));
    QVERIFY(!runTaskValue(fetchPartnerDetail(QStringLiteral("p1"))));
}

// An empty id must give none without reaching the loader, and two calls for the same id made
// during one fetch must share its result.
void PartnersTest::cacheEmptyIdAndCoalescing()
{
    int fetches = 0;
    auto gate = std::make_shared<PinGate>();
    // The id is taken by value so that the coroutine frame owns it across co_await; a reference
    // could dangle once the caller has moved on. The fetch count is raised before the wait, so it
    // shows started fetches and not finished ones.
    PartnerDetailCache cache([&fetches, gate](QString id) -> QCoro::Task<std::optional<Partner>> {
        ++fetches;
        co_await qCoro(gate.get(), &PinGate::opened);
        Partner p;
        p.id = id;
        p.system_prompt = QStringLiteral("提示");
        co_return p;
    });
    QVERIFY(!runTaskValue(cache.get(QString())));
    QCOMPARE(fetches, 0);

    std::optional<PartnerConfig> first;
    std::optional<PartnerConfig> second;
    auto a = [&]() -> QCoro::Task<> { first = co_await cache.get(QStringLiteral("p1")); };
    auto b = [&]() -> QCoro::Task<> { second = co_await cache.get(QStringLiteral("p1")); };
    // A QCoro::Task starts at once and runs to its first suspension. After these two lines both
    // calls are waiting, which has to be so before the gate opens, and the count of 1 shows that
    // the second joined the first fetch.
    auto ta = a();
    auto tb = b();
    QCOMPARE(fetches, 1);
    gate->open();
    QVERIFY(waitUntil([&] { return first && second; }));
    QCOMPARE(first->system_prompt, QStringLiteral("提示"));
    QCOMPARE(second->id, first->id);
    QCOMPARE(second->system_prompt, first->system_prompt);
    // The same generation: no second request.
    QVERIFY(runTaskValue(cache.get(QStringLiteral("p1"))));
    QCOMPARE(fetches, 1);
}

// A result that was requested before a list change still reaches its caller, but must not be
// served to later calls. The first fetch is number 1 and waits at the gate; the list is replaced;
// the next get() starts fetch 2, whose prompt is "2".
void PartnersTest::cacheRefetchesAfterListChangeDuringFetch()
{
    int fetches = 0;
    auto gate = std::make_shared<PinGate>();
    PartnerDetailCache cache([&fetches, gate](QString id) -> QCoro::Task<std::optional<Partner>> {
        ++fetches;
        // Waits on the first fetch alone, so the second get() can finish without another open().
        if (fetches == 1)
            co_await qCoro(gate.get(), &PinGate::opened);
        Partner p;
        p.id = id;
        p.system_prompt = QString::number(fetches);
        co_return p;
    });
    // The model is given the cache so that replacing its list can mark the cached entries stale.
    // Its pin loader returns an empty set at once and plays no part here.
    PartnerListModel model(&cache, [] () -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); });
    std::optional<PartnerConfig> got;
    auto run = [&]() -> QCoro::Task<> { got = co_await cache.get(QStringLiteral("p1")); };
    auto running = run();
    // The list is replaced while the fetch runs: its entry is stale at once.
    model.setPartners({});
    gate->open();
    QVERIFY(waitUntil([&] { return got.has_value(); }));
    const auto again = runTaskValue(cache.get(QStringLiteral("p1")));
    QCOMPARE(fetches, 2);
    QCOMPARE(again->system_prompt, QStringLiteral("2"));
}

// A refresh that takes too long must fall back to the last good config instead of giving none. The
// first fetch returns at once and fills the cache, invalidate() makes the next get() fetch again,
// and that fetch waits on a gate nobody opens until the 50 ms limit ends the wait.
void PartnersTest::cacheTimeoutKeepsPreviousConfig()
{
    PartnersModelsFixture fx;
    int fetches = 0;
    auto never = std::make_shared<PinGate>();
    PartnerDetailCache cache([&fetches, never](QString id) -> QCoro::Task<std::optional<Partner>> {
        ++fetches;
        if (fetches > 1)
            co_await qCoro(never.get(), &PinGate::opened);
        Partner p;
        p.id = id;
        p.system_prompt = QStringLiteral("第一次");
        co_return p;
    });
    cache.setTimeLimitForTests(std::chrono::milliseconds(50));
    QCOMPARE(runTaskValue(cache.get(QStringLiteral("p1")))->system_prompt, QStringLiteral("第一次"));
    cache.invalidate();
    const auto kept = runTaskValue(cache.get(QStringLiteral("p1")));
    // Two fetches prove that the refresh was tried; without this check a cache that ignored
    // invalidate() would pass too.
    QCOMPARE(fetches, 2);
    QVERIFY(kept);
    QCOMPARE(kept->system_prompt, QStringLiteral("第一次"));
    QCOMPARE(PartnersModelsFixture::logCount(QStringLiteral("获取搭档配置失败，沿用上一次取到的配置")), 1);
}

// Once the device's pins are loaded they decide in both directions: A arrives pinned from the
// server and loses the flag, B arrives unpinned and gains it.
void PartnersTest::loadedPinsBeatServerFlags()
{
    PartnersModelsFixture fx;
    savePinnedPartners({QStringLiteral("B")});
    PartnerListModel model;
    // The list must be set after the pins are in, since this test is about loaded pins;
    // twoTogglesBeforePinsLoad covers the other order.
    QVERIFY(waitUntil([&] { return model.pinsLoaded(); }));
    Partner a;
    a.id = QStringLiteral("A");
    a.is_pinned = true;
    Partner b;
    b.id = QStringLiteral("B");
    model.setPartners({a, b});
    QVERIFY(!model.partner(QStringLiteral("A"))->is_pinned);
    QVERIFY(model.partner(QStringLiteral("B"))->is_pinned);
}

// Toggles made before the stored pins arrive are shown at once and must still hold after the load.
// Here they cancel out: A is pinned, then unpinned, the stored set arrives empty, and A has to end
// unpinned both in the model and in the preferences.
void PartnersTest::twoTogglesBeforePinsLoad()
{
    PartnersModelsFixture fx;
    auto gate = std::make_shared<PinGate>();
    // Holds the stored pins back until the gate opens, which gives the test time for both toggles.
    // No detail cache is needed, hence the null pointer.
    PartnerListModel model(nullptr, [gate]() -> QCoro::Task<QSet<QString>> {
        co_await qCoro(gate.get(), &PinGate::opened);
        co_return QSet<QString>();
    });
    Partner a;
    a.id = QStringLiteral("A");
    model.setPartners({a});
    model.togglePin(QStringLiteral("A"));
    QVERIFY(model.partner(QStringLiteral("A"))->is_pinned); // shown at once
    model.togglePin(QStringLiteral("A"));
    gate->open();
    QVERIFY(waitUntil([&] { return model.pinsLoaded(); }));
    // Lets work that is still queued after the load run, so that a late change to the pin or the
    // stored list would show in the checks below.
    QCoreApplication::processEvents();
    QVERIFY(!model.partner(QStringLiteral("A"))->is_pinned);
    QCOMPARE(PreferencesStore::instance().getStringList(QString::fromLatin1(partnerPinsKey)), QStringList());
    QCOMPARE(loadPinnedPartners(), QSet<QString>());
}

void PartnersTest::settingsReader()
{
    const AgentSettings s = AgentSettings::fromJson(Json::object());
    QCOMPARE(s, AgentSettings());
    QCOMPARE(s.auto_mode, QStringLiteral("cautious"));
    QVERIFY(s.trust_auto_allowed);
    QVERIFY(!s.save_followup_auto && !s.save_war_report_auto && !s.save_action_auto);
    // A missing key takes its default, but a key of the wrong type throws: the string "no" is not
    // read as false.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)AgentSettings::fromJson(parsed(R"({"trust_auto_allowed":"no"})")));
    // These tests use five settings fields, yet four are written; localSettingsKeepForeignKeys
    // shows trust_auto_allowed left out of the stored object.
    QCOMPARE(s.toJson().size(), std::size_t(4));
}

void PartnersTest::withAutoMode_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("switchesKept");
    QTest::newRow("cautious clears") << QStringLiteral("cautious") << false;
    QTest::newRow("efficient keeps") << QStringLiteral("efficient") << true;
    QTest::newRow("standard keeps") << QStringLiteral("standard") << true;
}

// Starts with the three switches on and trust_auto_allowed off, the opposite of the defaults, so
// that a copy which fell back to defaults would be noticed. Choosing cautious turns the switches
// off, other levels keep them, and no level touches trust_auto_allowed.
void PartnersTest::withAutoMode()
{
    QFETCH(QString, level);
    QFETCH(bool, switchesKept);
    AgentSettings s;
    s.auto_mode = QStringLiteral("standard");
    s.save_followup_auto = s.save_war_report_auto = s.save_action_auto = true;
    s.trust_auto_allowed = false;
    const AgentSettings next = s.withAutoMode(level);
    QCOMPARE(next.auto_mode, level);
    QCOMPARE(next.save_followup_auto, switchesKept);
    QCOMPARE(next.save_war_report_auto, switchesKept);
    QCOMPARE(next.save_action_auto, switchesKept);
    QVERIFY(!next.trust_auto_allowed);
}

// Confirming maps to cautious. Trusting keeps a level that already allows it, so efficient is not
// lowered to standard; cautious and an unknown level such as "turbo" become standard.
void PartnersTest::autoModeForPermission_data()
{
    QTest::addColumn<bool>("trust");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    QTest::newRow("confirm from efficient") << false << QStringLiteral("efficient") << QStringLiteral("cautious");
    QTest::newRow("trust keeps efficient") << true << QStringLiteral("efficient") << QStringLiteral("efficient");
    QTest::newRow("trust keeps standard") << true << QStringLiteral("standard") << QStringLiteral("standard");
    QTest::newRow("trust from cautious") << true << QStringLiteral("cautious") << QStringLiteral("standard");
    QTest::newRow("trust from unknown") << true << QStringLiteral("turbo") << QStringLiteral("standard");
}

void PartnersTest::autoModeForPermission()
{
    QFETCH(bool, trust);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    // The namespace is needed: inside the member function the bare name would find the test slot
    // itself, which takes no arguments.
    QCOMPARE(corvana::autoModeForPermission(trust ? AgentPermissionMode::trustAuto : AgentPermissionMode::confirmBefore,
                                            current),
             expected);
}

void PartnersTest::settingsCalls()
{
    PartnersModelsFixture fx;
    routes::routeSettings(fx.backend, parsed(R"({"auto_mode":"standard","trust_auto_allowed":false})"));
    const auto loaded = runTaskValue(getAgentSettings(QStringLiteral("p1")));
    QVERIFY(loaded);
    QCOMPARE(loaded->auto_mode, QStringLiteral("standard"));
    QVERIFY(!loaded->trust_auto_allowed);
    // The load and the update use the same path. The load came first, so front() is the load here
    // and back() further down is the update.
    QCOMPARE(fx.backend.requestsTo(routes::settingsPath).front().query(QStringLiteral("partner_id")), QStringLiteral("p1"));

    routes::routeSettingsUpdate(fx.backend, parsed(R"({"auto_mode":"efficient"})"));
    AgentSettingsUpdate update;
    update.level = QStringLiteral("efficient");
    update.partnerId = QStringLiteral("p1");
    update.saveActionAuto = true;
    QCOMPARE(runTaskValue(updateAgentSettings(update))->auto_mode, QStringLiteral("efficient"));
    const auto patch = fx.backend.requestsTo(routes::settingsPath).back();
    // The body holds the level and the one switch that was set. The two switches left unset are
    // absent rather than sent as false, and the partner id is not part of the body.
    QVERIFY(*json::parse(patch.body) == parsed(R"({"auto_mode":"efficient","save_action_auto":true})"));

    // An HTTP error reaches the caller (the flow shows its text); a bad body is none.
    routes::routeSettingsUpdate(fx.backend, Json::object(), 500);
    QVERIFY_THROWS_EXCEPTION(HttpError, (void)runTaskValue(updateAgentSettings(update)));
    routes::routeSettingsUpdate(fx.backend, parsed(R"({"auto_mode":3})"));
    QVERIFY(!runTaskValue(updateAgentSettings(update)));
}

// Saving merges into the stored object: "theme" is not a settings field and must survive, while
// auto_mode is overwritten and the three switches are added.
void PartnersTest::localSettingsKeepForeignKeys()
{
    PartnersModelsFixture fx;
    PreferencesStore::instance().setString(QStringLiteral("agent_settings_v1_p1"),
                                           QStringLiteral(R"({"theme":"dark","auto_mode":"cautious"})"));
    AgentSettings s;
    s.auto_mode = QStringLiteral("efficient");
    s.save_followup_auto = true;
    s.trust_auto_allowed = false;
    saveLocalAgentSettings(QStringLiteral("p1"), s);
    const Json stored = *json::parse(*PreferencesStore::instance().getString(QStringLiteral("agent_settings_v1_p1")));
    QVERIFY(stored == parsed(R"({"theme":"dark","auto_mode":"efficient","save_followup_auto":true,)"
                             R"("save_war_report_auto":false,"save_action_auto":false})"));
    const auto back = loadLocalAgentSettings(QStringLiteral("p1"));
    QCOMPARE(back->auto_mode, QStringLiteral("efficient"));
    // It was saved as false but is not stored, so reading it back gives the default, true. A local
    // copy therefore cannot carry the company's ban.
    QVERIFY(back->trust_auto_allowed);
    // The key is the prefix plus the partner id, so an empty id would write to the bare prefix.
    // Saving must do nothing and loading must give none.
    saveLocalAgentSettings(QString(), s);
    QVERIFY(!loadLocalAgentSettings(QString()));
    QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("agent_settings_v1_")));
}

#include "partners_test.moc"

#include "moc_partners_test.cpp"
