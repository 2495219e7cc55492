/*
 * Shows a partner as a round picture or an emoji, starting with the emoji so that there is
 * something to paint at once. If the avatar resolves to an image address, the constructor starts
 * an asynchronous fetch, and a successful result is stored and triggers a repaint. Painting picks
 * the picture whenever one is stored.
 */
#include "app/agent/config/partners/partner_avatar.h"

#include "app/agent/config/partners/partner_tables.h"
#include "app/core/api_client.h"
#include "app/ui_kit/network_image_with_fallback.h"
#include "app/ui_kit/text_styles.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QPointer>

namespace corvana {

PartnerAvatar::PartnerAvatar(const Partner &partner, int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_emoji(avatarEmoji(partner.avatar))
{
    setFixedSize(size, size);
    setAccessibleName(partner.display_name);
    if (const auto url = avatarImageUrl(partner.avatar, ApiClient::instance().baseUrl())) {
        // The task is not awaited; the coroutine runs on after this handle goes out of scope.
        auto loading = load(QUrl(*url));
    }
}

QCoro::Task<> PartnerAvatar::load(QUrl url)
{
    // The widget may be destroyed while the fetch is suspended, so the guard is checked before any
    // member is touched. A null image leaves the emoji in place.
    QPointer<PartnerAvatar> self(this);
    const QImage image = co_await fetchNetworkImage(sharedImageNetwork(), std::move(url));
    if (!self || image.isNull())
        co_return;
    m_image = image;
    update();
}

void PartnerAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        QPainterPath round;
        round.addEllipse(QRectF(rect()));
        p.setClipPath(round);
        // Scaled to cover the square, then centred: a 200×100 image in a 40 px widget becomes
        // 80×40 and is drawn at x = -20, cropping both sides.
        const QImage filled = m_image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        return;
    }
    // Colour emoji are costly to rasterise; each one is drawn once per size.
    const qreal dpr = devicePixelRatioF();
    // The pixel ratio is part of the key because the pixmap holds device pixels: size 40 at ratio
    // 2 needs 80×80.
    const QString key = m_emoji + QLatin1Char('@') + QString::number(m_size) + QLatin1Char('x') + QString::number(dpr);
    static QHash<QString, QPixmap> drawn;
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        QPixmap pixmap(QSize(m_size, m_size) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter emoji(&pixmap);
        QFont font = textStyle(qMax(8, m_size * 3 / 4), QFont::Normal, {}).font;
        font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + font.families());
        emoji.setFont(font);
        emoji.drawText(QRect(0, 0, m_size, m_size), Qt::AlignCenter, m_emoji);
        emoji.end();
        it = drawn.insert(key, pixmap);
    }
    p.drawPixmap(0, 0, *it);
}

} // namespace corvana

#include "moc_partner_avatar.cpp"
