#include "app/crm/contacts/followups/ui/attachment_tile.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/network_image_with_fallback.h"
#include "app/ui_kit/text_styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvana {

AttachmentTile::AttachmentTile(FollowupAttachment attachment, QString thumbnailAddress, std::function<void()> onTap,
                               QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_attachment(std::move(attachment))
    , m_sizeText(formatFileSize(m_attachment))
{
    setObjectName(QStringLiteral("attachmentTile"));
    setFixedSize(tileSize, tileSize);
    const QString name = m_attachment.originalFilename.isEmpty() ? m_attachment.filename : m_attachment.originalFilename;
    setToolTip(name);
    setAccessibleName(name);
    m_wantsCover = m_attachment.fileType == u"image" && m_attachment.thumbnailUrl && !m_attachment.thumbnailUrl->isEmpty()
                   && !thumbnailAddress.isEmpty();
    if (m_wantsCover) {
        auto loading = loadCover(std::move(thumbnailAddress));
        Q_UNUSED(loading);
    }
}

QCoro::Task<> AttachmentTile::loadCover(QString address)
{
    QPointer<AttachmentTile> self(this);
    QImage image;
    if (isLocalFilePath(address)) {
        // Off the UI thread: a timeline can hold many tiles.
        QFuture<QImage> reading = QtConcurrent::run([address] { return QImage(address); });
        image = co_await reading;
    } else {
        auto fetching = fetchNetworkImage(sharedImageNetwork(), QUrl(address));
        image = co_await fetching;
    }
    if (!self)
        co_return;
    if (image.isNull()) {
        m_coverFailed = true;
    } else {
        m_cover = image.scaled(coverSize * devicePixelRatio(), coverSize * devicePixelRatio(),
                               Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        m_cover.setDevicePixelRatio(devicePixelRatio());
    }
    update();
}

void AttachmentTile::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(isHovered() ? p.borderStrong : p.border, 1));
    painter.setBrush(p.surfaceRaised);
    painter.drawRoundedRect(box, 6, 6);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(box, 6, 6);
        paintFocusRing(painter, ring, this);
    }

    const TextStyle sizeStyle = textStyle(9, 500, p.textTertiary);
    const QFontMetrics metrics(sizeStyle.font);
    const qreal sizeHeight = metrics.height();
    const QRectF cover((width() - coverSize) / 2.0, 3, coverSize, coverSize);
    if (m_wantsCover && !m_cover.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(cover, 4, 4);
        painter.save();
        painter.setClipPath(clip);
        const QSizeF shown = QSizeF(m_cover.size()) / m_cover.devicePixelRatio();
        const QPointF origin(cover.center().x() - shown.width() / 2, cover.center().y() - shown.height() / 2);
        painter.drawImage(origin, m_cover);
        painter.restore();
    } else {
        const QIcon icon = m_wantsCover ? glyphIcon(Glyph::photo) : glyphIcon(fileKindIcon(fileKindFromName(m_attachment)));
        const QRectF iconRect(width() / 2.0 - 12, (height() - sizeHeight) / 2.0 - 12, 24, 24);
        paintTintedIcon(painter, icon, iconRect, m_wantsCover && m_coverFailed ? p.textTertiary : p.accent);
    }
    // The size on a band at the bottom, readable over a picture too.
    const QRectF band(1, height() - sizeHeight - 3, width() - 2, sizeHeight + 2);
    if (m_wantsCover && !m_cover.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(p.surface, 0.85));
        painter.drawRect(band);
    }
    painter.setFont(sizeStyle.font);
    painter.setPen(sizeStyle.color);
    painter.drawText(band, Qt::AlignCenter, metrics.elidedText(m_sizeText, Qt::ElideRight, int(band.width()) - 4));
}

} // namespace corvana
