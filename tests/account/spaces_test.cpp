/*
 * Checks how spaces are listed, switched and chosen, against a fake backend. Apart from the label
 * check, a test builds an AccountFixture first, registers answers by route, and then drives either
 * the API coroutines through runTaskValue or a SpaceSelectorPage held by Selector. Results are
 * read back from the places a switch has to reach: preferences, token store, the ApiClient
 * session, the recorded requests and the banners on the window. Preferences and session are
 * singletons shared with the tested code, so a baseline has to be taken before the action it is
 * compared with.
 */
#include "spaces_test.h"

#include "account_fixture.h"

#include "app/account/auth_flow.h"
#include "app/account/space_api.h"
#include "app/account/space_selector_page.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/notice_banner.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace corvana::test::account_routes;

namespace {

// Builds the fields of one fake space. With owner true, the ownership, type and role fields keep
// the defaults of SpaceFields; with false they describe a team space joined as a member. The two
// flags are easy to swap: space("t-b", "B", false, false) is neither current nor owned.
SpaceFields space(const QString &id, const QString &name, bool current = false, bool owner = true)
{
    SpaceFields f;
    f.tenantId = id;
    f.tenantName = name;
    f.isCurrent = current;
    f.isOwner = owner;
    if (!owner) {
        f.ownershipType = QStringLiteral("enterprise");
        f.tenantType = QStringLiteral("team");
        f.role = QStringLiteral("member");
        f.isPersonal = false;
    }
    return f;
}

// Copies every stored preference, not just the tenant keys, so comparing two copies shows a key
// that was added, removed or changed. A key for which getString gives nothing is kept with an
// empty value, so its presence still counts.
QMap<QString, QString> storedSession()
{
    QMap<QString, QString> values;
    for (const QString &key : PreferencesStore::instance().keys())
        values.insert(key, PreferencesStore::instance().getString(key).value_or(QString()));
    return values;
}

// Hosts one selector page in a visible window and counts how often it reports a choice. The window
// owns the page, so the page must not be deleted separately. The callback captures this, so the
// object has to stay where it was built for as long as the page can call back.
struct Selector
{
    explicit Selector(bool forced)
    {
        window.resize(900, 680);
        SpaceSelectorPage::Options options;
        options.forced = forced;
        // A page whose first load fails waits this long before its automatic retry; 20 ms keeps
        // the tests that go through the retry quick.
        options.retryDelay = std::chrono::milliseconds(20);
        options.onSelected = [this] { ++selected; };
        page = new SpaceSelectorPage(options, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.show();
    }
    QWidget window;
    SpaceSelectorPage *page = nullptr;
    int selected = 0;
};

} // namespace

// Fetches again after each new answer for the same route: a good list, a list with a broken item,
// an object without the list, and a 503. Each registration has to take over from the one before,
// or a later check would see an older answer.
void SpacesTest::readsSpaceList()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("A"), true))});
    auto list = test::runTaskValue(fetchMySpaces());
    QVERIFY(list);
    QCOMPARE(list->spaces.size(), 1);
    QCOMPARE(list->spaces.first().aiQuotaLimit, 100.0); // an integer is widened
    QVERIFY(list->spaces.first().isCurrent);

    // One item without "tenant_name" fails the whole answer.
    fx.backend().route("GET", mySpacesPath,
                       test::FakeReply::json(R"({"spaces":[{"tenant_id":"x","ownership_type":"personal","role":"owner","device_id":"d","tenant_type":"free"}]})"));
    QVERIFY(!test::runTaskValue(fetchMySpaces()));
    // "spaces" absent: an empty list; quota absent reads 0.0.
    fx.backend().route("GET", mySpacesPath, test::FakeReply::json(R"({"current_tenant_id":null})"));
    QVERIFY(test::runTaskValue(fetchMySpaces())->spaces.isEmpty());
    // The empty list above has no item to look at, so the default of the quota is checked on a
    // record parsed directly, with the quota left out.
    QCOMPARE(Space::fromJson(Json::parse(R"({"tenant_id":"x","tenant_name":"n","ownership_type":"personal","role":"owner","device_id":"d","tenant_type":"free"})"))
                 .aiQuotaLimit,
             0.0);
    // A broken answer and a refused one both give no value, so the log line is what shows that the
    // status was the cause here.
    fx.backend().route("GET", mySpacesPath, test::FakeReply::json("{}", 503));
    QVERIFY(!test::runTaskValue(fetchMySpaces()));
    QVERIFY(test::AccountFixture::logged(QStringLiteral("获取空间列表失败: HTTP 503")));
}

// A role without a label of its own comes back unchanged, so "auditor" is shown as it is instead
// of as a blank.
void SpacesTest::labels()
{
    QCOMPARE(spaceKindLabel(QStringLiteral("personal")), QStringLiteral("个人空间"));
    QCOMPARE(spaceKindLabel(QStringLiteral("team")), QStringLiteral("企业空间"));
    QCOMPARE(spaceRoleLabel(QStringLiteral("owner")), QStringLiteral("创建者"));
    QCOMPARE(spaceRoleLabel(QStringLiteral("admin")), QStringLiteral("管理员"));
    QCOMPARE(spaceRoleLabel(QStringLiteral("member")), QStringLiteral("成员"));
    QCOMPARE(spaceRoleLabel(QStringLiteral("auditor")), QStringLiteral("auditor"));
}

// Sends the same refusal twice, once through switchSpace and once through the page, and compares
// both with one copy of the preferences. The token and the session in memory are checked on their
// own, because the copy does not cover the session object.
void SpacesTest::refusedSwitchChangesNothing()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    // Fills the session in memory from the stored one, so the later check on session().tenantId
    // has a value that a wrongly applied refusal would replace.
    QVERIFY(test::runTaskValue(ApiClient::instance().restoreSession()));
    // Fault pinned: a refusal that carried a token and space facts overwrote the session.
    QByteArray refusal = switchAcceptedJson(space(QStringLiteral("t-b"), QStringLiteral("B"), false, false), QStringLiteral("leaked"));
    // Turns an accepted answer into a refusal by editing its text, so the token and the fields of
    // t-b stay in it. Both patterns must match the output of switchAcceptedJson to the letter:
    // replace does nothing when a pattern is absent, and the answer would remain an acceptance.
    refusal.replace("\"success\":true", "\"success\":false").replace("\"message\":\"ok\"", "\"message\":\"无权限\"");
    routeSwitchSpace(fx.backend(), refusal);
    routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("A"), true)),
                                 spaceJson(space(QStringLiteral("t-b"), QStringLiteral("B"), false, false))});
    // Taken after restoreSession, so anything that call may store belongs to the baseline and is
    // not blamed on the switch.
    const auto before = storedSession();

    const auto result = test::runTaskValue(switchSpace(QStringLiteral("t-b")));
    // A refusal is still an answer: the result has a value and carries success false with the
    // server's message. An empty result would mean something else.
    QVERIFY(result && !result->success);
    QCOMPARE(result->message, std::optional<QString>(QStringLiteral("无权限")));
    QCOMPARE(storedSession(), before);
    QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("access-1")));
    QCOMPARE(ApiClient::instance().session().tenantId, std::optional<QString>(QStringLiteral("t-a")));

    // On the page: the error toast, the page stays and can be used again.
    Selector s(false);
    QVERIFY(test::waitUntil([&] { return !s.page->isLoading(); }));
    // Index 1 is t-b. Index 0 is the current space, and tapping that one sends no switch request.
    s.page->selectSpace(1);
    // This relies on selectSpace marking the switch as running before it returns; otherwise the
    // wait would end before the answer had come.
    QVERIFY(test::waitUntil([&] { return !s.page->isSwitching(); }));
    QCOMPARE(s.selected, 0);
    QVERIFY(!s.page->isClosed());
    const auto banners = s.window.findChildren<NoticeBanner *>();
    QVERIFY(!banners.isEmpty());
    QCOMPARE(banners.last()->title(), QStringLiteral("切换失败"));
    QCOMPARE(banners.last()->message(), QStringLiteral("无权限"));
    QCOMPARE(storedSession(), before);
}

// Follows one accepted switch to each place it has to reach. The session starts with access-1 and
// the answer brings access-2, so the token checks tell old from new: the request goes out under
// the old token and the store ends up with the new one.
void SpacesTest::acceptedSwitchStoresTheNewSpace()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    const auto target = space(QStringLiteral("t-b"), QStringLiteral("B"), false, false);
    routeSwitchSpace(fx.backend(), switchAcceptedJson(target));
    const auto result = test::runTaskValue(switchSpace(QStringLiteral("t-b")));
    QVERIFY(result && result->success);
    const auto &prefs = PreferencesStore::instance();
    QCOMPARE(prefs.getString(QStringLiteral("auth_tenant_id")), std::optional<QString>(QStringLiteral("t-b")));
    QCOMPARE(prefs.getString(QStringLiteral("auth_tenant_type")), std::optional<QString>(QStringLiteral("team")));
    QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("access-2")));
    QCOMPARE(ApiClient::instance().session().tenantName, std::optional<QString>(QStringLiteral("B")));
    const auto request = fx.backend().requestsTo(switchSpacePath).first();
    // Compared as raw bytes, so an extra field or a space in the JSON fails the test as well.
    QCOMPARE(request.body, QByteArray(R"({"tenant_id":"t-b"})"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-1"));
}

// Five cases that vary the forced flag, the number of spaces and whether one is current. Each has
// its own block, so its fixture is gone before the next is built. Selector is declared after the
// fixture and is therefore destroyed first, while the fixture still exists.
void SpacesTest::selectorModes()
{
    {
        // Normal, one space that is current: closes with true, no switch.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
        routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("A"), true))});
        Selector s(false);
        QVERIFY(test::waitUntil([&] { return s.selected == 1; }));
        QCOMPARE(fx.backend().countTo(switchSpacePath), 0);
    }
    {
        // Normal, one space that is not current: switched behind the loading view.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
        const auto only = space(QStringLiteral("t-b"), QStringLiteral("B"));
        routeMySpaces(fx.backend(), {spaceJson(only)});
        routeSwitchSpace(fx.backend(), switchAcceptedJson(only));
        Selector s(false);
        QVERIFY(test::waitUntil([&] { return s.selected == 1; }));
        // This path ends with the page still loading, so waiting for isLoading to turn false, as
        // other cases do, would time out here.
        QVERIFY(s.page->isLoading());
        QCOMPARE(fx.backend().countTo(switchSpacePath), 1);
        QVERIFY(test::AccountFixture::logged(QStringLiteral("自动切换空间成功")));
    }
    {
        // Normal, one space, refused: the error view with that space.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
        routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-b"), QStringLiteral("B")))});
        routeSwitchSpace(fx.backend(), switchRefusedJson(QStringLiteral("名额已满")));
        Selector s(false);
        QVERIFY(test::waitUntil([&] { return s.page->errorText().has_value(); }));
        // The page shows a general text asking for a manual choice; the server's own reason, 名额已满,
        // is looked for in the log.
        QCOMPARE(*s.page->errorText(), QStringLiteral("自动切换失败，请手动选择"));
        QVERIFY(test::AccountFixture::logged(QStringLiteral("自动切换失败: 名额已满")));
        QCOMPARE(s.selected, 0);
    }
    {
        // Forced, one current space: shown; tapping it stores the name without a request.
        test::AccountFixture fx;
        // The name is stored empty, so the "A" read at the end of this case must have been written
        // after this point.
        fx.storeSession(QStringLiteral("t-a"), QString());
        routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("A"), true))});
        Selector s(true);
        QVERIFY(test::waitUntil([&] { return !s.page->isLoading(); }));
        QCOMPARE(s.selected, 0);
        QVERIFY(s.page->frame()->backButton() == nullptr);
        s.page->selectSpace(0);
        QVERIFY(test::waitUntil([&] { return s.selected == 1; }));
        QCOMPARE(fx.backend().countTo(switchSpacePath), 0);
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("auth_tenant_name")),
                 std::optional<QString>(QStringLiteral("A")));
    }
    {
        // Normal, tapping the current one of several: an info toast, no request.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
        routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("A"), true)),
                                     spaceJson(space(QStringLiteral("t-b"), QStringLiteral("B")))});
        Selector s(false);
        QVERIFY(test::waitUntil([&] { return !s.page->isLoading(); }));
        s.page->selectSpace(0);
        // Read without a wait: tapping the current space has to raise its toast before selectSpace
        // returns.
        const auto banners = s.window.findChildren<NoticeBanner *>();
        QVERIFY(!banners.isEmpty());
        QCOMPARE(banners.last()->message(), QStringLiteral("A 是当前工作空间"));
        QCOMPARE(fx.backend().countTo(switchSpacePath), 0);
        QCOMPARE(s.selected, 0);
    }
}

// Counts attempts by their log line. Opening the page makes one attempt and one automatic retry,
// which gives 2; the reload adds a single attempt, which gives 3. If a reload were granted a retry
// of its own, the count would reach 4.
void SpacesTest::selectorRetriesOnceThenShowsError()
{
    test::AccountFixture fx; // no token stored: the list request cannot be made
    Selector s(true);
    // The error text may appear only after the retry has failed too. Set after the first failure,
    // it would end this wait early and the count could be 1.
    QVERIFY(test::waitUntil([&] { return s.page->errorText().has_value(); }));
    QCOMPARE(*s.page->errorText(), QStringLiteral("无法获取空间列表，请检查登录状态后重试"));
    QCOMPARE(test::AccountFixture::logCount(QStringLiteral("获取空间列表失败: 未找到 auth_token")), 2);
    QVERIFY(test::AccountFixture::logged(QStringLiteral("获取空间列表返回null，自动重试一次（第 1 次）")));
    QVERIFY(s.window.findChild<ErrorCard *>());

    // "重新加载" after a final failure: one attempt, no further automatic retry.
    test::runTask(s.page->loadSpaces());
    QCOMPARE(test::AccountFixture::logCount(QStringLiteral("获取空间列表失败: 未找到 auth_token")), 3);
    QVERIFY(s.page->errorText().has_value());
}

// Only groups that hold a space get a title: two owned spaces give one title, two joined ones give
// the other, and neither round leaves an empty heading. The page loads its list when it opens, so
// every round sets the route first and then builds a new Selector.
void SpacesTest::selectorGroupsAndEmptyView()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("A"), true)),
                                 spaceJson(space(QStringLiteral("t-b"), QStringLiteral("B")))});
    {
        Selector s(true);
        QVERIFY(test::waitUntil([&] { return !s.page->isLoading(); }));
        QCOMPARE(s.page->groupTitles(), QStringList{QStringLiteral("我的空间")});
    }
    routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-c"), QStringLiteral("C"), false, false)),
                                 spaceJson(space(QStringLiteral("t-d"), QStringLiteral("D"), false, false))});
    {
        Selector s(true);
        QVERIFY(test::waitUntil([&] { return !s.page->isLoading(); }));
        QCOMPARE(s.page->groupTitles(), QStringList{QStringLiteral("加入的空间")});
    }
    fx.backend().route("GET", mySpacesPath, test::FakeReply::json("{}"));
    {
        Selector s(true);
        QVERIFY(test::waitUntil([&] { return !s.page->isLoading(); }));
        QVERIFY(s.window.findChild<EmptyState *>());
        // The label texts are joined with a bar, so a phrase cannot be matched by accident across
        // the end of one label and the start of the next.
        QStringList texts;
        for (auto *label : s.window.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.join(QLatin1Char('|')).contains(QStringLiteral("暂无空间")));
        QVERIFY(texts.join(QLatin1Char('|')).contains(QStringLiteral("请联系管理员或重新注册")));
    }
}

// Starts from a restored login and calls switchSpaceFromShell twice, first with a selector that
// closes without a choice, then with one that really switches. sectionRefreshes separates the two:
// it stays 0 after the first call and is 1 after the second.
void SpacesTest::switchFromShellRebuildsForTheNewSpace()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    QWidget window;
    window.resize(900, 600);
    window.show();
    auto main = std::make_shared<test::FakeMainHost>(&window);
    QVERIFY(test::runTaskValue(restoreLoginState(main)));
    // Fixes the starting state, so that having left local data mode further down is shown to be an
    // effect of the switch.
    QVERIFY(isLocalDataMode());

    // The selector closes without a choice: nothing happens.
    main->selector = test::answerSelector(std::nullopt);
    test::runTask(switchSpaceFromShell(main));
    QCOMPARE(main->sectionRefreshes, 0);

    // A switch to a team space: the start sequence again, then the toast.
    routeSwitchSpace(fx.backend(), switchAcceptedJson(space(QStringLiteral("t-b"), QStringLiteral("华东销售部"), false, false)));
    main->selector = [](bool forced) -> QCoro::Task<std::optional<bool>> {
        // The shell has to open the selector unforced. A forced call makes no switch here, and the
        // refresh count below would stay at 0.
        if (forced)
            co_return false;
        const auto result = co_await switchSpace(QStringLiteral("t-b"));
        co_return result && result->success;
    };
    test::runTask(switchSpaceFromShell(main));
    QCOMPARE(main->sectionRefreshes, 1);
    QVERIFY(!isLocalDataMode());
    QCOMPARE(UserTierState::current(), UserTier::team);
    QCOMPARE(LocalDatabase::currentTenantKey(), QStringLiteral("t-b"));
    QCOMPARE(main->applied.last().tenantName, std::optional<QString>(QStringLiteral("华东销售部")));
    // The version is 1 because this is the first refresh; the call without a choice must not have
    // raised it.
    QVERIFY(test::AccountFixture::logged(QStringLiteral("空间切换刷新完成，版本: 1")));
    const auto banners = window.findChildren<NoticeBanner *>();
    QVERIFY(!banners.isEmpty());
    QCOMPARE(banners.last()->message(), QStringLiteral("已切换到「华东销售部」"));
}

// Saves one picture per theme. Nothing compares the pictures, so the test fails only if loading or
// saving does, and the look has to be judged by eye.
void SpacesTest::selectorSnapshots()
{
    test::AccountFixture fx;
    fx.storeSession(QStringLiteral("t-a"), QStringLiteral("A"));
    routeMySpaces(fx.backend(), {spaceJson(space(QStringLiteral("t-a"), QStringLiteral("小林的空间"), true)),
                                 spaceJson(space(QStringLiteral("t-b"), QStringLiteral("华东销售部"), false, false)),
                                 spaceJson(space(QStringLiteral("t-c"), QStringLiteral("大客户组"), false, false))});
    for (const AppThemeMode mode : {AppThemeMode::dark, AppThemeMode::light}) {
        // Declared before the window and the provider, so it is destroyed after both of them.
        ThemeController controller(mode);
        QWidget root;
        ThemeProvider scope(&controller, &root);
        root.resize(900, 760);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        SpaceSelectorPage::Options options;
        auto *page = new SpaceSelectorPage(options, &root);
        layout->addWidget(page);
        root.show();
        QVERIFY(test::waitUntil([&] { return !page->isLoading(); }));
        ThemeProvider::restyleTree(&root);
        // Keeps the event loop running for a moment, so pending layout and paint events are
        // handled before the window is grabbed.
        QTest::qWait(50);
        const QString name = mode == AppThemeMode::dark ? QStringLiteral("space-selector-dark.png")
                                                        : QStringLiteral("space-selector-light.png");
        QVERIFY(root.grab().save(test::artifactPath(name)));
    }
}

#include "moc_spaces_test.cpp"
