#pragma once

#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/ui_kit/clickable.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

// A 60 × 60 tile of one attachment: the 50 × 50 cover of an image that has a
// thumbnail (a local file or a download), else the icon of its kind, and the
// size at the bottom. A thumbnail that does not load shows a picture icon.
class AttachmentTile : public Clickable
{
    Q_OBJECT
public:
    static constexpr int tileSize = 60;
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
    [[nodiscard]] QSize sizeHint() const override { return {tileSize, tileSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadCover(QString address);

    FollowupAttachment m_attachment;
    QString m_sizeText;
    QImage m_cover;
    bool m_wantsCover = false;
    bool m_coverFailed = false;
};

} // namespace corvana
