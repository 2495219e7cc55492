/*
 * Turns mouse input on free space into window actions. A left press is only remembered; the move
 * starts once the pointer has travelled far enough, so a plain click or double click does not drag
 * the window.
 */
#include "app/shell/window_drag_area.h"

#include "app/shell/window_manager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace corvana {

WindowDragArea::WindowDragArea(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("windowDragArea"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void WindowDragArea::toggleMaximized()
{
    auto &wm = WindowManager::instance();
    if (wm.isMaximized())
        wm.unmaximize();
    else
        wm.maximize();
}

void WindowDragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    // Accepted for other buttons too, so the press does not go on to the parent widget.
    event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    // Horizontal and vertical travel are added: with a threshold of 10, moving 4 right and 3 down
    // gives 7 and is still a click.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // The window system takes over the pointer from here; no release follows.
    m_pressed = false;
    WindowManager::instance().startDragging();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    event->accept();
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Ends any pending drag, so a move after the double click does not start one.
    m_pressed = false;
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
    event->accept();
}

} // namespace corvana

#include "moc_window_drag_area.cpp"
