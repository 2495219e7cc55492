#pragma once

#include <QDBusPendingCall>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QDBusMessage;
class QUrl;

namespace corvana {

// Shows `path` selected in the file manager (org.freedesktop.FileManager1 over
// D-Bus) without waiting on the UI thread. Only when that call fails is the
// folder opened instead: a call that timed out reached a file manager, which
// shows its window late rather than never. The error when neither worked.
QCoro::Task<std::optional<QString>> revealInFileManager(QString path);

// The folder that holds `path` (the path itself for a folder).
[[nodiscard]] QString folderOfFile(const QString &path);

// Tests: what revealInFileManager does instead (empty restores the system one);
// a revealer that throws is a failure, logged with the error.
using FileRevealer = std::function<void(const QString &path)>;
void setFileRevealer(FileRevealer revealer);

// Tests: how the ShowItems call goes out (empty restores the session bus).
using ShowItemsSender = std::function<QDBusPendingCall(const QDBusMessage &call)>;
void setShowItemsSender(ShowItemsSender sender);

// How the folder is opened when the file cannot be selected (empty: the
// desktop's URL handler, which the test runner never starts).
using FolderOpener = std::function<bool(const QUrl &folder)>;
void setFolderOpener(FolderOpener opener);

} // namespace corvana
