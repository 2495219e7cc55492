/*
 * Finds out whether a newer version exists and brings it to the user by one of two roads: the
 * updater on the host side, reached over a method channel, or a download run by the application
 * itself. initUpdater settles which one by handing the host a feed address and noting in
 * UpdaterState whether that worked, so it has to run before a check that should use the host.
 * checkForUpdate reads the version service first; without a ready host it opens its own dialog,
 * which leads to downloadAndOpenInstaller. That road takes the package from the signed feed and
 * falls back to the browser.
 */
#include "app/installation/update/updater_control.h"

#include "app/account/account_settings.h"
#include "app/account/device_flow.h"
#include "app/core/api_client.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/progress_dialog.h"
#include "app/ui_kit/snack_bar.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

const QString kUpdaterTag = QStringLiteral("SparkleUpdater");
const QString kPageOpened = QStringLiteral("已打开下载页，请在浏览器中下载安装包");

// A value that is no object, a missing key and a null all read as an empty text, so callers test
// for emptiness and need no JSON checks of their own.
QString jsonTextAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return json::textOf(*it);
}

// Answers each host call with success, whatever its method; only onReadyToInstall has an effect,
// passing the version on through the UpdaterState signal. Listeners connected directly run before
// the reply goes out.
void handleHostCall(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == QStringLiteral("onReadyToInstall")) {
        const QString version = call.argument(QStringLiteral("version")).toString();
        Logger::info(QStringLiteral("更新已就绪待安装: ") + version, kUpdaterTag);
        UpdaterState::instance().publishReadyToInstall(version);
    }
    reply.success();
}

// The browser gets only https pages: the version answer is unsigned.
bool openDownloadPage(const QString &address)
{
    // QUrl lowercases the scheme while parsing, so an address written with "HTTPS" passes as well.
    // An empty text or a relative path is refused here, which callers see as false.
    const QUrl url(address);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return false;
    return openExternalUrl(url);
}

// The signed feed beside the application's server.
QCoro::Task<SignedFeed> fetchApplicationFeed(QByteArray key)
{
    // The key is taken by value and the URL is a local, so both live in the coroutine's frame and
    // outlast the wait for the network even if the fetch refers to them.
    QNetworkAccessManager *network = ApiClient::instance().http().network();
    const QUrl feedUrl(appcastUrl(ApiClient::instance().baseUrl()));
    const SignedFeed feed = co_await fetchSignedAppcast(network, feedUrl, key);
    co_return feed;
}

// The requested version is trimmed before the comparison, so "1.4.0 " finds the entry "1.4.0"; the
// feed's own text is compared as it stands. The loop doesn't stop at a match, so of two entries
// with the same version the later one is returned. A feed without items gives none.
std::optional<AppcastItem> feedItemOf(const SignedFeed &feed, const QString &version)
{
    std::optional<AppcastItem> item;
    if (feed.items) {
        for (const AppcastItem &candidate : *feed.items)
            if (candidate.version == version.trimmed())
                item = candidate;
    }
    return item;
}

// The start's check: the version is offered only when the signed feed lists it.
QCoro::Task<bool> verifiedOffer(QString version)
{
    // The key comes first because without one no feed can be verified, and a request would be
    // wasted. The notice flag keeps repeated start checks from filling the log with the same
    // warning.
    const auto key = updatePublicKeyBytes(AccountSettings::updatePublicKey());
    if (!key) {
        if (UpdaterState::instance().firstNoKeyNotice())
            Logger::warning(QStringLiteral("未配置更新公钥，启动时不提示更新"), kUpdaterTag);
        co_return false;
    }
    if (!ApiClient::instance().isInitialised())
        co_return false;
    const SignedFeed feed = co_await fetchApplicationFeed(*key);
    if (feedItemOf(feed, version))
        co_return true;
    Logger::info(QStringLiteral("启动检查：更新源未提供可校验的 v") + version + QStringLiteral("，不提示")
                     + (feed.error.isEmpty() ? QString() : QStringLiteral(": ") + feed.error),
                 kUpdaterTag);
    co_return false;
}

// Rounds to the nearest whole percent: 0.426 becomes 42.6 and shows as "43%", 1 shows as "100%".
QString percentText(double fraction)
{
    return QString::number(int(std::lround(fraction * 100))) + QStringLiteral("%");
}

} // namespace

VersionInfo VersionInfo::fromJson(const Json &object)
{
    VersionInfo info;
    info.latestVersion = jsonTextAt(object, "latest_version");
    info.downloadUrl = jsonTextAt(object, "download_url");
    info.releaseNotes = jsonTextAt(object, "release_notes");
    return info;
}

// A function-local static, built on the first call and shared by the whole process, so the flags
// set by initUpdater are seen by later checks.
UpdaterState &UpdaterState::instance()
{
    static UpdaterState state;
    return state;
}

// The handler is removed together with its flag; clearing only one of them would leave the next
// initUpdater either without a handler or installing over an old one.
void UpdaterState::resetForTests()
{
    UpdaterState &state = instance();
    state.m_ready = false;
    state.m_handlerInstalled = false;
    state.m_noKeyNoted = false;
    MethodChannel(channel_names::updater, ChannelLink::instance().application()).setMethodCallHandler({});
}

// Strips the whole run of slashes at the end, so a base ending in "///" and one ending in none
// give the same address, with a single slash before "api". The expression is static and so
// compiled once.
QString appcastUrl(const QString &baseUrl)
{
    static const QRegularExpression trailing(QStringLiteral("/+$"));
    QString base = baseUrl;
    base.remove(trailing);
    return base + QStringLiteral("/api/v1/app/appcast");
}

QCoro::Task<> initUpdater(QString feedUrl)
{
    UpdaterState &state = UpdaterState::instance();
    MethodChannel channel = applicationChannel(channel_names::updater);
    // The handler goes in before the feed address is sent, so a host that calls back as soon as it
    // knows the feed already finds someone listening. The flag keeps a second initUpdater, perhaps
    // with another feed, from installing it again; the feed itself is sent each time.
    if (!state.handlerInstalled()) {
        state.setHandlerInstalled();
        channel.setMethodCallHandler(handleHostCall);
    }
    QVariantMap arguments{{QStringLiteral("url"), feedUrl}};
    try {
        co_await channel.invokeMethod(QStringLiteral("setFeedUrl"), arguments);
        state.setUpdaterReady(true);
        Logger::info(QStringLiteral("Sparkle 自动更新已就绪: ") + feedUrl, kUpdaterTag);
    } catch (const MissingPluginException &) {
        // A host without this plugin is an expected case and leaves no log line. As in the other
        // two handlers, the cleared flag sends checkForUpdate down the application's own road.
        state.setUpdaterReady(false);
    } catch (const PlatformException &error) {
        state.setUpdaterReady(false);
        Logger::warning(QStringLiteral("Sparkle 初始化失败（改用应用内下载）: ") + error.code() + QStringLiteral(" ")
                            + error.message(),
                        kUpdaterTag);
    } catch (const std::exception &error) {
        state.setUpdaterReady(false);
        Logger::warning(QStringLiteral("Sparkle 初始化失败（改用应用内下载）: ") + QString::fromUtf8(error.what()),
                        kUpdaterTag);
    }
}

QCoro::Task<> hostCheckForUpdates(UpdateCheckOrigin origin)
{
    // Returns without a word when the host's updater isn't ready; checkForUpdate tests the same
    // flag beforehand, but direct callers may not.
    if (!UpdaterState::instance().updaterReady())
        co_return;
    MethodChannel channel = applicationChannel(channel_names::updater);
    const QString method = origin == UpdateCheckOrigin::startup ? QStringLiteral("checkForUpdatesInBackground")
                                                                : QStringLiteral("checkForUpdates");
    try {
        co_await channel.invokeMethod(method);
    } catch (const PlatformException &error) {
        Logger::warning(QStringLiteral("Sparkle 检查更新失败: ") + error.code() + QStringLiteral(" ") + error.message(),
                        kUpdaterTag);
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("Sparkle 检查更新失败: ") + QString::fromUtf8(error.what()), kUpdaterTag);
    }
}

// An uninitialised client, an answer that is no JSON object and an exception all end as none,
// which checkForUpdate turns into "failed".
QCoro::Task<std::optional<VersionInfo>> fetchLatestVersion()
{
    if (!ApiClient::instance().isInitialised())
        co_return std::nullopt;
    try {
        const HttpResponse response = co_await ApiClient::instance().get(QStringLiteral("/api/v1/app/version"));
        if (!response.data.is_object())
            co_return std::nullopt;
        co_return VersionInfo::fromJson(response.data);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<ManualCheckResult> checkForUpdate(QWidget *context, UpdateCheckOrigin origin)
{
    // The widget can be destroyed during the waits below, so it is tracked here and tested again
    // just before the dialog opens.
    QPointer<QWidget> guard(context);
    const std::optional<VersionInfo> info = co_await fetchLatestVersion();
    if (!info)
        co_return ManualCheckResult::failed;
    if (!isNewerThanCurrent(info->latestVersion))
        co_return ManualCheckResult::upToDate;
    // With a ready host the rest belongs to its updater: "found" reports the version service's
    // answer, not what the host made of the request, since hostCheckForUpdates logs its errors and
    // returns normally.
    if (UpdaterState::instance().updaterReady()) {
        co_await hostCheckForUpdates(origin);
        co_return ManualCheckResult::found;
    }
    // The version answer is unsigned: at start only an offer of the signed feed opens a window.
    if (origin == UpdateCheckOrigin::startup) {
        const bool offered = co_await verifiedOffer(info->latestVersion);
        if (!offered)
            co_return ManualCheckResult::failed;
    }
    if (!guard)
        co_return ManualCheckResult::failed;
    co_await showNewVersionDialog(guard, *info);
    co_return ManualCheckResult::found;
}

QCoro::Task<> showNewVersionDialog(QWidget *context, VersionInfo info)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *line = new StyledLabel(newVersionText(info.latestVersion),
                                 [](const AppPalette &p) { return AppTextStyles::body(p); }, body);
    line->setObjectName(QStringLiteral("newVersionLine"));
    column->addWidget(line);
    if (!info.releaseNotes.isEmpty()) {
        auto *notes = new StyledLabel(info.releaseNotes, [](const AppPalette &p) {
            return textStyle(13, QFont::Normal, p.textPrimary);
        }, body);
        notes->setObjectName(QStringLiteral("releaseNotes"));
        notes->setWordWrap(true);
        column->addWidget(notes);
    }
    // The buttons are built before the route that shows them exists, so they share a pointer that
    // is filled in once the frame is presented. Being a QPointer, it turns null when the route is
    // destroyed, and a late press then does nothing.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto startDownload = std::make_shared<bool>(false);
    auto *later = new CorvanaButton(QStringLiteral("稍后再说"), [route] {
        if (*route)
            (*route)->finish(0);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::medium);
    later->setObjectName(QStringLiteral("laterButton"));
    // The choice is recorded before finish() lets the waiting coroutine go on. That coroutine
    // reads this flag, not the number given to finish(), so closing by "later" or by the frame's
    // close button starts no download.
    auto *now = new CorvanaButton(QStringLiteral("立即更新"), [route, startDownload] {
        *startDownload = true;
        if (*route)
            (*route)->finish(1);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    now->setObjectName(QStringLiteral("updateNowButton"));
    DialogFrame::Options frame;
    frame.title = QStringLiteral("发现新版本");
    frame.content = body;
    frame.actions = {later, now};
    frame.onClose = [route] {
        if (*route)
            (*route)->finish(0);
    };
    QPointer<QWidget> guard(context);
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setObjectName(QStringLiteral("newVersionDialog"));
    auto answering = (*route)->answer();
    co_await answering;
    if (*startDownload) {
        // Not awaited: the check is done once the dialog closed.
        auto downloading = downloadAndOpenInstaller(guard, info);
        Q_UNUSED(downloading);
    }
}

QCoro::Task<> downloadAndOpenInstaller(QWidget *context, VersionInfo info)
{
    QPointer<QWidget> guard(context);
    // Without a window there is nothing to hang the progress dialog on, so the browser gets the
    // page at once.
    if (!guard) {
        (void)openDownloadPage(info.downloadUrl);
        co_return;
    }
    const auto key = updatePublicKeyBytes(AccountSettings::updatePublicKey());
    auto progress = std::make_shared<ProgressDialog>(guard, QStringLiteral("updateDownload"), std::nullopt,
                                                     QStringLiteral("正在下载 v") + info.latestVersion
                                                         + QStringLiteral("…"));
    progress->setDetail(percentText(0));
    // Each branch that can't deliver a package leaves its reason here and falls through to the
    // common ending at the bottom, which logs it and tries the download page.
    QString failure;
    bool pageOpened = false;
    if (!key) {
        failure = QStringLiteral("未配置更新公钥");
    } else if (!ApiClient::instance().isInitialised()) {
        failure = QStringLiteral("网络未初始化");
    } else {
        // Runs ahead of the download because the new package is put into this same folder.
        clearUpdatesFolder();
        QNetworkAccessManager *network = ApiClient::instance().http().network();
        const SignedFeed feed = co_await fetchApplicationFeed(*key);
        const std::optional<AppcastItem> item = feedItemOf(feed, info.latestVersion);
        if (!item) {
            // Two different failures: a feed that was read but doesn't list the version, and a
            // feed that yielded no items, for which the fetch's own message is kept.
            failure = feed.items ? QStringLiteral("更新源没有该版本") : feed.error;
        } else {
            // A weak reference, so the callback can't prolong the dialog's life and skips the
            // update once it is gone. A total of zero or less gives no percentage and would make
            // the division meaningless, so the text then stays as it was.
            std::weak_ptr<ProgressDialog> shownProgress = progress;
            PackageProgress onProgress = [shownProgress](qint64 received, qint64 total) {
                if (auto dialog = shownProgress.lock(); dialog && total > 0)
                    dialog->setDetail(percentText(double(received) / double(total)));
            };
            const PackageDownload download = co_await downloadUpdatePackage(network, *item, *key, onProgress);
            // A web page instead of a package means the feed's address needs a browser, so that
            // address is opened rather than the one from the version service.
            if (download.contentType.toLower().contains("text/html")) {
                pageOpened = openDownloadPage(item->url.toString());
                failure = download.error;
                if (pageOpened && guard)
                    SnackBar::show(guard, kPageOpened);
                co_await progress->close();
                co_return;
            }
            if (download.path.isEmpty()) {
                failure = download.error;
            } else {
                // Sets "100%" explicitly, because with an unknown total the callback never changed
                // the initial "0%".
                progress->setDetail(percentText(1));
                if (guard) {
                    // The window is tested again after the wait, since it may have been closed
                    // while the installer was being opened.
                    co_await openPackageInstaller(guard, download.path);
                    if (guard)
                        SnackBar::show(guard, QStringLiteral("下载完成，已打开安装包，请按提示完成安装"));
                }
                co_await progress->close();
                co_return;
            }
        }
    }
    // Reached with no key, an uninitialised client, no matching feed entry or a download without a
    // file. The paths that opened a package or met a web page have already returned.
    Logger::warning(QStringLiteral("应用内下载更新失败，改为打开下载页: ") + failure, kUpdaterTag);
    pageOpened = openDownloadPage(info.downloadUrl);
    if (guard)
        SnackBar::show(guard, pageOpened ? kPageOpened : QStringLiteral("暂时无法下载更新，请稍后重试"));
    co_await progress->close();
}

} // namespace corvana

#include "moc_updater_control.cpp"
