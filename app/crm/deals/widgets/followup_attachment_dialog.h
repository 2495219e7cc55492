#pragma once

#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/ui_kit/glyph_icons.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

class CorvanaButton;
class DialogRoute;

// The download the attachment dialog runs by default: the shared client's
// download, then the rename to the original name.
[[nodiscard]] AttachmentDownload downloadAndKeepOriginalName();

// The facts of a cloud attachment with "关闭" and "下载". The download runs the
// callback; afterwards, only while the dialog is shown, it tells the outcome
// on the page ("下载失败", or "文件已下载" with the file and its folder) and closes.
class AttachmentInfoDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 480;
    static constexpr QRgb iconBlue = 0xFF1E88E5;

    AttachmentInfoDialog(FollowupAttachment attachment, QString fullAddress, QString thumbnailAddress,
                         AttachmentDownload download, QWidget *page, std::function<void()> close,
                         QWidget *parent = nullptr);

    [[nodiscard]] const FollowupAttachment &attachment() const { return m_attachment; }
    [[nodiscard]] const QString &fullAddress() const { return m_fullAddress; }
    [[nodiscard]] const QString &thumbnailAddress() const { return m_thumbnailAddress; }
    [[nodiscard]] QString sizeLine() const;
    [[nodiscard]] QString typeLine() const;
    [[nodiscard]] CorvanaButton *closeButton() const { return m_close; }
    [[nodiscard]] CorvanaButton *downloadButton() const { return m_download; }
    [[nodiscard]] QList<QWidget *> actions() const;

    QCoro::Task<> download();

    // The success text for a saved path: "已保存「a.pdf」到「attachments」".
    [[nodiscard]] static QString savedMessage(const QString &path);

    static DialogRoute *show(QWidget *context, FollowupAttachment attachment, QString fullAddress,
                             QString thumbnailAddress, AttachmentDownload download);

private:
    FollowupAttachment m_attachment;
    QString m_fullAddress;
    QString m_thumbnailAddress;
    AttachmentDownload m_downloadFn;
    QPointer<QWidget> m_page;
    std::function<void()> m_closeFn;
    CorvanaButton *m_close = nullptr;
    CorvanaButton *m_download = nullptr;
};

// The tap on a follow-up attachment: a file of the device opens at once (an
// image in the preview, anything else in its application); a cloud image with
// a thumbnail opens in the viewer; every other one shows AttachmentInfoDialog.
void openFollowupAttachment(QWidget *context, const FollowupAttachment &attachment, const QString &baseUrl,
                            AttachmentDownload download = downloadAndKeepOriginalName());

} // namespace corvana
