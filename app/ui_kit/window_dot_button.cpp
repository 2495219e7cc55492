#include "app/ui_kit/window_dot_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvana {

namespace {
constexpr int kDot = 12;
constexpr int kGlow = 4; // spread 2 + blur 2
} // namespace

WindowDotButton::WindowDotButton(QColor color, QString tooltip, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kDot + 2 * kGlow, kDot + 2 * kGlow);
}

void WindowDotButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(width() / 2.0, height() / 2.0);
    if (isGlowing()) {
        QColor glow = m_color;
        glow.setAlphaF(0.55 * 0.5);
        p.setBrush(glow);
        p.drawEllipse(c, kDot / 2.0 + 3, kDot / 2.0 + 3);
        glow.setAlphaF(0.55);
        p.setBrush(glow);
        p.drawEllipse(c, kDot / 2.0 + 2, kDot / 2.0 + 2);
    }
    p.setBrush(m_color);
    p.drawEllipse(c, kDot / 2.0, kDot / 2.0);
}

void WindowDotButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void WindowDotButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void WindowDotButton::focusInEvent(QFocusEvent *event)
{
    // Only keyboard focus shows the highlight, as desktop focus rings do.
    m_focusHighlight = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void WindowDotButton::focusOutEvent(QFocusEvent *event)
{
    m_focusHighlight = false;
    update();
    QWidget::focusOutEvent(event);
}

void WindowDotButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void WindowDotButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WindowDotButton::activate()
{
    if (m_onTap) {
        auto tap = m_onTap;
        tap();
    }
}

} // namespace corvana
