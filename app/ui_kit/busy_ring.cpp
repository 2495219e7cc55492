/*
 * Draws a three-quarter arc and turns it with a timer that runs between show and hide, so a hidden
 * ring costs no wake-ups.
 */
#include "app/ui_kit/busy_ring.h"

#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace corvana {

BusyRing::BusyRing(int size, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("progress"));
}

void BusyRing::setColorRole(QColor AppPalette::*role)
{
    m_role = role;
    update();
}

void BusyRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppPalette::of(this).*m_role, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing angle turn clockwise.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

void BusyRing::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // 12 degrees per 16 ms tick is 30 ticks, roughly half a second, per turn.
    m_angle = (m_angle + 12) % 360;
    update();
}

void BusyRing::showEvent(QShowEvent *)
{
    // Zero means no timer, so a repeated show does not start a second one.
    if (!m_timer)
        m_timer = startTimer(16);
}

void BusyRing::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

QWidget *centredBusyView(QWidget *parent, int ringSize)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->addWidget(new BusyRing(ringSize, view), 0, Qt::AlignCenter);
    return view;
}

} // namespace corvana

#include "moc_busy_ring.cpp"
