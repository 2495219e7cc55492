#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace corvana {

// A 12-pixel round window-control button; glows while hovered or while its
// keyboard focus highlight shows.
class WindowDotButton : public QWidget
{
    Q_OBJECT
public:
    WindowDotButton(QColor color, QString tooltip, std::function<void()> onTap, QWidget *parent = nullptr);

    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool showsFocusHighlight() const { return m_focusHighlight; }
    [[nodiscard]] bool isGlowing() const { return m_hovered || m_focusHighlight; }
    [[nodiscard]] QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void activate();

    QColor m_color;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_focusHighlight = false;
};

} // namespace corvana
