#include "app/insights/notification_popup_card.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace corvana {

NotificationPopupCard::NotificationPopupCard(AppNotification notification, std::function<void()> onTap,
                                             std::function<void()> onClose, std::chrono::milliseconds displayTime,
                                             QWidget *parent)
    : QWidget(parent)
    , m_notification(std::move(notification))
    , m_onTap(std::move(onTap))
    , m_onClose(std::move(onClose))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("notificationPopupCard"));
    setProperty("notificationId", m_notification.id);
    setAccessibleName(m_notification.title);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(cardWidth, cardHeight);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NotificationPopupCard::close);
    m_timer->start(displayTime);
}

QRect NotificationPopupCard::closeButtonRect() const
{
    return {width() - 30, 10, 20, 20};
}

void NotificationPopupCard::close()
{
    // The timer and the icon may both fire; the owner hears it once.
    if (std::exchange(m_done, true))
        return;
    m_timer->stop();
    if (m_onClose)
        m_onClose();
}

void NotificationPopupCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (closeButtonRect().contains(event->position().toPoint())) {
        close();
        return;
    }
    if (m_done)
        return;
    m_done = true;
    m_timer->stop();
    if (m_onTap)
        m_onTap();
}

void NotificationPopupCard::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.surfaceRaised);
    painter.drawRoundedRect(box, 12, 12);

    // The accent mark on the left ties the card to the bell.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(p.accent, 0.12));
    painter.drawRoundedRect(QRectF(14, 18, 40, 40), 10, 10);
    paintGlyph(painter, Glyph::bell, QRectF(24, 28, 20, 20), p.accent);

    const qreal textLeft = 66;
    const qreal textWidth = width() - textLeft - 38;
    const TextStyle title = textStyle(14, 600, p.textPrimary);
    painter.setFont(title.font);
    painter.setPen(title.color);
    const QFontMetrics titleMetrics(title.font);
    painter.drawText(QRectF(textLeft, 16, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_notification.title, Qt::ElideRight, int(textWidth)));
    if (m_notification.subtitle && !m_notification.subtitle->isEmpty()) {
        const TextStyle sub = textStyle(13, 400, p.textSecondary);
        painter.setFont(sub.font);
        painter.setPen(sub.color);
        const QFontMetrics subMetrics(sub.font);
        painter.drawText(QRectF(textLeft, 40, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         subMetrics.elidedText(*m_notification.subtitle, Qt::ElideRight, int(textWidth)));
    }
    paintGlyph(painter, Glyph::close, QRectF(closeButtonRect()).adjusted(4, 4, -4, -4), p.textTertiary);
}

} // namespace corvana
