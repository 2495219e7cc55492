/*
 * Fades a widget's colour from one value to another and holds the process-wide switch that turns
 * such fades off. animateTo() either passes the new colour to jumpTo() or starts a
 * QVariantAnimation whose ticks write m_current and schedule a repaint of the owner. The switch is
 * read when a fade starts, so flipping it leaves a running fade alone.
 */
#include "app/ui_kit/motion.h"

#include <QPointF>

namespace corvana::motion {

namespace {
bool g_enabled = true;
}

void setAnimationsEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool animationsEnabled()
{
    return g_enabled;
}

int duration(int ms)
{
    return g_enabled ? ms : 0;
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace corvana::motion

#include <QVariantAnimation>
#include <QWidget>

namespace corvana {

// `owner` must not be null: colour changes call its update() unchecked. As QObject parent it also
// deletes the tween.
ColorTween::ColorTween(int durationMs, QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_durationMs(durationMs)
{
}

// Made on the first fade: the first colour jumps, and most controls of a long
// list never fade at all.
QVariantAnimation *ColorTween::animation()
{
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(motion::easeOut());
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_current = v.value<QColor>();
            m_owner->update();
        });
    }
    return m_animation;
}

void ColorTween::animateTo(const QColor &target)
{
    const bool running = m_animation && m_animation->state() == QAbstractAnimation::Running;
    // A repeated call for the colour being faded to must not restart the fade, or a stream of
    // identical updates would keep it from finishing.
    if (target == m_target && (running || m_current == target))
        return;
    m_target = target;
    const int ms = motion::duration(m_durationMs);
    if (ms == 0 || !m_current.isValid()) {
        jumpTo(target);
        return;
    }
    QVariantAnimation *fade = animation();
    fade->stop();
    // Transparent ends keep their hue so a fade does not pass through black.
    QColor from = m_current.alpha() == 0 ? QColor(target.red(), target.green(), target.blue(), 0) : m_current;
    // Opaque red to transparent white ends at (255, 0, 0, 0): just the alpha moves.
    QColor to = target.alpha() == 0 ? QColor(from.red(), from.green(), from.blue(), 0) : target;
    fade->setDuration(ms);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->start();
}

void ColorTween::jumpTo(const QColor &target)
{
    // Without the stop, the next tick of a running fade would overwrite the new colour.
    if (m_animation)
        m_animation->stop();
    m_target = target;
    m_current = target;
    m_owner->update();
}

} // namespace corvana

#include "moc_motion.cpp"
