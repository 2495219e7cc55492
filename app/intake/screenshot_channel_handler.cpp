/*
 * Takes the host's screenshot calls from the method channel and imports a capture, deletes a
 * withdrawn one or opens the pending list. An import runs as a coroutine: it compares the
 * capture's space with the current one, hands the image to the local service, cleans up, refreshes
 * the pending views and emits `importFinished`. The space of a capture is worked out from the
 * number in its file name and the openings kept in `m_sessions`, so `noteEditorOpened` has to run
 * before that editor writes its capture.
 */
#include "app/intake/screenshot_channel_handler.h"

#include "app/core/api_client.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/intake/screenshot_local_service.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/toast.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvana {

namespace {

const QString tag = QStringLiteral("Screenshot");
const QString spaceSwitchedText = QStringLiteral("截图所在空间已切换，未保存");
// Editors opened long ago have had their captures announced.
constexpr std::size_t kEditorSessionsKept = 16;

// Group 1 is the number `sessionOf` compares with opening times in milliseconds since the epoch.
// "corvana_long_screenshot_1700000000000.png" matches; an upper-case ".PNG" does not.
const QRegularExpression &captureNamePattern()
{
    static const QRegularExpression name(QStringLiteral("^corvana_(?:long_)?screenshot_([0-9]+)\\.png$"));
    return name;
}

// The exact types are tested because QVariant would readily convert a number to text, which would
// then pass as a path.
std::optional<QString> imagePathOf(const MethodCall &call)
{
    if (call.arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant path = call.argument(QStringLiteral("imagePath"));
    if (path.typeId() != QMetaType::QString)
        return std::nullopt;
    return path.toString();
}

std::optional<QString> nonEmpty(const QVariant &value)
{
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A refused or missing path: logged, the caller stops.
bool checkPath(const QString &path)
{
    // The form of the path is tested before the disk is asked, and a refused path is logged only
    // in its masked form.
    if (!ScreenshotChannelHandler::isSafeScreenshotPath(path)) {
        Logger::error(QStringLiteral("拒绝不安全的截图路径: ") + ScreenshotChannelHandler::maskPath(path), tag);
        return false;
    }
    if (!QFileInfo::exists(path)) {
        Logger::error(QStringLiteral("截图文件不存在"), tag);
        return false;
    }
    return true;
}

void showScreenshotError(QWidget *context, const QString &message)
{
    ToastOptions options;
    options.type = CorvanaToastType::error;
    options.description = message;
    showToast(context, QStringLiteral("截图识别失败"), std::move(options));
}

// Works on the text alone and resolves no symbolic links: "/tmp/a/" and "/tmp//a" both become
// "/tmp/a".
QString normalised(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

// Allocated once and never deleted, so no destructor runs while other statics are torn down at
// exit.
ScreenshotChannelHandler &ScreenshotChannelHandler::instance()
{
    static ScreenshotChannelHandler *handler = new ScreenshotChannelHandler;
    return *handler;
}

void ScreenshotChannelHandler::install()
{
    if (isInstalled())
        return;
    applicationChannel(channel_names::screenshot).setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
        ScreenshotChannelHandler::instance().handle(call, reply);
    });
}

bool ScreenshotChannelHandler::isInstalled() const
{
    return ChannelLink::instance().application().hasHandler(channel_names::screenshot);
}

QString ScreenshotChannelHandler::captureFolder()
{
    return privateTempFolder();
}

void ScreenshotChannelHandler::handle(const MethodCall &call, const MethodReply &reply)
{
    Logger::debug(QStringLiteral("收到原生方法：") + call.method);
    // Answered before the work starts, so the host learns nothing here of a refused path or a
    // failed import.
    reply.success();
    if (call.method == QStringLiteral("onScreenshotCaptured"))
        onCaptured(call);
    else if (call.method == QStringLiteral("onScreenshotUndone"))
        onUndone(call);
    else if (call.method == QStringLiteral("navigateToPending"))
        navigateToPending();
}

void ScreenshotChannelHandler::onCaptured(const MethodCall &call)
{
    const auto path = imagePathOf(call);
    if (!path || !checkPath(*path))
        return;
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped. `importFinished` tells when it ended.
    importCaptured(*path, nonEmpty(call.argument(QStringLiteral("customerName"))),
                   nonEmpty(call.argument(QStringLiteral("companyId"))));
}

void ScreenshotChannelHandler::onUndone(const MethodCall &call)
{
    const auto path = imagePathOf(call);
    if (!path || !checkPath(*path))
        return;
    // An undo names any file the host likes; only its own captures go.
    if (!isOwnedTempScreenshot(*path, captureFolder())) {
        Logger::warning(QStringLiteral("撤销的截图不是临时截图文件，保留不删：") + maskPath(*path), tag);
        return;
    }
    Logger::debug(QStringLiteral("截图已撤销，删除文件：") + maskPath(*path));
    deleteTempFile(*path);
}

void ScreenshotChannelHandler::navigateToPending()
{
    if (const auto raise = ShellRegistry::instance().slot<AreaSlot::appWindowRaise>())
        raise();
    if (const auto open = DesktopShellBridge::instance().openPending)
        open(std::nullopt);
}

// The tray slot is used only when no count refresh is set; `reloadPendingView` is not called
// without that refresh either.
void refreshPendingViews()
{
    // The main window's count refresh rebuilds the tray with the new count.
    const auto &bridge = DesktopShellBridge::instance();
    if (bridge.refreshPendingCount) {
        bridge.refreshPendingCount();
        if (bridge.reloadPendingView)
            bridge.reloadPendingView();
    } else if (const auto tray = ShellRegistry::instance().slot<AreaSlot::trayRefresh>()) {
        tray();
    }
}

// The strings are taken by value because the coroutine outlives `onCaptured`; references to its
// locals would dangle after the first suspension.
QCoro::Task<> ScreenshotChannelHandler::importCaptured(QString imagePath, std::optional<QString> customerName,
                                                       std::optional<QString> companyId)
{
    Logger::info(QStringLiteral("截图完成：") + maskPath(imagePath) + QStringLiteral(", 客户： ")
                     + customerName.value_or(QStringLiteral("null")) + QStringLiteral(", 公司 ID: ")
                     + companyId.value_or(QStringLiteral("null")),
                 tag);
    // Never parsed in another space, or with another space's client id.
    if (const auto session = sessionOf(imagePath);
        session && session->tenantId != ApiClient::instance().session().tenantId) {
        // Only a recorded, different space drops the capture. One without a session goes on into
        // the current space, and two absent tenant ids compare as equal.
        dropForSwitchedSpace(imagePath);
        co_return;
    }
    Logger::debug(QStringLiteral("开始上传截图进行 AI 识别：") + maskPath(imagePath));
    auto processing = ScreenshotLocalService::instance().process(imagePath, companyId, customerName);
    const ScreenshotParseResult result = co_await processing;
    auto &bridge = DesktopShellBridge::instance();
    // Fetched after the await, since the window may have changed while the image was processed.
    QWidget *context = bridge.toastContext ? bridge.toastContext() : nullptr;
    if (result.success) {
        Logger::info(QStringLiteral("AI 识别完成: ") + result.message.value_or(QString()), tag);
    } else {
        Logger::warning(QStringLiteral("AI 识别未成功: ") + result.message.value_or(QString()), tag);
        if (result.message && context)
            showScreenshotError(context, *result.message);
    }
    if (cleanupIfTemp(deleteTempFile, imagePath, result.success, captureFolder()))
        Logger::debug(QStringLiteral("截图已导入，清理临时文件：") + maskPath(imagePath));
    refreshPendingViews();
    Q_EMIT importFinished(imagePath, result.success);
}

void ScreenshotChannelHandler::noteEditorOpened()
{
    // Appended in order of opening, which the backward search in `sessionOf` relies on.
    m_sessions.push_back({QDateTime::currentMSecsSinceEpoch(), ApiClient::instance().session().tenantId});
    while (m_sessions.size() > kEditorSessionsKept)
        m_sessions.pop_front();
}

// With editors opened at 1000 in space A and at 5000 in space B, a capture named 4200 belongs to
// A, one named 5000 to B, and one named 900 to neither.
std::optional<ScreenshotChannelHandler::EditorSession> ScreenshotChannelHandler::sessionOf(const QString &imagePath) const
{
    if (!isOwnedTempScreenshot(imagePath, captureFolder()))
        return std::nullopt;
    bool readable = false;
    // The pattern sets no limit on the digits, so a number too large for qint64 leaves `readable`
    // false.
    const qint64 writtenAt = captureNamePattern().match(QFileInfo(imagePath).fileName()).captured(1).toLongLong(&readable);
    if (!readable)
        return std::nullopt;
    for (auto session = m_sessions.rbegin(); session != m_sessions.rend(); ++session)
        if (session->openedAtMs <= writtenAt)
            return *session;
    return std::nullopt;
}

void ScreenshotChannelHandler::dropForSwitchedSpace(const QString &imagePath)
{
    // Importing into a space that is not open would need its database (local
    // data) or its tenant on the session's requests (cloud): neither is there
    // until the user switches back, and the hold has passed by then.
    Logger::warning(QStringLiteral("截图所在空间已切换，未导入：") + maskPath(imagePath), tag);
    // Needs no further ownership test: `sessionOf` finds a session only for an owned capture.
    deleteTempFile(imagePath);
    if (const auto &bridge = DesktopShellBridge::instance(); bridge.toastContext) {
        if (QWidget *context = bridge.toastContext()) {
            ToastOptions options;
            options.type = CorvanaToastType::info;
            showToast(context, spaceSwitchedText, std::move(options));
        }
    }
    // Emitted here too, so that a listener sees an end for dropped captures as well.
    Q_EMIT importFinished(imagePath, false);
}

// Tests no ownership itself; a new caller must do so first, as the present ones do. A file already
// gone is no error.
void ScreenshotChannelHandler::deleteTempFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (file.remove())
        Logger::debug(QStringLiteral("已删除截图文件：") + maskPath(path));
    else
        Logger::warning(QStringLiteral("删除截图文件失败：") + file.errorString());
}

// The answer says that `remove` was called, not that the file is gone. After a failed import the
// file stays.
bool ScreenshotChannelHandler::cleanupIfTemp(const std::function<void(const QString &)> &remove, const QString &path,
                                             bool succeeded, const QString &tempFolder)
{
    if (!succeeded || !isOwnedTempScreenshot(path, tempFolder))
        return false;
    remove(path);
    return true;
}

// Refuses ".." anywhere, even inside a name such as "/tmp/a..b.png". Backslashes count as slashes
// for this test only, so "C:\a.png" fails as not absolute, while "/tmp/A.PNG" passes.
bool ScreenshotChannelHandler::isSafeScreenshotPath(const QString &path)
{
    if (path.contains(QStringLiteral("..")))
        return false;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(QLatin1Char('/')))
        return false;
    p = p.toLower();
    return p.endsWith(QStringLiteral(".png")) || p.endsWith(QStringLiteral(".jpg")) || p.endsWith(QStringLiteral(".jpeg"));
}

bool ScreenshotChannelHandler::isOwnedTempScreenshot(const QString &path, const QString &tempFolder)
{
    if (!path.startsWith(QLatin1Char('/')) || tempFolder.isEmpty())
        return false;
    // Tested before any path is cleaned: "/t/x/../corvana_screenshot_1.png" would otherwise
    // normalise to the folder "/t" and match it.
    for (const auto &segment : path.split(QLatin1Char('/')))
        if (segment == QStringLiteral(".") || segment == QStringLiteral(".."))
            return false;
    const QFileInfo info(path);
    if (!captureNamePattern().match(info.fileName()).hasMatch())
        return false;
    const QString folder = info.path();
    if (normalised(folder) == normalised(tempFolder))
        return true;
    // Reached when the texts differ, as with a linked folder. A missing folder resolves to an
    // empty string, and two of those would compare as equal, hence the emptiness test.
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedTemp = QFileInfo(tempFolder).canonicalFilePath();
    return !resolvedFolder.isEmpty() && resolvedFolder == resolvedTemp;
}

// "/Users/a.png" becomes "/Use..."; a path of four characters or fewer shows none of them.
QString ScreenshotChannelHandler::maskPath(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("***");
    if (path.size() <= 4)
        return QStringLiteral("****");
    return path.left(4) + QStringLiteral("...");
}

} // namespace corvana

#include "moc_screenshot_channel_handler.cpp"
