#pragma once

#include <QEasingCurve>

namespace corvana::motion {

// Tests switch animations off so state changes land at once.
void setAnimationsEnabled(bool enabled);
[[nodiscard]] bool animationsEnabled();
// `ms`, or 0 while animations are off.
[[nodiscard]] int duration(int ms);
// Cubic (0, 0, 0.58, 1), the system's ease-out.
[[nodiscard]] QEasingCurve easeOut();

} // namespace corvana::motion

#include <QColor>
#include <QObject>

class QVariantAnimation;

namespace corvana {

// One animated colour of a widget's look: state changes tween over a duration,
// theme changes jump (jumpTo), so a palette switch never animates.
class ColorTween : public QObject
{
    Q_OBJECT
public:
    ColorTween(int durationMs, QWidget *owner);

    [[nodiscard]] QColor current() const { return m_current; }
    void animateTo(const QColor &target);
    void jumpTo(const QColor &target);

private:
    QVariantAnimation *animation();

    QVariantAnimation *m_animation = nullptr;
    QWidget *m_owner;
    QColor m_current;
    QColor m_target;
    int m_durationMs;
};

} // namespace corvana
