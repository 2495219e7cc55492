/*
 * Decides how a tapped follow-up attachment opens and, for what neither the preview nor the viewer
 * takes, shows its name, size and type with a download. openFollowupAttachment sorts out device
 * files and cloud images with a thumbnail first and passes the rest to AttachmentInfoDialog::show,
 * which sets the body in a DialogFrame over the context. The body needs its close callback before
 * the route exists, so the two share a route pointer filled once the frame is presented. The
 * download suspends; it then goes on through a QPointer, reports on the page beneath and closes
 * through that callback.
 */
#include "app/crm/deals/widgets/followup_attachment_dialog.h"

#include "app/crm/deals/widgets/screenshot_thumbnails.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

StyledLabel *bodyLine(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); }, parent);
}

} // namespace

AttachmentDownload downloadAndKeepOriginalName()
{
    // The shared download is looked up at each call, not when this callback is made.
    return [](FollowupAttachment attachment) {
        return downloadThenRename(std::move(attachment), sharedAttachmentDownload());
    };
}

AttachmentInfoDialog::AttachmentInfoDialog(FollowupAttachment attachment, QString fullAddress,
                                           QString thumbnailAddress, AttachmentDownload download, QWidget *page,
                                           std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
    , m_fullAddress(std::move(fullAddress))
    , m_thumbnailAddress(std::move(thumbnailAddress))
    , m_downloadFn(std::move(download))
    , m_page(page)
    , m_closeFn(std::move(close))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(
        new GlyphMark(fileKindIcon(fileKindFromName(m_attachment)), 18, QColor::fromRgb(iconBlue), this));
    auto *name = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(14, 500, p.textPrimary); }, this);
    name->setToolTip(m_attachment.originalFilename);
    // A minimum of 1 lets the row squeeze the label, so a long file name can't force the dialog
    // wider.
    name->setMinimumWidth(1);
    // The elision needs the label's own font, hence the text is set after construction. The limit
    // is 480 - 90 = 390, which leaves room for the icon and margins; the tooltip keeps the full
    // name.
    name->setPlainText(name->fontMetrics().elidedText(m_attachment.originalFilename, Qt::ElideRight, dialogWidth - 90));
    nameRow->addWidget(name, 1);
    column->addLayout(nameRow);
    column->addSpacing(12);
    column->addWidget(bodyLine(sizeLine(), this));
    column->addSpacing(8);
    column->addWidget(bodyLine(typeLine(), this));

    // Both button callbacks hold the dialog weakly, so a press handled after its destruction does
    // nothing.
    QPointer<AttachmentInfoDialog> self(this);
    m_close = new CorvanaButton(
        QStringLiteral("关闭"),
        [self] {
            if (self && self->m_closeFn)
                self->m_closeFn();
        },
        CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_download = new CorvanaButton(
        QStringLiteral("下载"),
        [self] {
            if (self) {
                // A QCoro task runs on when its Task object is dropped, so the press starts the
                // download and returns at once.
                auto downloading = self->download();
                Q_UNUSED(downloading);
            }
        },
        CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
}

QString AttachmentInfoDialog::sizeLine() const
{
    return QStringLiteral("文件大小: ") + formatFileSize(m_attachment);
}

QString AttachmentInfoDialog::typeLine() const
{
    // A missing type and an empty one both end as "未知".
    const QString type = m_attachment.mimeType.value_or(QString());
    return QStringLiteral("文件类型: ") + (type.isEmpty() ? QStringLiteral("未知") : type);
}

QList<QWidget *> AttachmentInfoDialog::actions() const
{
    return {m_close, m_download};
}

QString AttachmentInfoDialog::savedMessage(const QString &path)
{
    const QFileInfo file(path);
    // The folder is the last part of the parent path: "/home/u/attachments/a.pdf" gives
    // "attachments". A file directly under the root, "/a.pdf", has no folder name, and the bare
    // "a.pdf" is returned.
    const QString folder = QFileInfo(file.absolutePath()).fileName();
    if (folder.isEmpty())
        return file.fileName();
    return QStringLiteral("已保存「") + file.fileName() + QStringLiteral("」到「") + folder + QStringLiteral("」");
}

QCoro::Task<> AttachmentInfoDialog::download()
{
    // The loading flag doubles as the re-entry guard: a second call during a running download
    // returns without starting another.
    if (m_download->isLoading() || !m_downloadFn)
        co_return;
    // The dialog can be destroyed during the await, so from there on members are reached through
    // self and not through this.
    QPointer<AttachmentInfoDialog> self(this);
    m_download->setLoading(true);
    auto downloading = m_downloadFn(m_attachment);
    const std::optional<QString> saved = co_await downloading;
    // A dialog closed meanwhile gets no toast and no second close; the download itself has run to
    // its end by then.
    if (!self || !self->isVisible())
        co_return;
    // The dialog is about to close: the toast goes to the page beneath it.
    QWidget *where = self->m_page ? self->m_page.data() : static_cast<QWidget *>(self);
    if (!saved)
        showErrorToast(where, QStringLiteral("下载失败"));
    else
        showSuccessToast(where, savedMessage(*saved), TitleOption{QStringLiteral("文件已下载")});
    // Loading ends before the close callback, since that callback may end the dialog; nothing of
    // the dialog is touched after it.
    self->m_download->setLoading(false);
    if (self->m_closeFn)
        self->m_closeFn();
}

DialogRoute *AttachmentInfoDialog::show(QWidget *context, FollowupAttachment attachment, QString fullAddress,
                                        QString thumbnailAddress, AttachmentDownload download)
{
    // The closure is made before presentDialogFrame returns the route, so it captures a shared
    // slot instead. Until the slot is filled, or once the route is gone, closing does nothing.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto close = [route] {
        // The body's button, the frame's close and the dismissal all come here; the isFinished
        // check lets the first one finish the route and turns later ones into no-ops.
        if (*route && !(*route)->isFinished())
            (*route)->finish(0);
    };
    // Copied before the attachment is moved into the body below.
    const QString title = attachment.originalFilename;
    auto *body = new AttachmentInfoDialog(std::move(attachment), std::move(fullAddress), std::move(thumbnailAddress),
                                          std::move(download), context, close);
    DialogFrame::Options frame;
    frame.title = title;
    frame.content = body;
    frame.actions = body->actions();
    frame.width = dialogWidth;
    frame.onClose = close;
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setOnDismiss(close);
    return *route;
}

void openFollowupAttachment(QWidget *context, const FollowupAttachment &attachment, const QString &baseUrl,
                            AttachmentDownload download)
{
    const bool image = attachment.fileType == u"image";
    // Tested first, because a device path must not be joined with the base URL below.
    if (isLocalFilePath(attachment.downloadUrl)) {
        if (image) {
            showImagePreview(context, attachment.downloadUrl);
        } else {
            auto opening = openLocalAttachment(context, attachment);
            Q_UNUSED(opening);
        }
        return;
    }
    const QString full = attachmentAddress(baseUrl, attachment.downloadUrl);
    const QString thumbnail = attachmentAddress(baseUrl, attachment.thumbnailUrl.value_or(QString()));
    // An image without a thumbnail address falls through to the info dialog, where it can still be
    // downloaded.
    if (image && !thumbnail.isEmpty()) {
        showImageViewerWithThumbnail(context, full, thumbnail);
        return;
    }
    AttachmentInfoDialog::show(context, attachment, full, thumbnail, std::move(download));
}

} // namespace corvana

#include "moc_followup_attachment_dialog.cpp"
