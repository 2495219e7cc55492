#pragma once

#include "app/ui_kit/clickable.h"

#include <QColor>

#include <functional>

class QTimer;

namespace corvana {

// One round window control of a frameless window: a 13-pixel circle in its
// colour edged with black at 8 %, its icon showing only while hovered, a glow in
// its colour while hovered, its label as a tooltip after 500 ms. It never takes
// the keyboard focus.
class WindowDotButton : public Clickable
{
    Q_OBJECT
public:
    enum class Icon { none, close, minimize, maximize };

    WindowDotButton(QColor color, Icon icon, QString tooltip, std::function<void()> onPressed,
                    QWidget *parent = nullptr);

    // The three controls of the application's windows, with their colours and texts.
    [[nodiscard]] static WindowDotButton *closeToTray(std::function<void()> onPressed, QWidget *parent = nullptr);
    [[nodiscard]] static WindowDotButton *minimize(std::function<void()> onPressed, QWidget *parent = nullptr);
    [[nodiscard]] static WindowDotButton *maximizeRestore(std::function<void()> onPressed, QWidget *parent = nullptr);

    static constexpr int dotSize = 13;
    static constexpr int tooltipDelayMs = 500;

    [[nodiscard]] bool showsIcon() const { return isHovered() && m_icon != Icon::none; }
    [[nodiscard]] bool isGlowing() const { return isHovered() || showsFocusRing(); }
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] Icon icon() const { return m_icon; }
    // Tests fire it instead of waiting.
    [[nodiscard]] QTimer *tooltipTimer() const { return m_tipTimer; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void stateChanged(bool animate) override;

private:
    void showTip();

    QColor m_color;
    Icon m_icon;
    QTimer *m_tipTimer;
};

using WindowControlDot = WindowDotButton;
using WindowControlButton = WindowDotButton;
using TitleBarButton = WindowDotButton;

} // namespace corvana
