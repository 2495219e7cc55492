/*
 * Paints a push button by hand and eases it from one state to the next. A state change reaches
 * stateChanged(), which asks the target functions which colours and opacity the state calls for
 * and hands them to the tweens and the fade; paintEvent() then draws only the values reached so
 * far. Size changes run on a separate animation whose value feeds sizeHint(), so the layout
 * follows the growing height. While loading, a turning arc takes the place of icon and label.
 */
#include "app/ui_kit/corvana_button.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/rounded_box.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

namespace corvana {

CorvanaButton::CorvanaButton(QString label, std::function<void()> onPressed, CorvanaButtonVariant variant,
                             CorvanaButtonSize size, QWidget *parent)
    : Clickable(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_variant(variant)
    , m_size(size)
    , m_fill(new ColorTween(150, this))
    , m_foreground(new ColorTween(150, this))
    , m_border(new ColorTween(150, this))
{
    // A hand-painted label is invisible to assistive tools, so the text is also given as the
    // accessible name; setLabel() keeps the two in step.
    setAccessibleName(m_label);
    setInactiveCursor(Qt::ForbiddenCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The member starts at 0 and sizeHint() reports it, so the first height is set directly,
    // without an animation.
    m_height = heightFor(size);
    // Runs last because the target functions read the variant and stateChanged() uses the three
    // tweens. The jump form keeps a new button from fading in.
    refreshInteraction(false);
}

namespace {

// Makes `slot` on its first use.
template<typename OnValue>
QVariantAnimation *buttonEasedAnimation(QVariantAnimation *&slot, QObject *owner, OnValue onValue)
{
    // The slot is a reference to the caller's member, so the assignment fills that member. Later
    // calls return the same object and ignore their onValue, which keeps it at one connection per
    // animation.
    if (!slot) {
        slot = new QVariantAnimation(owner);
        slot->setEasingCurve(motion::easeOut());
        QObject::connect(slot, &QVariantAnimation::valueChanged, owner,
                         [onValue](const QVariant &v) { onValue(v.toReal()); });
    }
    return slot;
}

} // namespace

// The animations are made on their first use: a list builds many buttons
// that never fade, grow or spin.
QVariantAnimation *CorvanaButton::fade()
{
    return buttonEasedAnimation(m_fade, this, [this](qreal opacity) {
        m_opacity = opacity;
        update();
    });
}

QVariantAnimation *CorvanaButton::grow()
{
    // The height takes effect through sizeHint(), so each step asks for a new layout and not just
    // a repaint.
    return buttonEasedAnimation(m_grow, this, [this](qreal height) {
        m_height = height;
        updateGeometry();
    });
}

QVariantAnimation *CorvanaButton::spinner()
{
    if (!m_spinner) {
        m_spinner = new QVariantAnimation(this);
        m_spinner->setStartValue(0.0);
        m_spinner->setEndValue(360.0);
        m_spinner->setDuration(900);
        // A loop count of -1 repeats until stop(). No easing curve is set, so the default linear
        // one turns the ring evenly across the jump from 360 back to 0.
        m_spinner->setLoopCount(-1);
        connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_spinAngle = v.toReal();
            update();
        });
    }
    return m_spinner;
}

int CorvanaButton::heightFor(CorvanaButtonSize size)
{
    switch (size) {
    case CorvanaButtonSize::small:
        return 32;
    case CorvanaButtonSize::medium:
        return 40;
    case CorvanaButtonSize::large:
        return 48;
    }
    return 40;
}

int CorvanaButton::paddingFor(CorvanaButtonSize size)
{
    switch (size) {
    case CorvanaButtonSize::small:
        return 12;
    case CorvanaButtonSize::medium:
        return 20;
    case CorvanaButtonSize::large:
        return 24;
    }
    return 20;
}

int CorvanaButton::labelSizeFor(CorvanaButtonSize size)
{
    // Adds the enumerator's numeric value, so the order of CorvanaButtonSize matters: a value of 1
    // gives 14.
    return 13 + static_cast<int>(size);
}

void CorvanaButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void CorvanaButton::setVariant(CorvanaButtonVariant variant)
{
    m_variant = variant;
    stateChanged(true);
}

void CorvanaButton::setButtonSize(CorvanaButtonSize size)
{
    if (m_size == size)
        return;
    // Padding and label font follow m_size at once; only the height is animated.
    m_size = size;
    const int ms = motion::duration(150);
    // Stopped before the height is set, as a running growth would overwrite it. Testing the member
    // instead of calling grow() avoids making an animation just to stop it.
    if (m_grow)
        m_grow->stop();
    if (ms == 0) {
        m_height = heightFor(size);
        updateGeometry();
    } else {
        QVariantAnimation *growing = grow();
        growing->setDuration(ms);
        // Starts from the height reached so far: a button turned back at 40 on its way from 32 to
        // 48 shrinks from 40, without a jump.
        growing->setStartValue(m_height);
        // The cast gives both ends the same type, which QVariantAnimation needs to interpolate.
        growing->setEndValue(qreal(heightFor(size)));
        growing->start();
    }
    update();
}

void CorvanaButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading && motion::animationsEnabled())
        spinner()->start();
    else if (m_spinner)
        m_spinner->stop();
    // Comes after m_loading is set, because isActive() reads it.
    refreshInteraction();
}

void CorvanaButton::setIcon(const QIcon &icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

bool CorvanaButton::isActive() const
{
    return hasAction() && isEnabled() && !m_loading;
}

qreal CorvanaButton::drawOpacity() const
{
    // Unlike isActive(), this leaves loading out: a loading button takes no input but keeps its
    // full opacity, and so does its ring.
    return hasAction() && isEnabled() ? 1.0 : disabledOpacity;
}

QColor CorvanaButton::targetFill() const
{
    const AppPalette &p = AppPalette::of(this);
    if (!hasAction() || !isEnabled())
        return Qt::transparent;
    switch (m_variant) {
    case CorvanaButtonVariant::primary:
        return isPressed() ? p.accentStrong : p.accent;
    case CorvanaButtonVariant::danger:
        // Danger and success are a 12 percent tint that deepens to 30 percent while pressed;
        // hovering changes only the secondary and ghost fills.
        return withAlpha(p.danger, isPressed() ? 0.3 : 0.12);
    case CorvanaButtonVariant::success:
        return withAlpha(p.success, isPressed() ? 0.3 : 0.12);
    case CorvanaButtonVariant::secondary:
    case CorvanaButtonVariant::ghost:
        return isHovered() ? p.surfaceHover : QColor(Qt::transparent);
    }
    return Qt::transparent;
}

QColor CorvanaButton::targetForeground() const
{
    const AppPalette &p = AppPalette::of(this);
    if (!hasAction() || !isEnabled())
        return p.textTertiary;
    switch (m_variant) {
    case CorvanaButtonVariant::primary:
        return p.onAccent;
    case CorvanaButtonVariant::secondary:
        return isHovered() ? p.accent : p.textSecondary;
    case CorvanaButtonVariant::danger:
        return p.danger;
    case CorvanaButtonVariant::success:
        return p.success;
    case CorvanaButtonVariant::ghost:
        return isHovered() ? p.textPrimary : p.textTertiary;
    }
    return p.textPrimary;
}

QColor CorvanaButton::targetBorder() const
{
    return showsFocusRing() ? AppPalette::of(this).accent : QColor(Qt::transparent);
}

void CorvanaButton::stateChanged(bool animate)
{
    if (animate) {
        m_fill->animateTo(targetFill());
        m_foreground->animateTo(targetForeground());
        m_border->animateTo(targetBorder());
    } else {
        m_fill->jumpTo(targetFill());
        m_foreground->jumpTo(targetForeground());
        m_border->jumpTo(targetBorder());
    }
    animateOpacity(animate);
    update();
}

void CorvanaButton::animateOpacity(bool animate)
{
    const qreal target = drawOpacity();
    // A fade already heading for this target is left to finish; restarting it on each state change
    // would stretch it by another 150 ms.
    if (m_fade && qFuzzyCompare(m_fade->endValue().toReal(), target) && m_fade->state() == QAbstractAnimation::Running)
        return;
    if (m_fade)
        m_fade->stop();
    const int ms = animate ? motion::duration(150) : 0;
    // A button already at its target returns here, so no fade object is made for it.
    if (ms == 0 || qFuzzyCompare(m_opacity, target)) {
        m_opacity = target;
        return;
    }
    QVariantAnimation *fading = fade();
    fading->setDuration(ms);
    fading->setStartValue(m_opacity);
    fading->setEndValue(target);
    fading->start();
}

QFont CorvanaButton::labelFont() const
{
    return textStyle(labelSizeFor(m_size), QFont::Medium, {}).font;
}

QSize CorvanaButton::sizeHint() const
{
    // A label 60 wide on a medium button gives 60 + 2 * 20 = 100, or 126 with the 18-pixel icon
    // and its 8-pixel gap.
    int w = sharedTextAdvance(labelFont(), m_label) + 2 * paddingFor(m_size);
    if (!m_icon.isNull())
        w += 18 + 8;
    return {w, qRound(m_height)};
}

QSize CorvanaButton::minimumSizeHint() const
{
    return sizeHint();
}

void CorvanaButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    // In rows: a faded or translucent fill would go to the raster engine's
    // thread pool, whose wake-up costs more than the button.
    const QColor border = m_border->current();
    // The inset of 1 is half the 2-pixel border, so the stroke stays inside the widget.
    paintRoundedBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, m_fill->current(),
                    border.alpha() > 0 ? QPen(border, 2) : QPen(Qt::NoPen));
    const QColor fg = m_foreground->current();
    // sizeHint() does not look at m_loading, so the button keeps its width while the ring replaces
    // the label.
    if (m_loading) {
        QColor ring = palette.accent;
        if (m_variant == CorvanaButtonVariant::primary)
            ring = palette.onAccent;
        else if (m_variant == CorvanaButtonVariant::success)
            ring = palette.success;
        else if (m_variant == CorvanaButtonVariant::danger)
            ring = palette.danger;
        // The stroke sits inside the 16-pixel box.
        const QRectF spin(width() / 2.0 - spinnerSize / 2.0 + 1, height() / 2.0 - spinnerSize / 2.0 + 1,
                          spinnerSize - 2, spinnerSize - 2);
        p.setPen(QPen(ring, 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, counter-clockwise; the minus sign makes the
        // ring turn clockwise. The arc spans three quarters of the circle.
        p.drawArc(spin, qRound(-m_spinAngle * 16), 270 * 16);
        return;
    }
    const QFontMetrics fm(labelFont());
    const int labelW = fm.horizontalAdvance(m_label);
    const int contentW = labelW + (m_icon.isNull() ? 0 : 18 + 8);
    // Centres the content but never starts it left of the padding. A medium button 80 wide with 60
    // of content starts at 20, not 10, which leaves 80 - 20 - 10 = 50 for the label, so it is
    // elided.
    qreal x = qMax<qreal>(paddingFor(m_size), (width() - contentW) / 2.0);
    if (!m_icon.isNull()) {
        paintTintedIcon(p, m_icon, QRectF(x, (height() - 18) / 2.0, 18, 18), fg);
        x += 26;
    }
    p.setFont(labelFont());
    p.setPen(fg);
    const qreal avail = width() - x - paddingFor(m_size) / 2.0;
    p.drawText(QRectF(x, 0, avail, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_label, Qt::ElideRight, qRound(avail)));
}

} // namespace corvana

#include "moc_corvana_button.cpp"
