/*
 * Checks the fixed partner tables, the permission selector, the behaviour panel, the settings flow
 * behind them and the model picker. The selector and panel tests build the widget from a state and
 * read back its labels and entries. The flow and picker tests run against the fake backend and
 * check both what is shown and how many requests went out, because a refused or repeated choice
 * must send nothing. Replies arrive through the event loop, so checks on later effects sit inside
 * waitUntil.
 */
#include "tests/agent/partners_models/widgets_test.h"

#include "app/agent/models/agent_model_selector.h"
#include "app/agent/models/local_model_store.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/partners/partner_tables.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace corvana::test;
namespace routes = corvana::test::agent_config_routes;

namespace {

Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

// Passed to the flow as its trust question: it agrees at once, so no dialog opens and the test
// does not block.
QCoro::Task<bool> answerYes(QWidget *)
{
    co_return true;
}

template<typename T>
T *findNamed(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

} // namespace

// Pins down the counts and the order of the tables, so adding a tool or a group means changing the
// numbers here. save_memory is the sole entry of the last group.
void PartnerModelWidgetsTest::tables()
{
    const auto &groups = groupedToolCatalog();
    QCOMPARE(groups.size(), std::size_t(9));
    QCOMPARE(groups.back().label, QStringLiteral("其它"));
    QCOMPARE(groups.back().toolIds, QStringList{QStringLiteral("save_memory")});
    QCOMPARE(groups.front().toolIds.first(), QStringLiteral("search_clients"));
    QCOMPARE(toolCatalog().size(), std::size_t(48));
    QCOMPARE(avatarEmoji(QStringLiteral("preset_3")), QStringLiteral("🎯"));
    // An id outside the table and a missing avatar share the same fallback emoji.
    QCOMPARE(avatarEmoji(QStringLiteral("preset_9")), QStringLiteral("💬"));
    QCOMPARE(avatarEmoji(std::nullopt), QStringLiteral("💬"));
    // The slash that ends the base and the one that starts the path become a single one. A full
    // address is returned unchanged, and a preset id has no image address.
    QCOMPARE(avatarImageUrl(QStringLiteral("/a.png"), QStringLiteral("https://h/")), QStringLiteral("https://h/a.png"));
    QCOMPARE(avatarImageUrl(QStringLiteral("http://x/a.png"), QStringLiteral("https://h/")), QStringLiteral("http://x/a.png"));
    QVERIFY(!avatarImageUrl(QStringLiteral("preset_1"), QStringLiteral("https://h")));
    QCOMPARE(depthTierFor(QStringLiteral("custom")), QStringLiteral("baseline"));
    QCOMPARE(depthTierFor(QStringLiteral("data_insight")), QStringLiteral("enhanced"));
    // The tier is held both in the preset and behind depthTierFor(); this keeps the two in step.
    for (const PartnerPreset &preset : partnerPresets())
        QCOMPARE(preset.depthTier, depthTierFor(preset.category));
    const PartnerPreset &custom = partnerPresets().back();
    QCOMPARE(custom.id, QStringLiteral("custom"));
    QVERIFY(custom.toolIds && custom.toolIds->isEmpty()); // no tool, not every tool
    QVERIFY(!partnerPresets().front().toolIds);
}

// First the company has switched automatic writing off: the trust entry is disabled, and choosing
// it by name must not reach the callback either. Then local mode: the stored level is efficient,
// yet the selector shows and ticks confirmation first.
void PartnerModelWidgetsTest::selectorStates()
{
    QList<AgentPermissionMode> asked;
    PermissionModeSelector::State off;
    off.level = QStringLiteral("standard");
    off.trustAllowed = false;
    PermissionModeSelector selector(off, [&](AgentPermissionMode m) { asked << m; });
    QCOMPARE(selector.tip(), QStringLiteral("企业已关闭自动写入"));
    const auto entries = selector.menuEntries();
    QCOMPARE(entries.at(1).label, QStringLiteral("信任并自动（企业已关闭）"));
    QVERIFY(!entries.at(1).enabled);
    selector.choose(QStringLiteral("trust"));
    QVERIFY(asked.isEmpty());

    PermissionModeSelector::State local;
    local.level = QStringLiteral("efficient");
    local.localMode = true;
    selector.setState(local);
    QCOMPARE(selector.label(), QStringLiteral("操作前确认"));
    QCOMPARE(selector.tip(), QStringLiteral("本地模式下，AI 写入前始终需要你确认"));
    QCOMPARE(selector.menuEntries().size(), qsizetype(3));
    QVERIFY(!selector.menuEntries().at(2).enabled);
    QVERIFY(selector.menuEntries().at(0).ticked);

    QCOMPARE(PermissionModeSelector::labelWidthFor(std::nullopt), 140);
    // 180 gives 108, which is 72 less, while 100 gives 0 and not 28: a small width leaves the
    // label no room at all. With no width known it is 140.
    QCOMPARE(PermissionModeSelector::labelWidthFor(100), 0);
    QCOMPARE(PermissionModeSelector::labelWidthFor(180), 108);
    QVERIFY(PermissionModeSelector::compactFor(700, 100));
}

void PartnerModelWidgetsTest::panelAndGate()
{
    PartnersModelsFixture fx;
    AgentSettings stored;
    stored.auto_mode = QStringLiteral("standard");
    QList<AgentSettings> changes;
    // The stored level is standard, but with automatic writing closed the panel shows cautious,
    // hides the switches and ignores a new choice, so the callback does not run.
    AgentBehaviourPanel panel(stored, [&](AgentSettings s) { changes << s; }, false, false);
    QCOMPARE(panel.shownLevel(), QStringLiteral("cautious"));
    QCOMPARE(panel.description(), QStringLiteral("企业已关闭自动写入"));
    QVERIFY(!panel.switchesShown());
    panel.chooseLevel(QStringLiteral("efficient"));
    QVERIFY(changes.isEmpty());

    // The panel's trust choice asks the same question as the selector.
    routes::routeSettings(fx.backend, parsed(R"({"auto_mode":"cautious"})"));
    // This route would accept the change. The level staying cautious therefore comes from the
    // refused question and not from a failed request.
    routes::routeSettingsUpdate(fx.backend, parsed(R"({"auto_mode":"standard"})"));
    QWidget host;
    host.show();
    int asked = 0;
    AgentSettingsFlow flow(&host, [&asked](QWidget *) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    });
    QVERIFY(runTask(flow.load(QStringLiteral("p1"))));
    // Built from the loaded cautious settings, so the save raises the level to standard, the step
    // that has to be confirmed.
    AgentSettings next = flow.settings().withAutoMode(QStringLiteral("standard"));
    QVERIFY(runTask(flow.saveFromPanel(next)));
    QCOMPARE(asked, 1);
    QCOMPARE(flow.settings().auto_mode, QStringLiteral("cautious"));
    QCOMPARE(fx.backend.countTo(routes::settingsPath), 1); // the load only

    // "不再提示" with "继续": no dialog the next time.
    PreferencesStore::instance().setBool(QString::fromLatin1(trustHintDismissedKey), true);
    QVERIFY(runTaskValue(confirmTrustAutoMode(nullptr)));
}

// The flow shows the new level while it saves and has to return to the old one when the server
// answers 500.
void PartnerModelWidgetsTest::flowSaveFailureRollsBack()
{
    PartnersModelsFixture fx;
    routes::routeSettings(fx.backend, parsed(R"({"auto_mode":"standard"})"));
    routes::routeSettingsUpdate(fx.backend, parsed(R"({"detail":"服务繁忙"})"), 500);
    QWidget host;
    host.show();
    AgentSettingsFlow flow(&host, answerYes);
    QVERIFY(runTask(flow.load(QStringLiteral("p1"))));
    QList<bool> savingSeen;
    // Records the saving flag at each change signal. The flag is off again by the time the task
    // ends, so this is the way to see that it was on in between.
    connect(&flow, &AgentSettingsFlow::changed, &flow, [&] { savingSeen << flow.settingsSaving(); });
    QVERIFY(runTask(flow.changePermission(AgentPermissionMode::confirmBefore)));
    QCOMPARE(flow.settings().auto_mode, QStringLiteral("standard"));
    QVERIFY(!flow.settingsSaving());
    QVERIFY(savingSeen.contains(true));
    // Choosing what is already set sends nothing.
    const int before = fx.backend.countTo(routes::settingsPath);
    // Trusting maps standard to standard, so there is nothing to send. This relies on the rollback
    // above: from cautious the same call would be a real change.
    QVERIFY(runTask(flow.changePermission(AgentPermissionMode::trustAuto)));
    QCOMPARE(fx.backend.countTo(routes::settingsPath), before);
}

// The partner is switched while the first load is still running. The late reply for "slow" must
// not replace the settings or the partner id of "fast".
void PartnerModelWidgetsTest::flowDropsLateLoad()
{
    PartnersModelsFixture fx;
    auto hold = std::make_shared<ReplyHold>();
    // One handler serves both loads and tells them apart by partner_id. The reply for "slow" is
    // kept back until the hold is released, which fixes the order of arrival.
    fx.backend.route("GET", routes::settingsPath, [hold](const RecordedRequest &r) {
        if (r.query(QStringLiteral("partner_id")) == u"slow")
            return FakeReply::json(QByteArray(R"({"auto_mode":"efficient"})")).heldBy(hold);
        return FakeReply::json(QByteArray(R"({"auto_mode":"standard"})"));
    });
    QWidget host;
    AgentSettingsFlow flow(&host, answerYes);
    auto slow = flow.load(QStringLiteral("slow"));
    QVERIFY(runTask(flow.load(QStringLiteral("fast"))));
    hold->release();
    // The late reply must have been handled before the checks, or they would pass without testing
    // it.
    QVERIFY(waitUntil([&] { return slow.isReady(); }));
    QCOMPARE(flow.settings().auto_mode, QStringLiteral("standard"));
    QCOMPARE(flow.partnerId(), QStringLiteral("fast"));
}

// The stages build on each other: the pending choice and the device selection left by one are the
// start of the next. The inner braces destroy each offline picker before the following stage
// changes the stores or the routes.
void PartnerModelWidgetsTest::pickerStates()
{
    PartnersModelsFixture fx;
    // Offline, nothing on the device: "Auto"; with a device selection: the offline text.
    {
        AgentModelSelector picker;
        QVERIFY(waitUntil([&] { return picker.isOffline(); }));
        QCOMPARE(picker.text(), QStringLiteral("Auto"));
        // Built before the space's mode: the local badge follows it.
        auto *badge = picker.findChild<QWidget *>(QStringLiteral("agent_model_local_badge"));
        // Local mode and tier are process-wide, so their values are kept and put back for the
        // tests that follow.
        const bool wasLocal = FeatureFlags::isLocalMode();
        const UserTier tier = UserTierState::current();
        FeatureFlags::setLocalMode(false);
        QVERIFY(badge->isHidden());
        UserTierState::set(UserTier::free);
        FeatureFlags::setLocalMode(true);
        QVERIFY(!badge->isHidden());
        FeatureFlags::setLocalMode(wasLocal);
        UserTierState::set(tier);
    }
    // With no model list to look it up in, the picker cannot name "m9", so a general offline text
    // stands for it.
    QVERIFY(runTask(local_models::writeSelectedLocalModelId(QStringLiteral("m9"))));
    {
        AgentModelSelector picker;
        QVERIFY(waitUntil([&] { return picker.isOffline() && picker.selectedId(); }));
        QCOMPARE(picker.text(), QStringLiteral("本地模型（离线）"));
        // Auto offline: pending "__auto__" and the device selection cleared.
        QVERIFY(runTask(picker.select(std::nullopt)));
        QCOMPARE(readPendingModelSelection(), QStringLiteral("__auto__"));
        QVERIFY(waitUntil([&] { return !fx.keychain->items.contains(QStringLiteral("local_llm_selected_model_id")); }));
    }

    // Online: a binding to a disabled model shows Auto and clears the device's choice; the
    // pending Auto goes out once as null.
    routes::routeModels(fx.backend, Json::array({routes::modelJson(QStringLiteral("m1"), QStringLiteral("深度"), false),
                                                 routes::modelJson(QStringLiteral("m2"), QStringLiteral("通义"))}));
    // The agent_chat group is bound to m1, the disabled model, while m2 is the one that can be
    // chosen. That is why a single model is listed below.
    routes::routeBindings(fx.backend, parsed(R"([{"ability_group":"agent_chat","user_model_id":"m1"}])"));
    routes::routeBindingSave(fx.backend);
    // The offline choice of Auto removed the device selection, so it is written again to show that
    // the online load clears it too.
    QVERIFY(runTask(local_models::writeSelectedLocalModelId(QStringLiteral("m1"))));
    AgentModelSelector picker;
    picker.show();
    QVERIFY(waitUntil([&] { return !picker.isOffline() && !picker.models().empty(); }));
    // The pending Auto is sent by that load, after the list is in.
    QVERIFY(waitUntil([&] { return !readPendingModelSelection(); }));
    QCOMPARE(picker.text(), QStringLiteral("Auto"));
    QCOMPARE(picker.models().size(), std::size_t(1));
    QVERIFY(waitUntil([&] { return !fx.keychain->items.contains(QStringLiteral("local_llm_selected_model_id")); }));
    // Counted once the pending choice has gone out, so that request cannot be mistaken for one
    // sent by the select() below.
    const int saves = fx.backend.requestsTo(routes::bindingsPath).size();
    // The ticked entry sends nothing.
    QVERIFY(runTask(picker.select(std::nullopt)));
    QCOMPARE(int(fx.backend.requestsTo(routes::bindingsPath).size()), saves);
    // A model without a device key still switches.
    QVERIFY(runTask(picker.select(QStringLiteral("m2"))));
    QCOMPARE(picker.text(), QStringLiteral("通义"));
}

#include "moc_widgets_test.cpp"
