/*
 * Drives the skill settings page and the skill detail dialog through their public methods and
 * checks what they show, store and request. A page test usually routes the cloud skill list on a
 * fake backend, seeds local skills and groups in the shared SkillStore, builds a PageHost and
 * waits for its first load. Seeding comes first because the page takes its content from both
 * sources while loading. Page actions are coroutine tasks: a test either runs one to its end, or
 * starts it, answers the dialog it opens, and then runs it out. Agent mode, tier and shell hooks
 * are process-wide, so tests that change them put them back or rely on init().
 */
#include "skills_fixture.h"
#include "skills_test.h"

#include "app/account/device_flow.h"
#include "app/agent/skills/skill_detail_dialog.h"
#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/core/preferences_store.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_skill_routes.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace corvana::test {

namespace {

// The tests count requests to this path: an unchanged count shows that an action caused no reload,
// and one more shows exactly one reload.
const QString kCloudSkillsPath = QStringLiteral("/api/v1/agent/skills");

// A page in a themed window, loaded.
struct PageHost
{
    explicit PageHost(bool dark = false, QSize size = QSize(1280, 860))
        : host(dark, size)
    {
        // The window's layout gives the page a parent, so the window deletes it. The pointer kept
        // here owns nothing.
        page = new SkillSettingsPage(true);
        host.window.layout()->addWidget(page);
    }

    // Shows the window and waits until the page reports no load in progress. A failed load ends
    // the wait just as a good one does, so a true result says nothing about errorText().
    bool showLoaded()
    {
        return host.show() && waitUntil([this] { return !page->isLoading(); });
    }

    // Owns the window and with it the page. When a PageHost leaves its scope the page is gone too,
    // which tabRequests() depends on.
    ThemedHost host;
    SkillSettingsPage *page = nullptr;
};

// The first catalogue entry whose command appears in neither its name nor its description.
MarketSkill entryFoundOnlyByCommand()
{
    // Chosen by property and not by id, so the search test keeps its meaning when catalogue
    // entries are added or reordered.
    for (const MarketSkill &entry : marketSkillCatalogue())
        if (!entry.name.toLower().contains(entry.command) && !entry.description.toLower().contains(entry.command))
            return entry;
    // No such entry: the result has an empty id, which the caller checks before using it.
    return {};
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the
// membership.
QStringList itemIds(const QList<SkillCardItem> &items)
{
    QStringList ids;
    for (const SkillCardItem &item : items)
        ids << item.id;
    return ids;
}

// Returns the first chip with exactly this label, or null if the row has none. Tests look a chip
// up again after a change to groups or skills and do not keep an old pointer, since the row may
// have been rebuilt.
SkillFilterChip *chipNamed(SkillSettingsPage *page, const QString &label)
{
    for (SkillFilterChip *chip : page->groupChips())
        if (chip->label() == label)
            return chip;
    return nullptr;
}

// Types into the text dialog on top and presses its button.
bool answerTextDialog(const QString &text, const QString &button)
{
    // The dialog is opened by a task already under way and may not exist yet, so wait for its text
    // field before typing.
    if (!waitUntil([] { return topmostDialogContent<FormTextField>() != nullptr; }))
        return false;
    topmostDialogContent<FormTextField>()->setText(text);
    CorvanaButton *press = dialogButton(button);
    if (!press)
        return false;
    // Returning true means the button was pressed, not that the dialog closed. A refused text
    // leaves it open, and the caller still has to run out the task that opened it.
    press->activate();
    return true;
}

// For dialogs that ask without a text field. False means that no button with this label appeared
// in time.
bool confirmTopDialog(const QString &button)
{
    if (!waitUntil([&button] { return dialogButton(button) != nullptr; }))
        return false;
    dialogButton(button)->activate();
    return true;
}

} // namespace

// Qt Test calls this before each test function and each data row. The hooks cleared here are
// process-wide and some tests install lambdas that capture local variables by reference, so a hook
// left over from an earlier test would point at dead objects. The URL opener is not among them;
// rights() resets that itself.
void SkillPageTest::init()
{
    setFolderChooser({});
    setFileRevealer({});
    DesktopShellBridge::instance().clear();
}

void SkillPageTest::rights_data()
{
    QTest::addColumn<QString>("role"); // empty: signed out
    QTest::addColumn<bool>("dark");
    // One theme is enough for this row, since it leaves the test before any picture is saved.
    QTest::newRow("signed out") << QString() << false;
    QTest::newRow("member, light") << QStringLiteral("member") << false;
    QTest::newRow("member, dark") << QStringLiteral("member") << true;
    QTest::newRow("owner, light") << QStringLiteral("owner") << false;
    QTest::newRow("owner, dark") << QStringLiteral("owner") << true;
}

// Takes one page through three stages: no skills, then one cloud and one local skill, then the
// market tab. At each stage it compares what is visible and what is operable with the role's
// rights.
void SkillPageTest::rights()
{
    QFETCH(QString, role);
    QFETCH(bool, dark);
    // The signed-out row starts with an owner's session and drops it again before the page is
    // built, so the page never sees that session.
    SkillsFixture fx(role.isEmpty() ? QStringLiteral("owner") : role);
    if (role.isEmpty())
        QVERIFY(runTask(ApiClient::instance().clearSession()));
    // An empty role is not "member", so the signed-out row counts as a manager: someone without an
    // account may install skills and create groups on their own device.
    const bool manager = role != u"member";
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    PageHost ph(dark);
    SkillSettingsPage *page = ph.page;
    QVERIFY(ph.showLoaded());
    QCOMPARE(page->mayManage(), manager);
    QCOMPARE(page->installMenuButton()->isVisibleTo(page), manager);
    QCOMPARE(page->newGroupButton()->isVisibleTo(page), manager);
    QCOMPARE(page->emptyMessage(), manager ? QStringLiteral("暂无技能：点击右上角「本地安装」导入，或到「市场」页签安装")
                                           : QStringLiteral("暂无技能（当前空间内仅所有者 / 管理员可安装）"));
    QVERIFY(visibleTexts(page).contains(page->emptyMessage()));

    // The empty state has been checked, so the same page now gets its first skills through a
    // reload.
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("客户画像"), true)}));
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"), true, QStringLiteral("销售"), QStringLiteral("每周五汇总"))});
    QVERIFY(runTask(page->reloadSkills()));
    InstalledSkillCard *local = page->installedCard(QStringLiteral("local_a"));
    QVERIFY(local && local->isVisibleTo(page));
    QCOMPARE(local->toggle()->isActive(), manager);
    // The backend would still list c1 in this row. Its absence shows that the page leaves cloud
    // skills out when nobody is signed in.
    if (role.isEmpty()) {
        QVERIFY(!page->teamNotice()->isVisibleTo(page));
        QVERIFY(!page->installedCard(QStringLiteral("c1")));
        QVERIFY(!visibleTexts(page).contains(QStringLiteral("客户画像")));
        // Signed out the agent runs here: no cloud-agent notice either.
        QVERIFY(!page->cloudAgentNotice()->isVisibleTo(page));
        return;
    }
    InstalledSkillCard *cloud = page->installedCard(QStringLiteral("c1"));
    QVERIFY(cloud && cloud->isVisibleTo(page));
    QCOMPARE(cloud->toggle()->isActive(), manager);
    QVERIFY(page->teamNotice()->isVisibleTo(page));
    const QString notice = manager ? QStringLiteral("当前为企业空间：也可在企业后台做组织级治理")
                                   : QStringLiteral("企业成员只读：组织级 Skill 请在企业后台由管理员配置");
    QVERIFY(visibleTexts(page).contains(notice));
    // Team conversations go to the cloud agent.
    QVERIFY(page->cloudAgentNotice()->isVisibleTo(page));
    // With the cloud agent in charge, a skill that lives on this device has no effect in the
    // conversations, so the local card is marked and the cloud card is not.
    QVERIFY(local->localOnlyBadge() && local->localOnlyBadge()->isVisibleTo(page));
    QVERIFY(!cloud->localOnlyBadge());
    QCOMPARE(local->localOnlyBadge()->tint(), AppPalette::of(page).warning);
    QVERIFY(savePicture(&ph.host.window, QStringLiteral("skills_installed_%1_%2.png").arg(role, dark ? QStringLiteral("dark") : QStringLiteral("light"))));

    // Tab 0 is the installed list, tab 1 the market.
    page->setTab(1);
    MarketSkillCard *market = page->marketCard(marketSkillCatalogue().first().id);
    QVERIFY(market && market->isVisibleTo(page));
    QVERIFY(market->localOnlyBadge() && market->localOnlyBadge()->isVisibleTo(page));
    QVERIFY(page->cloudAgentNotice()->isVisibleTo(page));
    // The install menu belongs to the installed tab and is hidden here even for an owner.
    QVERIFY(!page->installMenuButton()->isVisibleTo(page));
    // For a member the card has no install button at all, so installButton() is null, and the
    // reason stands there as text. One of the two is present, never both.
    QCOMPARE(bool(market->installButton()), manager);
    QCOMPARE(visibleTexts(market).contains(QStringLiteral("仅所有者 / 管理员可安装")), !manager);
    // With no entry that needs web search this loop would check nothing; webKeyBadge() verifies
    // that the catalogue has one.
    for (const MarketSkill &entry : marketSkillCatalogue()) {
        if (!entry.needsWebSearch)
            continue;
        SkillPill *badge = page->marketCard(entry.id)->webKeyBadge();
        QVERIFY(badge && badge->isVisibleTo(page));
        QCOMPARE(badge->text(), QStringLiteral("需联网 Key"));
        QCOMPARE(badge->tint(), AppPalette::of(page).info);
    }
    QVERIFY(savePicture(&ph.host.window, QStringLiteral("skills_market_%1_%2.png").arg(role, dark ? QStringLiteral("dark") : QStringLiteral("light"))));

    // Only the light owner row goes on to the link into the enterprise console.
    if (!manager || dark)
        return;
    page->setTab(0);
    // The token reply must be in place before the button is pressed, because the console link is
    // opened with the help of that request.
    fx.backend->route("POST", account_routes::ssoTokenPath, FakeReply::json(R"({"success":true,"access_token":"sso-1"})"));
    QList<QUrl> opened;
    // Stands in for the real browser. It captures the local list by reference, so it has to be
    // reset before the function ends.
    setUrlOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    page->consoleButton()->activate();
    QVERIFY(waitUntil([&] { return !opened.isEmpty(); }));
    setUrlOpener({});
    // The target travels in the part of the URL after "#", where its slashes may be
    // percent-encoded, so it is compared in decoded form.
    QVERIFY(opened.first().fragment(QUrl::FullyDecoded).contains(QStringLiteral("redirect=/enterprise/skills")));
}

// Takes one page through the outcomes of a load: first failure, retry, a reload overtaken by a
// newer one, a failed reload and signing out. Each stage builds on the cards the one before it
// left, so the order matters.
void SkillPageTest::loads()
{
    SkillsFixture fx;
    // Routing the list again replaces the earlier reply; that is how the later stages change the
    // backend's answer.
    skill_routes::routeCloudSkills(*fx.backend, Json::object(), 500);
    PageHost ph;
    SkillSettingsPage *page = ph.page;
    QVERIFY(ph.showLoaded());
    // Nothing shown yet: the error state with its retry.
    QCOMPARE(page->errorText(), std::optional<QString>(QStringLiteral("加载失败，请重试")));
    QVERIFY(page->retryButton()->isVisibleTo(page));
    QVERIFY(!page->installedCard(QStringLiteral("c1")));

    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("客户画像"), true),
                                                             skill_routes::cloudSkillJson(QStringLiteral("c2"), QStringLiteral("合同审阅"), false)}));
    page->retryButton()->activate();
    // The button hands back no task to run, so wait for the outcome. The test on errorText() is
    // needed because isLoading() is also false in the old failed state, and the wait could
    // otherwise end at once.
    QVERIFY(waitUntil([page] { return !page->isLoading() && !page->errorText(); }));
    QVERIFY(!page->retryButton()->isVisibleTo(page));
    // The cache holds only what the agent may use.
    const QList<Json> cached = SkillStore::instance().loadCloudSkills();
    // Of the two cloud skills c2 is switched off, so one entry is cached while the page goes on
    // showing both cards.
    QCOMPARE(cached.size(), 1);
    QCOMPARE(json::stringAt(cached.first(), "id"), std::optional<QString>(QStringLiteral("c1")));
    // No local skill: no chips, every cloud card reachable.
    QVERIFY(!page->groupChipRow()->isVisibleTo(page));
    QVERIFY(page->installedCard(QStringLiteral("c1"))->isVisibleTo(page));
    QVERIFY(page->installedCard(QStringLiteral("c2"))->isVisibleTo(page));

    // A reload keeps the cards, with the small ring instead of the body's progress.
    auto hold = std::make_shared<ReplyHold>();
    // The held reply freezes the page in the middle of a load. Its empty list differs from the
    // answer of the newer load on purpose: if it were applied late, the c3 card would disappear.
    fx.backend->route("GET", kCloudSkillsPath, FakeReply::json(json::dumpBytes(Json::array()), 200).heldBy(hold));
    // Started but not run to its end. It stays suspended on the held request while the second
    // reload completes, and is run out after the release.
    auto older = page->reloadSkills();
    // The older request must have reached the backend before the route changes; otherwise it could
    // receive the newer reply and there would be nothing to drop.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(page->isLoading());
    QVERIFY(page->reloadRing()->isVisibleTo(page));
    QVERIFY(!page->findChild<BusyRing *>(QStringLiteral("skillsLoading"))->isVisibleTo(page));
    QVERIFY(page->installedCard(QStringLiteral("c1"))->isVisibleTo(page));
    // A newer load overtakes it; the older answer (an empty list) is dropped.
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c3"), QStringLiteral("新技能"), true)}));
    QVERIFY(runTask(page->reloadSkills()));
    hold->release();
    QVERIFY(runTask(std::move(older)));
    // One skill and not zero: the empty list arrived last and still did not win.
    QCOMPARE(page->cloudSkills().size(), 1);
    QVERIFY(page->installedCard(QStringLiteral("c3")));
    QVERIFY(!page->reloadRing()->isVisibleTo(page));

    // A failing reload with cards on screen keeps them and says so in a toast.
    skill_routes::routeCloudSkills(*fx.backend, Json::object(), 500);
    QVERIFY(runTask(page->reloadSkills()));
    // The full error state is for a page with nothing to show. Here errorText() stays empty,
    // because setting it would take the place of usable cards.
    QVERIFY(!page->errorText());
    QVERIFY(page->installedCard(QStringLiteral("c3"))->isVisibleTo(page));
    QVERIFY(toastMessages(page).contains(QStringLiteral("加载失败，请重试")));

    // Signed out the cache is emptied.
    QVERIFY(runTask(ApiClient::instance().clearSession()));
    QVERIFY(runTask(page->reloadSkills()));
    // The emptied cache is stored as an empty JSON array; the key itself does not go away.
    QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("agent_cloud_skills_v1")), std::optional<QString>(QStringLiteral("[]")));
    QVERIFY(!page->installedCard(QStringLiteral("c3")));
}

// Covers two changes from outside that the page has to notice by itself: the entered space
// becoming ready, and conversations moving from the cloud agent to the device.
void SkillPageTest::waitsForSpaceAndFollowsMode()
{
    SkillsFixture fx;
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"))});
    UserTierState::set(UserTier::team);
    // Built before the entered space is in place: no load under the old tenant.
    holdLoadsUntilSpaceApplied();
    PageHost ph;
    QVERIFY(ph.host.show());
    // Gives a load started too early the chance to send its request, so that the zero below means
    // "held back" and not "not sent yet".
    QCoreApplication::processEvents();
    QCOMPARE(fx.backend->countTo(kCloudSkillsPath), 0);
    markSpaceApplied();
    QVERIFY(waitUntil([&] { return !ph.page->isLoading(); }));
    // Exactly one request: showing the page and applying the space must not each start a load.
    QCOMPARE(fx.backend->countTo(kCloudSkillsPath), 1);
    QVERIFY(ph.page->cloudAgentNotice()->isVisibleTo(ph.page));
    QVERIFY(ph.page->installedCard(QStringLiteral("local_a"))->localOnlyBadge());
    // Conversations move to the device: the notice and the badges go.
    FeatureFlags::setLocalAgent(true);
    // The flag is set before the tier, so once the tier has changed both already speak for the
    // agent on this device.
    UserTierState::set(UserTier::free);
    QVERIFY(waitUntil([&] { return !ph.page->cloudAgentNotice()->isVisibleTo(ph.page); }));
    QVERIFY(!ph.page->installedCard(QStringLiteral("local_a"))->localOnlyBadge());
    // Flag and tier are shared by the whole process and are put back for the tests that follow.
    FeatureFlags::setLocalAgent(false);
    UserTierState::reset();
}

// One set of data serves all the checks: local_a in 销售, local_b without a group, c1 from the
// cloud, and 空组, a saved group that no skill uses.
void SkillPageTest::installedFilters()
{
    SkillsFixture fx;
    const MarketSkill byCommand = entryFoundOnlyByCommand();
    QVERIFY(!byCommand.id.isEmpty());
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("客户画像"), true)}));
    // local_a borrows the command of the catalogue entry. One search text then fits a skill on
    // either tab, and only the market may report a match.
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), byCommand.command, true, QStringLiteral("销售"), QStringLiteral("每周五汇总")),
                                            makeLocalSkill(QStringLiteral("local_b"), QStringLiteral("纪要"), QStringLiteral("minutes"))});
    SkillStore::instance().saveSkillGroups({QStringLiteral("销售"), QStringLiteral("空组")});
    PageHost ph;
    SkillSettingsPage *page = ph.page;
    QVERIFY(ph.showLoaded());
    // 销售 is both saved and used by local_a, yet appears once. The page also lists the groups in
    // its own order, not in the order they were saved.
    QCOMPARE(page->groups(), (QStringList{QStringLiteral("空组"), QStringLiteral("销售")}));
    QStringList chips;
    for (SkillFilterChip *chip : page->groupChips())
        chips << chip->label();
    // The two fixed chips come first, followed by the groups in the order of groups(). 全部 stands
    // for the empty selection.
    QCOMPARE(chips, (QStringList{QStringLiteral("全部"), QStringLiteral("未分组"), QStringLiteral("空组"), QStringLiteral("销售")}));

    // The installed tab searches names and descriptions; the market also commands.
    page->searchInput()->setText(byCommand.command.toUpper());
    // The term is in upper case, so the match in the market below has to ignore case, while the
    // message quotes the text as typed.
    QVERIFY(page->visibleInstalledItems().isEmpty());
    QCOMPARE(page->emptyMessage(), QStringLiteral("没有匹配「") + byCommand.command.toUpper() + QStringLiteral("」的技能"));
    QVERIFY(!page->groupChipRow()->isVisibleTo(page));
    page->setTab(1);
    QVERIFY(page->marketCard(byCommand.id)->isVisibleTo(page));
    // This needs the command to occur in no other entry. A new catalogue entry that mentions it in
    // its name or description would raise the count.
    QCOMPARE(page->visibleMarketEntries().size(), 1);
    page->setTab(0);
    // Both tabs share the search text. Left in place it would empty the group lists checked next.
    page->searchInput()->setText(QString());

    // "未分组": cloud skills and local skills without group.
    page->selectGroup(QStringLiteral("未分组"));
    // Local skills come before cloud skills. A cloud skill has no group, so it falls under 未分组.
    QCOMPARE(itemIds(page->visibleInstalledItems()), (QStringList{QStringLiteral("local_b"), QStringLiteral("c1")}));
    page->selectGroup(QStringLiteral("销售"));
    QCOMPARE(itemIds(page->visibleInstalledItems()), QStringList{QStringLiteral("local_a")});

    // A used group is not deletable; emptied, it becomes so.
    QVERIFY(!page->isDeletableGroup(QStringLiteral("销售")));
    QVERIFY(!chipNamed(page, QStringLiteral("销售"))->hasLongPress());
    QVERIFY(chipNamed(page, QStringLiteral("销售"))->toolTip().isEmpty());
    QVERIFY(chipNamed(page, QStringLiteral("空组"))->hasLongPress());
    QCOMPARE(chipNamed(page, QStringLiteral("空组"))->toolTip(), QStringLiteral("空分组：长按或右键可删除"));
    // An empty name takes the skill out of its group. 销售 remains in the saved list, now without a
    // skill, and so becomes deletable.
    QVERIFY(runTask(page->setSkillGroup(QStringLiteral("local_a"), QString())));
    QVERIFY(page->isDeletableGroup(QStringLiteral("销售")));
    QCOMPARE(chipNamed(page, QStringLiteral("销售"))->toolTip(), QStringLiteral("空分组：长按或右键可删除"));
    QCOMPARE(page->emptyMessage(), QStringLiteral("分组「销售」下暂无技能"));
    // The filter stays through the reload.
    QCOMPARE(page->selectedGroup(), QStringLiteral("销售"));
}

// The rows show which message wins: a search beats a group, and a group beats the general text.
// The last row limits this: when there is no skill at all, the selected group is ignored and the
// role decides the text.
void SkillPageTest::emptyMessages_data()
{
    // True seeds one local skill; false leaves the page without any, cloud skills included.
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("message");
    QTest::newRow("search first") << true << QStringLiteral("未分组") << QStringLiteral("zzz") << QStringLiteral("owner") << QStringLiteral("没有匹配「zzz」的技能");
    QTest::newRow("ungrouped") << true << QStringLiteral("未分组") << QString() << QStringLiteral("owner") << QStringLiteral("「未分组」下暂无技能");
    QTest::newRow("a group") << true << QStringLiteral("空组") << QString() << QStringLiteral("member") << QStringLiteral("分组「空组」下暂无技能");
    QTest::newRow("none, manager") << false << QString() << QString() << QStringLiteral("admin") << QStringLiteral("暂无技能：点击右上角「本地安装」导入，或到「市场」页签安装");
    QTest::newRow("none, member") << false << QString() << QString() << QStringLiteral("member") << QStringLiteral("暂无技能（当前空间内仅所有者 / 管理员可安装）");
    QTest::newRow("group without skills") << false << QStringLiteral("空组") << QString() << QStringLiteral("member") << QStringLiteral("暂无技能（当前空间内仅所有者 / 管理员可安装）");
}

void SkillPageTest::emptyMessages()
{
    QFETCH(bool, local);
    QFETCH(QString, group);
    QFETCH(QString, search);
    QFETCH(QString, role);
    QFETCH(QString, message);
    SkillsFixture fx(role);
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    // The skill sits in 销售, so 未分组 and 空组 are both empty while the page as a whole is not.
    if (local)
        SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"), true, QStringLiteral("销售"))});
    // Saved in every row, so the last one selects a group that exists. Its general message then
    // comes from the lack of skills, not from an unknown group name.
    SkillStore::instance().saveSkillGroups({QStringLiteral("空组")});
    PageHost ph;
    QVERIFY(ph.showLoaded());
    ph.page->selectGroup(group);
    ph.page->setSearchText(search);
    QCOMPARE(ph.page->emptyMessage(), message);
    // emptyMessage() gives the text the page has settled on; this makes sure that it is also on
    // screen.
    QVERIFY(visibleTexts(ph.page).contains(message));
    // The chips stay above a group's empty message, never above a search's.
    QCOMPARE(ph.page->groupChipRow()->isVisibleTo(ph.page), local && search.isEmpty());
}

// Runs the page's actions one after another on the same data: failing switches, creating and
// deleting groups, then the two installs. Later steps count on the groups and skills that earlier
// ones left, so a step cannot be moved or removed alone.
void SkillPageTest::actions()
{
    SkillsFixture fx;
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("客户画像"), true)}));
    // Only the switch request fails. The list route keeps answering, so the reload that follows
    // the refusal succeeds.
    skill_routes::routeSetCloudSkillEnabled(*fx.backend, QStringLiteral("c1"), 500);
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"), true, QStringLiteral("销售"))});
    SkillStore::instance().saveSkillGroups({QStringLiteral("销售")});
    PageHost ph(false, QSize(1280, 900));
    SkillSettingsPage *page = ph.page;
    QVERIFY(ph.showLoaded());

    // A skill gone from the registry meanwhile: the toast, no reload.
    const SkillCardItem gone = SkillCardItem::fromLocal(page->localSkills().first());
    // The item was taken from the page first and the store is emptied behind the page's back, so
    // the page now acts on a skill that the store no longer has.
    SkillStore::instance().saveLocalSkills({});
    int loads = fx.backend->countTo(kCloudSkillsPath);
    QCOMPARE(runTaskValue(page->toggleSkill(gone, false)), false);
    QVERIFY(toastMessages(page).contains(QStringLiteral("操作失败：技能已不存在")));
    QCOMPARE(fx.backend->countTo(kCloudSkillsPath), loads);
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"), true, QStringLiteral("销售"))});
    QVERIFY(runTask(page->reloadSkills()));

    // A refused cloud switch: error toast, reload, false.
    loads = fx.backend->countTo(kCloudSkillsPath);
    const SkillCardItem cloud = SkillCardItem::fromCloud(page->cloudSkills().first());
    QCOMPARE(runTaskValue(page->toggleSkill(cloud, false)), false);
    QVERIFY(toastMessages(page).contains(QStringLiteral("操作失败：云端技能未能切换，请稍后重试")));
    // One request more than before: the reload brings the card back in line with the backend,
    // where c1 is still on.
    QCOMPARE(fx.backend->countTo(kCloudSkillsPath), loads + 1);

    // A new group is selected at once.
    auto creating = page->createSkillGroup();
    // The spaces around the name are cut off: "  新组  " is stored, selected and shown as "新组".
    QVERIFY(answerTextDialog(QStringLiteral("  新组  "), QStringLiteral("创建")));
    QVERIFY(runTask(std::move(creating)));
    QCOMPARE(page->selectedGroup(), QStringLiteral("新组"));
    QCOMPARE(page->emptyMessage(), QStringLiteral("分组「新组」下暂无技能"));
    QVERIFY(toastMessages(page).contains(QStringLiteral("已创建分组——在技能详情中设置归属")));
    QVERIFY(savePicture(&ph.host.window, QStringLiteral("skills_new_group_selected_light.png")));
    // An existing name adds nothing and is still selected.
    page->selectGroup(QString());
    creating = page->createSkillGroup();
    QVERIFY(answerTextDialog(QStringLiteral("销售"), QStringLiteral("创建")));
    QVERIFY(runTask(std::move(creating)));
    // The saved list keeps the order of creation, and 销售 is still in it once.
    QCOMPARE(SkillStore::instance().loadSkillGroups(), (QStringList{QStringLiteral("销售"), QStringLiteral("新组")}));
    // The selection was cleared before the dialog opened, so this value can only come from
    // answering it.
    QCOMPARE(page->selectedGroup(), QStringLiteral("销售"));

    // "|" would be read back as two groups: refused in place, the dialog stays.
    creating = page->createSkillGroup();
    QVERIFY(answerTextDialog(QStringLiteral("重点|日常"), QStringLiteral("创建")));
    // Lets the event loop run, so that a dialog which had accepted the name would be gone by the
    // next check.
    QTest::qWait(1);
    auto *field = topmostDialogContent<FormTextField>();
    QVERIFY(field);
    QCOMPARE(field->error(), kSkillGroupPipeRefusal);
    // The pending task ends only with its dialog, so the dialog has to be cancelled before the
    // task can be run out.
    dialogButton(QStringLiteral("取消"))->activate();
    QVERIFY(runTask(std::move(creating)));
    QCOMPARE(SkillStore::instance().loadSkillGroups().size(), 2);

    // Deleting the selected (empty) group goes back to "全部"; right click and long press both ask.
    page->selectGroup(QStringLiteral("新组"));
    SkillFilterChip *chip = chipNamed(page, QStringLiteral("新组"));
    QVERIFY(chip);
    // The click gives the test no task to run, so the deletion is awaited through its effect on
    // the page's groups.
    QTest::mouseClick(chip, Qt::RightButton);
    QVERIFY(confirmTopDialog(QStringLiteral("删除")));
    QVERIFY(waitUntil([page] { return !page->groups().contains(QStringLiteral("新组")); }));
    QVERIFY(page->selectedGroup().isEmpty());
    QVERIFY(waitUntil([page] { return toastMessages(page).contains(QStringLiteral("已删除分组「新组」")); }));
    // Moves the last skill out of 销售, because only an empty group offers deletion.
    QVERIFY(runTask(page->setSkillGroup(QStringLiteral("local_a"), QString())));
    chip = chipNamed(page, QStringLiteral("销售"));
    QVERIFY(chip && chip->hasLongPress());
    // A press without a release, since it is the held button that keeps the long-press timer
    // running.
    QTest::mousePress(chip, Qt::LeftButton);
    QVERIFY(chip->longPressTimer()->isActive());
    // The press is held past the long-press time: run the timer now.
    chip->longPressTimer()->setInterval(0);
    chip->longPressTimer()->start();
    QVERIFY(confirmTopDialog(QStringLiteral("删除")));
    // No group at all is left: 新组 was deleted above, and local_a no longer names 销售.
    QVERIFY(waitUntil([page] { return page->groups().isEmpty(); }));

    // A blank Git address does nothing.
    const int toasts = int(toastMessages(page).size());
    auto cloning = page->installSkillFromGit();
    QVERIFY(answerTextDialog(QStringLiteral("   "), QStringLiteral("安装")));
    QVERIFY(runTask(std::move(cloning)));
    // An unchanged number of toasts shows that the task ended quietly, without even an error
    // message.
    QCOMPARE(toastMessages(page).size(), toasts);

    // A folder from the chooser; a cancelled chooser does nothing.
    const QString folder = fx.package(QStringLiteral("notes"), {{QStringLiteral("SKILL.md"), skillMd(QStringLiteral("name: 会议纪要\ndescription: 整理纪要\nmetadata:\n  usage: /notes"))}});
    // An empty path is how the chooser reports that it was cancelled.
    setFolderChooser([](QWidget *, const FilePickerRequest &) { return QString(); });
    QVERIFY(runTask(page->installSkillFromDirectory()));
    QCOMPARE(page->localSkills().size(), 1);
    setFolderChooser([folder](QWidget *, const FilePickerRequest &) { return folder; });
    QVERIFY(runTask(page->installSkillFromDirectory()));
    // Two skills: local_a and the new one. The toast names it 会议纪要, from the front matter, and not
    // "notes" after its folder.
    QVERIFY(waitUntil([page] { return page->localSkills().size() == 2; }));
    QVERIFY(toastMessages(page).contains(QStringLiteral("已安装「会议纪要」")));
}

void SkillPageTest::newGroupDialog_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Looks at the dialog itself: its title, width and buttons, the refusal shown in place, and
// leaving it through the frame's close button.
void SkillPageTest::newGroupDialog()
{
    QFETCH(bool, dark);
    SkillsFixture fx;
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    PageHost ph(dark);
    QVERIFY(ph.showLoaded());
    // Left pending while the open dialog is examined; it is run out after the dialog has been
    // closed.
    auto creating = ph.page->createSkillGroup();
    QVERIFY(waitUntil([] { return topmostDialogContent<FormTextField>() != nullptr; }));
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("新建分组"));
    QCOMPARE(frame->panelWidth(), 440);
    QVERIFY(dialogButton(QStringLiteral("取消")) && dialogButton(QStringLiteral("创建")));
    // The refusal keeps the dialog open with its error, and that is the state the picture records.
    QVERIFY(answerTextDialog(QStringLiteral("a|b"), QStringLiteral("创建")));
    QCOMPARE(topmostDialogContent<FormTextField>()->error(), kSkillGroupPipeRefusal);
    QVERIFY(savePicture(&ph.host.window, QStringLiteral("skills_new_group_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    // Closing by the frame has to end the task just as the cancel button does, with no group
    // saved.
    frame->closeButton()->activate();
    QVERIFY(runTask(std::move(creating)));
    QVERIFY(SkillStore::instance().loadSkillGroups().isEmpty());
}

void SkillPageTest::marketInstall_data()
{
    QTest::addColumn<bool>("localAgent");
    QTest::newRow("cloud agent") << false;
    QTest::newRow("on-device agent") << true;
}

// Installs the same entry under both agents. The closing toast differs: on the device it names the
// command to type, while under the cloud agent it warns that the skill works only in conversations
// run on this machine.
void SkillPageTest::marketInstall()
{
    QFETCH(bool, localAgent);
    // Space, flag and tier are set to agree on one mode, and all of them before the page is built.
    SkillsFixture fx(QStringLiteral("owner"), localAgent ? QStringLiteral("personal") : QStringLiteral("team"));
    FeatureFlags::setLocalAgent(localAgent);
    UserTierState::set(localAgent ? UserTier::free : UserTier::team);
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    // value() returns an empty entry where a plain index would be out of range, should the
    // catalogue have fewer than three.
    const MarketSkill entry = marketSkillCatalogue().value(2);
    // A registered skill holding the entry's command: the install asks for another.
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("占用"), entry.command)});
    PageHost ph;
    SkillSettingsPage *page = ph.page;
    QVERIFY(ph.showLoaded());
    QCOMPARE(page->isCloudAgentMode(), !localAgent);
    page->setTab(1);

    // Cancelled: no toast, no reload.
    int loads = fx.backend->countTo(kCloudSkillsPath);
    auto installing = page->installMarketSkill(entry);
    QVERIFY(waitUntil([] { return dialogButton(QStringLiteral("安装")) != nullptr; }));
    dialogButton(QStringLiteral("取消"))->activate();
    QVERIFY(runTask(std::move(installing)));
    QVERIFY(toastMessages(page).isEmpty());
    QCOMPARE(fx.backend->countTo(kCloudSkillsPath), loads);
    // The card still offers the install, so the cancelled attempt registered nothing.
    QVERIFY(page->marketCard(entry.id)->installButton());

    installing = page->installMarketSkill(entry);
    // The second attempt gives a free command. The toast on the device has to name /other-cmd, the
    // command really registered, and not the entry's own.
    QVERIFY(answerTextDialog(QStringLiteral("other-cmd"), QStringLiteral("安装")));
    QVERIFY(runTask(std::move(installing)));
    const QString toast = localAgent
                              ? QStringLiteral("已安装并启用「") + entry.name + QStringLiteral("」，对话输入 /other-cmd 即可使用")
                              : QStringLiteral("已安装并启用「") + entry.name + QStringLiteral("」——仅在本机直连模式的对话里生效");
    QVERIFY(toastMessages(page).contains(toast));
    // The card is fetched again because an install rebuilds the market cards, and a pointer from
    // before it would be stale.
    QVERIFY(!page->marketCard(entry.id)->installButton());
    QVERIFY(visibleTexts(page->marketCard(entry.id)).contains(QStringLiteral("已安装")));
    FeatureFlags::setLocalAgent(false);
    UserTierState::reset();
}

void SkillPageTest::installKeepsTheListInPlace()
{
    // An install rebuilds the market cards: the list stays where the user was.
    SkillsFixture fx(QStringLiteral("owner"), QStringLiteral("team"));
    UserTierState::set(UserTier::team);
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    // At a height of 520 the market does not fit and the list can scroll. In a window that showed
    // everything, a position of 0 would prove nothing.
    PageHost ph(false, QSize(1280, 520));
    QVERIFY(ph.showLoaded());
    ph.page->setTab(1);
    const MarketSkill entry = marketSkillCatalogue().value(3); // second row of two columns
    MarketSkillCard *card = ph.page->marketCard(entry.id);
    QScrollArea *scroll = nullptr;
    // The page can contain several scroll areas; the one wanted has the card inside its content.
    for (QScrollArea *area : ph.page->findChildren<QScrollArea *>())
        if (area->widget() && area->widget()->isAncestorOf(card))
            scroll = area;
    QVERIFY(scroll);
    // The scroll range exists only after the layout has run, so wait for it before relying on the
    // position.
    QVERIFY(waitUntil([&] { return card->isVisible() && scroll->verticalScrollBar()->maximum() > 0; }));
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    // No skill is registered, so the entry's command is free and the install needs no dialog. The
    // click goes through real mouse events, which brings in whatever side effects a user's click
    // has.
    CorvanaButton *install = card->installButton();
    QTest::mouseClick(install, Qt::LeftButton, {}, install->rect().center());
    // Waits for a new card object without an install button: the rebuild and the install are then
    // both done. From here on the old card pointer is good only for comparison, since the card may
    // have been deleted.
    QVERIFY(waitUntil([&] {
        MarketSkillCard *now = ph.page->marketCard(entry.id);
        return now && now != card && now->isVisible() && !now->installButton();
    }));
    // A jump of the list could follow the rebuild a little later, so give the event loop some time
    // before reading the position.
    QTest::qWait(50);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    UserTierState::reset();
}

// The badge has two outcomes: when the shell has registered a way to open the MCP page it calls
// that, and otherwise a toast says where to go.
void SkillPageTest::webKeyBadge()
{
    SkillsFixture fx;
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    PageHost ph;
    QVERIFY(ph.showLoaded());
    ph.page->setTab(1);
    MarketSkill needing;
    for (const MarketSkill &entry : marketSkillCatalogue())
        if (entry.needsWebSearch)
            needing = entry;
    QVERIFY(!needing.id.isEmpty());
    SkillPill *badge = ph.page->marketCard(needing.id)->webKeyBadge();
    badge->activate();
    QVERIFY(toastMessages(ph.page).contains(QStringLiteral("请到「插件（MCP）」页配置联网搜索（Tavily）API Key")));
    int opened = 0;
    // With the handler in place a second press raises opened to 1, and the toast count stays at
    // the 1 from the first press.
    DesktopShellBridge::instance().openMcp = [&opened] { ++opened; };
    badge->activate();
    QCOMPARE(opened, 1);
    QCOMPARE(toastMessages(ph.page).count(QStringLiteral("请到「插件（MCP）」页配置联网搜索（Tavily）API Key")), 1);
}

// A request for the installed tab is served at once if a page is alive. Without one it is
// remembered, and the next page to be opened uses it up. Both paths are checked, then the default
// that applies when nothing was requested.
void SkillPageTest::tabRequests()
{
    SkillsFixture fx;
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    {
        // This page lives only to the end of the block, so that the later request finds no page
        // and has to be remembered.
        PageHost ph;
        QVERIFY(ph.showLoaded());
        QCOMPARE(SkillSettingsPage::current(), ph.page);
        ph.page->setTab(1);
        showInstalledSkillsTab();
        QCOMPARE(ph.page->tab(), 0);
        QVERIFY(!SkillSettingsPage::installedTabRequested());
        // The sidebar's own move keeps the tab.
        ph.page->setTab(1);
        ph.page->refreshOnShow();
        QCOMPARE(ph.page->tab(), 1);
    }
    QVERIFY(!SkillSettingsPage::current());
    showInstalledSkillsTab();
    QVERIFY(SkillSettingsPage::installedTabRequested());
    PageHost ph;
    QVERIFY(ph.showLoaded());
    SectionRequest navigation{SectionId::skills, section_target::skillsNavigation.toString(), {}, {}};
    ph.page->open(navigation);
    // The remembered request beats the navigation's own choice, the market, and is spent by it:
    // the same navigation a second time leads to tab 1.
    QCOMPARE(ph.page->tab(), 0);
    QVERIFY(!SkillSettingsPage::installedTabRequested());
    // Without a request the navigation shows the market.
    ph.page->open(navigation);
    QCOMPARE(ph.page->tab(), 1);
    QCOMPARE(ph.page->tabs()->selectedIndex(), 1);
    QVERIFY(ph.page->searchInput()->lineEdit()->placeholderText() == QStringLiteral("搜索市场技能..."));
}

void SkillPageTest::cards()
{
    SkillsFixture fx(QStringLiteral("member"));
    skill_routes::routeCloudSkills(*fx.backend, Json::array());
    LocalSkill market = makeLocalSkill(marketSkillCatalogue().first().id, QStringLiteral("市场技能"), QStringLiteral("m"));
    // The source decides the label on the card: "marketplace" gives 市场, while local_a, which keeps
    // the helper's default, gives 本地.
    market.source = QStringLiteral("marketplace");
    SkillStore::instance().saveLocalSkills({makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly")), market});
    PageHost ph;
    QVERIFY(ph.showLoaded());
    InstalledSkillCard *plain = ph.page->installedCard(QStringLiteral("local_a"));
    QVERIFY(visibleTexts(plain).contains(QStringLiteral("（无描述）")));
    auto pillTexts = [](const QWidget *card) {
        QStringList texts;
        for (const SkillPill *pill : card->findChildren<SkillPill *>())
            texts << pill->text();
        return texts;
    };
    QVERIFY(pillTexts(plain).contains(QStringLiteral("本地")));
    QVERIFY(pillTexts(ph.page->installedCard(market.id)).contains(QStringLiteral("市场")));
    // A member moves no switch.
    QVERIFY(!plain->toggle()->isActive());
    // Pressing an inactive switch has to change neither the switch nor the stored skill, local_a
    // being the first in the store.
    plain->toggle()->activate();
    QVERIFY(plain->toggle()->value());
    QVERIFY(SkillStore::instance().loadLocalSkills().first().enabled);
}

void SkillPageTest::detailDialog_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Shows a local skill in both themes, and in the light row a cloud skill as well. The dialog is
// set up by the page's detailFor(), so a change made in it takes the page's real way to the store.
void SkillPageTest::detailDialog()
{
    QFETCH(bool, dark);
    SkillsFixture fx;
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("客户画像"), true)}));
    LocalSkill skill = makeLocalSkill(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"), true, QString(), QStringLiteral("每周五汇总本周客户进展"));
    // The front matter is written in another order than the rows expected below. The dialog has to
    // put name and description first and to flatten the nested keys into metadata.icon and
    // metadata.usage.
    skill.files.insert(QStringLiteral("SKILL.md"), QString::fromUtf8(skillMd(QStringLiteral("metadata:\n  usage: /weekly\n  icon: 📊\ndescription: 每周汇总\nname: 周报"), QStringLiteral("# 步骤\n\n1. 读取本周**跟进**\n2. 汇总\n"))));
    skill.files.insert(QStringLiteral("notes.txt"), QStringLiteral("附注"));
    SkillStore::instance().saveLocalSkills({skill});
    SkillStore::instance().saveSkillGroups({QStringLiteral("销售")});
    PageHost ph(dark, QSize(1280, 860));
    QVERIFY(ph.showLoaded());
    QStringList revealed;
    // Records the path, so that no file manager is opened during the test.
    setFileRevealer([&revealed](const QString &path) { revealed << path; });

    // This task ends when the dialog closes, so it is kept here and run out after the close button
    // was pressed.
    auto showing = SkillDetailDialog::open(ph.page, ph.page->detailFor(SkillCardItem::fromLocal(ph.page->localSkills().first())));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *dialog = qobject_cast<SkillDetailDialog *>(DialogRoute::topmost()->content());
    QVERIFY(dialog);
    // The wanted size of 1000 x 700 is limited to the window less 80 each way. A window of 1280 x
    // 860 leaves 1200 x 780, so the full size applies here.
    QCOMPARE(dialog->size(), QSize(1000, 700).boundedTo(ph.host.window.size() - QSize(80, 80)));
    QCOMPARE(dialog->selectedFile(), QStringLiteral("SKILL.md"));
    const QList<QPair<QString, QString>> rows = dialog->frontMatterRows();
    QStringList keys;
    for (const auto &row : rows)
        keys << row.first;
    QCOMPARE(keys, (QStringList{QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("metadata.icon"), QStringLiteral("metadata.usage")}));
    // The viewer starts with the body: the front matter is cut from the text and appears in the
    // rows instead.
    QVERIFY(dialog->viewerText().trimmed().startsWith(QStringLiteral("# 步骤")));
    QVERIFY(dialog->folderButton() && dialog->deleteButton());
    QVERIFY(dialog->toggle()->isActive());
    QCOMPARE(dialog->groupSelector()->shownText(), QStringLiteral("未分组"));
    QVERIFY(savePicture(&ph.host.window, QStringLiteral("skills_detail_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    dialog->folderButton()->activate();
    QVERIFY(waitUntil([&] { return !revealed.isEmpty(); }));
    // The folder is named after the skill's id. Just the end is compared, since the part before it
    // depends on where the skills are kept.
    QVERIFY(revealed.first().endsWith(QStringLiteral("/local_a")));
    // The group goes to the store.
    dialog->groupSelector()->choose(QStringLiteral("销售"));
    // The choice is stored by a task that runs on its own, so wait for the store to show it.
    QVERIFY(waitUntil([] { return SkillStore::instance().loadLocalSkills().first().group == u"销售"; }));
    // A file without front matter has to clear the rows that SKILL.md left behind.
    dialog->selectFile(QStringLiteral("notes.txt"));
    QVERIFY(dialog->frontMatterRows().isEmpty());
    QCOMPARE(dialog->viewerText(), QStringLiteral("附注"));
    dialog->closeButton()->activate();
    // Run out before the next dialog opens, so that topmost() below cannot return this one.
    QVERIFY(runTask(std::move(showing)));
    if (dark)
        return;

    // A cloud skill: no files, no delete or folder; a group choice stores nothing.
    const QList<LocalSkill> before = SkillStore::instance().loadLocalSkills();
    showing = SkillDetailDialog::open(ph.page, ph.page->detailFor(SkillCardItem::fromCloud(ph.page->cloudSkills().first())));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    dialog = qobject_cast<SkillDetailDialog *>(DialogRoute::topmost()->content());
    QVERIFY(visibleTexts(dialog).contains(QStringLiteral("该技能未包含本地文件（云端技能）")));
    QVERIFY(!dialog->folderButton() && !dialog->deleteButton());
    dialog->groupSelector()->choose(QStringLiteral("销售"));
    // The dialog shows the choice from its own state, although nothing keeps it.
    QCOMPARE(dialog->shownGroup(), QStringLiteral("销售"));
    // Leaves time for a mistaken write to the store, which the comparison of the whole list would
    // then reveal.
    QTest::qWait(1);
    QCOMPARE(SkillStore::instance().loadLocalSkills(), before);
    dialog->close();
    QVERIFY(runTask(std::move(showing)));
}

// Builds the dialog straight from a config, without page or store, so what is seen here comes from
// the dialog alone: which file it opens first, how it takes back a refused switch, and what it
// omits when callbacks are missing.
void SkillPageTest::detailDialogOwnRules()
{
    SkillsFixture fx;
    ThemedHost host(false, QSize(900, 700));
    QVERIFY(host.show());
    SkillDetailConfig config;
    config.name = QStringLiteral("无首部");
    config.source = QStringLiteral("installed");
    // b.md is inserted before a.md, so picking the file by order of insertion would give the wrong
    // one.
    config.files.insert(QStringLiteral("b.md"), QStringLiteral("乙"));
    config.files.insert(QStringLiteral("a.md"), QStringLiteral("甲"));
    // Answers each switch with a refusal. Switching on must therefore end with both the dialog's
    // state and the control back at off.
    config.onToggle = [](bool) -> QCoro::Task<bool> { co_return false; };
    SkillDetailDialog dialog(config);
    // No SKILL.md: the first name by character code.
    QCOMPARE(dialog.selectedFile(), QStringLiteral("a.md"));
    // A refused switch flips back.
    QVERIFY(runTask(dialog.setEnabledFromSwitch(true)));
    QVERIFY(!dialog.shownEnabled());
    QVERIFY(!dialog.toggle()->value());

    // SKILL.md without front matter: no table, the whole text as Markdown.
    config.files.insert(QStringLiteral("SKILL.md"), QStringLiteral("# 只有正文\n"));
    SkillDetailDialog plain(config);
    QCOMPARE(plain.selectedFile(), QStringLiteral("SKILL.md"));
    QVERIFY(plain.frontMatterRows().isEmpty());
    QVERIFY(!plain.findChild<QWidget *>(QStringLiteral("skillFrontMatterTable")));
    // With no front matter to cut off, the text comes through unchanged, down to its final line
    // break.
    QCOMPARE(plain.viewerText(), QStringLiteral("# 只有正文\n"));
    // Without callbacks: no folder or delete, an inert switch.
    QVERIFY(!plain.folderButton() && !plain.deleteButton());
    // Only the toggle callback is taken away here, so the inert switch can be put down to that
    // alone; the folder and delete callbacks were never set in this config.
    SkillDetailConfig inert = config;
    inert.onToggle = {};
    SkillDetailDialog still(inert);
    QVERIFY(!still.toggle()->isActive());
}

} // namespace corvana::test
