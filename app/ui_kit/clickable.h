#pragma once

#include <QWidget>

#include <functional>

class QPainter;
class QPainterPath;

namespace corvana {

// What every hand-made clickable control shares: it sits in the Tab order while
// active, shows a focus ring in the accent, runs its action on a click, Enter or
// Space, tracks hover and press, and carries an accessible name. Without an
// action (or while a subclass blocks it) it takes no focus and ignores clicks and keys.
class Clickable : public QWidget
{
    Q_OBJECT
public:
    explicit Clickable(std::function<void()> action = {}, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    [[nodiscard]] bool hasAction() const { return static_cast<bool>(m_action); }
    // An action is set and nothing blocks it (a loading button, say).
    [[nodiscard]] virtual bool isActive() const { return hasAction(); }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // Keyboard focus on an active control (a click or the window's first focus shows no ring).
    [[nodiscard]] bool showsFocusRing() const { return hasFocus() && m_focusVisible && isActive(); }
    // Runs the action when active (the action may delete this control).
    void activate();

    // How much of a disabled control shows: dimmed, still readable.
    static constexpr qreal disabledOpacity = 0.4;

    // The 2-pixel accent ring along `shape`.
    static void paintFocusRing(QPainter &painter, const QPainterPath &shape, const QWidget *widget);

Q_SIGNALS:
    void clicked();

protected:
    // Hover, press, focus or activity changed; `animate` is false for theme switches.
    virtual void stateChanged(bool animate);
    // Whether the pointer's hover counts (a plain card ignores the pointer).
    [[nodiscard]] virtual bool tracksHover() const { return true; }
    // Re-reads focus policy and cursor after activity changed; then stateChanged.
    void refreshInteraction(bool animate = true);
    void setInactiveCursor(Qt::CursorShape shape) { m_inactiveCursor = shape; }
    void setActiveFocusPolicy(Qt::FocusPolicy policy) { m_focusPolicy = policy; }

    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_focusVisible = false;
    Qt::CursorShape m_inactiveCursor = Qt::ArrowCursor;
    Qt::FocusPolicy m_focusPolicy = Qt::StrongFocus;
};

// A child made tappable over its whole area, with the hand cursor and a
// tooltip; without an action it is only the child's frame.
class TapArea : public Clickable
{
    Q_OBJECT
public:
    TapArea(QWidget *child, std::function<void()> onTap, const QString &tooltip = {}, QWidget *parent = nullptr);
    [[nodiscard]] QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};

} // namespace corvana
