/*
 * Tests the app's updating at two levels. The channel tests send method calls through ChannelLink
 * to UpdateChannelHost and compare both the answer and what reached a recording driver. The
 * updater tests run a real HostUpdater against a fake backend that serves a signed feed and a
 * package, then read back which windows appeared, which requests arrived and which path went to
 * the installer. ChannelLink and Logger are shared by the whole process, so tests reset them
 * before relying on them. A typical updater test calls serve, then runCheck, then presses buttons
 * by object name.
 */
#include "host_tests.h"

#include "tests/support/fake_installation_routes.h"
#include "tests/support/test_env.h"

#include "app/core/app_version.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/installation/update/update_package.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "host/shell/update_channel_host.h"
#include "host/update/host_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace corvana;
using namespace corvana::host;
using namespace corvana::test;
using namespace corvana::test::installation_routes;

namespace {

// The framework as the bridge sees it: what was asked of it.
struct RecordingDriver final : UpdaterDriver
{
    // The log is borrowed, not owned: the list has to outlive the driver, which UpdateChannelHost
    // holds through a unique_ptr.
    explicit RecordingDriver(QStringList *log) : log(log) {}
    void setAutomaticallyChecksForUpdates(bool on) override { log->append(on ? QStringLiteral("automatic=on") : QStringLiteral("automatic=off")); }
    void setFeedUrl(const QUrl &url) override { log->append(QStringLiteral("feed=") + url.toString()); }
    void checkForUpdates() override { log->append(QStringLiteral("check")); }
    void checkForUpdatesInBackground() override { log->append(QStringLiteral("background")); }
    // QString::number writes a double with six significant digits, so 3600.0 is logged as
    // "interval=3600", while 1000000 would come out as "1e+06".
    void setUpdateCheckInterval(double seconds) override { log->append(QStringLiteral("interval=") + QString::number(seconds)); }
    QStringList *log;
};

// Joins the application end of the channel to a host end that uses RecordingDriver. The factory
// captures this harness, so calls have to be made while it lives.
struct BridgeHarness
{
    BridgeHarness()
    {
        UpdateChannelHost::install(ChannelLink::instance().host(), [this]() -> std::unique_ptr<UpdaterDriver> {
            // Counts factory runs, which lets a test tell a reused driver from a second one.
            ++made;
            return std::make_unique<RecordingDriver>(&log);
        });
    }
    // Turns the callback style of send into a plain return value by waiting for the answer. The
    // separate flag is needed because a default MethodResult could not be told from a real reply.
    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        MethodResult result;
        bool answered = false;
        ChannelLink::instance().application().send(channel_names::updater, MethodCall{method, arguments},
                                                   [&](MethodResult r) {
                                                       result = std::move(r);
                                                       answered = true;
                                                   });
        waitUntil([&] { return answered; });
        return result;
    }
    QStringList log;
    int made = 0;
};

// 8 header bytes plus 8192 filler bytes make 8200 in all. The partial downloads below are cut from
// this length, and the percentage expected in the screenshot test depends on it.
const QByteArray kHostPackage = QByteArray("!<arch>\n") + QByteArray(8192, 'h');

// Everything a HostUpdater needs to run for real, except that the installer is replaced by a list
// of paths. Member order matters: theme takes pointers to controller and window, so it is declared
// after both, and updater comes later still, so it is destroyed before the window and backend it
// uses.
struct UpdaterHarness
{
    explicit UpdaterHarness(AppThemeMode mode = AppThemeMode::light, bool withKey = true)
        : backend(loopbackTls())
        , controller(mode)
        , theme(&controller, &window)
    {
        trustLoopbackTls();
        window.resize(900, 640);
        window.show();
        HostUpdater::Hooks hooks;
        hooks.windowContext = [this]() -> QWidget * { return &window; };
        // With withKey false the updater gets no key, the state that noKeyWindowOnlyWhenAsked
        // examines.
        hooks.publicKey = withKey ? UpdateSigner::instance().publicKeyBase64() : QString();
        // Records the path instead of launching anything. The co_return is what makes the lambda a
        // coroutine and lets it give back a Task; it finishes without suspending.
        hooks.openInstaller = [this](QWidget *, QString path) -> QCoro::Task<> {
            installed.append(path);
            co_return;
        };
        updater = std::make_unique<HostUpdater>(std::move(hooks));
        updater->setFeedUrl(QUrl(backend.baseUrl() + appcastPath));
        // Names are appended in the order the windows open, so a test can compare the whole
        // sequence. The updater is also the context object, so the connection ends with it.
        QObject::connect(updater.get(), &HostUpdater::windowShown, updater.get(),
                         [this](const QString &name) { windows.append(name); });
    }
    // The feed entry is built from kHostPackage whatever is passed as served, so different bytes
    // produce a package that does not match its entry. feedSigner signs the feed itself,
    // separately from that. Tests call this again, or route the package path again, and count on
    // the newer route replacing the older.
    void serve(const QString &version, const QByteArray &served, const UpdateSigner &feedSigner = UpdateSigner::instance())
    {
        FeedItem item = signedItem(version, backend.baseUrl() + QStringLiteral("/dl/host.deb"), kHostPackage);
        item.notes = QStringLiteral("修复截图编辑器的若干问题");
        routeAppcast(backend, appcastXml({item}), feedSigner);
        routePackage(backend, QStringLiteral("/dl/host.deb"), served);
    }
    // Looks the button up inside the window now shown, so pressing a button of a window that has
    // closed fails. A failed QVERIFY returns from this helper alone; the calling test carries on
    // with the failure recorded.
    void press(const QString &button)
    {
        DialogRoute *route = updater->shownWindow();
        QVERIFY(route);
        auto *shown = route->findChild<CorvanaButton *>(button);
        QVERIFY(shown);
        shown->activate();
    }

    TestEnv env;
    FakeBackend backend;
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
    std::unique_ptr<HostUpdater> updater;
    QStringList windows;
    QStringList installed;
};

} // namespace

void UpdateChannelHostTest::init()
{
    // Qt Test runs init and cleanup around every data row, so no row of channelTable meets a
    // handler installed by the row before it.
    ChannelLink::resetForTests();
}

void UpdateChannelHostTest::cleanup()
{
    ChannelLink::resetForTests();
}

void UpdateChannelHostTest::channelTable_data()
{
    QTest::addColumn<bool>("feedFirst");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("arguments");
    QTest::addColumn<QString>("answer"); // "true", "error:code/message" or "notImplemented"
    QTest::addColumn<QStringList>("asked");
    // What a first accepted feed leaves in the log: automatic checks are switched off before the
    // address is set. Rows with feedFirst begin with these two entries, since the set-up call is
    // logged too.
    const QStringList started{QStringLiteral("automatic=off"), QStringLiteral("feed=https://api.example.cn/api/v1/app/appcast")};
    const QVariantMap feed{{QStringLiteral("url"), QStringLiteral("https://api.example.cn/api/v1/app/appcast")}};
    // A check without a feed still answers true, but the log stays empty because nothing may reach
    // a driver yet.
    QTest::newRow("check before any feed") << false << QStringLiteral("checkForUpdates") << QVariant() << QStringLiteral("true")
                                           << QStringList();
    QTest::newRow("background before any feed")
        << false << QStringLiteral("checkForUpdatesInBackground") << QVariant() << QStringLiteral("true") << QStringList();
    QTest::newRow("set feed") << false << QStringLiteral("setFeedUrl") << QVariant(feed) << QStringLiteral("true") << started;
    // A QVariant holding 5 converts to the string "5", so this row demands a check of the type and
    // not just of convertibility.
    QTest::newRow("url a number") << false << QStringLiteral("setFeedUrl")
                                  << QVariant(QVariantMap{{QStringLiteral("url"), 5}})
                                  << QStringLiteral("error:bad_args/url required") << QStringList();
    QTest::newRow("no arguments") << false << QStringLiteral("setFeedUrl") << QVariant()
                                  << QStringLiteral("error:bad_args/url required") << QStringList();
    // QUrl's tolerant parser accepts this text as a relative path, so being a valid QUrl is not
    // enough to pass as a feed.
    QTest::newRow("not a url") << false << QStringLiteral("setFeedUrl")
                               << QVariant(QVariantMap{{QStringLiteral("url"), QStringLiteral("not a url")}})
                               << QStringLiteral("error:bad_args/url required") << QStringList();
    QTest::newRow("check after feed") << true << QStringLiteral("checkForUpdates") << QVariant() << QStringLiteral("true")
                                      << (started + QStringList{QStringLiteral("check")});
    // The text "3600" would convert to a number, yet it has to be refused, and the log must show
    // that the driver was not asked.
    QTest::newRow("interval as text") << true << QStringLiteral("setScheduledCheckInterval")
                                      << QVariant(QVariantMap{{QStringLiteral("seconds"), QStringLiteral("3600")}})
                                      << QStringLiteral("error:bad_args/seconds required") << started;
    QTest::newRow("interval") << true << QStringLiteral("setScheduledCheckInterval")
                              << QVariant(QVariantMap{{QStringLiteral("seconds"), 3600}}) << QStringLiteral("true")
                              << (started + QStringList{QStringLiteral("interval=3600")});
    QTest::newRow("unknown") << true << QStringLiteral("foo") << QVariant() << QStringLiteral("notImplemented") << started;
}

void UpdateChannelHostTest::channelTable()
{
    QFETCH(bool, feedFirst);
    QFETCH(QString, method);
    QFETCH(QVariant, arguments);
    QFETCH(QString, answer);
    QFETCH(QStringList, asked);
    BridgeHarness bridge;
    if (feedFirst)
        QCOMPARE(bridge.call(QStringLiteral("setFeedUrl"),
                             QVariantMap{{QStringLiteral("url"), QStringLiteral("https://api.example.cn/api/v1/app/appcast")}})
                     .kind,
                 MethodResult::Kind::success);
    const MethodResult result = bridge.call(method, arguments);
    QString shown;
    if (result.kind == MethodResult::Kind::success)
        shown = result.value.toBool() ? QStringLiteral("true") : result.value.toString();
    else if (result.kind == MethodResult::Kind::error)
        shown = QStringLiteral("error:") + result.errorCode + QLatin1Char('/') + result.errorMessage;
    else
        shown = QStringLiteral("notImplemented");
    QCOMPARE(shown, answer);
    QCOMPARE(bridge.log, asked);
    if (result.kind == MethodResult::Kind::error)
        QVERIFY(!result.errorDetails.isValid());
}

void UpdateChannelHostTest::secondFeedKeepsTheUpdater()
{
    BridgeHarness bridge;
    bridge.call(QStringLiteral("setFeedUrl"), QVariantMap{{QStringLiteral("url"), QStringLiteral("https://a.example.cn/feed")}});
    bridge.call(QStringLiteral("setFeedUrl"), QVariantMap{{QStringLiteral("url"), QStringLiteral("https://b.example.cn/feed")}});
    // The second address goes to the driver already made: one factory run, and "automatic=off"
    // logged once, ahead of both feeds.
    QCOMPARE(bridge.made, 1);
    QCOMPARE(bridge.log, (QStringList{QStringLiteral("automatic=off"), QStringLiteral("feed=https://a.example.cn/feed"),
                                      QStringLiteral("feed=https://b.example.cn/feed")}));
}

void HostUpdaterTest::init()
{
    ChannelLink::resetForTests();
}

void HostUpdaterTest::cleanup()
{
    // Closes windows left open, for instance after a failed check, from the top down. Events are
    // processed after each finish so that the closing can complete before topmost is asked again;
    // the loop ends only when no route is left.
    while (DialogRoute *route = DialogRoute::topmost()) {
        route->finish(0);
        QCoreApplication::processEvents();
    }
}

void HostUpdaterTest::checkOutcomes_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("foreignFeed");
    QTest::addColumn<QString>("window");
    QTest::newRow("up to date") << kAppVersion.toString() << false << QStringLiteral("updateUpToDate");
    QTest::newRow("found") << QStringLiteral("1.6.0") << false << QStringLiteral("updateFound");
    // The version is newer, as in the row above, so the signing key alone makes the difference
    // between updateFound and updateRefused.
    QTest::newRow("feed of another key") << QStringLiteral("1.6.0") << true << QStringLiteral("updateRefused");
}

void HostUpdaterTest::checkOutcomes()
{
    QFETCH(QString, version);
    QFETCH(bool, foreignFeed);
    QFETCH(QString, window);
    UpdaterHarness h;
    h.serve(version, kHostPackage, foreignFeed ? UpdateSigner::foreign() : UpdateSigner::instance());
    // The argument true means the user asked, in which case each of these outcomes has its own
    // window. With false, an up-to-date result stays silent, as backgroundCheckShowsOnlyAFind
    // shows.
    runTask(h.updater->runCheck(true));
    QCOMPARE(h.windows, QStringList{window});
    // Checking reads the feed and leaves the package alone; the download waits for updateNow.
    QCOMPARE(h.backend.countTo(QStringLiteral("/dl/host.deb")), 0);
}

void HostUpdaterTest::foundThenInstalled()
{
    UpdaterHarness h;
    h.serve(QStringLiteral("1.6.0"), kHostPackage);
    runTask(h.updater->runCheck(true));
    auto *line = h.updater->shownWindow()->findChild<StyledLabel *>(QStringLiteral("updateVersionLine"));
    QVERIFY(line && line->isVisible());
    // The current version is written out here, whereas other tests take it from kAppVersion, so
    // this text has to change along with the app version.
    QCOMPARE(line->text(), QStringLiteral("最新版本 1.6.0（当前 1.5.21）"));
    h.press(QStringLiteral("updateNow"));
    QVERIFY(waitUntil([&] { return !h.installed.isEmpty(); }));
    QCOMPARE(h.windows, (QStringList{QStringLiteral("updateFound"), QStringLiteral("updateProgress")}));
    QCOMPARE(QFileInfo(h.installed.first()).path(), updatesFolder());
    // Signs the original bytes afresh and verifies the file on disk against that, which proves
    // that the file handed over is complete and still present.
    QVERIFY(verifyUpdateFile(h.installed.first(), UpdateSigner::instance().sign(kHostPackage),
                             UpdateSigner::instance().publicKey()));
    QVERIFY(!h.updater->shownWindow());
}

void HostUpdaterTest::cancelMidDownload()
{
    UpdaterHarness h;
    h.serve(QStringLiteral("1.6.0"), kHostPackage);
    FakeReply slow;
    slow.contentType = "application/vnd.debian.binary-package";
    // Sends 1000 of the 8200 bytes and then hangs, so the download can neither finish nor fail by
    // itself before the cancel.
    slow.chunks = QList<FakeChunk>{{kHostPackage.left(1000), 0}};
    slow.streamEnd = FakeStreamEnd::hang;
    h.backend.route("GET", QStringLiteral("/dl/host.deb"), slow);
    runTask(h.updater->runCheck(true));
    h.press(QStringLiteral("updateNow"));
    // Waits for the progress window and for the request as well. Cancelling on the window alone
    // could come before the download had started.
    QVERIFY(waitUntil([&] { return h.windows.size() == 2 && h.backend.countTo(QStringLiteral("/dl/host.deb")) == 1; }));
    h.press(QStringLiteral("updateCancel"));
    QVERIFY(waitUntil([&] { return !h.updater->shownWindow(); }));
    QCOMPARE(h.installed, QStringList());
    // The partial file has to be gone too, not just the window.
    QVERIFY(QDir(updatesFolder()).entryList(QDir::Files).isEmpty());
    QCOMPARE(h.windows.size(), 2);
}

void HostUpdaterTest::refusedPackage()
{
    UpdaterHarness h;
    QByteArray changed = kHostPackage;
    // Index 500 lies past the 8-byte header, so one filler byte changes while length and header
    // stay the same. A check of size or file type would not notice it; the signature has to.
    changed[500] = 'Z';
    h.serve(QStringLiteral("1.6.0"), changed);
    runTask(h.updater->runCheck(true));
    h.press(QStringLiteral("updateNow"));
    // The three windows are updateFound, updateProgress and updateRefused: the refusal comes after
    // the download, once the bytes can be checked.
    QVERIFY(waitUntil([&] { return h.windows.size() == 3; }));
    QCOMPARE(h.windows.last(), QStringLiteral("updateRefused"));
    QCOMPARE(h.installed, QStringList());
    QVERIFY(QDir(updatesFolder()).entryList(QDir::Files).isEmpty());
}

void HostUpdaterTest::backgroundCheckShowsOnlyAFind()
{
    UpdaterHarness h;
    h.serve(kAppVersion.toString(), kHostPackage);
    runTask(h.updater->runCheck(false));
    QCOMPARE(h.windows, QStringList());
    h.updater->setUpdateCheckInterval(3600);
    // The interval is given in seconds but QTimer counts milliseconds: 3600 becomes 3,600,000.
    QCOMPARE(h.updater->scheduleTimer()->interval(), 3'600'000);
    h.serve(QStringLiteral("1.7.0"), kHostPackage);
    // The scheduled check, driven directly.
    QVERIFY(QMetaObject::invokeMethod(h.updater->scheduleTimer(), "timeout"));
    // A check started by the timer gives the test no task to run to its end, so the window's
    // appearance is the sign to wait for.
    QVERIFY(waitUntil([&] { return !h.windows.isEmpty(); }));
    QCOMPARE(h.windows, QStringList{QStringLiteral("updateFound")});
}

void HostUpdaterTest::noKeyWindowOnlyWhenAsked()
{
    // Empties the log lines kept from earlier tests, which would otherwise upset the count of one
    // below.
    Logger::resetForTests();
    UpdaterHarness h(AppThemeMode::light, false);
    h.serve(QStringLiteral("1.6.0"), kHostPackage);
    // The start's check and a scheduled one: no window, the reason logged once.
    runTask(h.updater->runCheck(false));
    runTask(h.updater->runCheck(false));
    QCOMPARE(h.windows, QStringList());
    QVERIFY(!DialogRoute::topmost());
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("未配置更新公钥，不提供更新")).size(), 1);
    // Without a key the feed is not even requested, so the check stops before any network traffic.
    QCOMPARE(h.backend.countTo(appcastPath), 0);
    // The user's own check says it.
    runTask(h.updater->runCheck(true));
    QCOMPARE(h.windows, QStringList{QStringLiteral("updateNoKey")});
}

void HostUpdaterTest::checkDuringADownloadLeavesItAlone()
{
    UpdaterHarness h;
    h.serve(QStringLiteral("1.6.0"), kHostPackage);
    // Keeps the package reply back until release is called, so the download stays open for exactly
    // as long as the test needs.
    auto hold = std::make_shared<ReplyHold>();
    FakeReply package;
    package.body = kHostPackage;
    package.contentType = "application/vnd.debian.binary-package";
    h.backend.route("GET", QStringLiteral("/dl/host.deb"), package.heldBy(hold));
    runTask(h.updater->runCheck(true));
    h.press(QStringLiteral("updateNow"));
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    // Taken after the first check, so any later rise in the count would come from the two checks
    // below.
    const int feedReads = h.backend.countTo(appcastPath);
    // A second check, asked and in the background, while the package comes in.
    runTask(h.updater->runCheck(true));
    runTask(h.updater->runCheck(false));
    QCOMPARE(h.backend.countTo(appcastPath), feedReads);
    QCOMPARE(h.windows, (QStringList{QStringLiteral("updateFound"), QStringLiteral("updateProgress")}));
    QVERIFY(h.updater->shownWindow());
    // The one file belongs to the running download. None would mean the second check had cleared
    // it away, and two that another download had begun.
    QCOMPARE(QDir(updatesFolder()).entryList(QDir::Files).size(), 1);
    hold->release();
    QVERIFY(waitUntil([&] { return !h.installed.isEmpty(); }));
    // Finishing with a file that verifies shows that the extra checks did not disturb the bytes
    // being written.
    QVERIFY(verifyUpdateFile(h.installed.first(), UpdateSigner::instance().sign(kHostPackage),
                             UpdateSigner::instance().publicKey()));
    QCOMPARE(h.windows.size(), 2);
}

void HostUpdaterTest::savesScreenshotsOfBothPalettes()
{
    // Each palette gets a fresh harness, so no window or route carries over from light to dark.
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString suffix = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        UpdaterHarness h(mode);
        h.serve(QStringLiteral("1.6.0"), kHostPackage);
        runTask(h.updater->runCheck(true));
        auto *now = h.updater->shownWindow()->findChild<CorvanaButton *>(QStringLiteral("updateNow"));
        QVERIFY(now && now->isVisible() && now->isActive());
        QCOMPARE(now->targetFill(), h.controller.palette().accent);
        QVERIFY(h.window.grab().save(artifactPath(QStringLiteral("host-update-found-") + suffix + QStringLiteral(".png"))));
        FakeReply slow;
        slow.contentType = "application/vnd.debian.binary-package";
        // 4096 of 8200 bytes is 49.95 percent, which the label is expected to show rounded as 50%.
        // The hang then keeps it there for the picture.
        slow.chunks = QList<FakeChunk>{{kHostPackage.left(4096), 0}};
        slow.streamEnd = FakeStreamEnd::hang;
        h.backend.route("GET", QStringLiteral("/dl/host.deb"), slow);
        h.press(QStringLiteral("updateNow"));
        QString shownPercent;
        QVERIFY2(waitUntil([&] {
            // The window may be missing, or be one without this label, while the progress window
            // is on its way. Both are therefore looked up anew on each try, and no pointer is kept
            // that closing a window could leave dangling.
            auto *percent = h.updater->shownWindow() ? h.updater->shownWindow()->findChild<StyledLabel *>(QStringLiteral("updatePercent")) : nullptr;
            if (percent)
                shownPercent = percent->text();
            return shownPercent == u"50%";
        }), qPrintable(shownPercent));
        QVERIFY(h.window.grab().save(artifactPath(QStringLiteral("host-update-progress-") + suffix + QStringLiteral(".png"))));
        h.press(QStringLiteral("updateCancel"));
        QVERIFY(waitUntil([&] { return !h.updater->shownWindow(); }));
        // After a cancel the same version must be offered again, so a new check has to work on the
        // same updater.
        runTask(h.updater->runCheck(true));
        QVERIFY(h.window.grab().save(artifactPath(QStringLiteral("host-update-found-again-") + suffix + QStringLiteral(".png"))));
        h.updater->shownWindow()->finish(0);
        // Lets the closing of the found window complete before the next check opens its own
        // window.
        QCoreApplication::processEvents();
        h.serve(kAppVersion.toString(), kHostPackage);
        runTask(h.updater->runCheck(true));
        QVERIFY(h.window.grab().save(artifactPath(QStringLiteral("host-update-latest-") + suffix + QStringLiteral(".png"))));
    }
}
