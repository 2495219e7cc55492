/*
 * Calls the host end of the screenshot channel by method name and checks the answers that the
 * application would get. Harness builds the host over two fake screens and records what its hooks
 * receive, and its call helper turns the possibly delayed reply into a return value. Most tests
 * send one method with some arguments and compare kind, value or error code. The last one goes the
 * other way: it links a real channel and checks which announcements arrive at the application end.
 */
#include "host_tests.h"

#include "fake_screen_source.h"
#include "host/editor/corvana_toast_panel.h"
#include "host/shell/screenshot_channel_host.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>

using namespace corvana;
using namespace corvana::host;
using corvana::host::test::FakeScreenSource;

namespace {

struct Harness
{
    FakeScreenSource screens;
    QStringList badges;
    int closeCalls = 0;
    bool viewPresent = true;
    // Declared after the members that its hooks refer to, so it is destroyed before them.
    std::unique_ptr<ScreenshotChannelHost> host;

    explicit Harness(const QString &folder)
    {
        // The second screen is smaller but has ratio 2, so logical and device sizes differ and a
        // mix-up of the two shows in the results.
        screens.setScreens({{QSize(1000, 800), 1.0}, {QSize(640, 400), 2.0}});
        ScreenshotChannelHost::Hooks hooks;
        hooks.screens = &screens;
        hooks.makeFile = test::folderFileMaker(folder);
        hooks.setBadge = [this](const QString &badge) { badges.append(badge); };
        hooks.closeOverlay = [this] { ++closeCalls; };
        hooks.hasAppView = [this] { return viewPresent; };
        host = std::make_unique<ScreenshotChannelHost>(std::move(hooks));
    }

    // The host's answer, waiting for the turns it defers to.
    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        std::optional<MethodResult> result;
        host->handleCall(MethodCall{method, arguments}, MethodReply([&](MethodResult r) { result = std::move(r); }));
        // An answer that never comes is returned as a TIMEOUT error, so the test fails at its own
        // comparison instead of hanging.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 2000))
            return MethodResult::error(QStringLiteral("TIMEOUT"));
        return *result;
    }
};

// Keeps only the nine permission bits and drops the file type. The -1 for a failed stat cannot
// equal a real mode.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

void ChannelHostTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ChannelHostTest::cleanup()
{
    // The toast outlives the harness that caused it and is shared by the process, so it is deleted
    // before the next test looks for one.
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
    m_dir.reset();
}

// Covers both ends of the range: anything below 1 clears the badge, 99 is the last number shown as
// it is, and 100 becomes "99+".
void ChannelHostTest::badgeLabels_data()
{
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("badge");
    const auto count = [](const QVariant &value) { return QVariant(QVariantMap{{QStringLiteral("count"), value}}); };
    QTest::newRow("0") << count(0) << QString();
    QTest::newRow("-3") << count(-3) << QString();
    // Text is not converted: "5" is treated like a missing count.
    QTest::newRow("string 5") << count(QStringLiteral("5")) << QString();
    QTest::newRow("no arguments") << QVariant() << QString();
    QTest::newRow("1") << count(1) << QStringLiteral("1");
    QTest::newRow("99") << count(99) << QStringLiteral("99");
    QTest::newRow("100") << count(100) << QStringLiteral("99+");
    // A 64-bit count has to be accepted just like an int.
    QTest::newRow("4000") << count(qlonglong(4000)) << QStringLiteral("99+");
}

void ChannelHostTest::badgeLabels()
{
    QFETCH(QVariant, arguments);
    QFETCH(QString, badge);
    Harness h(m_dir->path());
    const MethodResult result = h.call(QStringLiteral("setBadgeCount"), arguments);
    QCOMPARE(result.kind, MethodResult::Kind::success);
    QCOMPARE(result.value, QVariant(true));
    // A list with one entry means that the hook ran exactly once. It runs for the empty label too,
    // which is how an old badge is removed.
    QCOMPARE(h.badges, QStringList{badge});
}

void ChannelHostTest::showToastDefaults_data()
{
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasMessage");
    QTest::addColumn<int>("type");
    QTest::newRow("empty map") << QVariantMap{} << QString() << false << int(CorvanaToastPanel::ToastType::success);
    // A type the channel does not know falls back to success, the same as no type at all.
    QTest::newRow("warning is success")
        << QVariantMap{{QStringLiteral("title"), QStringLiteral("已同步")}, {QStringLiteral("type"), QStringLiteral("warning")}}
        << QStringLiteral("已同步") << false << int(CorvanaToastPanel::ToastType::success);
    QTest::newRow("error with message")
        << QVariantMap{{QStringLiteral("title"), QStringLiteral("失败")},
                       {QStringLiteral("message"), QStringLiteral("网络错误")},
                       {QStringLiteral("type"), QStringLiteral("error")}}
        << QStringLiteral("失败") << true << int(CorvanaToastPanel::ToastType::error);
    QTest::newRow("info") << QVariantMap{{QStringLiteral("type"), QStringLiteral("info")}} << QString() << false
                          << int(CorvanaToastPanel::ToastType::info);
}

void ChannelHostTest::showToastDefaults()
{
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, title);
    QFETCH(bool, hasMessage);
    QFETCH(int, type);
    Harness h(m_dir->path());
    const MethodResult result = h.call(QStringLiteral("showToast"), arguments);
    QCOMPARE(result.kind, MethodResult::Kind::success);
    // Success without a value, unlike setBadgeCount and setLoginStatus, which answer true.
    QVERIFY(!result.value.isValid());
    QTRY_VERIFY(CorvanaToastPanel::current());
    CorvanaToastPanel *toast = CorvanaToastPanel::current();
    QCOMPARE(int(toast->type()), type);
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("toastTitle"))->text(), title);
    // Without a message there must be no label at all, not an empty one.
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("toastMessage")) != nullptr, hasMessage);
    QVERIFY(!toast->undoButton());
}

// The answer true only confirms the call; the status is read from the host. A call without
// arguments signs the user out, and the text "true" is not accepted in place of a bool.
void ChannelHostTest::loginStatusDefaultsToFalse()
{
    Harness h(m_dir->path());
    QCOMPARE(h.call(QStringLiteral("setLoginStatus"), QVariantMap{{QStringLiteral("isLoggedIn"), true}}).value,
             QVariant(true));
    QVERIFY(h.host->isLoggedIn());
    QCOMPARE(h.call(QStringLiteral("setLoginStatus")).value, QVariant(true));
    QVERIFY(!h.host->isLoggedIn());
    h.call(QStringLiteral("setLoginStatus"), QVariantMap{{QStringLiteral("isLoggedIn"), QStringLiteral("true")}});
    QVERIFY(!h.host->isLoggedIn());
}

void ChannelHostTest::closeWithoutEditorAndUnknownMethod()
{
    Harness h(m_dir->path());
    const MethodResult closed = h.call(QStringLiteral("closeScreenshotOverlay"));
    // Closing is no error when no editor is open, and the request still reaches the hook.
    QCOMPARE(closed.value, QVariant(true));
    QCOMPARE(h.closeCalls, 1);
    QCOMPARE(h.call(QStringLiteral("foo")).kind, MethodResult::Kind::notImplemented);
}

void ChannelHostTest::captureScreenWritesTheBoundingBox()
{
    Harness h(m_dir->path());
    const MethodResult result = h.call(QStringLiteral("captureScreen"));
    QCOMPARE(result.kind, MethodResult::Kind::success);
    const QString path = result.value.toString();
    QVERIFY(QFileInfo(path).isAbsolute());
    QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("corvana_screenshot_")));
    // Only the owner may read or write the file, since a screenshot can show anything on the
    // screen.
    QCOMPARE(modeOf(path), 0600);
    const QImage png(path);
    // 1000 × 800 at ratio 1 beside 640 × 400 at ratio 2: 2280 × 800 device pixels.
    QCOMPARE(png.size(), QSize(2280, 800));
    QCOMPARE(png.pixelColor(500, 400), FakeScreenSource::colourOf(0));
    // The very last pixel belongs to the second screen, so its image reaches the far corner at
    // full device resolution.
    QCOMPARE(png.pixelColor(2279, 799), FakeScreenSource::colourOf(1));
    QCOMPARE(png.pixelColor(1000, 0), QColor(Qt::white)); // the second screen's corner marker
}

void ChannelHostTest::captureScreenFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("null grab") << QStringLiteral("null") << QStringLiteral("CAPTURE_FAILED")
                               << QStringLiteral("截图失败，请检查屏幕录制权限是否已授予，并尝试重启应用");
    QTest::newRow("wayland") << QStringLiteral("wayland") << QStringLiteral("CAPTURE_FAILED")
                             << QStringLiteral("截图失败，当前桌面会话不支持截屏（需要 X11）");
    QTest::newRow("no screens") << QStringLiteral("none") << QStringLiteral("NO_SCREEN") << QStringLiteral("无法获取屏幕信息");
    QTest::newRow("unwritable folder") << QStringLiteral("folder") << QStringLiteral("WRITE_FAILED")
                                       << QStringLiteral("写入文件失败: ");
}

void ChannelHostTest::captureScreenFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The subfolder is never created, so the write has to fail; the host is not expected to make
    // the folder itself.
    const QString folder = fault == QStringLiteral("folder") ? m_dir->path() + QStringLiteral("/missing") : m_dir->path();
    Harness h(folder);
    // The host holds a pointer to these screens, so a fault set after its construction still takes
    // effect on the next call.
    if (fault == QStringLiteral("null"))
        h.screens.nullGrabs = true;
    else if (fault == QStringLiteral("wayland"))
        h.screens.platform = QStringLiteral("wayland");
    else if (fault == QStringLiteral("none"))
        h.screens.all.clear();
    const MethodResult result = h.call(QStringLiteral("captureScreen"));
    QCOMPARE(result.kind, MethodResult::Kind::error);
    QCOMPARE(result.errorCode, code);
    if (fault == QStringLiteral("folder")) {
        // The system's own reason follows the prefix.
        QVERIFY(result.errorMessage.startsWith(message));
        QVERIFY(result.errorMessage.size() > message.size());
    } else {
        QCOMPARE(result.errorMessage, message);
    }
    // A failed capture must leave no file behind, not even an empty or partial one.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

void ChannelHostTest::currentScreenOnASharedEdge()
{
    Harness h(m_dir->path());
    // The first screen covers x from 0 to 999, so 1000 is already the second one. A test that
    // counted the right edge as inside would pick the first.
    h.screens.pointer = QPoint(1000, 10); // the left edge of the right-hand screen
    const QVariantMap right = h.call(QStringLiteral("getCurrentScreen")).value.toMap();
    QCOMPARE(right.value(QStringLiteral("x")), QVariant(1000.0));
    // Position and width are logical units: 640 and not 1280, with the ratio reported separately
    // as scale.
    QCOMPARE(right.value(QStringLiteral("width")), QVariant(640.0));
    QCOMPARE(right.value(QStringLiteral("scale")), QVariant(2.0));
    h.screens.pointer = QPoint(-50, -50); // off every screen: the primary
    QCOMPARE(h.call(QStringLiteral("getCurrentScreen")).value.toMap().value(QStringLiteral("x")), QVariant(0.0));
    h.screens.all.clear();
    QCOMPARE(h.call(QStringLiteral("getCurrentScreen")).errorCode, QStringLiteral("NO_SCREEN"));
}

void ChannelHostTest::announcementsNeedTheView()
{
    // Starts from a fresh link, so no handler set by an earlier test can answer in place of the
    // one below.
    ChannelLink::resetForTests();
    Harness h(m_dir->path());
    h.host->setupChannel(ChannelLink::instance().host());
    QList<MethodCall> received;
    MethodChannel app(channel_names::screenshot, ChannelLink::instance().application());
    app.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
        received.append(call);
        reply.success();
    });
    h.host->sendScreenshotCaptured(QStringLiteral("/run/a.png"), QStringLiteral("张三"), std::nullopt);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).method, QStringLiteral("onScreenshotCaptured"));
    // An absent company id does not drop its key: the map still has companyId, holding an empty
    // string.
    QCOMPARE(received.at(0).arguments.toMap(),
             (QVariantMap{{QStringLiteral("imagePath"), QStringLiteral("/run/a.png")},
                          {QStringLiteral("customerName"), QStringLiteral("张三")},
                          {QStringLiteral("companyId"), QString()}}));
    // Without a view the calls are dropped. The short wait gives a deferred delivery time to
    // arrive, and the count has to stay at 1.
    h.viewPresent = false;
    h.host->sendScreenshotCaptured(QStringLiteral("/run/b.png"), std::nullopt, std::nullopt);
    h.host->sendNavigateToPending();
    QTest::qWait(20);
    QCOMPARE(received.size(), 1);
    // The handler refers to locals of this test, so the shared link is reset before they go out of
    // scope.
    ChannelLink::resetForTests();
}
