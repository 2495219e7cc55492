/*
 * Runs a preview's download, reports the outcome on the page and then closes the dialog.
 */
#include "app/crm/clients/detail/attachment_download.h"

#include "app/ui_kit/toast.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace corvana {

QString downloadedFileMessage(const QString &path)
{
    const QFileInfo file(path);
    // For /home/u/Docs/a.pdf this is Docs; for /a.pdf the root has no name, so the message is just
    // a.pdf.
    const QString folder = file.absoluteDir().dirName();
    if (folder.isEmpty())
        return file.fileName();
    return QStringLiteral("已保存「") + file.fileName() + QStringLiteral("」到「") + folder + QStringLiteral("」");
}

QCoro::Task<> downloadFromPreview(QWidget *page, QWidget *dialog, PreviewDownload download,
                                  std::function<void()> closeDialog)
{
    // Either widget may be destroyed during the wait, which the guards reveal by turning null.
    QPointer<QWidget> pageGuard(page);
    QPointer<QWidget> dialogGuard(dialog);
    auto downloading = download();
    const std::optional<QString> path = co_await downloading;
    if (!dialogGuard)
        co_return;
    if (pageGuard) {
        if (!path)
            showErrorToast(pageGuard, QStringLiteral("下载失败"));
        else
            showSuccessToast(pageGuard, downloadedFileMessage(*path), {QStringLiteral("文件已下载")});
    }
    // Reached after a failed download too, and when the page is gone.
    if (closeDialog)
        closeDialog();
}

} // namespace corvana
