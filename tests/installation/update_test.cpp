/*
 * Drives the update flow against a fake backend: comparing versions, reading signed feeds,
 * downloading and verifying packages, showing the dialog and talking to the host's updater.
 * Network cases create an UpdateFixture, route replies made with UpdateSigner, call into the
 * update code and look at what was opened, logged, shown or left in the updates folder. The
 * fixture has to be created before a HostUpdaterStub or any module registration, because its
 * constructor resets the channel link and the registry. Expectations about newer and older
 * versions rest on the running version being 1.5.21.
 */
#include "installation_tests.h"

#include "update_fixture.h"

#include "tests/support/fake_installation_routes.h"

#include "app/core/app_version.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/installation/installation_module.h"
#include "app/installation/update/update_package.h"
#include "app/installation/update/updater_control.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/settings/about_card.h"
#include "app/settings/settings_module.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/progress_dialog.h"
#include "app/ui_kit/snack_bar.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

using namespace installation_routes;

namespace {

// Begins like a Debian package, an ar archive with the member debian-binary first, and goes on
// with filler: 24 + 4096 = 4120 bytes. Served bytes, declared lengths and signatures derive from
// this value.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(4096, 'p');

// Counts the lines in the logger's ring that contain the text. An UpdateFixture resets the logger,
// so its tests count from zero. Each line contains an empty text, so passing one would count the
// whole ring.
int updateLogCount(const QString &text)
{
    int count = 0;
    for (const QString &line : Logger::ringLines())
        if (line.contains(text))
            ++count;
    return count;
}

// Searches the whole widget tree below the window, so a bar is reported as long as its widget
// exists, whether or not it is visible.
QStringList snackMessages(QWidget *window)
{
    QStringList messages;
    for (SnackBar *bar : window->findChildren<SnackBar *>())
        messages << bar->message();
    return messages;
}

// The host's end of the updater channel, answering as told.
struct HostUpdaterStub
{
    // `refuse` answers with an error whatever the method is, `accept` with true.
    enum class Answer { accept, refuse };
    // The handler captures `this`, so the stub must not be moved or copied while it is installed,
    // and it has to be created after the fixture, which resets the channel link.
    explicit HostUpdaterStub(Answer answer = Answer::accept)
    {
        MethodChannel(channel_names::updater, ChannelLink::instance().host())
            .setMethodCallHandler([this, answer](const MethodCall &call, const MethodReply &reply) {
                // Recorded before the answer is chosen, so refused calls show up in the lists as
                // well.
                calls.append(call.method);
                if (call.method == u"setFeedUrl")
                    feeds.append(call.argument(QStringLiteral("url")).toString());
                if (answer == Answer::refuse)
                    reply.error(QStringLiteral("bad_args"), QStringLiteral("url required"));
                else
                    reply.success(true);
            });
    }
    QStringList calls;
    QStringList feeds;
};

// The theme provider gets the addresses of the controller and the window, so it is declared after
// both: members are constructed in the order of their declaration and destroyed in reverse.
struct ShownWindow
{
    explicit ShownWindow(AppThemeMode mode = AppThemeMode::light) : controller(mode), theme(&controller, &window)
    {
        window.resize(900, 640);
        window.show();
    }
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
};

// Gives null when the wait runs out. `found` is set anew at each poll, so a dialog that was on top
// and has closed again is not handed out. A dialog covered by another one is not found.
DialogRoute *waitForRoute(const QString &name)
{
    DialogRoute *found = nullptr;
    waitUntil([&] {
        DialogRoute *top = DialogRoute::topmost();
        found = top && top->objectName() == name ? top : nullptr;
        return found != nullptr;
    });
    return found;
}

// Accepts a null root and then gives null, as it does for an unknown name. Callers here use the
// result at once, so they check the dialog first.
template<typename T>
T *named(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

} // namespace

void UpdateTest::versionComparison_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch") << QStringLiteral("1.5.22") << true;
    QTest::newRow("build suffix") << QStringLiteral("1.5.21+7") << false;
    QTest::newRow("two pieces newer") << QStringLiteral("1.6") << true;
    QTest::newRow("two pieces older") << QStringLiteral("1.5") << false;
    QTest::newRow("fourth piece") << QStringLiteral("1.5.21.1") << false;
    // The suffix neither makes the text unreadable nor holds the version back: 2 against 1
    // decides.
    QTest::newRow("beta") << QStringLiteral("2.0.0-beta") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("same") << QStringLiteral("1.5.21") << false;
    // Blanks around the pieces are ignored, so this reads as 1.5.30.
    QTest::newRow("blanks") << QStringLiteral(" 1 . 5 . 30 ") << true;
    QTest::newRow("older minor") << QStringLiteral("1.4.99") << false;
}

void UpdateTest::versionComparison()
{
    QFETCH(QString, latest);
    QFETCH(bool, newer);
    QCOMPARE(isNewerThanCurrent(latest), newer);
}

// The server may send a number where a text is expected: 1.6 becomes "1.6" and compares as a
// version. A null download_url and an absent release_notes both become an empty text.
void UpdateTest::versionAnswerReadsAnyValueAsText()
{
    const VersionInfo number = VersionInfo::fromJson(Json::parse(R"({"latest_version": 1.6, "download_url": null})"));
    QCOMPARE(number.latestVersion, QStringLiteral("1.6"));
    QVERIFY(isNewerThanCurrent(number.latestVersion));
    QCOMPARE(number.downloadUrl, QString());
    QCOMPARE(number.releaseNotes, QString());
}

void UpdateTest::appcastAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("bare") << QStringLiteral("https://api.example.cn");
    QTest::newRow("one slash") << QStringLiteral("https://api.example.cn/");
    QTest::newRow("several") << QStringLiteral("https://api.example.cn///");
}

// A base ending in none, one or several slashes has to give the same address, without a doubled
// slash before the path.
void UpdateTest::appcastAddress()
{
    QFETCH(QString, base);
    QCOMPARE(appcastUrl(base), QStringLiteral("https://api.example.cn/api/v1/app/appcast"));
}

// Feeds four items of which one can be used. The others lack https, a signature or a version, and
// each is skipped with one log line, which makes three.
void UpdateTest::feedReaderSkipsBadItems()
{
    FeedItem good = signedItem(QStringLiteral("1.6.0"), QStringLiteral("https://dl.example.cn/corvana-1.6.0.deb"), kPackage);
    good.notes = QStringLiteral("修复若干问题");
    // Properly signed, so the http address is the one reason to skip it.
    FeedItem plain = signedItem(QStringLiteral("1.7.0"), QStringLiteral("http://dl.example.cn/corvana-1.7.0.deb"), kPackage);
    FeedItem unsigned_ = good;
    unsigned_.version = QStringLiteral("1.8.0");
    unsigned_.signature.clear();
    FeedItem noVersion = good;
    noVersion.version = QString();
    // Unusable items stand before and after the good one, so the reader has to go on past them.
    const QList<AppcastItem> items = readAppcast(appcastXml({plain, good, unsigned_, noVersion}));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].version, QStringLiteral("1.6.0"));
    QCOMPARE(items[0].notes, QStringLiteral("修复若干问题"));
    QCOMPARE(items[0].length, kPackage.size());
    QCOMPARE(updateLogCount(QStringLiteral("更新源条目无法读取，已跳过")), 3);
    // The second item lies below the running version: 9 is less than 21, although 1.5.9 would sort
    // after 1.5.21 as text.
    const auto newest = newestItemAbove(readAppcast(appcastXml({good, signedItem(QStringLiteral("1.5.9"),
        QStringLiteral("https://dl.example.cn/a.deb"), kPackage)})), kAppVersion);
    QVERIFY(newest);
    QCOMPARE(newest->version, QStringLiteral("1.6.0"));
}

void UpdateTest::signatureChecks_data()
{
    // Index of the byte to change after signing; -1 leaves the data as signed.
    QTest::addColumn<int>("flipAt");
    QTest::addColumn<bool>("foreignKey");
    QTest::addColumn<bool>("ok");
    QTest::newRow("intact") << -1 << false << true;
    QTest::newRow("first byte changed") << 0 << false << false;
    QTest::newRow("last byte changed") << int(kPackage.size() - 1) << false << false;
    QTest::newRow("foreign key") << -1 << true << false;
}

void UpdateTest::signatureChecks()
{
    QFETCH(int, flipAt);
    QFETCH(bool, foreignKey);
    QFETCH(bool, ok);
    QByteArray data = kPackage;
    // Signed before the byte is changed, so the signature belongs to the untouched data.
    const QByteArray signature = UpdateSigner::instance().sign(data);
    // Flips a single bit. Together the rows cover index 0 and index 4119, so a check that left out
    // either end of the data would be noticed.
    if (flipAt >= 0)
        data[flipAt] = char(data[flipAt] ^ 0x01);
    const QByteArray key = foreignKey ? UpdateSigner::foreign().publicKey() : UpdateSigner::instance().publicKey();
    QCOMPARE(verifyUpdateSignature(data, signature, key), ok);
    // A text that gives no usable key yields an empty optional. The result has to be tested before
    // it is dereferenced, as the last line does for a key known to be good.
    QVERIFY(!updatePublicKeyBytes(QString()));
    QVERIFY(!updatePublicKeyBytes(QStringLiteral("c2hvcnQ=")));
    QVERIFY(!updatePublicKeyBytes(QStringLiteral("not base64 at all!")));
    QCOMPARE(*updatePublicKeyBytes(UpdateSigner::instance().publicKeyBase64()), UpdateSigner::instance().publicKey());
}

// Version text from a feed becomes part of a file name, so characters that could lead out of the
// folder are dropped. "../../etc/1.6" loses its slashes and becomes "....etc1.6", which is an
// ordinary name.
void UpdateTest::versionTextStaysInTheFolder_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << QStringLiteral("1.6.0") << QStringLiteral("corvana-1.6.0.deb");
    QTest::newRow("parent") << QStringLiteral("../../etc/1.6") << QStringLiteral("corvana-....etc1.6.deb");
    // Nothing is left once the slashes are dropped, and the answer is an empty path instead of a
    // file without a version.
    QTest::newRow("slashes only") << QStringLiteral("//") << QString();
    // Dots stay: "corvana-", ".." and ".deb" join to "corvana-...deb", which no longer names a
    // parent folder.
    QTest::newRow("dots only") << QStringLiteral("..") << QStringLiteral("corvana-...deb");
    // The plus sign is kept and the tilde is dropped.
    QTest::newRow("build") << QStringLiteral("1.6.0+3~x") << QStringLiteral("corvana-1.6.0+3x.deb");
}

void UpdateTest::versionTextStaysInTheFolder()
{
    QFETCH(QString, version);
    QFETCH(QString, fileName);
    TestEnv env;
    const QString path = updatePackagePath(version);
    if (fileName.isEmpty()) {
        QVERIFY(path.isEmpty());
        return;
    }
    QCOMPARE(QFileInfo(path).fileName(), fileName);
    // The path's folder must be the updates folder itself, neither above nor below it.
    QCOMPARE(QFileInfo(path).path(), updatesFolder());
    // In QFileDevice::Permissions 0x0077 covers the group and other bits, so the folder has to be
    // closed to everyone but its owner.
    QCOMPARE(QFileInfo(updatesFolder()).permissions() & 0x0077, QFileDevice::Permissions());
}

// The first row passes every check; the others each break one condition and must end in a refusal.
void UpdateTest::packageDownloadChecks_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("declaredExtra"); // declared length minus real
    QTest::addColumn<bool>("changeByte");
    QTest::addColumn<bool>("foreignSigner");
    QTest::addColumn<bool>("verified");
    QTest::newRow("verified") << QStringLiteral("1.6.0") << true << 0 << false << false << true;
    QTest::newRow("changed byte") << QStringLiteral("1.6.0") << true << 0 << true << false << false;
    QTest::newRow("foreign key") << QStringLiteral("1.6.0") << true << 0 << false << true << false;
    // Declares 4120 - 100 = 4020 bytes while 4120 are sent, so the reply runs past the declared
    // length. The next row declares 4220 and the reply ends too early.
    QTest::newRow("more than declared") << QStringLiteral("1.6.0") << true << -100 << false << false << false;
    QTest::newRow("less than declared") << QStringLiteral("1.6.0") << true << 100 << false << false << false;
    QTest::newRow("http enclosure") << QStringLiteral("1.6.0") << false << 0 << false << false << false;
    QTest::newRow("parent version") << QStringLiteral("../") << true << 0 << false << false << false;
}

void UpdateTest::packageDownloadChecks()
{
    QFETCH(QString, version);
    QFETCH(bool, https);
    QFETCH(int, declaredExtra);
    QFETCH(bool, changeByte);
    QFETCH(bool, foreignSigner);
    QFETCH(bool, verified);
    UpdateFixture fx;
    QByteArray served = kPackage;
    // Replaces one filler byte and keeps the length, so the signature is what gives the change
    // away.
    if (changeByte)
        served[100] = 'X';
    routePackage(fx.backend(), QStringLiteral("/dl/corvana.deb"), served);
    AppcastItem item;
    item.version = version;
    // The http row points at the same server and path, so a request sent in spite of the scheme
    // would go to the backend's own port.
    item.url = QUrl(https ? fx.url(QStringLiteral("/dl/corvana.deb"))
                          : QStringLiteral("http://127.0.0.1:%1/dl/corvana.deb").arg(fx.backend().port()));
    item.length = kPackage.size() + declaredExtra;
    // Made over the unchanged package, whatever bytes are served.
    item.signature = (foreignSigner ? UpdateSigner::foreign() : UpdateSigner::instance()).sign(kPackage);
    QNetworkAccessManager network;
    QList<qint64> seen;
    // The verifying key is that of the regular signer in all rows, which is why a package signed
    // by the foreign one is refused.
    const PackageDownload download = runTaskValue(downloadUpdatePackage(
        &network, item, UpdateSigner::instance().publicKey(), [&seen](qint64 received, qint64) { seen.append(received); }));
    QCOMPARE(!download.path.isEmpty(), verified);
    if (verified) {
        // As with the folder, group and others get no access to the package.
        QCOMPARE(QFileInfo(download.path).permissions() & 0x0077, QFileDevice::Permissions());
        QFile file(download.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kPackage);
    } else {
        // An empty path alone does not say why there is no package; `refused` marks that a check
        // turned it down.
        QVERIFY(download.refused);
        // Nothing unchecked is left in the folder.
        QVERIFY(QDir(updatesFolder()).entryList(QDir::Files).isEmpty());
    }
    // These two rows have to be turned down from the feed item alone, before a request goes out.
    if (!https || version == u"../")
        QCOMPARE(fx.backend().countTo(QStringLiteral("/dl/corvana.deb")), 0);
}

void UpdateTest::signedFeedChecks_data()
{
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("read");
    QTest::newRow("signed") << false << false << true;
    QTest::newRow("body changed after signing") << true << false << false;
    QTest::newRow("foreign key") << false << true << false;
}

// The feed carries a signature over its whole body in a reply header, besides the signature of the
// package inside it. The body must match the header before an item is read from it.
void UpdateTest::signedFeedChecks()
{
    QFETCH(bool, tamper);
    QFETCH(bool, foreign);
    QFETCH(bool, read);
    UpdateFixture fx;
    const QByteArray xml = appcastXml({signedItem(QStringLiteral("1.6.0"), fx.url(QStringLiteral("/dl/a.deb")), kPackage)});
    FakeReply reply;
    // The signature below is made over `xml`, so the altered body no longer fits it. The
    // replacement has the same length and is still well-formed XML.
    reply.body = tamper ? QByteArray(xml).replace("1.6.0", "9.9.9") : xml;
    reply.headers.append(
        {"X-Corvana-Signature", (foreign ? UpdateSigner::foreign() : UpdateSigner::instance()).sign(xml).toBase64()});
    fx.backend().route("GET", appcastPath, reply);
    QNetworkAccessManager network;
    const SignedFeed feed = runTaskValue(
        fetchSignedAppcast(&network, QUrl(fx.url(appcastPath)), UpdateSigner::instance().publicKey()));
    // A refused feed has no item list at all, which is different from a list that is empty.
    QCOMPARE(feed.items.has_value(), read);
    QCOMPARE(feed.refused, !read);
    if (read)
        QCOMPARE(feed.items->size(), 1);
}

// Goes through the three answers to the set-up: accepted, no handler on the host, and an error.
// Each block has its own fixture, so ready state, handler and log start afresh.
void UpdateTest::initUpdaterOutcomes()
{
    {
        UpdateFixture fx;
        HostUpdaterStub host;
        runTask(initUpdater(QStringLiteral("https://api.example.cn/api/v1/app/appcast")));
        QVERIFY(UpdaterState::instance().updaterReady());
        QCOMPARE(host.feeds, QStringList{QStringLiteral("https://api.example.cn/api/v1/app/appcast")});
        QCOMPARE(updateLogCount(QStringLiteral("Sparkle 自动更新已就绪: https://api.example.cn/api/v1/app/appcast")), 1);
        // The handler is installed once; a second set-up only repeats the feed.
        runTask(initUpdater(QStringLiteral("https://api.example.cn/api/v1/app/appcast")));
        QCOMPARE(host.feeds.size(), 2);
        // Goes through to the host because the accepted feed made the updater ready; the refused
        // case below shows the opposite.
        runTask(hostCheckForUpdates());
        QCOMPARE(host.calls.last(), QStringLiteral("checkForUpdates"));
    }
    {
        UpdateFixture fx; // no bridge on the host
        // A host without the channel is an ordinary case: the updater stays not ready and no line
        // mentioning Sparkle is logged. The handler for messages from the host is installed all
        // the same.
        runTask(initUpdater(QStringLiteral("https://x/api/v1/app/appcast")));
        QVERIFY(!UpdaterState::instance().updaterReady());
        QVERIFY(UpdaterState::instance().handlerInstalled());
        QCOMPARE(updateLogCount(QStringLiteral("Sparkle")), 0);
    }
    {
        UpdateFixture fx;
        HostUpdaterStub host(HostUpdaterStub::Answer::refuse);
        // Here the host answers with an error, so its code goes into the log, unlike the silent
        // case above.
        runTask(initUpdater(QStringLiteral("not a url")));
        QVERIFY(!UpdaterState::instance().updaterReady());
        QCOMPARE(updateLogCount(QStringLiteral("Sparkle 初始化失败（改用应用内下载）: bad_args")), 1);
        // Not ready: no check reaches the host.
        runTask(hostCheckForUpdates());
        QCOMPARE(host.calls, QStringList{QStringLiteral("setFeedUrl")});
    }
}

// Sends messages in the other direction, from the host to the application.
void UpdateTest::readyToInstallFromTheHost()
{
    UpdateFixture fx;
    // Needed first because it installs the application's handler. No host stub exists, so the
    // updater is not ready, which does not keep the messages from arriving.
    runTask(initUpdater(QStringLiteral("https://x/api/v1/app/appcast")));
    QSignalSpy ready(&UpdaterState::instance(), &UpdaterState::readyToInstall);
    MethodChannel host(channel_names::updater, ChannelLink::instance().host());
    // The channel is passed as a parameter and not captured, so it lives in the coroutine's frame
    // across the awaits.
    runTask([](MethodChannel channel) -> QCoro::Task<> {
        QVariantMap arguments{{QStringLiteral("version"), QStringLiteral("1.6.0")}};
        co_await channel.invokeMethod(QStringLiteral("onReadyToInstall"), arguments);
        // Without arguments the signal is still emitted, with an empty version.
        co_await channel.invokeMethod(QStringLiteral("onReadyToInstall"));
    }(host));
    QCOMPARE(ready.size(), 2);
    QCOMPARE(ready[0][0].toString(), QStringLiteral("1.6.0"));
    QCOMPARE(ready[1][0].toString(), QString());
    QCOMPARE(updateLogCount(QStringLiteral("更新已就绪待安装: 1.6.0")), 1);
}

// Covers the ends of a check that open no dialog. An answer that cannot be used counts as failed;
// one without a newer version counts as up to date.
void UpdateTest::checkOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hostReady");
    QTest::addColumn<QString>("result");
    QTest::newRow("server error") << 500 << QByteArray("{}") << false << QStringLiteral("ManualCheckResult.failed");
    // Valid JSON, but an array where an object is needed.
    QTest::newRow("not an object") << 200 << QByteArray("[1]") << false << QStringLiteral("ManualCheckResult.failed");
    QTest::newRow("same version") << 200 << QByteArray(R"({"latest_version":"1.5.21"})") << false
                                  << QStringLiteral("ManualCheckResult.upToDate");
    // A null version is read as empty text, which is not newer than the running one, so the result
    // is up to date and not an error.
    QTest::newRow("empty version") << 200 << QByteArray(R"({"latest_version":null})") << false
                                   << QStringLiteral("ManualCheckResult.upToDate");
    // With the host's updater ready, the check is passed on to it and the application shows no
    // dialog of its own.
    QTest::newRow("host updater") << 200 << QByteArray(R"({"latest_version":"1.6.0"})") << true
                                  << QStringLiteral("ManualCheckResult.found");
    // No context to show the dialog over (it went while the answer was on its way).
    QTest::newRow("context gone") << 200 << QByteArray(R"({"latest_version":"1.6.0"})") << false
                                  << QStringLiteral("ManualCheckResult.failed");
}

void UpdateTest::checkOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hostReady);
    QFETCH(QString, result);
    UpdateFixture fx;
    routeVersion(fx.backend(), body, status);
    // Present in all rows, but it hears of a check just when initUpdater has made the updater
    // ready. That is why the call list is compared with hostReady below.
    HostUpdaterStub host;
    if (hostReady)
        runTask(initUpdater(QStringLiteral("https://x/api/v1/app/appcast")));
    ShownWindow shown;
    // The row is picked by its name: it passes a null window although a newer version is on offer.
    const bool gone = QString::fromLatin1(QTest::currentDataTag()) == u"context gone";
    const ManualCheckResult answer = runTaskValue(checkForUpdate(gone ? nullptr : &shown.window));
    QCOMPARE(manualCheckResultName(answer), result);
    QCOMPARE(host.calls.contains(QStringLiteral("checkForUpdates")), hostReady);
    QVERIFY(!DialogRoute::topmost());
    // Holds for the failing rows too: the address of the version request does not appear in the
    // log.
    QCOMPARE(updateLogCount(QStringLiteral("/api/v1/app/version")), 0);
}

// Follows an update from the offer to the opened installer, once in each theme, with a fresh
// fixture for both passes.
void UpdateTest::newVersionDialogThenVerifiedInstall()
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString suffix = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        UpdateFixture fx;
        routeVersion(fx.backend(), R"({"latest_version":"1.6.0","release_notes":"新增目标管理","download_url":"https://www.example.cn/download"})");
        routeAppcast(fx.backend(), appcastXml({signedItem(QStringLiteral("1.6.0"), fx.url(QStringLiteral("/dl/1.6.0.deb")), kPackage)}));
        // Keeps the package reply back, so the download stands still while the progress dialog is
        // examined.
        auto hold = std::make_shared<ReplyHold>();
        FakeReply package;
        package.body = kPackage;
        package.contentType = "application/vnd.debian.binary-package";
        fx.backend().route("GET", QStringLiteral("/dl/1.6.0.deb"), package.heldBy(hold));
        ShownWindow shown(mode);
        // Not awaited here: the check is not finished until the dialog is answered, and the test
        // has to press the button meanwhile.
        auto checking = checkForUpdate(&shown.window);
        DialogRoute *dialog = waitForRoute(QStringLiteral("newVersionDialog"));
        QVERIFY(dialog);
        QCOMPARE(named<QLabel>(dialog, QStringLiteral("newVersionLine"))->text(), QStringLiteral("最新版本 1.6.0（当前 1.5.21）"));
        QCOMPARE(named<QLabel>(dialog, QStringLiteral("releaseNotes"))->text(), QStringLiteral("新增目标管理"));
        QVERIFY(shown.window.grab().save(artifactPath(QStringLiteral("update-new-version-") + suffix + QStringLiteral(".png"))));
        named<CorvanaButton>(dialog, QStringLiteral("updateNowButton"))->activate();
        QVERIFY(waitUntil([&] { return checking.isReady(); }));
        // The download runs on after the check: the progress dialog while the package is held.
        QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
        // The request can reach the server before the dialog is on screen, so visibility is waited
        // for separately.
        QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->isVisible(); }));
        QVERIFY(shown.window.grab().save(artifactPath(QStringLiteral("update-progress-") + suffix + QStringLiteral(".png"))));
        hold->release();
        QVERIFY(waitUntil([&] { return !fx.openedUrls().isEmpty(); }));
        const QUrl opened = fx.openedUrls().first();
        QVERIFY(opened.isLocalFile());
        QCOMPARE(QFileInfo(opened.toLocalFile()).path(), updatesFolder());
        // Verifies the file on disk against a signature over the package, so a truncated or
        // altered file would fail even though it was opened.
        QVERIFY(verifyUpdateFile(opened.toLocalFile(), UpdateSigner::instance().sign(kPackage), UpdateSigner::instance().publicKey()));
        // The message and the closing of the dialog may follow the opening, so both are waited
        // for.
        QVERIFY(waitUntil([&] { return snackMessages(&shown.window).contains(QStringLiteral("下载完成，已打开安装包，请按提示完成安装")); }));
        QVERIFY(waitUntil([] { return !DialogRoute::topmost(); }));
    }
}

// The cases in which no package file is installed from within the application and a browser page
// is the way out, if one may be opened.
void UpdateTest::fallbackTakesThePackageOfTheSignedFeed_data()
{
    QTest::addColumn<QString>("feedVersion");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("downloadUrl");
    // The expected address. "package" stands for the package's own address on the fake backend,
    // whose port is not known when the rows are made; empty means that nothing may be opened.
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    // The feed lists 1.5.30 while 1.6.0 is on offer, so there is no signed package for it and the
    // download page is opened.
    QTest::newRow("version not in feed")
        << QStringLiteral("1.5.30") << QByteArray("application/vnd.debian.binary-package") << true
        << QStringLiteral("https://www.example.cn/download") << QStringLiteral("https://www.example.cn/download")
        << QStringLiteral("已打开下载页，请在浏览器中下载安装包");
    // The feed does list the version, but without a key it cannot be verified, so the page is used
    // here too.
    QTest::newRow("no key") << QStringLiteral("1.6.0") << QByteArray("application/vnd.debian.binary-package") << false
                            << QStringLiteral("https://www.example.cn/download")
                            << QStringLiteral("https://www.example.cn/download")
                            << QStringLiteral("已打开下载页，请在浏览器中下载安装包");
    QTest::newRow("http page never opened")
        << QStringLiteral("1.5.30") << QByteArray("application/vnd.debian.binary-package") << true
        << QStringLiteral("http://www.example.cn/download") << QString() << QStringLiteral("暂时无法下载更新，请稍后重试");
    // The server answers the package request with a web page. The type is recognised despite its
    // capitals and the charset, and the address opened is the one from the signed feed, not the
    // download page.
    QTest::newRow("html with charset") << QStringLiteral("1.6.0") << QByteArray("Text/HTML; charset=UTF-8") << true
                                       << QStringLiteral("https://www.example.cn/download") << QStringLiteral("package")
                                       << QStringLiteral("已打开下载页，请在浏览器中下载安装包");
}

void UpdateTest::fallbackTakesThePackageOfTheSignedFeed()
{
    QFETCH(QString, feedVersion);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, withKey);
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    UpdateFixture fx(withKey);
    routeAppcast(fx.backend(), appcastXml({signedItem(feedVersion, fx.url(QStringLiteral("/dl/p.deb")), kPackage)}));
    routePackage(fx.backend(), QStringLiteral("/dl/p.deb"), kPackage, contentType);
    ShownWindow shown;
    VersionInfo info;
    info.latestVersion = QStringLiteral("1.6.0");
    info.downloadUrl = downloadUrl;
    // Called directly, without the new-version dialog, so the offer is the VersionInfo filled in
    // above.
    runTask(downloadAndOpenInstaller(&shown.window, info));
    QList<QUrl> expected;
    if (opened == u"package")
        expected.append(QUrl(fx.url(QStringLiteral("/dl/p.deb"))));
    else if (!opened.isEmpty())
        expected.append(QUrl(opened));
    // Compares the whole list, so a second opening would fail the row as well.
    QCOMPARE(fx.openedUrls(), expected);
    QCOMPARE(snackMessages(&shown.window), QStringList{message});
    // A web page in place of the package leaves no file behind.
    QVERIFY(QDir(updatesFolder()).entryList(QDir::Files).isEmpty());
    QVERIFY(!DialogRoute::topmost());
}

void UpdateTest::installerMissingRevealsTheFile()
{
    UpdateFixture fx;
    const QString path = updatePackagePath(QStringLiteral("1.6.0"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    // The opener now answers false and records nothing, so the one address in the list comes from
    // the revealer.
    fx.failOpening(true);
    ShownWindow shown;
    runTask(openPackageInstaller(&shown.window, path));
    QCOMPARE(fx.openedUrls(), QList<QUrl>{QUrl(QStringLiteral("reveal:") + path)});
    QCOMPARE(snackMessages(&shown.window), QStringList{QStringLiteral("请用系统的软件安装器安装该文件")});
}

// The automatic check belongs to a main window, not to a sign-in: repeated sign-in runs on one
// navigator make one version request, and a new navigator allows another.
void UpdateTest::oneAutomaticCheckPerMainWindow()
{
    UpdateFixture fx;
    routeVersion(fx.backend(), R"({"latest_version":"1.5.21"})");
    HostUpdaterStub host;
    registerInstallationInto(ShellRegistry::instance());
    // The record of the window already checked outlives a test, so it is cleared before the first
    // run.
    resetStartupUpdateCheckForTests();
    // The second argument says whether a user is signed in; the last run below passes false.
    const auto runSignIn = [] { runTask(ShellRegistry::instance().runStartSteps(StepPhase::signIn, true)); };
    auto *navigator = new Navigator([](const RouteSettings &) {
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    navigator->start();
    AppRouter::attach(navigator, {});
    runSignIn();
    QVERIFY(waitUntil([&] { return fx.backend().countTo(versionPath) == 1; }));
    // A second sign-in run on the same main window: no second check.
    runSignIn();
    // Lets pending events run, so that an unwanted second check would have the chance to send its
    // request before the count.
    QCoreApplication::processEvents();
    QCOMPARE(fx.backend().countTo(versionPath), 1);
    QCOMPARE(host.feeds.size(), 3); // the set-up step of both runs, and the check's own
    // A new main window checks once more.
    delete navigator;
    auto *again = new Navigator([](const RouteSettings &) {
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    again->start();
    AppRouter::attach(again, {});
    runSignIn();
    QVERIFY(waitUntil([&] { return fx.backend().countTo(versionPath) == 2; }));
    // Signed out: the set-up runs, no check.
    runTask(ShellRegistry::instance().runStartSteps(StepPhase::signIn, false));
    QCoreApplication::processEvents();
    QCOMPARE(fx.backend().countTo(versionPath), 2);
    // Detached before the deletion, so the router is not left with a pointer to a navigator that
    // is gone.
    AppRouter::attach(nullptr, {});
    delete again;
}

// The start-up check opens its dialog just for a version that a verified feed lists. With a host
// updater the dialog is left to the host, and the other rows end in a log line.
void UpdateTest::startupCheckOpensOnlyAVerifiedOffer_data()
{
    QTest::addColumn<bool>("withHost");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("feed"); // "", "listed", "other version", "foreign"
    // The line that marks the end of a check without a dialog. It is empty where the host or the
    // dialog shows the end instead.
    QTest::addColumn<QString>("doneLog");
    QTest::addColumn<bool>("window");
    const QString noOffer = QStringLiteral("启动检查：更新源未提供可校验的 v1.6.0");
    // The host shows only what its background check verifies (never without a key).
    QTest::newRow("host, no key") << true << false << QString() << QString() << false;
    QTest::newRow("host, key") << true << true << QString() << QString() << false;
    // The feed is in order here; the missing key alone keeps the offer back.
    QTest::newRow("no key") << false << false << QStringLiteral("listed")
                            << QStringLiteral("未配置更新公钥，启动时不提示更新") << false;
    // Verified, but it lists 1.5.30 while the version answer promises 1.6.0.
    QTest::newRow("feed without the version") << false << true << QStringLiteral("other version") << noOffer << false;
    QTest::newRow("feed of another key") << false << true << QStringLiteral("foreign") << noOffer << false;
    QTest::newRow("verified offer") << false << true << QStringLiteral("listed") << QString() << true;
}

void UpdateTest::startupCheckOpensOnlyAVerifiedOffer()
{
    QFETCH(bool, withHost);
    QFETCH(bool, withKey);
    QFETCH(QString, feed);
    QFETCH(QString, doneLog);
    QFETCH(bool, window);
    UpdateFixture fx(withKey);
    routeVersion(fx.backend(), R"({"latest_version":"1.6.0","download_url":"https://www.example.cn/download"})");
    const QString listed = feed == u"other version" ? QStringLiteral("1.5.30") : QStringLiteral("1.6.0");
    // Signs both the item and the feed, so in the foreign row the two agree with each other and
    // fail against the configured key.
    const UpdateSigner &signer = feed == u"foreign" ? UpdateSigner::foreign() : UpdateSigner::instance();
    routeAppcast(fx.backend(), appcastXml({signedItem(listed, fx.url(QStringLiteral("/dl/p.deb")), kPackage, signer)}), signer);
    // An optional filled with emplace: the stub is built in place, since its handler keeps its
    // address and a copied stub would leave that pointing elsewhere.
    std::optional<HostUpdaterStub> host;
    if (withHost)
        host.emplace();
    registerInstallationInto(ShellRegistry::instance());
    resetStartupUpdateCheckForTests();
    auto *navigator = new Navigator([](const RouteSettings &) {
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    navigator->start();
    navigator->resize(900, 640);
    navigator->show();
    AppRouter::attach(navigator, {});
    runTask(ShellRegistry::instance().runStartSteps(StepPhase::signIn, true));
    QVERIFY(waitUntil([&] { return fx.backend().countTo(versionPath) == 1; }));
    // The check runs on after the start steps have returned, so each kind of row waits for its own
    // sign that it is done before dialogs are counted.
    if (window) {
        QVERIFY(waitForRoute(QStringLiteral("newVersionDialog")));
    } else if (withHost) {
        // The start asks the host for its background check, never the user's.
        QVERIFY(waitUntil([&] { return host->calls.contains(QStringLiteral("checkForUpdatesInBackground")); }));
        QVERIFY(!host->calls.contains(QStringLiteral("checkForUpdates")));
    } else {
        QVERIFY(waitUntil([&] { return updateLogCount(doneLog) == 1; }));
    }
    QCoreApplication::processEvents();
    QCOMPARE(DialogRoute::topmost() != nullptr, window);
    // Without a key the answer to the direct call is `failed`, and the log count must still be 1
    // afterwards.
    if (!withKey && !withHost) {
        // Said once: a second start-up check adds no line.
        QCOMPARE(runTaskValue(checkForUpdate(navigator, UpdateCheckOrigin::startup)), ManualCheckResult::failed);
        QCOMPARE(updateLogCount(doneLog), 1);
        QVERIFY(!DialogRoute::topmost());
    }
    // Ends the open dialogs while their navigator still exists. The events are processed in each
    // round so that a finished route can go and the loop comes to its end.
    while (DialogRoute *route = DialogRoute::topmost()) {
        route->finish(0);
        QCoreApplication::processEvents();
    }
    AppRouter::attach(nullptr, {});
    delete navigator;
}

// The manual check is reached through a registry slot, not by a direct call. registerSettingsInto
// is enough to fill it here, without the installation module.
void UpdateTest::aboutCardSlotRunsTheCheck()
{
    UpdateFixture fx;
    routeVersion(fx.backend(), R"({"latest_version":"1.5.21"})");
    registerSettingsInto(ShellRegistry::instance());
    const auto check = ShellRegistry::instance().slot<AreaSlot::manualUpdateCheck>();
    // A slot may be empty, so it is tested before it is called.
    QVERIFY(check);
    ShownWindow shown;
    const ManualCheckResult result = runTaskValue(check(&shown.window));
    QCOMPARE(result, ManualCheckResult::upToDate);
    QCOMPARE(fx.backend().countTo(versionPath), 1);
}

} // namespace corvana::test
