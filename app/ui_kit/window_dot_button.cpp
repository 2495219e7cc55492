#include "app/ui_kit/window_dot_button.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace corvana {

namespace {
constexpr int kGlow = 4; // spread 2 + blur 2
} // namespace

WindowDotButton::WindowDotButton(QColor color, Icon icon, QString tooltip, std::function<void()> onPressed,
                                 QWidget *parent)
    : Clickable(std::move(onPressed), parent)
    , m_color(color)
    , m_icon(icon)
    , m_tipTimer(new QTimer(this))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Mouse targets only, in every window: no focus move (a Tab, or the one Qt
    // makes when the focused widget goes) may land where Space closes the window.
    setActiveFocusPolicy(Qt::NoFocus);
    setFixedSize(dotSize + 2 * kGlow, dotSize + 2 * kGlow);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(tooltipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, &WindowDotButton::showTip);
    refreshInteraction(false);
}

WindowDotButton *WindowDotButton::closeToTray(std::function<void()> onPressed, QWidget *parent)
{
    return new WindowDotButton(QColor(0xFF, 0x5F, 0x57), Icon::close, QStringLiteral("关闭（隐藏到托盘）"),
                               std::move(onPressed), parent);
}

WindowDotButton *WindowDotButton::minimize(std::function<void()> onPressed, QWidget *parent)
{
    return new WindowDotButton(QColor(0xFE, 0xBC, 0x2E), Icon::minimize, QStringLiteral("最小化"),
                               std::move(onPressed), parent);
}

WindowDotButton *WindowDotButton::maximizeRestore(std::function<void()> onPressed, QWidget *parent)
{
    return new WindowDotButton(QColor(0x28, 0xC8, 0x40), Icon::maximize, QStringLiteral("最大化/还原"),
                               std::move(onPressed), parent);
}

void WindowDotButton::stateChanged(bool)
{
    // The tooltip waits its own 500 ms instead of the style's delay.
    if (isHovered()) {
        if (!m_tipTimer->isActive())
            m_tipTimer->start();
    } else {
        m_tipTimer->stop();
    }
    update();
}

void WindowDotButton::showTip()
{
    if (isHovered())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
}

bool WindowDotButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
        QToolTip::hideText();
    return Clickable::event(event);
}

void WindowDotButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const qreal r = dotSize / 2.0;
    if (isGlowing()) {
        p.setPen(Qt::NoPen);
        QColor glow = m_color;
        glow.setAlphaF(0.55 * 0.5);
        p.setBrush(glow);
        p.drawEllipse(c, r + 3, r + 3);
        glow.setAlphaF(0.55);
        p.setBrush(glow);
        p.drawEllipse(c, r + 2, r + 2);
    }
    p.setPen(QPen(QColor(0, 0, 0, qRound(0.08 * 255)), 1));
    p.setBrush(m_color);
    p.drawEllipse(c, r - 0.5, r - 0.5);
    if (!showsIcon())
        return;
    p.setPen(QPen(QColor(0, 0, 0, qRound(0.55 * 255)), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF icon(c.x() - 4.5, c.y() - 4.5, 9, 9);
    switch (m_icon) {
    case Icon::close:
        p.drawLine(icon.topLeft() + QPointF(1.5, 1.5), icon.bottomRight() - QPointF(1.5, 1.5));
        p.drawLine(icon.topRight() + QPointF(-1.5, 1.5), icon.bottomLeft() + QPointF(1.5, -1.5));
        break;
    case Icon::minimize:
        p.drawLine(QPointF(icon.left() + 1.5, c.y()), QPointF(icon.right() - 1.5, c.y()));
        break;
    case Icon::maximize:
        p.drawRect(icon.adjusted(2, 2, -2, -2));
        break;
    case Icon::none:
        break;
    }
}

} // namespace corvana

#include "moc_window_dot_button.cpp"
