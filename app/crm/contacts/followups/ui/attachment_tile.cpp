/*
 * Loads and paints one attachment's picture or icon beside its name and size. The constructor
 * settles the texts and whether a cover is wanted, then starts loadCover(), which runs on after
 * the constructor has returned. When the picture or a failure arrives, it sets m_cover or
 * m_coverFailed and asks for a repaint. paintEvent() works from that stored state, so it can run
 * at any moment of the loading.
 */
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
    , m_name(m_attachment.originalFilename.isEmpty() ? m_attachment.filename : m_attachment.originalFilename)
    , m_sizeText(formatFileSize(m_attachment))
{
    setObjectName(QStringLiteral("attachmentTile"));
    setFixedSize(tileWidth, tileHeight);
    setToolTip(m_name);
    setAccessibleName(m_name + QLatin1Char(' ') + m_sizeText);
    // An image without a thumbnail or without a resolved address loads nothing and keeps the icon
    // of its kind.
    m_wantsCover = m_attachment.fileType == u"image" && m_attachment.thumbnailUrl && !m_attachment.thumbnailUrl->isEmpty()
                   && !thumbnailAddress.isEmpty();
    if (m_wantsCover) {
        // The task starts at once, and dropping this handle does not cancel it: the load ends
        // later, on the event loop.
        auto loading = loadCover(std::move(thumbnailAddress));
        Q_UNUSED(loading);
    }
}

QCoro::Task<> AttachmentTile::loadCover(QString address)
{
    // Removing the tile does not stop the load, so the coroutine needs a way to see that its tile
    // is gone.
    QPointer<AttachmentTile> self(this);
    QImage image;
    if (isLocalFilePath(address)) {
        // Off the UI thread: a timeline can hold many tiles.
        // A "file:" URL names a local file: read it from its path.
        const QUrl url(address);
        const QString path = url.scheme().compare(QStringLiteral("file"), Qt::CaseInsensitive) == 0 ? url.toLocalFile()
                                                                                                   : address;
        // The worker has its own copy of the path and touches no widget; co_await brings the
        // picture back to the UI thread.
        QFuture<QImage> reading = QtConcurrent::run([path] { return QImage(path); });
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
        // Scaled once, to physical pixels that fill the square: at ratio 2 a 400 × 200 picture
        // becomes 200 × 100 pixels, which the ratio set below turns into 100 × 50 logical ones.
        m_cover = image.scaled(coverSize * devicePixelRatio(), coverSize * devicePixelRatio(),
                               Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        m_cover.setDevicePixelRatio(devicePixelRatio());
    }
    update();
}

namespace {

TextStyle nameStyle(const AppPalette &p)
{
    return textStyle(12, QFont::Medium, p.textPrimary);
}

TextStyle sizeStyle(const AppPalette &p)
{
    return textStyle(11, QFont::Normal, p.textTertiary);
}

} // namespace

QRectF AttachmentTile::coverRect() const
{
    // (60 - 50) / 2 leaves 5 at the left, top and bottom.
    const qreal inset = (height() - coverSize) / 2.0;
    return {inset, inset, qreal(coverSize), qreal(coverSize)};
}

QRectF AttachmentTile::nameRect() const
{
    const QRectF cover = coverRect();
    // The cover ends at 5 + 50 = 55, so the text starts at 63 and is 176 - 63 - 8 = 105 wide.
    const qreal left = cover.right() + 8;
    return {left, cover.top(), width() - left - 8, cover.height()};
}

QString AttachmentTile::shownName() const
{
    // Measured with the font paintEvent() draws with, or the cut name would not fit its room.
    const QFontMetrics metrics(nameStyle(AppPalette::of(this)).font);
    return metrics.elidedText(m_name, Qt::ElideMiddle, int(nameRect().width()));
}

void AttachmentTile::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 wide border fills whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(isHovered() ? p.borderStrong : p.border, 1));
    painter.setBrush(p.surfaceRaised);
    painter.drawRoundedRect(box, 6, 6);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(box, 6, 6);
        paintFocusRing(painter, ring, this);
    }

    const QRectF cover = coverRect();
    QPainterPath clip;
    clip.addRoundedRect(cover, 4, 4);
    if (m_wantsCover && !m_cover.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        const QSizeF shown = QSizeF(m_cover.size()) / m_cover.devicePixelRatio();
        // Centred, with the clip cutting the overhang: a cover 100 wide starts at 30 - 50 = -20.
        const QPointF origin(cover.center().x() - shown.width() / 2, cover.center().y() - shown.height() / 2);
        painter.drawImage(origin, m_cover);
        painter.restore();
    } else {
        painter.fillPath(clip, p.surfaceHover);
        // The picture icon serves both while loading and after a failure; its tint tells the two
        // apart.
        const QIcon icon = m_wantsCover ? glyphIcon(Glyph::photo) : glyphIcon(fileKindIcon(fileKindFromName(m_attachment)));
        const QRectF iconRect(cover.center().x() - 12, cover.center().y() - 12, 24, 24);
        paintTintedIcon(painter, icon, iconRect, m_wantsCover && m_coverFailed ? p.textTertiary : p.accent);
    }

    // Name over size, the pair centred beside the cover.
    const TextStyle name = nameStyle(p);
    const TextStyle size = sizeStyle(p);
    const QFontMetrics nameMetrics(name.font);
    const QFontMetrics sizeMetrics(size.font);
    const QRectF text = nameRect();
    const qreal gap = 2;
    // With line heights of 16 and 14 the pair is 32 high and starts at 30 - 16 = 14.
    const qreal top = text.center().y() - (nameMetrics.height() + gap + sizeMetrics.height()) / 2.0;
    painter.setFont(name.font);
    painter.setPen(name.color);
    painter.drawText(QRectF(text.left(), top, text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownName());
    painter.setFont(size.font);
    painter.setPen(size.color);
    painter.drawText(QRectF(text.left(), top + nameMetrics.height() + gap, text.width(), sizeMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     sizeMetrics.elidedText(m_sizeText, Qt::ElideRight, int(text.width())));
}

} // namespace corvana

#include "moc_attachment_tile.cpp"
