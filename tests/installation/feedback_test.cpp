/*
 * Runs the feedback dialog in a shown window against a fake backend and checks the posted body,
 * the notices, the list and the reopening after a capture. A test sets up an AccountFixture, then
 * the replies it needs, then a FeedbackHost, because a dialog that opens on the list tab sends its
 * request at once. The shell registry, the router's navigator and the stack of open dialogs are
 * shared by the whole process, so init(), cleanup() and the host's destructor put them back
 * between tests. Helpers such as shownDialog() and lastPostBody() read the result from outside,
 * since a dialog may be gone by the time its effect is checked.
 */
#include "installation_tests.h"

#include "tests/account/account_fixture.h"
#include "tests/support/fake_installation_routes.h"

#include "app/core/api_client.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/installation/feedback/feedback_dialog.h"
#include "app/installation/installation_module.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace corvana::test {

using namespace installation_routes;

namespace {

// A shown main window under a root navigator, as the program has it.
struct FeedbackHost
{
    // The initializers run in the order the members are declared: controller, window, theme. The
    // theme provider is therefore given pointers to objects that already exist.
    explicit FeedbackHost(AppThemeMode mode = AppThemeMode::light)
        : controller(mode)
        , theme(&controller, &window)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The settings are ignored and any route gets an empty page; the tests look only at the
        // dialogs opened above it.
        navigator = new Navigator([](const RouteSettings &) {
            Route route;
            route.build = [] { return new QWidget; };
            return route;
        });
        column->addWidget(navigator);
        navigator->start();
        AppRouter::attach(navigator, {});
        window.resize(1000, 760);
        window.show();
        // Set on the class, not on one dialog, so it also holds for the dialog that opens anew
        // after a capture.
        FeedbackDialog::setCaptureSettleTime(std::chrono::milliseconds(0));
    }
    // This body runs before the members are destroyed, so the router lets go of the navigator
    // while it still exists. The window then deletes it as its child.
    ~FeedbackHost() { AppRouter::attach(nullptr, {}); }

    // Returns null when no route was opened. The dialog lies somewhere below its route in the
    // object tree, so it lives no longer than the route and the caller must not delete it.
    FeedbackDialog *open(const FeedbackRequest &request)
    {
        DialogRoute *route = openFeedbackDialog(&window, request);
        return route ? route->findChild<FeedbackDialog *>() : nullptr;
    }
    // Keep theme below controller and window: members are destroyed in reverse order, so the
    // provider goes first, while the two objects it points to are still there.
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
    Navigator *navigator = nullptr;
};

// Looks at the topmost route only. The result is null when no dialog is open, and also when the
// top one holds something else, such as the large picture preview.
FeedbackDialog *shownDialog()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<FeedbackDialog *>() : nullptr;
}

void typeDescription(FeedbackDialog *dialog, const QString &text)
{
    dialog->descriptionField()->setText(text);
}

// The list and the submission share one path, so a GET may stand after the POST; the walk goes
// from the newest request back and takes the first POST. Without any POST the result is a null
// Json.
Json lastPostBody(FakeBackend &backend)
{
    const auto posts = backend.requestsTo(feedbackPath);
    for (auto it = posts.crbegin(); it != posts.crend(); ++it)
        if (it->method == "POST")
            return *json::parse(it->body);
    return Json();
}

// The same colour gives the same bytes, which lets tests compare encoded pictures directly. At
// 40x30 the picture is also far smaller than the host's window, so a capture can't be mistaken for
// it.
QByteArray pngBytes(QColor colour)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // QBuffer writes straight into bytes, so the array is complete once save() has returned. The
    // buffer has to be open for writing before that.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// File logging into the test's home, for the snapshot to read back.
struct FileLogging
{
    // The variable is away only while initFileLogging() runs; it is set again before the test's
    // own code goes on.
    FileLogging()
    {
        qunsetenv("CORVANA_TEST_MODE");
        runTask(Logger::initFileLogging());
        qputenv("CORVANA_TEST_MODE", "true");
    }
    // Also runs when a check fails, because a failed QVERIFY or QCOMPARE returns from the test
    // function and destroys its locals.
    ~FileLogging() { Logger::resetForTests(); }
};

} // namespace

// QtTest calls this before each test function and each data row, so what moduleOpensTheDialog()
// registers does not reach a later test.
void FeedbackTest::init()
{
    ShellRegistry::instance().reset();
}

// Closes the open dialogs from the top down. The events are processed after each finish() so that
// topmost() can move on to the dialog below; the loop ends when it returns null.
void FeedbackTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0), QCoreApplication::processEvents();
    // processEvents() does not free objects that were given to deleteLater() at the same event
    // loop level, so their deferred deletes are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first text has 15 characters, three blanks on both sides of nine, and would pass if blanks
// counted. It must be refused, so the length is taken after trimming. The second row is the exact
// lower limit.
void FeedbackTest::descriptionNeedsTenCharacters_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("sent");
    QTest::newRow("nine and blanks") << QStringLiteral("   一二三四五六七八九   ") << false;
    QTest::newRow("ten") << QStringLiteral("一二三四五六七八九十") << true;
}

void FeedbackTest::descriptionNeedsTenCharacters()
{
    QFETCH(QString, description);
    QFETCH(bool, sent);
    AccountFixture fx;
    routeFeedbackPost(fx.backend());
    FeedbackHost host;
    FeedbackDialog *dialog = host.open({QStringLiteral("客户")});
    dialog->setAttachDiagnostics(false);
    typeDescription(dialog, description);
    runTask(dialog->submit());
    // A refused description must stop before the network: the count is 0, not a request that
    // failed.
    QCOMPARE(fx.backend().countTo(feedbackPath), sent ? 1 : 0);
    if (!sent) {
        QCOMPARE(dialog->noticeText(), QStringLiteral("问题描述至少10个字"));
        QCoreApplication::processEvents(); // a widget added to a shown layout shows on the next turn
        auto *bar = dialog->findChild<InlineInfoBar *>(QStringLiteral("feedbackNotice"));
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->severity(), InfoBarSeverity::error);
        return;
    }
    QVERIFY(lastPostBody(fx.backend())["description"] == Json("一二三四五六七八九十"));
    QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));
    // The banners hang under the window and not under the dialog, so they are still there after it
    // has closed. The full list is compared, so a missing banner fails and so does a second one.
    QStringList toasts;
    for (NoticeBanner *banner : host.window.findChildren<NoticeBanner *>())
        toasts << banner->title() + QLatin1Char('|') + banner->message();
    QCOMPARE(toasts, QStringList{QStringLiteral("感谢反馈|我们已收到您的反馈，会尽快处理")});
}

// A context that is not set and one set to an empty text are different cases. Not set, the stack
// is filled from the logged model error if diagnostics are on, and is null if they are off. Once
// set, it goes out as it is: the "feedback button" row expects an empty text although a model
// error is in the log.
void FeedbackTest::errorStackByCaller_data()
{
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<QString>("context");
    QTest::addColumn<bool>("diagnostics");
    QTest::addColumn<QString>("expected"); // "<null>" for null, "<diag>" for the masked model error line
    QTest::newRow("title bar, diagnostics on") << false << QString() << true << QStringLiteral("<diag>");
    QTest::newRow("feedback button") << true << QString() << true << QString();
    QTest::newRow("title bar, diagnostics off") << false << QString() << false << QStringLiteral("<null>");
    QTest::newRow("route error") << true << QStringLiteral("未找到路由: /x") << true << QStringLiteral("未找到路由: /x");
}

void FeedbackTest::errorStackByCaller()
{
    QFETCH(bool, hasContext);
    QFETCH(QString, context);
    QFETCH(bool, diagnostics);
    QFETCH(QString, expected);
    AccountFixture fx;
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的个人空间"));
    // The blanks around the address are deliberate: the contact checked below has none.
    ApiClient::instance().session().userEmail = QStringLiteral(" lin@example.cn ");
    routeFeedbackPost(fx.backend());
    FileLogging logging;
    // Logged after file logging has started and before the dialog submits, because the error stack
    // is taken from this line. The mail address is in it to show that it leaves masked, as
    // z***@example.com.
    Logger::error(QStringLiteral("[LLM_DIAG] status=502 mail zhang.san@example.com"), QStringLiteral("LlmRoute"));
    FeedbackHost host;
    FeedbackRequest request{QStringLiteral("客户")};
    // Assigning even an empty text sets the optional, which is what sets the "feedback button" row
    // apart from the title bar rows.
    if (hasContext)
        request.errorContext = context;
    request.screenshotBytes = pngBytes(Qt::red);
    FeedbackDialog *dialog = host.open(request);
    dialog->setAttachDiagnostics(diagnostics);
    typeDescription(dialog, QStringLiteral("客户列表打开后一直转圈不显示"));
    runTask(dialog->submit());
    const Json body = lastPostBody(fx.backend());
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys << json::toQString(it.key());
    // The names are compared in sequence, so the set of ten fields and their order are both fixed.
    // A new field has to be added here at the place where the body writes it.
    QCOMPARE(keys, QStringLiteral("type,description,page_route,screenshot_base64,contact,app_version,os_info,"
                                  "screen_resolution,error_stack,diagnostic_snapshot")
                       .split(QLatin1Char(',')));
    // The null case is asked of the value itself, since an empty text is a valid result of another
    // row. For the model error only the end of the line is compared, because the logged line may
    // carry more text before the message.
    if (expected == u"<null>")
        QVERIFY(body["error_stack"].is_null());
    else if (expected == u"<diag>")
        QVERIFY(json::textOf(body["error_stack"]).endsWith(QStringLiteral("[LLM_DIAG] status=502 mail z***@example.com")));
    else
        QCOMPARE(json::textOf(body["error_stack"]), expected);
    // With diagnostics off the key is still in the body, as the comparison of the keys shows, but
    // its value is no string.
    QCOMPARE(body["diagnostic_snapshot"].is_string(), diagnostics);
    if (diagnostics)
        QVERIFY(json::textOf(body["diagnostic_snapshot"]).startsWith(QStringLiteral("澜序 Corvana 反馈诊断快照")));
    QVERIFY(body["page_route"] == Json("客户"));
    QVERIFY(body["type"] == Json("bug"));
    QVERIFY(body["contact"] == Json("lin@example.cn"));
    QVERIFY(body["app_version"] == Json("1.5.21"));
    QVERIFY(json::textOf(body["os_info"]).startsWith(QStringLiteral("linux ")));
    // This is the size FeedbackHost gives its window, so the two must be changed together.
    QCOMPARE(json::textOf(body["screen_resolution"]), QStringLiteral("1000x760"));
    // Decoded and compared byte for byte: the picture is sent as the caller gave it, without being
    // encoded again.
    QCOMPARE(QByteArray::fromBase64(json::toStd(json::textOf(body["screenshot_base64"])).c_str()), pngBytes(Qt::red));
}

// The statuses 200, 201 and 202 count as accepted, but only with an item that can be read. An id
// of "5" as text instead of a number makes the 200 fail with the general message, while a 500
// shows the server's own detail.
void FeedbackTest::submitOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("notice"); // empty: accepted
    QTest::newRow("201 item") << 201 << feedbackItemJson(5, QStringLiteral("open"), QStringLiteral("x")) << QString();
    QTest::newRow("200 item") << 200 << feedbackItemJson(5, QStringLiteral("open"), QStringLiteral("x")) << QString();
    QTest::newRow("202 item") << 202 << feedbackItemJson(5, QStringLiteral("open"), QStringLiteral("x")) << QString();
    QTest::newRow("200 unreadable") << 200 << QByteArray(R"({"id":"5"})") << QStringLiteral("提交失败，请稍后重试");
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"服务繁忙"})") << QStringLiteral("服务繁忙");
}

void FeedbackTest::submitOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, notice);
    AccountFixture fx;
    routeFeedbackPost(fx.backend(), status, body);
    FeedbackHost host;
    FeedbackDialog *dialog = host.open({QStringLiteral("设置")});
    dialog->setAttachDiagnostics(false);
    typeDescription(dialog, QStringLiteral("导出的表格打开后中文乱码了"));
    // Turns null when the dialog is deleted, which is how the test sees it close. The plain
    // pointer may be used only while the guard is set.
    QPointer<FeedbackDialog> guard(dialog);
    runTask(dialog->submit());
    if (notice.isEmpty()) {
        QVERIFY(waitUntil([&] { return !guard; }));
        return;
    }
    // After a refusal the dialog stays open and ready for another try: the notice is shown,
    // nothing is running and the button works again.
    QVERIFY(guard);
    QCOMPARE(dialog->noticeText(), notice);
    QVERIFY(!dialog->isSubmitting());
    QVERIFY(dialog->submitButton()->isActive());
    // The frame's close control closes the dialog again.
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QVERIFY(frame && frame->closeButton() && frame->closeButton()->isEnabled());
    // onClose() returns the handler, and the second pair of brackets calls it.
    frame->onClose()();
    QVERIFY(waitUntil([&] { return !guard; }));
}

// The two rows reach the notice by different ways. The first text is below ten characters and is
// refused in the dialog; the second has 13, so it goes out and comes back with the 500 routed by
// the test.
void FeedbackTest::noticeScrollsIntoView_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("notice");
    QTest::newRow("too short") << QStringLiteral("太短🙂") << QStringLiteral("问题描述至少10个字");
    QTest::newRow("server refuses") << QStringLiteral("导出的表格打开后中文乱码了") << QStringLiteral("服务繁忙");
}

// With diagnostics on, the notice lies below the fold of the form at the window's usual size;
// pressing "提交反馈" scrolls it into view.
void FeedbackTest::noticeScrollsIntoView()
{
    QFETCH(QString, description);
    QFETCH(QString, notice);
    AccountFixture fx;
    routeFeedbackPost(fx.backend(), 500, R"({"detail":"服务繁忙"})");
    FeedbackHost host;
    host.window.resize(1200, 800);
    FeedbackDialog *dialog = host.open({QStringLiteral("客户")});
    typeDescription(dialog, description);
    // Lets the form be laid out before the click, which is aimed at the button's place on the
    // screen.
    QCoreApplication::processEvents();
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return dialog->noticeText() == notice; }));
    // A guarded pointer, since a later press replaces the bar and may delete this one while the
    // test still holds it.
    QPointer<QWidget> bar;
    // A replaced bar can still be found by name while it is hidden, so only one that is not hidden
    // is taken.
    QVERIFY(waitUntil([&] {
        bar = nullptr;
        for (QWidget *w : dialog->findChildren<QWidget *>(QStringLiteral("feedbackNotice")))
            if (!w->isHidden())
                bar = w;
        return bar != nullptr;
    }));
    // The three steps up are the scrolled content, the viewport and the scroll area. This holds
    // only while the bar is a direct child of the content; with a further wrapper the cast gives
    // null and the next check fails.
    auto *scroll = qobject_cast<QScrollArea *>(bar->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(scroll);
    // The whole bar must lie inside the viewport, not just a part. In a viewport 500 high, a bar
    // 40 high at y 490 ends at 530 and does not count.
    const auto inView = [&] {
        if (!bar)
            return false;
        const QRect shown(bar->mapTo(scroll->viewport(), QPoint(0, 0)), bar->size());
        return scroll->viewport()->rect().contains(shown);
    };
    QVERIFY2(waitUntil(inView), qPrintable(QStringLiteral("bar at %1 in %2").arg(bar->mapTo(scroll->viewport(), QPoint(0, 0)).y())
                                                  .arg(scroll->viewport()->height())));
    // Scrolled back up, a second press brings the new notice, as high as the old one, into view again.
    scroll->verticalScrollBar()->setValue(0);
    // Shows that the first position is out of view; otherwise the check after the second press
    // would pass without any scrolling.
    QVERIFY(!inView());
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // Kept for its address only and not read through. If the old bar is deleted first, bar becomes
    // null and inView() returns false, so the wait goes on until the new bar is found.
    const QWidget *first = bar;
    QVERIFY(waitUntil([&] {
        for (QWidget *w : dialog->findChildren<QWidget *>(QStringLiteral("feedbackNotice")))
            if (!w->isHidden() && w != first)
                bar = w;
        return bar != first && inView();
    }));
}

// Of three items the middle one has a text as its id and is left out with one log entry, while its
// neighbours stay. A status the dialog does not know, "waiting", is shown as it came, in the
// warning colour.
void FeedbackTest::listSkipsUnreadableItems()
{
    AccountFixture fx;
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的个人空间"));
    routeFeedbackList(fx.backend(), "{\"items\":[" + feedbackItemJson(1, QStringLiteral("resolved"), QStringLiteral("导入失败"), QStringLiteral("已修复，请更新"))
                                        + ",{\"id\":\"2\",\"status\":\"open\"}," + feedbackItemJson(3, QStringLiteral("waiting"), QStringLiteral("同步慢")) + "]}");
    FeedbackHost host;
    // The last value, 1, opens the dialog on the list tab, so loading starts without a call of
    // selectTab().
    FeedbackDialog *dialog = host.open({QStringLiteral("客户"), std::nullopt, {}, {}, 1});
    QVERIFY(waitUntil([&] { return !dialog->isListLoading(); }));
    QCOMPARE(dialog->items().size(), 2);
    QCOMPARE(AccountFixture::logCount(QStringLiteral("反馈记录有 1 条无法读取，已跳过")), 1);
    const auto request = fx.backend().requestsTo(feedbackPath).first();
    QCOMPARE(request.query(QStringLiteral("page")), QStringLiteral("1"));
    QCOMPARE(request.query(QStringLiteral("page_size")), QStringLiteral("20"));
    QCOMPARE(request.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    const AppPalette &palette = host.controller.palette();
    QStringList badges;
    // A colour that is neither of the two expected ones is written by its hex name, so a failed
    // comparison tells which colour was used.
    for (StatusBadge *badge : dialog->listArea()->findChildren<StatusBadge *>(QStringLiteral("feedbackStatusBadge"))) {
        const QColor tone = badge->textColor();
        badges << badge->label() + QLatin1Char('|')
                      + (tone == StatusBadge::kindColor(palette, CorvanaBadgeType::success)   ? QStringLiteral("green")
                         : tone == StatusBadge::kindColor(palette, CorvanaBadgeType::warning) ? QStringLiteral("amber")
                                                                                              : tone.name());
    }
    QCOMPARE(badges, (QStringList{QStringLiteral("已解决|green"), QStringLiteral("waiting|amber")}));
    // Only the first item has a reply, so the first match is the right label.
    auto *comment = dialog->listArea()->findChild<StyledLabel *>(QStringLiteral("adminComment"));
    QVERIFY(comment && comment->isVisible());
    QCOMPARE(comment->text(), QStringLiteral("管理员回复：已修复，请更新"));
    // A loaded list is not loaded again by switching back.
    dialog->selectTab(0);
    dialog->selectTab(1);
    QCOMPARE(fx.backend().countTo(feedbackPath), 1);
}

// The first GET fails and the retry gets "{}". A body without "items" counts as an empty list and
// not as an error.
void FeedbackTest::listStates()
{
    AccountFixture fx;
    fx.backend().routeSequence("GET", feedbackPath, {FakeReply::json("{}", 500), FakeReply::json("{}")});
    FeedbackHost host;
    FeedbackDialog *dialog = host.open({QStringLiteral("客户")});
    dialog->selectTab(1);
    QVERIFY(waitUntil([&] { return !dialog->isListLoading(); }));
    QVERIFY(dialog->hasListFailed());
    auto *error = dialog->listArea()->findChild<ErrorState *>(QStringLiteral("feedbackListError"));
    QVERIFY(error && error->isVisible());
    auto *retry = error->findChild<CorvanaButton *>();
    QVERIFY(retry);
    retry->activate();
    QVERIFY(waitUntil([&] { return !dialog->isListLoading() && !dialog->hasListFailed(); }));
    // Searched again on each turn, because the empty state may be added only after the loading
    // flag has fallen.
    QVERIFY(waitUntil([&] {
        auto *empty = dialog->listArea()->findChild<EmptyState *>(QStringLiteral("feedbackListEmpty"));
        return empty && empty->isVisible();
    }));
    QCOMPARE(fx.backend().countTo(feedbackPath), 2);
}

void FeedbackTest::captureReplacesThePicture()
{
    AccountFixture fx;
    FeedbackHost host;
    FeedbackRequest request{QStringLiteral("客户"), QStringLiteral("boom")};
    request.screenshotBytes = pngBytes(Qt::blue);
    request.screenshotName = QStringLiteral("old.png");
    FeedbackDialog *dialog = host.open(request);
    QVERIFY(dialog->pictureRow());
    typeDescription(dialog, QStringLiteral("写到一半的描述"));
    runTask(dialog->capture());
    FeedbackDialog *again = nullptr;
    // The old dialog may still be on top for a moment, so the wait asks for one with a different
    // address.
    QVERIFY(waitUntil([&] { again = shownDialog(); return again && again != dialog; }));
    QVERIFY(again->screenshotName().startsWith(QStringLiteral("feedback_capture_")));
    QVERIFY(again->screenshotName().endsWith(QStringLiteral(".png")));
    QVERIFY(again->screenshotBytes() != pngBytes(Qt::blue));
    // The window is 1000 wide, and a screen with a higher pixel ratio gives more, hence "at
    // least". The old picture of 40 pixels could not pass.
    QVERIFY(QImage::fromData(again->screenshotBytes()).width() >= 1000);
    QCOMPARE(again->descriptionField()->text(), QStringLiteral("写到一半的描述"));
    QVERIFY(again->noticeText().isEmpty());
    // Without a shown window the capture fails and the picture goes.
    AppRouter::attach(nullptr, {});
    runTask(again->capture());
    FeedbackDialog *third = nullptr;
    // A failed capture ends in a new dialog too, this time without a picture and with a notice
    // that points to the manual upload.
    QVERIFY(waitUntil([&] { third = shownDialog(); return third && third != again; }));
    QVERIFY(third->screenshotBytes().isEmpty());
    QCOMPARE(third->noticeText(), QStringLiteral("截取失败，请尝试手动上传截图"));
}

void FeedbackTest::moduleOpensTheDialog()
{
    AccountFixture fx;
    registerInstallationInto(ShellRegistry::instance());
    FeedbackHost host;
    // The registry was emptied in init(), so an opener found here can only come from
    // registerInstallationInto().
    const auto &open = ShellRegistry::instance().feedbackOpener();
    QVERIFY(open);
    FeedbackRequest request{QStringLiteral("agent_workspace"), QStringLiteral("[error_boundary/render] 卡片渲染失败")};
    request.notice = QStringLiteral("卡片渲染失败");
    open(&host.window, request);
    FeedbackDialog *dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->noticeText(), QStringLiteral("卡片渲染失败"));
    auto *page = dialog->findChild<FormTextField *>(QStringLiteral("feedbackPage"));
    QCOMPARE(page->text(), QStringLiteral("agent_workspace"));
}

void FeedbackTest::savesScreenshotsOfBothPalettes()
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString suffix = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        AccountFixture fx;
        // The replies are used up in the order of the states loop below: an empty list, a 500,
        // then two items. Changing one order without the other saves pictures under the wrong
        // names.
        fx.backend().routeSequence("GET", feedbackPath,
                                   {FakeReply::json("{\"items\":[]}"), FakeReply::json("{}", 500),
                                    FakeReply::json("{\"items\":[" + feedbackItemJson(1, QStringLiteral("resolved"), QStringLiteral("导入客户时卡住"), QStringLiteral("已在 1.5.21 修复"))
                                                    + "," + feedbackItemJson(2, QStringLiteral("processing"), QStringLiteral("希望支持批量编辑")) + "]}")});
        FeedbackHost host(mode);
        const AppPalette &palette = host.controller.palette();
        FeedbackRequest request{QStringLiteral("客户")};
        request.screenshotBytes = pngBytes(QColor(0x33, 0x99, 0xff));
        request.screenshotName = QStringLiteral("screenshot.png");
        request.notice = QStringLiteral("截取失败，请尝试手动上传截图");
        FeedbackDialog *dialog = host.open(request);
        dialog->setPreviewExpanded(true);
        // previewText() stays null until the snapshot is ready, so it must not be used before this
        // wait.
        QVERIFY(waitUntil([&] { return dialog->previewText() != nullptr; }));
        QVERIFY(dialog->preview()->text.startsWith(QStringLiteral("澜序 Corvana 反馈诊断快照")));
        QCoreApplication::processEvents();
        QVERIFY(dialog->previewText()->isVisible());
        QVERIFY(dialog->submitButton()->isVisible() && dialog->submitButton()->isActive());
        QCOMPARE(dialog->submitButton()->targetFill(), palette.accent);
        QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("feedback-form-") + suffix + QStringLiteral(".png"))));
        const QStringList states{QStringLiteral("empty"), QStringLiteral("error"), QStringLiteral("list")};
        for (const QString &state : states) {
            // The first switch to the list tab loads by itself. The tab is open after that, so the
            // later states call loadList() directly.
            if (state == u"empty")
                dialog->selectTab(1);
            else
                runTask(dialog->loadList());
            QVERIFY(waitUntil([&] { return !dialog->isListLoading(); }));
            // Frees what the former state left for deletion before the window is grabbed for this
            // one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!dialog->submitButton()->isVisible());
            QVERIFY(host.window.grab().save(
                artifactPath(QStringLiteral("feedback-mine-") + state + QLatin1Char('-') + suffix + QStringLiteral(".png"))));
        }
        QCOMPARE(dialog->items().size(), 2);
        dialog->selectTab(0);
        auto *thumbnail = dialog->findChild<QWidget *>(QStringLiteral("feedbackThumbnail"));
        QVERIFY(thumbnail && thumbnail->isVisible());
        QCOMPARE(thumbnail->toolTip(), QStringLiteral("点击查看大图"));
        qobject_cast<Clickable *>(thumbnail)->activate();
        QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<ImageBytesPreviewDialog *>(); }));
        QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("feedback-picture-") + suffix + QStringLiteral(".png"))));
        // Called by hand while the host still lives, to close the preview and the feedback dialog
        // under it before the next palette builds a new host.
        cleanup();
    }
}

} // namespace corvana::test
