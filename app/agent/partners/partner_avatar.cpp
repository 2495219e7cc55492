/*
 * Draws partner avatars and loads their uploaded images. paintPartnerAvatar() is shared by the
 * PartnerAvatar widget and by callers that paint directly. The widget shows its emoji at once,
 * starts loading if the avatar has an image URL, and repaints when a usable image arrives.
 */
#include "app/agent/partners/partner_avatar.h"

#include "app/agent/partners/partner_tables.h"
#include "app/core/api_client.h"
#include "app/ui_kit/network_image_with_fallback.h"
#include "app/ui_kit/text_styles.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QPointer>

namespace corvana {

void paintPartnerAvatar(QPainter &p, const QRect &rect, const QString &emoji, const QImage &image)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        QPainterPath round;
        round.addEllipse(QRectF(rect));
        // Intersecting keeps a clip the caller has already set, such as a scrolled row's edge.
        p.setClipPath(round, Qt::IntersectClip);
        // Expanding fills the circle without distortion: a 200x100 image in a 40x40 rect becomes
        // 80x40 and is drawn 20 pixels to the left, cutting both sides equally.
        const QImage filled = image.scaled(rect.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint(rect.x() + (rect.width() - filled.width()) / 2, rect.y() + (rect.height() - filled.height()) / 2),
                    filled);
        p.restore();
        return;
    }
    // Colour emoji are costly to rasterise; each one is drawn once per size.
    const int size = rect.width();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The scale is part of the key because a pixmap made for one screen would blur on another;
    // size 40 at scale 2 ends in "@40x2".
    const QString key = emoji + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(dpr);
    static QHash<QString, QPixmap> drawn;
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        // The pixmap has physical pixels (40 at scale 1.5 gives 60x60), while the ratio set below
        // lets the painter keep using 0 to 40.
        QPixmap pixmap(QSize(size, size) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font = textStyle(qMax(8, size * 3 / 4), QFont::Normal, {}).font;
        font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + font.families());
        painter.setFont(font);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, emoji);
        painter.end();
        it = drawn.insert(key, pixmap);
    }
    p.drawPixmap(rect.topLeft(), *it);
    p.restore();
}

QCoro::Task<QImage> fetchPartnerAvatarImage(std::optional<QString> avatar)
{
    const auto url = avatarImageUrl(avatar, ApiClient::instance().baseUrl());
    if (!url)
        co_return QImage();
    const QImage image = co_await fetchNetworkImage(sharedImageNetwork(), QUrl(*url));
    co_return image;
}

PartnerAvatar::PartnerAvatar(const Partner &partner, int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_emoji(avatarEmoji(partner.avatar))
{
    setFixedSize(size, size);
    setAccessibleName(partner.display_name);
    // Dropping the task does not cancel it: a QCoro task starts at once and runs on after its
    // handle is gone.
    if (avatarImageUrl(partner.avatar, ApiClient::instance().baseUrl())) {
        auto loading = load(partner.avatar);
    }
}

QCoro::Task<> PartnerAvatar::load(std::optional<QString> avatar)
{
    // The widget can be destroyed during the await, so the guard is tested before a member is
    // touched. A null image leaves the emoji in place.
    QPointer<PartnerAvatar> self(this);
    const QImage image = co_await fetchPartnerAvatarImage(std::move(avatar));
    if (!self || image.isNull())
        co_return;
    m_image = image;
    update();
}

void PartnerAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPartnerAvatar(p, rect(), m_emoji, m_image);
}

} // namespace corvana

#include "moc_partner_avatar.cpp"
