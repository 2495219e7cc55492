/*
 * Drives a real LocalAgentBox whose TestRouter answers with scripted delays, views and
 * suggestions, so a whole turn runs without a model. Input goes in through the field, the buttons
 * or send(), and the checks read what the box then reports: busy state, reply text and kind, turn
 * count and suggestion line. A test creates its RouterFixture first and calls markReady() where
 * the turn should get past the data check. Readiness, feature flags, user tier, shell registry and
 * tool executor are process-wide, so what one test changes there has to be put back or reset.
 */
#include "tests/agent/engine/box_test.h"

#include "app/agent/config/agent_standin_page.h"
#include "app/agent/engine/engine_module.h"
#include "app/agent/engine/local_agent_box.h"
#include "app/agent/engine/local_tool_executor.h"
#include "app/ui_kit/styled_label.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/data/local_db/seed_flag.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/engine/router_fixture.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Checks for an exact state, not for "at least one": with `active` false it holds only if send and
// every chip are off, so it is not the negation of the call with true.
bool allActive(const LocalAgentBox &box, bool active)
{
    if (box.sendButton()->isActive() != active)
        return false;
    for (const CorvanaButton *chip : box.chips())
        if (chip->isActive() != active)
            return false;
    return true;
}

} // namespace

void LocalAgentBoxTest::sendOffWhileTurnRuns()
{
    RouterFixture fx;
    // The whole scenario runs once per theme. Each pass has to start from data that is not ready,
    // which is why the last step undoes the ready mark.
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        ThemeController controller(dark ? AppThemeMode::dark : AppThemeMode::light);
        QWidget root;
        root.setAutoFillBackground(true);
        ThemeProvider provider(&controller, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(16, 16, 16, 16);
        // The router has no parent here and is not deleted by the test, because the box takes it
        // over and destroys it with itself. The raw pointer stays usable for scripting while the
        // box lives.
        auto *router = new TestRouter;
        auto *box = new LocalAgentBox([] { return QStringLiteral("default"); }, router, &root);
        layout->addWidget(box);
        layout->addStretch(1);
        root.resize(620, 300);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(box->chips().size(), std::size_t(6));
        QCOMPARE(box->chips()[2]->label(), QStringLiteral("查待跟进"));

        // Before the first import: the router's not-ready refusal.
        box->field()->setText(QStringLiteral("今天要做什么"));
        box->sendButton()->activate();
        // Both conditions are needed, since an idle box without a reply is also how it looks
        // before the turn has done anything.
        QVERIFY(waitUntil([&] { return !box->isBusy() && !box->replyText().isEmpty(); }));
        QVERIFY(box->replyText().startsWith(QStringLiteral("本地数据尚未就绪：")));
        QCOMPARE(box->replyKind(), QStringLiteral("local_unavailable"));
        QTest::qWait(200); // the buttons' fade back in
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("local-agent-box-not-ready") + suffix)));

        // A running turn turns send and the chips off until it ends.
        RouterFixture::markReady();
        // The 300 ms delay holds the turn open long enough to look at it: the 200 ms wait below
        // leaves about 100 ms in which the box must still be busy for the screenshot.
        router->classifyDelay = std::chrono::milliseconds(300);
        router->runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("今日共 3 项行动")); };
        box->chips()[5]->activate();
        QVERIFY(box->isBusy());
        QVERIFY(allActive(*box, false));
        QTest::qWait(200); // still inside the 300 ms turn
        QVERIFY(box->isBusy());
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("local-agent-box-running") + suffix)));
        QVERIFY(waitUntil([&] { return !box->isBusy(); }));
        QVERIFY(allActive(*box, true));
        QCOMPARE(box->replyText(), QStringLiteral("今日共 3 项行动"));
        QCOMPARE(box->replyKind(), QStringLiteral("success"));
        // The refused turn counts as well: one from the send button before the import, one from
        // the chip.
        QCOMPARE(box->turnCount(), 2);
        QTest::qWait(200);
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("local-agent-box-reply") + suffix)));
        // Without this the light pass would start ready and never see the refusal it checks first.
        PreferencesStore::instance().remove(seedDoneKey(QStringLiteral("t1")));
    }
}

void LocalAgentBoxTest::closedBoxMakesItsTurnStale()
{
    RouterFixture fx;
    RouterFixture::markReady();
    auto *router = new TestRouter;
    router->classifyDelay = std::chrono::milliseconds(100);
    router->runnerAnswer = [](bool) { return runView(QStringLiteral("success"), QStringLiteral("好")); };
    // A QPointer becomes null when its object is destroyed, so the router's end can be checked
    // without touching freed memory.
    QPointer<TestRouter> alive(router);
    auto *box = new LocalAgentBox([] { return QStringLiteral("default"); }, router);
    // The task is kept but not waited for, so the turn is still inside its 100 ms delay when the
    // box is deleted.
    auto sending = box->send(QStringLiteral("分析一下最近的客户"), false);
    QVERIFY(box->isBusy());
    delete box; // the router goes with it; the turn must not touch either afterwards
    QVERIFY(!alive);
    // The wait outlasts the delay, giving a turn that wrongly carried on the time to write its
    // history entry.
    QTest::qWait(250);
    QVERIFY(RouterFixture::history(QStringLiteral("default")).empty());
}

void LocalAgentBoxTest::shownOnlyInLocalAgentMode()
{
    RouterFixture fx;
    auto &registry = ShellRegistry::instance();
    // The registry is shared by the process, so it is emptied first and the page finds just the
    // entry registered here.
    registry.reset();
    registerAgentEngineInto(registry);
    {
        AgentStandinPage page;
        QVERIFY(qobject_cast<LocalAgentBox *>(page.localAgentEntry()));
        QVERIFY(!page.localAgentEntry()->isHidden());
        FeatureFlags::setLocalAgent(false);
        page.refreshOnShow();
        QVERIFY(page.localAgentEntry()->isHidden());
    }
    {
        AgentStandinPage page; // built outside the mode: hidden from the start
        QVERIFY(page.localAgentEntry()->isHidden());
        // The window is built before the entered space's mode applies: the box follows it.
        FeatureFlags::setLocalAgent(true);
        QVERIFY(!page.localAgentEntry()->isHidden());
        // The tier is static state, so the old value is put back for the tests that follow. The
        // team tier hides the box even with the feature flag on.
        const UserTier before = UserTierState::current();
        UserTierState::set(UserTier::team);
        QVERIFY(page.localAgentEntry()->isHidden());
        UserTierState::set(before);
    }
    registry.reset();
    // With nothing registered the page has no entry at all, which is different from having a
    // hidden one.
    AgentStandinPage bare;
    QVERIFY(!bare.localAgentEntry());
}

void LocalAgentBoxTest::skillSuggestionLine()
{
    RouterFixture fx;
    RouterFixture::markReady();
    ThemeController controller(AppThemeMode::dark);
    QWidget root;
    ThemeProvider provider(&controller, &root);
    auto *layout = new QVBoxLayout(&root);
    auto *router = new TestRouter;
    auto *box = new LocalAgentBox([] { return QStringLiteral("default"); }, router, &root);
    layout->addWidget(box);
    root.resize(620, 300);
    root.show();
    // isVisible() is true only when the ancestors are shown too, so the checks on the suggestion
    // line need the window on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    router->runnerAnswer = [](bool) { return runView(QStringLiteral("stop"), QStringLiteral("已整理")); };
    router->suggestions = Json::array({{{"missing_tool", "skill_deep_research"},
                                        {"skills", Json::array({{{"id", "mkt_deep_research"}, {"name", "深度研究"}}})}}});
    auto &executor = LocalToolExecutor::instance();
    executor.countUnknownSkill(QStringLiteral("skill_deep_research"));
    runTask(box->send(QStringLiteral("帮我深度研究华兴"), false));
    QCOMPARE(box->replyText(), QStringLiteral("已整理"));
    QVERIFY(box->suggestionLine()->isVisible());
    QCOMPARE(box->suggestionLine()->plainText(),
             QStringLiteral("可安装技能「深度研究」：模型多次调用了未安装的 skill_deep_research"));
    // The turn empties the counts, so a miss recorded before it does not carry over to the next
    // turn.
    QVERIFY(executor.missingSkillCounts().isEmpty());

    // The next reply without suggestions hides the line.
    router->suggestions = Json::array();
    runTask(box->send(QStringLiteral("再看看"), false));
    QVERIFY(!box->suggestionLine()->isVisible());
}

} // namespace corvana::test

#include "moc_box_test.cpp"
