#pragma once

#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/ui_kit/clickable.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

// A 60 high tile of one attachment: on the left the 50 × 50 cover of an image
// that has a thumbnail (a local file or a download), else the icon of its
// kind; on the right its name, shortened in the middle, over its size. The
// full name is the tooltip. A thumbnail that does not load shows a picture icon.
class AttachmentTile : public Clickable
{
    Q_OBJECT
public:
    static constexpr int tileHeight = 60;
    static constexpr int tileWidth = 176;
    static constexpr int coverSize = 50;

    // `thumbnailAddress` is already resolved (local path or full address).
    AttachmentTile(FollowupAttachment attachment, QString thumbnailAddress, std::function<void()> onTap,
                   QWidget *parent = nullptr);

    [[nodiscard]] const FollowupAttachment &attachment() const { return m_attachment; }
    // The tile waits for or shows a cover picture.
    [[nodiscard]] bool wantsCover() const { return m_wantsCover; }
    [[nodiscard]] bool hasCover() const { return !m_cover.isNull(); }
    [[nodiscard]] bool coverFailed() const { return m_coverFailed; }
    [[nodiscard]] QString sizeText() const { return m_sizeText; }
    [[nodiscard]] QString fileName() const { return m_name; }
    // The name as drawn: shortened in the middle to the room beside the cover.
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QSize sizeHint() const override { return {tileWidth, tileHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadCover(QString address);
    [[nodiscard]] QRectF coverRect() const;
    [[nodiscard]] QRectF nameRect() const;

    FollowupAttachment m_attachment;
    QString m_name;
    QString m_sizeText;
    QImage m_cover;
    bool m_wantsCover = false;
    bool m_coverFailed = false;
};

} // namespace corvana
