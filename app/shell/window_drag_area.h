#pragma once

#include <QPoint>
#include <QWidget>

namespace corvana {

// A region that moves the native window: dragging any free spot starts a
// system move, a double click maximises or restores. Controls inside keep
// their clicks (they accept the press, so it never reaches the region).
class WindowDragArea : public QWidget
{
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Double-click behaviour, also for tests.
    static void toggleMaximized();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace corvana
