/*
 * Checks the account menu and the enterprise console entry by what a user would notice: labels,
 * popup positions, opened addresses and messages. The menu tests drive a dropdown in a plain
 * window, while the console tests that send requests run on AccountFixture and steer each step by
 * changing the session or the routed SSO reply. Steps within a test build on the state left by
 * earlier ones, so their order matters.
 */
#include "account_menu_test.h"

#include "account_fixture.h"

#include "app/account/account_dropdown.h"
#include "app/account/enterprise_console.h"
#include "app/core/api_client.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QTest>

using namespace corvana;
using namespace corvana::test::account_routes;

namespace {

// Keeps the order in which the labels are found. Callers that compare the whole list therefore
// notice an added, missing or moved label.
QStringList menuTexts(AccountMenuLayer *layer)
{
    QStringList texts;
    for (auto *label : layer->findChildren<StyledLabel *>())
        texts << label->plainText();
    return texts;
}

} // namespace

void AccountMenuTest::entryFollowsSignedInFlag()
{
    QWidget window;
    window.resize(800, 600);
    int signIns = 0;
    AccountDropdown::Options options;
    options.onSignIn = [&signIns] { ++signIns; };
    auto *entry = new AccountDropdown(options, &window);
    entry->setGeometry(600, 10, 120, 36);
    window.show();

    QCOMPARE(entry->label(), QStringLiteral("登录账户"));
    entry->activate();
    QCOMPARE(signIns, 1);
    // Signed out, activating goes straight to the sign-in callback and opens no menu.
    QVERIFY(!entry->openLayer());

    // Signed in without a name or e-mail: "用户", and no e-mail line.
    entry->setAccount(true, std::nullopt, QString(), QStringLiteral("free"));
    // The entry's own label and the name line inside the menu have different fallbacks, so both
    // are checked.
    QCOMPARE(entry->label(), QStringLiteral("账户"));
    entry->activate();
    QVERIFY(entry->openLayer());
    QCOMPARE(menuTexts(entry->openLayer()), (QStringList{QStringLiteral("用户"), QStringLiteral("设置"), QStringLiteral("退出登录")}));
    // Still 1 from the signed-out step: once signed in, activating opens the menu instead of
    // asking for a sign-in.
    QCOMPARE(signIns, 1);
    entry->openLayer()->dismiss();

    entry->setAccount(true, QStringLiteral("小林"), QStringLiteral("lin@example.com"), QStringLiteral("free"));
    entry->activate();
    QVERIFY(menuTexts(entry->openLayer()).contains(QStringLiteral("lin@example.com")));
    // A click outside the menu closes it.
    QTest::mouseClick(entry->openLayer(), Qt::LeftButton, {}, QPoint(20, 500));
    // Polled, since the layer need not be gone by the time the click returns.
    QVERIFY(test::waitUntil([&] { return !entry->openLayer(); }));
}

void AccountMenuTest::popupPlacement()
{
    QWidget window;
    window.resize(800, 600);
    auto *nearLeft = new AccountDropdown({}, &window);
    nearLeft->setGeometry(4, 40, 100, 36);
    auto *right = new AccountDropdown({}, &window);
    right->setGeometry(500, 40, 120, 36);
    window.show();
    nearLeft->setAccount(true, QStringLiteral("小林"), {}, {});
    right->setAccount(true, QStringLiteral("小林"), {}, {});

    nearLeft->activate();
    const QRect leftMenu = nearLeft->openLayer()->menu()->geometry();
    QCOMPARE(leftMenu.width(), 260);
    // The entry's right edge is at 4 + 100 = 104, so a right-aligned menu 260 wide would begin at
    // -156; it is held at 8 instead.
    QCOMPARE(leftMenu.left(), 8);
    // The menu starts at the entry's lower edge: 40 + 36 = 76.
    QCOMPARE(leftMenu.top(), 76);
    nearLeft->openLayer()->dismiss();

    right->activate();
    // Here there is room: the right edge is at 500 + 120 = 620, so the menu begins at 360 and the
    // two edges line up.
    QCOMPARE(right->openLayer()->menu()->geometry().right(), right->geometry().right());
}

void AccountMenuTest::rowClosesPopupBeforeItsAction()
{
    QWidget window;
    window.resize(800, 600);
    // Starts as true so that the test also fails when the logout callback does not run at all.
    bool layerWasOpen = true;
    // Declared ahead of the options because the callback refers to the entry, which is itself
    // built from those options. The capture is by reference and is read only when the row is
    // clicked.
    AccountDropdown *entry = nullptr;
    AccountDropdown::Options options;
    options.onLogout = [&] { layerWasOpen = entry->openLayer() && entry->openLayer()->isVisible(); };
    entry = new AccountDropdown(options, &window);
    entry->setGeometry(600, 10, 120, 36);
    window.show();
    entry->setAccount(true, QStringLiteral("小林"), {}, {});
    entry->activate();
    QWidget *logoutRow = nullptr;
    // The row is found by its accessible name, so renaming that text breaks the lookup and the
    // check below reports it.
    for (auto *w : entry->openLayer()->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("退出登录"))
            logoutRow = w;
    QVERIFY(logoutRow);
    QTest::mouseClick(logoutRow, Qt::LeftButton);
    QVERIFY(!layerWasOpen);
}

void EnterpriseConsoleTest::consoleUrl_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("url");
    // In the token "+", "/" and "=" become %2B, %2F and %3D; a bare "+" could be read back as a
    // space. An empty redirect leaves out the whole "&redirect=" part.
    QTest::newRow("plus and slash") << QStringLiteral("a+b/c=") << QString()
                                    << QStringLiteral("https://corvana.app/enterprise/sso-login#token=a%2Bb%2Fc%3D");
    // The characters !~*'() stay as they are, as in JavaScript's encodeURIComponent, while the
    // slashes of the redirect are escaped.
    QTest::newRow("redirect") << QStringLiteral("t!~*'()") << QStringLiteral("/enterprise/skills")
                              << QStringLiteral("https://corvana.app/enterprise/sso-login#token=t!~*'()&redirect=%2Fenterprise%2Fskills");
}

void EnterpriseConsoleTest::consoleUrl()
{
    QFETCH(QString, token);
    QFETCH(QString, redirect);
    QFETCH(QString, url);
    test::TestEnv env;
    const QUrl built = enterpriseConsoleUrl(token, redirect);
    // Compared in fully encoded form, so the escapes themselves are checked and not a readable
    // rendering of them.
    QCOMPARE(built.toString(QUrl::FullyEncoded), url);
    QVERIFY(built.query().isEmpty()); // the token never goes into the query
}

void EnterpriseConsoleTest::openConsole()
{
    test::AccountFixture fx;
    QWidget page;
    page.resize(600, 400);
    page.show();
    auto &api = ApiClient::instance();
    QVERIFY(isEnterpriseSpace()); // unset ownership counts as enterprise

    // Not signed in: "请先登录", no request.
    test::runTask(openEnterpriseConsole(&page));
    QCOMPARE(fx.backend().countTo(ssoTokenPath), 0);
    QCOMPARE(page.findChildren<ToastView *>().last()->message(), QStringLiteral("请先登录"));

    // A tenant id in the session is enough to get past the sign-in check; no stored session is
    // needed here.
    api.session().tenantId = QStringLiteral("t-team");
    api.setDeviceId(QStringLiteral("dev-9"));
    routeSsoToken(fx.backend(), R"({"success":true,"access_token":"sso+1"})");
    test::runTask(openEnterpriseConsole(&page, QStringLiteral("/enterprise/mcp-connectors")));
    // The body is compared byte for byte, so field order and spacing count as well as the values.
    QCOMPARE(fx.backend().requestsTo(ssoTokenPath).first().body, QByteArray(R"({"tenant_id":"t-team","device_id":"dev-9"})"));
    // The "+" of the returned token arrives as %2B, which shows that the server's token goes
    // through the same escaping as in the URL test.
    QCOMPARE(fx.openedUrls().last().toString(QUrl::FullyEncoded),
             QStringLiteral("https://corvana.app/enterprise/sso-login#token=sso%2B1&redirect=%2Fenterprise%2Fmcp-connectors"));

    // "success" as text is a refusal.
    routeSsoToken(fx.backend(), R"({"success":"true","access_token":"x","message":"未开通"})");
    test::runTask(openEnterpriseConsole(&page));
    // Still the one address from the previous step: the refused reply opened nothing although it
    // carried an access token. The toast shows the reply's own message.
    QCOMPARE(fx.openedUrls().size(), 1);
    QCOMPARE(page.findChildren<ToastView *>().last()->message(), QStringLiteral("未开通"));
}

void EnterpriseConsoleTest::adminEntryMessages()
{
    test::AccountFixture fx;
    QWidget page;
    page.resize(600, 400);
    page.show();
    auto &api = ApiClient::instance();
    EnterpriseAdminEntry entry;
    // Reads the last banner among the page's children, since those of earlier steps may still be
    // there. With no banner the list is empty, so the comparison fails cleanly instead of reading
    // past the end.
    const auto lastBanner = [&page] {
        const auto banners = page.findChildren<NoticeBanner *>();
        return banners.isEmpty() ? QStringList() : QStringList{banners.last()->title(), banners.last()->message()};
    };
    // A device id but no tenant: the sign-in message comes up. The next step has it the other way
    // round, a tenant but an empty device id, and gets the device message.
    test::runTask(entry.open(&page, QStringLiteral("dev-9")));
    QCOMPARE(lastBanner(), (QStringList{QStringLiteral("请先登录"), QStringLiteral("需要登录后才能访问企业管理后台")}));
    api.session().tenantId = QStringLiteral("t-team");
    test::runTask(entry.open(&page, QString()));
    QCOMPARE(lastBanner(), (QStringList{QStringLiteral("设备ID缺失"), QStringLiteral("无法获取设备ID，请重新登录")}));
    // The reply claims success but has no access token, which is reported as an invalid token and
    // not as a failed sign-in.
    routeSsoToken(fx.backend(), R"({"success":true})");
    test::runTask(entry.open(&page, QStringLiteral("dev-9")));
    QCOMPARE(lastBanner(), (QStringList{QStringLiteral("SSO token无效"), QStringLiteral("无法获取有效的访问令牌")}));
    // The message is a number instead of text, so the general wording is shown in its place.
    routeSsoToken(fx.backend(), R"({"success":false,"message":7})");
    test::runTask(entry.open(&page, QStringLiteral("dev-9")));
    QCOMPARE(lastBanner(), (QStringList{QStringLiteral("SSO 登录"), QStringLiteral("打开企业后台失败，请稍后重试")}));
    // From here the opener answers false. The token reply is valid, so the failure being tested is
    // that of the browser alone.
    fx.failBrowser(true);
    routeSsoToken(fx.backend(), R"({"success":true,"access_token":"tok"})");
    test::runTask(entry.open(&page, QStringLiteral("dev-9")));
    QCOMPARE(lastBanner(), (QStringList{QStringLiteral("无法打开企业管理后台"), QStringLiteral("企业登录服务暂不可用，请联系管理员或稍后重试")}));
    // The same entry served every step above, failures included, and must not be left marked as
    // opening.
    QVERIFY(!entry.isOpening());
}

#include "moc_account_menu_test.cpp"
