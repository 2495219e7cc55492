/*
 * Drives the forgot-password and reset-password pages against a fake backend and checks what they
 * send and what they show. A test sets the backend's answers, puts a page into a themed window
 * through Bench, fills the fields, runs the page's task to its end, and then compares the error
 * text, the view and the recorded requests. Answers have to be routed before the step that asks
 * for them; routing the same path again replaces the earlier answer.
 */
#include "password_test.h"

#include "account_fixture.h"
#include "tests/support/fake_settings_routes.h"

#include "app/account/password_pages.h"
#include "app/core/api_client.h"
#include "app/core/service_locator.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace corvana::test {

using namespace settings_routes;

namespace {

QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The page in a themed window.
template<typename Page>
struct Bench
{
    // Page is deduced from the pointer, so callers write Bench without a template argument. The
    // window becomes the page's parent and deletes it, which is why Bench has no destructor.
    // Parenting comes before show(), because a child added to a window already visible would stay
    // hidden.
    explicit Bench(Page *p, AppThemeMode mode = AppThemeMode::dark)
        : controller(mode)
        , theme(&controller, &window)
        , page(p)
    {
        page->setParent(&window);
        window.resize(720, 640);
        page->resize(720, 640);
        window.show();
    }
    // The order of these members matters: theme receives pointers to controller and window, so
    // both have to be built before it and destroyed after it.
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
    Page *page;
};

} // namespace

void PasswordResetTest::phoneNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::newRow("mainland") << QStringLiteral("13812345678") << true;
    QTest::newRow("starts 12") << QStringLiteral("12812345678") << false;
    // The plus form accepts seven digits and refuses six or sixteen; the mainland form refuses a
    // number starting with 12.
    QTest::newRow("plus and 7 digits") << QStringLiteral("+1234567") << true;
    QTest::newRow("plus and 6 digits") << QStringLiteral("+123456") << false;
    QTest::newRow("plus and 16 digits") << QStringLiteral("+1234567890123456") << false;
    // Outer spaces are trimmed before the check, but a space between digits makes the number
    // invalid.
    QTest::newRow("inner space") << QStringLiteral("138 12345678") << false;
    QTest::newRow("outer spaces") << QStringLiteral("  13812345678 ") << true;
}

void PasswordResetTest::phoneNumbers()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    AccountFixture fx;
    routeForgotPasswordPhone(fx.backend());
    Bench bench(new ForgotPasswordPage({}));
    bench.page->setMode(1);
    bench.page->phoneField()->setText(typed);
    // The task also finishes normally for a refused number, so its result says nothing about
    // validity. The request count below does: one request for a valid number, none for an invalid
    // one.
    QVERIFY(runTask(bench.page->sendCode()));
    QCOMPARE(fx.backend().countTo(forgotPasswordPhonePath), valid ? 1 : 0);
    if (valid)
        QCOMPARE(bodyOf(fx.backend().requestsTo(forgotPasswordPhonePath).first()).value(QStringLiteral("phone")).toString(),
                 typed.trimmed());
    else
        QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("请输入有效的手机号（中国大陆 11 位，或 +国家码号码）")));
}

void PasswordResetTest::codeFormChecks()
{
    AccountFixture fx;
    routeResetByCode(fx.backend());
    Bench bench(new ForgotPasswordPage({}));
    bench.page->setMode(1);
    // Only the first failed rule shows.
    bench.page->phoneField()->setText(QStringLiteral("123"));
    bench.page->codeField()->setText(QStringLiteral("12"));
    bench.page->passwordField()->setText(QStringLiteral("short"));
    QVERIFY(runTask(bench.page->resetByCode()));
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("请输入有效的手机号（中国大陆 11 位，或 +国家码号码）")));
    bench.page->phoneField()->setText(QStringLiteral("13812345678"));
    QVERIFY(runTask(bench.page->resetByCode()));
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("请输入6位验证码")));
    // Six letters pass as a code; eight spaces pass as a password, sent untrimmed.
    bench.page->codeField()->setText(QStringLiteral(" abcdef "));
    // Seven characters, one below the limit. The code is already accepted at this point, because "
    // abcdef " has six characters once trimmed.
    bench.page->passwordField()->setText(QStringLiteral("1234567"));
    QVERIFY(runTask(bench.page->resetByCode()));
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("新密码长度至少8位")));
    bench.page->passwordField()->setText(QStringLiteral("        "));
    // A tab switch clears the note and keeps what was typed.
    bench.page->setMode(0);
    bench.page->setMode(1);
    QVERIFY(!bench.page->errorText());
    QCOMPARE(bench.page->codeField()->text(), QStringLiteral(" abcdef "));
    QVERIFY(runTask(bench.page->resetByCode()));
    // The last request is the accepted one. The code went out trimmed, while the password kept its
    // eight spaces, since trimming would change what the user chose.
    const QJsonObject sent = bodyOf(fx.backend().requestsTo(resetByCodePath).last());
    QCOMPARE(sent.value(QStringLiteral("code")).toString(), QStringLiteral("abcdef"));
    QCOMPARE(sent.value(QStringLiteral("new_password")).toString(), QStringLiteral("        "));
    QCOMPARE(QJsonDocument(sent).toJson(QJsonDocument::Compact).left(9), QByteArray("{\"code\":\""));
}

void PasswordResetTest::countdownAfterCode()
{
    AccountFixture fx;
    routeForgotPasswordPhone(fx.backend());
    ForgotPasswordPage::Options options;
    // Shortens one countdown step to 2 ms, so that the wait for zero further down ends quickly.
    options.tick = std::chrono::milliseconds(2);
    Bench bench(new ForgotPasswordPage(options));
    bench.page->setMode(1);
    bench.page->phoneField()->setText(QStringLiteral("13812345678"));
    // A refused request: no countdown, the note.
    routeForgotPasswordPhone(fx.backend(), 200, false);
    QVERIFY(runTask(bench.page->sendCode()));
    QCOMPARE(bench.page->countdown(), 0);
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("发送验证码失败，请稍后重试")));
    // 201 is not the code request's success.
    routeForgotPasswordPhone(fx.backend(), 201, true);
    QVERIFY(runTask(bench.page->sendCode()));
    QCOMPARE(bench.page->countdown(), 0);
    routeForgotPasswordPhone(fx.backend());
    QVERIFY(runTask(bench.page->sendCode()));
    // A bound rather than an exact number, because at 2 ms a step some ticks may already have
    // passed.
    QVERIFY(bench.page->countdown() > 50);
    // While the count runs, the button shows the seconds left, ending in "s"; at zero it returns
    // to its normal label.
    QVERIFY(bench.page->codeButtonText().endsWith(u's'));
    bench.page->setMode(0); // the count runs on across tabs
    bench.page->setMode(1);
    QVERIFY(waitUntil([&] { return bench.page->countdown() == 0; }));
    QCOMPARE(bench.page->codeButtonText(), QStringLiteral("获取验证码"));
    // Closing the page stops it: the next step finds nothing.
    QVERIFY(runTask(bench.page->sendCode()));
    // The page is deleted in the middle of a new countdown. It leaves its parent's child list as
    // it dies, so the window does not delete it a second time.
    delete bench.page;
    // Long enough for about ten ticks of 2 ms, so a timer still aimed at the deleted page would
    // show itself here.
    QTest::qWait(20);
}

void PasswordResetTest::resetMail_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sentView");
    QTest::newRow("200") << 200 << true;
    // A 404 leads to the sent view just like a 200; a 500 or a failed connection shows the error
    // instead.
    QTest::newRow("404") << 404 << true;
    QTest::newRow("500") << 500 << false;
    // Zero is not an HTTP status but this table's mark for a backend that cannot be reached.
    QTest::newRow("no connection") << 0 << false;
}

void PasswordResetTest::resetMail()
{
    // Fault pinned: the sent view showed when the request never reached the backend.
    QFETCH(int, status);
    QFETCH(bool, sentView);
    AccountFixture fx;
    // For the mark 0 the client is pointed at another address, so the request never arrives at the
    // fake backend. Otherwise the answer reports success only for status 200.
    if (status == 0)
        ServiceLocator::sharedClient().setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    else
        routeForgotPassword(fx.backend(), status, status == 200);
    Bench bench(new ForgotPasswordPage({}));
    // Three spaces are empty after trimming and are refused, while "  a@b " passes as "a@b"; the
    // address needs no dot.
    bench.page->emailField()->setText(QStringLiteral("   "));
    QVERIFY(runTask(bench.page->sendResetEmail()));
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("请输入有效的邮箱地址")));
    bench.page->emailField()->setText(QStringLiteral("  a@b "));
    QVERIFY(runTask(bench.page->sendResetEmail()));
    QCOMPARE(bench.page->emailSent(), sentView);
    // Reading the first recorded request also proves that the blank address before it sent
    // nothing.
    if (sentView)
        QCOMPARE(bodyOf(fx.backend().requestsTo(forgotPasswordPath).first()).value(QStringLiteral("email")).toString(),
                 QStringLiteral("a@b"));
    else
        QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("发送重置邮件失败，请稍后重试")));
}

void PasswordResetTest::tokenCheck_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("view");
    // The error text expected in the invalid view. Rows that end in the form leave it empty, and
    // it is not compared for them.
    QTest::addColumn<QString>("title");
    using V = ResetPasswordPage::View;
    QTest::newRow("valid without email") << QByteArray("{\"valid\":true}") << 200 << int(V::form) << QString();
    QTest::newRow("valid with email") << QByteArray("{\"valid\":true,\"email\":\"a@b.cn\"}") << 200 << int(V::form) << QString();
    QTest::newRow("refused with message") << QByteArray("{\"valid\":false,\"message\":\"链接已被使用\"}") << 200
                                          << int(V::invalid) << QStringLiteral("链接已被使用");
    QTest::newRow("refused without message") << QByteArray("{\"valid\":false}") << 200 << int(V::invalid)
                                             << QStringLiteral("链接已失效");
    // The flag has to be a JSON boolean; the text "true" is treated as a refusal.
    QTest::newRow("valid as text") << QByteArray("{\"valid\":\"true\"}") << 200 << int(V::invalid)
                                   << QStringLiteral("链接已失效");
    // An explicit null differs from a missing message: it gives the "verification failed" text,
    // while the row without the key gives "link expired".
    QTest::newRow("message null") << QByteArray("{\"valid\":false,\"message\":null}") << 200 << int(V::invalid)
                                  << QStringLiteral("链接验证失败，请重新申请重置");
    QTest::newRow("rejected status") << QByteArray("{\"detail\":\"gone\"}") << 410 << int(V::invalid)
                                     << QStringLiteral("链接已失效");
    QTest::newRow("no connection") << QByteArray() << 0 << int(V::invalid) << QStringLiteral("链接已失效");
}

void PasswordResetTest::tokenCheck()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, view);
    QFETCH(QString, title);
    AccountFixture fx;
    if (status == 0)
        ServiceLocator::sharedClient().setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    else
        routeVerifyResetToken(fx.backend(), body, status);
    // The page checks its token on its own, with no call from the test, so the answer has to be
    // routed before the page is built.
    Bench bench(new ResetPasswordPage(QStringLiteral("tok-1"), {}));
    QVERIFY(waitUntil([&] { return bench.page->view() != ResetPasswordPage::View::checking; }));
    QCOMPARE(int(bench.page->view()), view);
    if (view == int(ResetPasswordPage::View::invalid))
        QCOMPARE(bench.page->errorText(), std::optional<QString>(title));
    // Without a connection the backend recorded no request, and first() on an empty list would be
    // invalid.
    if (status != 0)
        QCOMPARE(fx.backend().requestsTo(verifyResetTokenPath).first().query(QStringLiteral("token")), QStringLiteral("tok-1"));
}

void PasswordResetTest::refusedResetCanBeSentAgain()
{
    AccountFixture fx;
    routeVerifyResetToken(fx.backend(), "{\"valid\":true,\"email\":\"a@b.cn\"}");
    routeResetPassword(fx.backend(), 200, false);
    Bench bench(new ResetPasswordPage(QStringLiteral("tok-9"), {}));
    QVERIFY(waitUntil([&] { return bench.page->view() == ResetPasswordPage::View::form; }));
    QCOMPARE(bench.page->accountEmail(), std::optional<QString>(QStringLiteral("a@b.cn")));
    // Seven characters are stopped on the page itself, which the request count of 0 confirms.
    bench.page->passwordField()->setText(QStringLiteral("1234567"));
    QVERIFY(runTask(bench.page->submitNewPassword()));
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("密码长度至少8位")));
    QCOMPARE(fx.backend().countTo(resetPasswordPath), 0);
    // Eight spaces satisfy the length rule, so this time the request goes out and the refusal
    // comes from the backend.
    bench.page->passwordField()->setText(QStringLiteral("        "));
    QVERIFY(runTask(bench.page->submitNewPassword()));
    QCOMPARE(bench.page->errorText(), std::optional<QString>(QStringLiteral("密码重置失败，请重试")));
    routeResetPassword(fx.backend(), 201, true); // any 2xx with "success" true
    QVERIFY(runTask(bench.page->submitNewPassword()));
    QCOMPARE(bench.page->view(), ResetPasswordPage::View::done);
    // Two requests: the refused one and the repeat. Their equal bodies show that the form kept the
    // password and the token after the refusal, so the user need not type again.
    const auto sent = fx.backend().requestsTo(resetPasswordPath);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].body, sent[1].body);
    // Compared as raw bytes, so the order of the keys is checked as well; a parsed QJsonObject
    // would have sorted them.
    QCOMPARE(sent[1].body, QByteArray("{\"token\":\"tok-9\",\"new_password\":\"        \"}"));
}

void PasswordResetTest::screens()
{
    AccountFixture fx;
    routeVerifyResetToken(fx.backend(), "{\"valid\":true,\"email\":\"a@b.cn\"}");
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        const QString palette = mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        Bench forgot(new ForgotPasswordPage({}), mode);
        forgot.page->setMode(1);
        // Delivers pending deleteLater calls now, so that widgets waiting for deletion are neither
        // restyled nor caught in the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeProvider::restyleTree(&forgot.window);
        QTest::qWait(30);
        // The picture is stored for a person to look at. The check fails only when saving fails;
        // no pixels are compared.
        QVERIFY(forgot.window.grab().save(artifactPath(QStringLiteral("forgot-password-%1.png").arg(palette))));
        Bench reset(new ResetPasswordPage(QStringLiteral("tok-1"), {}), mode);
        // The token check has to finish first, or the picture would show the checking view instead
        // of the form.
        QVERIFY(waitUntil([&] { return reset.page->view() == ResetPasswordPage::View::form; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeProvider::restyleTree(&reset.window);
        QTest::qWait(30);
        QVERIFY(reset.window.grab().save(artifactPath(QStringLiteral("reset-password-%1.png").arg(palette))));
    }
}

} // namespace corvana::test

#include "moc_password_test.cpp"
