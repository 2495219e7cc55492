/*
 * Draws wizard progress as equal-width slots, each holding a circle with its title underneath.
 * setCurrent changes the only state that moves, and painting derives the rest from it: circleRect
 * places both the circles and the ends of the lines, stateOf picks the fill and the mark, and
 * isActive the title colour. The titles are fixed at construction, so the geometry depends only on
 * their count and the width.
 */
#include "app/ui_kit/horizontal_stepper.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {

constexpr int kStepCircle = 24;

} // namespace

HorizontalStepper::HorizontalStepper(QStringList titles, QWidget *parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
{
    setObjectName(QStringLiteral("horizontalStepper"));
    setAccessibleName(QStringLiteral("步骤"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HorizontalStepper::setCurrent(int step)
{
    // The inner max keeps the upper bound at 0 for an empty title list, because clamp needs low <=
    // high. With 3 titles, 7 becomes 2 and -1 becomes 0.
    step = std::clamp(step, 0, std::max(0, count() - 1));
    if (step == m_current)
        return;
    m_current = step;
    update();
}

HorizontalStepper::StepState HorizontalStepper::stateOf(int step) const
{
    const int last = count() - 1;
    // Tested first, so the last step shows its number rather than a tick once it is reached.
    if (step == m_current)
        return StepState::numbered;
    if (step < m_current && step != last)
        return StepState::completed;
    if (step == 0)
        return StepState::completed;
    return StepState::disabled;
}

QSize HorizontalStepper::sizeHint() const
{
    return {120 * std::max(1, count()), 56};
}

QSize HorizontalStepper::minimumSizeHint() const
{
    return {60 * std::max(1, count()), 56};
}

QRect HorizontalStepper::circleRect(int step) const
{
    const int n = std::max(1, count());
    const double slot = double(width()) / n;
    // With a width of 300 and 3 steps a slot is 100 wide, so step 1 is centred at x 150 and its
    // circle starts at 138.
    const int cx = int(slot * step + slot / 2);
    return {cx - kStepCircle / 2, 4, kStepCircle, kStepCircle};
}

void HorizontalStepper::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int n = count();
    // The lines first, so the circles sit on top.
    for (int i = 0; i + 1 < n; ++i) {
        const QRect a = circleRect(i);
        const QRect b = circleRect(i + 1);
        painter.setPen(QPen(i < m_current ? p.accent : p.border, 2));
        painter.drawLine(QPoint(a.right() + 6, a.center().y()), QPoint(b.left() - 6, b.center().y()));
    }
    const TextStyle numberStyle = textStyle(12, 600, p.onAccent);
    for (int i = 0; i < n; ++i) {
        const QRect c = circleRect(i);
        const StepState state = stateOf(i);
        const QColor fill = state == StepState::disabled ? p.border : p.accent;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(c);
        const QColor mark = state == StepState::disabled ? p.textTertiary : p.onAccent;
        if (state == StepState::completed) {
            paintTintedIcon(painter, glyphIcon(Glyph::check), QRectF(c).adjusted(5, 5, -5, -5), mark);
        } else {
            painter.setFont(numberStyle.font);
            painter.setPen(mark);
            painter.drawText(c, Qt::AlignCenter, QString::number(i + 1));
        }
        const TextStyle title =
            textStyle(13, i == m_current ? 600 : 400, isActive(i) ? p.textPrimary : p.textTertiary);
        painter.setFont(title.font);
        painter.setPen(title.color);
        const double slot = double(width()) / std::max(1, n);
        // The circle's bottom() is 27, so the title starts at y 33 and its 20 pixels fit in the
        // hinted height of 56.
        const QRect text(int(slot * i), c.bottom() + 6, int(slot), 20);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, m_titles.at(i));
    }
}

} // namespace corvana

#include "moc_horizontal_stepper.cpp"
