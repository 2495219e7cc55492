/*
 * Plays the desktop host against the screenshot channel handler and checks what each call leaves
 * behind: files on disk, requests to the fake backend, log lines, toasts and bridge callbacks.
 * Each test runs between init, which builds a new fixture, resets the channel link and runs the
 * rootView start steps, and cleanup, which takes this down again. hostCall returns without
 * waiting, so a test learns the outcome by polling with waitUntil or by counting importFinished.
 * The handler, bridge, registry and session are process-wide singletons, so what a test hangs on
 * them has to come off before its locals die.
 */
#include "intake_test.h"

#include "intake_fixture.h"

#include "app/core/api_client.h"
#include "app/core/channels/method_channel.h"
#include "app/core/feature_flags.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/data/sync/sync_runner.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/intake/intake_module.h"
#include "app/intake/screenshot_channel_handler.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/toast.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_intake_routes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace corvana::test {

namespace {

using H = ScreenshotChannelHandler;

// Rebuilt by init and dropped by cleanup around each test function and each data row, so requests
// and log lines counted through it belong to one run.
std::unique_ptr<SyncFixture> fixture;

// Writes a real 8×8 PNG, not an empty file, so an import has an image to read. The format is named
// outright, so the content is PNG whatever suffix the path has. The QFile closes when it goes out
// of scope, so the bytes are on disk before the caller sends the path.
QString touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(&file, "PNG");
    return path;
}

// Sends a host-to-application call the way the host does, without waiting.
void hostCall(const QString &method, const QVariantMap &arguments)
{
    // The empty last argument is the reply callback. Nobody hears the answer here, so a caller has
    // to wait for a visible effect instead.
    ChannelLink::instance().host().send(channel_names::screenshot, MethodCall{method, arguments}, {});
}

} // namespace

void ChannelHandlerTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    // The link is reset before registration and the start steps, so that whatever those attach to
    // the channel is attached to the new link and not thrown away with the old one.
    ChannelLink::resetForTests();
    registerIntakeInto(ShellRegistry::instance());
    runTask(ShellRegistry::instance().runStartSteps(StepPhase::rootView));
}

void ChannelHandlerTest::cleanup()
{
    // captureStaysInItsEditorsSpace records an editor opening in the handler, which outlives the
    // test. Left there, the record could decide the space of a capture in a later test.
    H::instance().forgetEditorSessions();
    // The callbacks set by the tests capture locals by reference, such as a window or a counter.
    // Those are already gone here, so the bridge has to let go of the callbacks before anything
    // calls them.
    DesktopShellBridge::instance().clear();
    ChannelLink::resetForTests();
    fixture.reset();
}

// No row is owned without being safe, but safe rows may well not be owned. The two owned rows lie
// directly in the capture folder and have a known prefix, a number and a lower-case .png; each of
// the next four rows breaks one of these conditions.
void ChannelHandlerTest::paths_data()
{
    QTest::addColumn<QString>("path"); // "@" is the private temporary folder
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("owned");
    QTest::newRow("capture") << QStringLiteral("@/corvana_screenshot_1700000000000.png") << true << true;
    QTest::newRow("long capture") << QStringLiteral("@/corvana_long_screenshot_1700000000000.png") << true << true;
    QTest::newRow("subfolder") << QStringLiteral("@/sub/corvana_screenshot_12.png") << true << false;
    QTest::newRow("no time") << QStringLiteral("@/corvana_screenshot_abc.png") << true << false;
    QTest::newRow("upper-case extension") << QStringLiteral("@/corvana_screenshot_1.PNG") << true << false;
    QTest::newRow("shared temp folder") << QDir::tempPath() + QStringLiteral("/corvana_screenshot_1.png") << true << false;
    QTest::newRow("dot-dot segment") << QStringLiteral("@/../corvana_screenshot_1.png") << false << false;
    // Refused although the dots form no parent segment: the check looks for two dots in a row
    // anywhere in the path.
    QTest::newRow("two dots in a name") << QStringLiteral("/home/a..b.png") << false << false;
    QTest::newRow("relative") << QStringLiteral("shots/corvana_screenshot_1.png") << false << false;
    QTest::newRow("gif") << QStringLiteral("/home/x.gif") << false << false;
    QTest::newRow("JPEG") << QStringLiteral("/home/x.JPEG") << true << false;
    // The doubled backslashes are C++ escapes, so the path under test is \home\x.jpg. A leading
    // backslash counts as absolute, unlike the relative row above.
    QTest::newRow("Windows root") << QStringLiteral("\\home\\x.jpg") << true << false;
}

void ChannelHandlerTest::paths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QFETCH(bool, owned);
    const QString folder = H::captureFolder();
    QVERIFY(!folder.isEmpty());
    // The folder is known only at run time, hence the placeholder in the rows. It is checked for
    // being empty first, because "@/x" would then turn into "/x", which is still an absolute path
    // and would test something else.
    path.replace(QLatin1Char('@'), folder);
    QCOMPARE(H::isSafeScreenshotPath(path), safe);
    QCOMPARE(H::isOwnedTempScreenshot(path, folder), owned);
}

// Ownership has to hold whichever side names the folder through the link: first the path does,
// then the folder argument. The test creates neither PNG, so the answer can't depend on the file
// being there.
void ChannelHandlerTest::ownedThroughASymlink()
{
    const QString folder = H::captureFolder();
    // The process id keeps two runs at the same time apart. A link left by an earlier run is
    // removed first, since QFile::link fails when the name is taken.
    const QString link = QDir::temp().filePath(QStringLiteral("corvana-link-") + QString::number(QCoreApplication::applicationPid()));
    QFile::remove(link);
    QVERIFY(QFile::link(folder, link));
    const QString viaLink = link + QStringLiteral("/corvana_screenshot_1700000000000.png");
    QVERIFY(H::isOwnedTempScreenshot(viaLink, folder));
    QVERIFY(H::isOwnedTempScreenshot(folder + QStringLiteral("/corvana_screenshot_1.png"), link));
    QFile::remove(link);
}

// An empty path gives three stars and the two-character one gives four, so nothing of a short path
// shows. The ten characters of /tmp/x.png are cut to the first four with dots after them.
void ChannelHandlerTest::maskPath()
{
    QCOMPARE(H::maskPath(QString()), QStringLiteral("***"));
    QCOMPARE(H::maskPath(QStringLiteral("ab")), QStringLiteral("****"));
    QCOMPARE(H::maskPath(QStringLiteral("/tmp/x.png")), QStringLiteral("/tmp..."));
}

void ChannelHandlerTest::undoKeepsFilesItDoesNotOwn()
{
    QTemporaryDir desktop;
    const QString own = touch(desktop.filePath(QStringLiteral("holiday.png")));
    const QString capture = touch(H::captureFolder() + QStringLiteral("/corvana_screenshot_1700000000001.png"));
    hostCall(QStringLiteral("onScreenshotUndone"), {{QStringLiteral("imagePath"), own}});
    hostCall(QStringLiteral("onScreenshotUndone"), {{QStringLiteral("imagePath"), capture}});
    hostCall(QStringLiteral("onScreenshotUndone"), {{QStringLiteral("imagePath"), desktop.filePath(QStringLiteral("gone.png"))}});
    // The capture's call was sent after the one for the user's own file, and its effect is awaited
    // first. Checked at once, the own file would be there merely because nothing had run yet.
    QVERIFY(waitUntil([&] { return !QFileInfo::exists(capture); }));
    QVERIFY(QFileInfo::exists(own));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("撤销的截图不是临时截图文件，保留不删：")), 1);
    // This call was sent last and may still be under way, so its log line is polled for and not
    // read once.
    QVERIFY(waitUntil([] { return SyncFixture::logCount(QStringLiteral("截图文件不存在")) == 1; }));

    // Every call is answered with a null success, another name included.
    std::optional<MethodResult> answer;
    // The optional tells "no answer yet" from an answer whose value is null, which is what the
    // handler is expected to send even for a method it doesn't know.
    ChannelLink::instance().host().send(channel_names::screenshot, MethodCall{QStringLiteral("foo"), {}},
                                        [&](MethodResult r) { answer = r; });
    QVERIFY(waitUntil([&] { return answer.has_value(); }));
    QCOMPARE(answer->kind, MethodResult::Kind::success);
    QVERIFY(answer->value.isNull());
}

// The backend refuses the first parse and accepts the next one, so the same capture is sent twice:
// it has to survive the failure, which leaves the user something to retry with, and go after the
// success.
void ChannelHandlerTest::captureGoesAfterSuccessOnly()
{
    QWidget window;
    window.resize(800, 600);
    auto &bridge = DesktopShellBridge::instance();
    bridge.toastContext = [&window] { return &window; };
    int refreshed = 0;
    bridge.refreshPendingCount = [&refreshed] { ++refreshed; };
    fixture->backend().routeSequence("POST", intake_routes::parsePath,
                                     {FakeReply::json(R"({"success":false,"message":"识别额度不足"})"),
                                      FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1")))});
    QTemporaryDir desktop;
    const QString capture = touch(H::captureFolder() + QStringLiteral("/corvana_screenshot_1700000000002.png"));
    // Has the capture's exact file name in another folder, so the folder is what keeps it from
    // being deleted after its import succeeds.
    const QString own = touch(desktop.filePath(QStringLiteral("corvana_screenshot_1700000000002.png")));
    QList<bool> finished;
    connect(&H::instance(), &H::importFinished, this, [&](const QString &, bool ok) { finished << ok; });
    hostCall(QStringLiteral("onScreenshotCaptured"),
             {{QStringLiteral("imagePath"), capture}, {QStringLiteral("customerName"), QString()},
              {QStringLiteral("companyId"), QString()}});
    QVERIFY(waitUntil([&] { return finished.size() == 1; }));
    QVERIFY(QFileInfo::exists(capture));
    QCOMPARE(refreshed, 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("AI 识别未成功: 识别额度不足")), 1);
    // The host sent both fields as empty strings. They have to be left out of the form altogether,
    // not sent as empty parts.
    const auto form = readMultipart(fixture->backend().requestsTo(intake_routes::parsePath).first());
    QVERIFY(!formPart(form, QStringLiteral("customer_name")) && !formPart(form, QStringLiteral("company_id")));

    hostCall(QStringLiteral("onScreenshotCaptured"), {{QStringLiteral("imagePath"), capture}});
    QVERIFY(waitUntil([&] { return finished.size() == 2; }));
    QVERIFY(!QFileInfo::exists(capture));
    hostCall(QStringLiteral("onScreenshotCaptured"), {{QStringLiteral("imagePath"), own}});
    QVERIFY(waitUntil([&] { return finished.size() == 3; }));
    QVERIFY(QFileInfo::exists(own));
    QCOMPARE(finished, (QList<bool>{false, true, true}));
    // The lambda writes to a local list, while both the handler and this test object live on.
    // Without the disconnect, an import in a later test would write into a list that no longer
    // exists.
    disconnect(&H::instance(), nullptr, this, nullptr);
}

void ChannelHandlerTest::endToEndCountsTheNewCluster()
{
    // Personal space on the device: OCR, parse, local item, count of clusters.
    UserTierState::set(UserTier::free);
    FeatureFlags::setLocalMode(true);
    FeatureFlags::setLocalOcr(true);
    // Plays the host's text recognition: the handler sits on the host end of the link, so it
    // receives the calls the application makes. Anything but isAvailable gets the same one-line
    // result.
    MethodChannel(channel_names::visionOcr, ChannelLink::instance().host())
        .setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QStringLiteral("isAvailable"))
                reply.success(true);
            else
                reply.success(QVariantMap{{QStringLiteral("fullText"), QStringLiteral("张三")},
                                          {QStringLiteral("texts"), QVariantList{QVariantMap{{QStringLiteral("text"), QStringLiteral("张三")}}}}});
        });
    intake_routes::routeParse(fixture->backend(), FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"))));
    std::optional<int> count;
    DesktopShellBridge::instance().refreshPendingCount = [&count] {
        // The callback can't wait, so it starts a coroutine that fills count later. The pointer
        // goes in as a parameter because a coroutine copies its parameters into its frame, whereas
        // captures would die with this temporary lambda at the end of the statement.
        [](std::optional<int> *out) -> QCoro::Task<> { *out = co_await PendingCountSource::load(); }(&count);
    };
    const QString capture = touch(H::captureFolder() + QStringLiteral("/corvana_screenshot_1700000000003.png"));
    hostCall(QStringLiteral("onScreenshotCaptured"), {{QStringLiteral("imagePath"), capture}});
    QVERIFY(waitUntil([&] { return count.has_value(); }));
    QCOMPARE(*count, 1);
    // In local mode the count has to come from the device's database, so the backend's count route
    // must not be asked.
    QCOMPARE(fixture->backend().countTo(QStringLiteral("/api/v1/pending/count")), 0);
    QVERIFY(!QFileInfo::exists(capture));
    UserTierState::reset();
}

// The third row separates "a switch happened" from "the space is now another one": going to t2 and
// back to t1 still imports, because the current space matches the editor's again.
void ChannelHandlerTest::captureStaysInItsEditorsSpace_data()
{
    QTest::addColumn<QStringList>("switches"); // the spaces entered during the hold, in order
    QTest::addColumn<bool>("imported");
    QTest::newRow("no switch") << QStringList() << true;
    QTest::newRow("switched to the other space") << QStringList{QStringLiteral("t2")} << false;
    QTest::newRow("switched there and back") << QStringList{QStringLiteral("t2"), QStringLiteral("t1")} << true;
}

// A capture confirmed in one space was parsed in the space the user had
// switched to within the hold, with the first space's client id.
void ChannelHandlerTest::captureStaysInItsEditorsSpace()
{
    QFETCH(QStringList, switches);
    QFETCH(bool, imported);
    QWidget window;
    window.resize(800, 600);
    DesktopShellBridge::instance().toastContext = [&window] { return &window; };
    intake_routes::routeParse(fixture->backend(), FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"))));

    // The editor opens in t1 (the host makes its suggestion source), the user
    // confirms, then switches spaces before the host announces the capture.
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
    // Has to run while t1 is the current space, since this ties the editor to it. The file name's
    // time is taken afterwards and before the first switch, the order a real capture would have.
    H::instance().noteEditorOpened();
    const QString capture = touch(H::captureFolder() + QStringLiteral("/corvana_screenshot_")
                                  + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png"));
    for (const QString &tenant : std::as_const(switches)) {
        ApiClient::instance().session().tenantId = tenant;
        resetRepositoriesForTenant(tenant);
    }
    QList<bool> finished;
    connect(&H::instance(), &H::importFinished, this, [&](const QString &, bool ok) { finished << ok; });
    hostCall(QStringLiteral("onScreenshotCaptured"),
             {{QStringLiteral("imagePath"), capture}, {QStringLiteral("customerName"), QStringLiteral("华东客户")},
              {QStringLiteral("companyId"), QStringLiteral("c-t1")}});
    QVERIFY(waitUntil([&] { return finished.size() == 1; }));
    disconnect(&H::instance(), nullptr, this, nullptr);

    QCOMPARE(finished.front(), imported);
    // The capture goes in both outcomes. This differs from a refused parse in
    // captureGoesAfterSuccessOnly, where the file is kept.
    QVERIFY(!QFileInfo::exists(capture));
    const auto requests = fixture->backend().requestsTo(intake_routes::parsePath);
    // After a switch nothing at all may be sent; otherwise the one request has to carry the
    // editor's space, t1, in its header.
    QCOMPARE(int(requests.size()), imported ? 1 : 0);
    if (imported)
        QCOMPARE(requests.front().header("X-Tenant-ID"), QByteArray("t1"));
    bool told = false;
    const auto toasts = window.findChildren<ToastView *>();
    for (const ToastView *toast : toasts)
        told = told
            || (toast->message() == QStringLiteral("截图所在空间已切换，未保存")
                && toast->options().type == CorvanaToastType::info);
    QCOMPARE(told, !imported);
}

void ChannelHandlerTest::pulledItemsRefreshCountAndList_data()
{
    QTest::addColumn<qint64>("applied");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("a run that pulled changes") << qint64(2) << 1;
    QTest::newRow("a run that pulled nothing") << qint64(0) << 0;
}

// A pending item another device captured comes in with a sync run; without a refresh the
// sidebar badge and the open list kept the count from before the run.
void ChannelHandlerTest::pulledItemsRefreshCountAndList()
{
    QFETCH(qint64, applied);
    QFETCH(int, refreshes);
    int counts = 0;
    int views = 0;
    auto &bridge = DesktopShellBridge::instance();
    bridge.refreshPendingCount = [&counts] { ++counts; };
    bridge.reloadPendingView = [&views] { ++views; };
    // The start step runs at every start; a second run follows the runs once still.
    runTask(ShellRegistry::instance().runStartSteps(StepPhase::rootView));
    SyncResult result;
    result.applied = applied;
    SyncRunNotifier::instance().reportRun(result);
    // Compared straight after reportRun, so the refresh has to happen within that call. The start
    // steps have run twice by now, once in init; a step that attached a second listener would give
    // 2 here and not 1.
    QCOMPARE(counts, refreshes);
    QCOMPARE(views, refreshes);
}

} // namespace corvana::test
