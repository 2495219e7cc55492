#include "app/agent/config/partners/partner_avatar.h"

#include "app/agent/config/partners/partner_tables.h"
#include "app/core/api_client.h"
#include "app/ui_kit/network_image_with_fallback.h"
#include "app/ui_kit/text_styles.h"

#include <QPainter>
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
        auto loading = load(QUrl(*url));
    }
}

QCoro::Task<> PartnerAvatar::load(QUrl url)
{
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
        const QImage filled = m_image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        return;
    }
    QFont font = textStyle(qMax(8, m_size * 3 / 4), QFont::Normal, {}).font;
    font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + font.families());
    p.setFont(font);
    p.drawText(rect(), Qt::AlignCenter, m_emoji);
}

} // namespace corvana

#include "moc_partner_avatar.cpp"
