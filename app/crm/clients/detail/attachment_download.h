#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvana {

// The saved file's full path, or none when the download failed (the preview's
// download, already bound to its attachment).
using PreviewDownload = std::function<QCoro::Task<std::optional<QString>>()>;

// The "下载" of the attachment preview: waits for the download; stops when the
// dialog has closed meanwhile; else says "下载失败" or where the file went
// ("文件已下载") on the page, and closes the dialog.
QCoro::Task<> downloadFromPreview(QWidget *page, QWidget *dialog, PreviewDownload download,
                                  std::function<void()> closeDialog);

// "已保存「name」到「folder」", or the file name alone when the folder has no name.
[[nodiscard]] QString downloadedFileMessage(const QString &path);

} // namespace corvana
