/*
 * Shows a path in the desktop's file manager by trying up to three ways in order: an installed
 * replacement, the D-Bus file manager interface, then opening the folder by URL. The replacement
 * lives in one function-local static shared by the setter and the reveal call, and when set it
 * skips the system routes entirely.
 */
#include "app/settings/file_reveal.h"

#include "app/core/data_folder_moves.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace corvana {

namespace {

FileRevealer &revealer()
{
    static FileRevealer instance;
    return instance;
}

bool showItemsOverDBus(const QString &path)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the calling thread for up to 3 seconds. A timeout or an error reply, such as when no
    // such service exists, counts as failure and leads to the folder fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void setFileRevealer(FileRevealer r)
{
    revealer() = std::move(r);
}

void revealInFileManager(const QString &path)
{
    if (revealer()) {
        revealer()(path);
        return;
    }
    if (showItemsOverDBus(path))
        return;
    const QFileInfo info(path);
    // A folder opens itself, anything else its parent: "/a/b.txt" opens "/a". A path that does not
    // exist is treated like a file.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        throw FileSystemError(QStringLiteral("无法打开文件管理器: ") + folder);
}

} // namespace corvana
