/*
 * Shows a path in the desktop's file manager from a coroutine, so the UI keeps running while the
 * D-Bus call is pending. revealInFileManager() hands over to the replacement revealer if one is
 * set; otherwise it sends ShowItems and, on an error other than a late answer, opens the folder.
 * It returns an error text to show, or nullopt. The replaceable steps are held in function statics
 * that are read at each call.
 */
#include "app/ui_kit/file_reveal.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace corvana {

namespace {

const QString kRevealTag = QStringLiteral("FileReveal");

FileRevealer &revealer()
{
    static FileRevealer instance;
    return instance;
}

ShowItemsSender &sender()
{
    static ShowItemsSender instance;
    return instance;
}

FolderOpener &folderOpener()
{
    static FolderOpener instance;
    return instance;
}

bool openFolder(const QUrl &url)
{
    // Asked before the test-mode check, so a test that sets an opener still gets its call.
    if (folderOpener())
        return folderOpener()(url);
    if (qEnvironmentVariableIsSet("CORVANA_TEST_MODE"))
        return false; // a test that forgot its hook must not start a file manager
    return QDesktopServices::openUrl(url);
}

QDBusPendingCall sendOverSessionBus(const QDBusMessage &call)
{
    auto bus = QDBusConnection::sessionBus();
    // An already failed call keeps one path for errors: Disconnected is not counted as late, so
    // the caller goes on to open the folder.
    if (!bus.isConnected())
        return QDBusPendingCall::fromError(QDBusError(QDBusError::Disconnected, QStringLiteral("no session bus")));
    return bus.asyncCall(call);
}

// The file manager got the call but did not answer in time.
bool reachedButLate(const QDBusError &error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
}

} // namespace

void setFileRevealer(FileRevealer r)
{
    revealer() = std::move(r);
}

void setShowItemsSender(ShowItemsSender s)
{
    sender() = std::move(s);
}

void setFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

QString folderOfFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

// The path is taken by value because the coroutine uses it again after the co_await, when a
// caller's string might be gone.
QCoro::Task<std::optional<QString>> revealInFileManager(QString path)
{
    if (revealer()) {
        try {
            // An exception is turned into the returned error text here instead of leaving through
            // the task.
            revealer()(path);
        } catch (...) {
            const QString error = describeException(std::current_exception());
            Logger::error(QStringLiteral("在文件管理器中显示文件失败"), kRevealTag, error);
            co_return QStringLiteral("在文件管理器中显示文件失败: ") + error;
        }
        co_return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The watcher lives in the coroutine's frame and so survives the suspension until the reply is
    // read.
    QDBusPendingCallWatcher watcher(sender() ? sender()(call) : sendOverSessionBus(call));
    // Even an answer that is already there comes through the event loop.
    auto answered = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_await answered;
    if (!watcher.isError())
        co_return std::nullopt;
    const QDBusError error = watcher.error();
    // Counts as success, since opening the folder as well could end in two windows.
    if (reachedButLate(error)) {
        Logger::warning(QStringLiteral("文件管理器未及时应答: ") + error.message(), kRevealTag);
        co_return std::nullopt;
    }
    Logger::warning(QStringLiteral("文件管理器无法选中文件，改为打开文件夹: ") + error.message(), kRevealTag);
    const QString folder = folderOfFile(path);
    if (!openFolder(QUrl::fromLocalFile(folder)))
        co_return QStringLiteral("无法打开文件管理器: ") + folder;
    co_return std::nullopt;
}

} // namespace corvana
