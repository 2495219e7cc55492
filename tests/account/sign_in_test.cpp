#include "sign_in_test.h"

#include "account_fixture.h"

#include "app/account/auth_flow.h"
#include "app/shell_api/shell_registry.h"
#include "app/account/device_flow.h"
#include "app/account/login_page.h"
#include "app/account/space_selector_page.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace corvana::test::account_routes;

Q_DECLARE_METATYPE(corvana::AuthPageState)

namespace {

LoginPage::Options fastOptions()
{
    LoginPage::Options options;
    options.second = std::chrono::milliseconds(20);
    options.successDelay = std::chrono::milliseconds(10);
    return options;
}

QString pollKind(const DeviceFlowPollResult &result)
{
    if (std::holds_alternative<DeviceFlowToken>(result))
        return QStringLiteral("token");
    if (std::holds_alternative<DeviceFlowPending>(result))
        return QStringLiteral("pending");
    if (std::holds_alternative<DeviceFlowDenied>(result))
        return QStringLiteral("denied");
    if (std::holds_alternative<DeviceFlowExpired>(result))
        return QStringLiteral("expired");
    return QStringLiteral("error:") + std::get<DeviceFlowError>(result).message;
}

} // namespace

void SignInTest::pollAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::newRow("pending") << 400 << QByteArray(R"({"detail":"authorization_pending"})") << QStringLiteral("pending");
    QTest::newRow("denied") << 400 << QByteArray(R"({"detail":"access_denied"})") << QStringLiteral("denied");
    QTest::newRow("expired") << 400 << QByteArray(R"({"detail":"expired_token"})") << QStringLiteral("expired");
    QTest::newRow("slow_down is an error") << 400 << QByteArray(R"({"detail":"slow_down"})")
                                           << QStringLiteral("error:slow_down");
    QTest::newRow("pending text on a 500") << 500 << QByteArray(R"({"detail":"authorization_pending"})")
                                           << QStringLiteral("error:authorization_pending");
    QTest::newRow("no detail") << 502 << QByteArray(R"({"error":"bad gateway"})")
                               << QStringLiteral("error:网络异常，请稍后重试");
    QTest::newRow("token") << 200 << deviceTokenJson() << QStringLiteral("token");
    QTest::newRow("no refresh token") << 200
                                      << QByteArray(R"({"token":"a","tenant_id":"t","tenant_type":"free","user_name":"u","role":"owner","device_id":"d"})")
                                      << QStringLiteral("error:登录异常，请重试");
    QTest::newRow("account_id of another type")
        << 200 << deviceTokenJson().replace("\"account_id\":null", "\"account_id\":7") << QStringLiteral("error:登录异常，请重试");
}

void SignInTest::pollAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    test::AccountFixture fx;
    fx.backend().route("POST", deviceTokenPath, test::FakeReply::json(body, status));
    const auto result = test::runTaskValue(pollDeviceToken(QStringLiteral("dc-1")));
    QCOMPARE(pollKind(result), kind);
    QCOMPARE(fx.backend().requestsTo(deviceTokenPath).first().body, QByteArray(R"({"device_code":"dc-1"})"));
}

void SignInTest::signInFromDeviceCodeToSpace()
{
    test::AccountFixture fx;
    routeDeviceCode(fx.backend(), 600, 1);
    routeDeviceToken(fx.backend(), 2);
    SpaceFields personal;
    personal.tenantId = QStringLiteral("t-personal");
    personal.tenantName = QStringLiteral("小林的空间");
    personal.isCurrent = true;
    SpaceFields team;
    team.tenantId = QStringLiteral("t-team");
    team.tenantName = QStringLiteral("华东销售部");
    team.ownershipType = QStringLiteral("enterprise");
    team.tenantType = QStringLiteral("team");
    team.role = QStringLiteral("member");
    team.isPersonal = false;
    team.isOwner = false;
    routeMySpaces(fx.backend(), {spaceJson(personal), spaceJson(team)});

    // The gate: login page; its success runs the forced space selection on a real selector page.
    QWidget window;
    window.resize(1000, 700);
    window.show();
    auto gate = std::make_shared<test::FakeAuthHost>();
    gate->checking = false;
    QPointer<SpaceSelectorPage> selector;
    test::ResultSignal selectorResult;
    gate->selector = [&](bool forced) -> QCoro::Task<std::optional<bool>> {
        SpaceSelectorPage::Options options;
        options.forced = forced;
        options.onSelected = [&selectorResult] { selectorResult.finish(true); };
        selector = new SpaceSelectorPage(options, &window);
        selector->resize(window.size());
        selector->show();
        co_return co_await selectorResult.wait();
    };
    LoginPage::Options options = fastOptions();
    options.onLoginSuccess = [gate] { enterForcedSpaceSelection(gate); };
    auto *page = new LoginPage(options, &window);
    page->resize(window.size());
    page->show();

    page->startDeviceLogin();
    QVERIFY(test::waitUntil([&] { return page->state() == AuthPageState::waiting; }));
    QCOMPARE(fx.openedUrls().size(), 1);
    QCOMPARE(fx.openedUrls().first().toString(), QStringLiteral("https://corvana.app/login?device_code=dc-1"));
    QCOMPARE(fx.backend().requestsTo(deviceCodePath).first().body, QByteArray(R"({"client_id":"corvana_desktop"})"));
    QVERIFY(test::waitUntil([&] { return page->state() == AuthPageState::success; }));
    QCOMPARE(fx.backend().countTo(deviceTokenPath), 3); // pending, pending, token
    QVERIFY(test::AccountFixture::logged(QStringLiteral("Device Flow 登录态已保存")));
    QVERIFY(page->cardTexts().contains(QStringLiteral("登录成功")));

    // Every sign-in ends in the space selection, in forced mode.
    QVERIFY(test::waitUntil([&] { return selector && !selector->isLoading(); }));
    QCOMPARE(gate->selectorModes, QList<bool>{true});
    QVERIFY(!selector->canGoBack());
    QCOMPARE(selector->entries().size(), 2);
    QCOMPARE(fx.backend().requestsTo(mySpacesPath).first().header("Authorization"), QByteArray("Bearer access-1"));
    QVERIFY(!gate->signedIn);
    selector->selectSpace(0); // the current personal space: confirmed without a switch
    QVERIFY(test::waitUntil([&] { return gate->signedIn; }));
    QCOMPARE(fx.backend().countTo(switchSpacePath), 0);
    QCOMPARE(gate->loginStatuses, QList<bool>{true});
    QVERIFY(test::AccountFixture::logged(QStringLiteral("空间选择完成，进入主界面")));

    // The main window's start sequence for that space.
    auto main = std::make_shared<test::FakeMainHost>(&window);
    int syncs = 0;
    ShellRegistry::instance().setStartStep(StartStep::sync, [&syncs](bool) -> QCoro::Task<> {
        ++syncs;
        co_return;
    });
    QVERIFY(test::runTaskValue(restoreLoginState(main)));
    QVERIFY(isLocalDataMode());
    QCOMPARE(LocalDatabase::currentTenantKey(), QStringLiteral("t-personal"));
    QCOMPARE(syncs, 1);
    const AccountFields fields = main->applied.last();
    QVERIFY(fields.signedIn);
    QCOMPARE(fields.userName, std::optional<QString>(QStringLiteral("小林")));
    QCOMPARE(fields.tenantName, std::optional<QString>(QStringLiteral("小林的空间")));
    QCOMPARE(ApiClient::instance().deviceId(), std::optional<QString>(QStringLiteral("dev-login")));
    QCOMPARE(fx.keychain().items.value(QStringLiteral("refresh_token")), QStringLiteral("refresh-1"));
}

void SignInTest::attemptEnds_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<AuthPageState>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("code expired") << QStringLiteral("expired_token") << AuthPageState::expired
                                  << QStringLiteral("授权码已过期，请重新发起");
    QTest::newRow("denied") << QStringLiteral("access_denied") << AuthPageState::denied
                            << QStringLiteral("授权被拒绝，请重新发起登录");
    QTest::newRow("waited out") << QStringLiteral("timeout") << AuthPageState::expired
                                << QStringLiteral("登录超时，请重新发起");
    QTest::newRow("code request failed") << QStringLiteral("code") << AuthPageState::error
                                         << QStringLiteral("无法发起登录请求，请检查网络后重试");
}

void SignInTest::attemptEnds()
{
    QFETCH(QString, scenario);
    QFETCH(AuthPageState, state);
    QFETCH(QString, message);
    test::AccountFixture fx;
    routeDeviceCode(fx.backend(), scenario == QStringLiteral("timeout") ? 4 : 600, 1);
    if (scenario == QStringLiteral("code"))
        fx.backend().route("POST", deviceCodePath, test::FakeReply::json(R"({"device_code":"x"})"));
    if (scenario == QStringLiteral("expired_token") || scenario == QStringLiteral("access_denied"))
        fx.backend().routeSequence("POST", deviceTokenPath,
                                   {deviceFlowDetail("slow_down"), deviceFlowDetail(scenario.toLatin1())});
    else
        fx.backend().route("POST", deviceTokenPath, deviceFlowDetail("authorization_pending"));
    LoginPage page(fastOptions());
    page.startDeviceLogin();
    QVERIFY(test::waitUntil([&] { return page.state() == state; }));
    QCOMPARE(page.message(), std::optional<QString>(message));
    QVERIFY(!page.isPollTimerActive());
    QVERIFY(page.cardTexts().contains(message));
    QVERIFY(page.cardTexts().contains(QStringLiteral("使用浏览器登录")));
    if (scenario == QStringLiteral("expired_token"))
        QVERIFY(test::AccountFixture::logged(QStringLiteral("Device Flow 轮询出错: slow_down")));
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
}

void SignInTest::lateAnswer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<bool>("signsIn");
    // The code of an approval is used up on the server: dropping it after "取消" left the user signed out.
    QTest::newRow("approval after cancel signs in") << QStringLiteral("cancel") << true << true;
    QTest::newRow("pending after cancel stays idle") << QStringLiteral("cancel") << false << false;
    QTest::newRow("approval of a replaced attempt is dropped") << QStringLiteral("restart") << true << false;
}

void SignInTest::lateAnswer()
{
    QFETCH(QString, action);
    QFETCH(bool, approved);
    QFETCH(bool, signsIn);
    test::AccountFixture fx;
    routeDeviceCode(fx.backend(), 0, 1); // zero or less: 600 s
    // The first poll's answer comes late; later polls (of a new attempt) stay pending.
    test::FakeReply first = approved ? test::FakeReply::json(deviceTokenJson()) : deviceFlowDetail("authorization_pending");
    first.delayMs = 300;
    fx.backend().routeSequence("POST", deviceTokenPath, {first, deviceFlowDetail("authorization_pending")});
    int successes = 0;
    LoginPage::Options options = fastOptions();
    options.onLoginSuccess = [&successes] { ++successes; };
    LoginPage page(options);
    page.startDeviceLogin();
    QVERIFY(test::waitUntil([&] { return page.state() == AuthPageState::waiting; }));
    QCOMPARE(page.expiresIn(), 600);
    QVERIFY(test::waitUntil([&] { return fx.backend().countTo(deviceTokenPath) == 1; }));
    // While the first poll is in flight.
    if (action == QStringLiteral("cancel")) {
        page.cancelDeviceLogin();
        QCOMPARE(page.state(), AuthPageState::idle);
        QVERIFY(!page.deviceCode());
        QVERIFY(page.cardTexts().contains(QStringLiteral("使用浏览器登录")));
    } else {
        page.startDeviceLogin();
        QVERIFY(test::waitUntil([&] { return fx.backend().countTo(deviceCodePath) == 2; }));
    }
    if (signsIn) {
        QVERIFY(test::waitUntil([&] { return successes == 1; }));
        QCOMPARE(page.state(), AuthPageState::success);
        QVERIFY(page.cardTexts().contains(QStringLiteral("登录成功")));
        QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("access-1")));
        QVERIFY(test::AccountFixture::logged(QStringLiteral("Device Flow 登录态已保存")));
    } else {
        // Past the late answer: it changed nothing.
        QTest::qWait(500);
        QCOMPARE(successes, 0);
        QCOMPARE(page.state(), action == QStringLiteral("cancel") ? AuthPageState::idle : AuthPageState::waiting);
        QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
        QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("auth_tenant_id")));
    }
    if (action == QStringLiteral("cancel"))
        QCOMPARE(fx.backend().countTo(deviceTokenPath), 1); // "取消" stops the polling
}

void SignInTest::browserThatCannotOpenStillSignsIn()
{
    test::AccountFixture fx;
    fx.failBrowser(true);
    routeDeviceCode(fx.backend(), 600, 1);
    routeDeviceToken(fx.backend(), 2);
    bool succeeded = false;
    LoginPage::Options options = fastOptions();
    options.onLoginSuccess = [&succeeded] { succeeded = true; };
    LoginPage page(options);
    page.resize(1000, 720);
    page.show();
    page.startDeviceLogin();
    QVERIFY(test::waitUntil([&] { return page.state() == AuthPageState::waiting; }));
    const QString address = QStringLiteral("https://corvana.app/login?device_code=dc-1");
    QCOMPARE(page.message(), std::optional<QString>(QStringLiteral("无法打开浏览器，请检查系统设置后重试")));
    const QStringList texts = page.cardTexts();
    QVERIFY(texts.contains(QStringLiteral("无法打开浏览器，请检查系统设置后重试")));
    QVERIFY(texts.contains(QStringLiteral("请在浏览器中完成登录")));
    // The card is rebuilt every second while waiting; a replaced one lingers hidden until deleted.
    StyledLabel *shownAddress = nullptr;
    QVERIFY(test::waitUntil([&] {
        for (auto *label : page.findChildren<StyledLabel *>(QStringLiteral("loginUrl")))
            if (label->isVisible())
                shownAddress = label;
        return shownAddress != nullptr;
    }));
    QCOMPARE(shownAddress->plainText(), address);
    CorvanaButton *copy = nullptr;
    for (auto *button : page.findChildren<CorvanaButton *>())
        if (button->label() == QStringLiteral("复制链接") && button->isVisible())
            copy = button;
    QVERIFY(copy && copy->isVisible() && copy->isActive());
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), address);
    QVERIFY(page.cardTexts().contains(QStringLiteral("已复制")));

    // The user opens the copied address by hand; the polling signs in.
    QVERIFY(test::waitUntil([&] { return succeeded; }));
    QCOMPARE(page.state(), AuthPageState::success);
    QCOMPARE(fx.backend().countTo(deviceTokenPath), 3);
    QCOMPARE(test::runTaskValue(readAuthToken()), std::optional<QString>(QStringLiteral("access-1")));
    QVERIFY(fx.openedUrls().isEmpty());
}

void SignInTest::routePageClosesItself()
{
    test::AccountFixture fx;
    routeDeviceCode(fx.backend(), 600, 1);
    routeDeviceToken(fx.backend(), 0);
    QStringList calls;
    LoginPage::Options options = fastOptions();
    options.onLoginSuccess = [&calls] { calls << QStringLiteral("success"); };
    options.canClose = [] { return true; };
    options.closeWithTrue = [&calls] { calls << QStringLiteral("close"); };
    LoginPage page(options);
    page.startDeviceLogin();
    QVERIFY(test::waitUntil([&] { return calls.size() == 2; }));
    QCOMPARE(calls, (QStringList{QStringLiteral("success"), QStringLiteral("close")}));
}

void SignInTest::waitingTime()
{
    QCOMPARE(formatWaitingTime(0), QStringLiteral("00:00"));
    QCOMPARE(formatWaitingTime(75), QStringLiteral("01:15"));
    QCOMPARE(formatWaitingTime(6000), QStringLiteral("100:00"));

    test::AccountFixture fx;
    routeDeviceCode(fx.backend(), 600, 100);
    LoginPage::Options options = fastOptions();
    options.second = std::chrono::milliseconds(40);
    LoginPage page(options);
    page.startDeviceLogin();
    QVERIFY(test::waitUntil([&] { return page.state() == AuthPageState::waiting; }));
    QVERIFY(page.cardTexts().join(QString()).contains(QStringLiteral("等待中…（00:00）")));
    QVERIFY(test::waitUntil([&] { return page.waited() >= 2; }));
    QVERIFY(page.cardTexts().join(QString()).contains(QStringLiteral("（00:0")));
    QVERIFY(page.cardTexts().contains(QStringLiteral("取消")));
}

void SignInTest::gateAfterRestore()
{
    {
        // A stored session with a space: straight to the main window.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的空间"));
        auto gate = std::make_shared<test::FakeAuthHost>();
        test::runTask(checkSpaceAfterLogin(gate));
        QVERIFY(!gate->checking && gate->signedIn);
        QCOMPARE(gate->loginStatuses, QList<bool>{true});
        QVERIFY(gate->selectorModes.isEmpty());
        QVERIFY(test::AccountFixture::logged(QStringLiteral("用户已登录，进入主界面")));
    }
    {
        // An empty tenant name forces the selection; abandoning it returns to login.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-1"), QString());
        auto gate = std::make_shared<test::FakeAuthHost>();
        gate->selector = test::answerSelector(std::nullopt);
        test::runTask(checkSpaceAfterLogin(gate));
        QCOMPARE(gate->selectorModes, QList<bool>{true});
        QVERIFY(test::AccountFixture::logged(QStringLiteral("登录有效但未选择空间，强制进入空间选择（数据归属原则）")));
        QVERIFY(test::AccountFixture::logged(QStringLiteral("空间选择未完成，回到登录界面")));
        QVERIFY(!gate->checking && !gate->signedIn);
        QCOMPARE(gate->loginStatuses, QList<bool>{false});
    }
    {
        // The selector says true but no space name got stored: not completed.
        test::AccountFixture fx;
        fx.storeSession(QStringLiteral("t-1"), QString());
        auto gate = std::make_shared<test::FakeAuthHost>();
        gate->selector = test::answerSelector(true);
        test::runTask(checkSpaceAfterLogin(gate));
        QVERIFY(!gate->signedIn);
        QCOMPARE(gate->loginStatuses, QList<bool>{false});
    }
    {
        // No navigator: the login page stays, nothing is told.
        test::AccountFixture fx;
        auto gate = std::make_shared<test::FakeAuthHost>();
        gate->navigator = false;
        test::runTask(enterForcedSpaceSelection(gate));
        QVERIFY(test::AccountFixture::logged(QStringLiteral("登录成功但导航上下文不可用，跳过空间选择")));
        QVERIFY(gate->loginStatuses.isEmpty());
    }
}

void SignInTest::loginPageSnapshots()
{
    test::AccountFixture fx;
    routeDeviceCode(fx.backend(), 600, 100);
    for (const bool browserFails : {false, true}) {
        fx.failBrowser(browserFails);
        for (const AppThemeMode mode : {AppThemeMode::dark, AppThemeMode::light}) {
            ThemeController controller(mode);
            QWidget root;
            ThemeProvider scope(&controller, &root);
            root.resize(1000, 720);
            auto *layout = new QVBoxLayout(&root);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *page = new LoginPage(fastOptions(), &root);
            layout->addWidget(page);
            root.show();
            page->startDeviceLogin();
            QVERIFY(test::waitUntil([&] { return page->state() == AuthPageState::waiting; }));
            ThemeProvider::restyleTree(&root);
            QTest::qWait(50);
            const QString name = QStringLiteral("login-device-flow") + (browserFails ? QStringLiteral("-no-browser") : QString())
                + (mode == AppThemeMode::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            QVERIFY(root.grab().save(test::artifactPath(name)));
        }
    }
}

#include "moc_sign_in_test.cpp"
