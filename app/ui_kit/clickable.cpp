/*
 * Turns mouse, keyboard and focus events into hover, press and focus-ring state and into one
 * action call. Subclasses take part through virtual hooks: isActive decides whether input counts,
 * and stateChanged is told when the look may have changed. Both click and key paths end in
 * activate, which may destroy the control, so the handlers do their own work before calling it.
 */
#include "app/ui_kit/clickable.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/theme_provider.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

// refreshInteraction is not called here, since a virtual call from this constructor would miss the
// isActive and stateChanged of a subclass.
Clickable::Clickable(std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_Hover);
    // Subclasses finish their own set-up first; the first polish applies the rest.
}

void Clickable::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    refreshInteraction();
}

void Clickable::refreshInteraction(bool animate)
{
    const bool active = isActive();
    setFocusPolicy(active ? m_focusPolicy : Qt::NoFocus);
    // Changing the policy does not take away focus the control already has.
    if (!active && hasFocus())
        clearFocus();
    setCursor(active ? Qt::PointingHandCursor : m_inactiveCursor);
    // Drops a press in progress, so its release cannot fire after the control becomes active
    // again.
    if (!active)
        m_pressed = false;
    stateChanged(animate);
}

void Clickable::stateChanged(bool)
{
    update();
}

// Listeners of clicked run before the action. From the emit on, just the local copy is used, no
// member.
void Clickable::activate()
{
    if (!isActive())
        return;
    // The action may delete this control (a dialog closing); copy it first.
    auto action = m_action;
    Q_EMIT clicked();
    action();
}

void Clickable::paintFocusRing(QPainter &painter, const QPainterPath &shape, const QWidget *widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(AppPalette::of(widget).accent, 2));
    painter.drawPath(shape);
    painter.restore();
}

bool Clickable::event(QEvent *event)
{
    if (event->type() == QEvent::Polish)
        refreshInteraction(false);
    else if (event->type() == QEvent::EnabledChange)
        refreshInteraction(true); // a disabled control looks inert, as one without an action
    else if (isThemeEvent(event))
        stateChanged(false); // a palette switch applies without animating
    return QWidget::event(event);
}

void Clickable::enterEvent(QEnterEvent *event)
{
    if (tracksHover()) {
        m_hovered = true;
        stateChanged(true);
    }
    QWidget::enterEvent(event);
}

void Clickable::leaveEvent(QEvent *event)
{
    // Pressed goes too, so a drag off the control does not leave it darkened.
    if (m_hovered || m_pressed) {
        m_hovered = false;
        m_pressed = false;
        stateChanged(true);
    }
    QWidget::leaveEvent(event);
}

void Clickable::mousePressEvent(QMouseEvent *event)
{
    if (!isActive()) {
        // The base class ignores the event, so a click on an inactive control goes on to its
        // parent.
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        stateChanged(true);
    }
    // Other buttons are accepted too, without arming a click, so they do not reach the parent.
    event->accept();
}

void Clickable::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isActive()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is read and cleared, and the event accepted, before activate may delete this
    // control. A click needs a left press and a left release inside the control.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    stateChanged(true);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void Clickable::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the number pad carries KeypadModifier, which is masked out below; Ctrl+Enter still
    // goes to the base class. Auto-repeat is refused so that a held key acts once.
    const bool activation = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (activation && isActive() && !event->isAutoRepeat()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Clickable::focusInEvent(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
        m_focusVisible = false;
        break;
    case Qt::ActiveWindowFocusReason:
        break; // focus coming back keeps what it showed
    default:
        m_focusVisible = true;
    }
    stateChanged(true);
    QWidget::focusInEvent(event);
}

// m_focusVisible is left as it was: showsFocusRing also tests hasFocus, and a ring gained by Tab
// has to return with the window.
void Clickable::focusOutEvent(QFocusEvent *event)
{
    stateChanged(true);
    QWidget::focusOutEvent(event);
}

// The layout reparents `child`, so the area owns it; it must not be null. The tooltip is decided
// here once, and a later setAction does not change it.
TapArea::TapArea(QWidget *child, std::function<void()> onTap, const QString &tooltip, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_child(child)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child);
    // The press belongs to the area, whatever the child is.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (hasAction())
        setToolTip(tooltip);
}

void TapArea::paintEvent(QPaintEvent *)
{
    if (!showsFocusRing())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half the 2 px pen, so the outer half of the ring is not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    paintFocusRing(p, shape, this);
}

} // namespace corvana

#include "moc_clickable.cpp"
