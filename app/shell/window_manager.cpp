/*
 * Wraps the one top-level window the application controls, so that callers need no pointer to it.
 * ensureInitialized picks the window and watches its events; until then, and after the window is
 * destroyed, the operations on it do nothing and the queries return false. With setPreventClose
 * on, a close is swallowed and reported through closeRequested, leaving the decision to the
 * receiver. destroy() is the way past that.
 */
#include "app/shell/window_manager.h"

#include "app/shell/window_resize_edges.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace corvana {

WindowManager &WindowManager::instance()
{
    static WindowManager *manager = new WindowManager;
    return *manager;
}

// Takes the top-level window that holds the view; null lets go of the current one. A repeated call
// with the same window returns early, and a change moves the event filter over, so the old
// window's closes are no longer caught.
void WindowManager::ensureInitialized(QWidget *view)
{
    QWidget *top = view ? view->window() : nullptr;
    if (top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    if (m_window) {
        m_window->installEventFilter(this);
        // Our frameless window has no system border to resize it by.
        if (!m_window->findChild<WindowResizeEdges *>(QString(), Qt::FindDirectChildrenOnly))
            new WindowResizeEdges(m_window);
    }
}

// The order counts. Full-screen, maximised and minimised states are left before sizing, the size
// is set before centring, which reads it, and the flag changes come before show().
void WindowManager::applyOptionsAndShow(const WindowOptions &options)
{
    if (!m_window)
        return;
    setTitleBarHidden(options.titleBarHidden);
    if (isFullScreen())
        setFullScreen(false);
    if (isMaximized())
        unmaximize();
    if (isMinimized())
        restore();
    setSize(options.size);
    if (options.center)
        center();
    setMinimumSize(options.minimumSize);
    if (options.backgroundColor.isValid())
        setBackgroundColor(options.backgroundColor);
    setSkipTaskbar(options.skipTaskbar);
    show();
    focus();
}

void WindowManager::setTitleBarHidden(bool hidden)
{
    if (!m_window)
        return;
    // Our own title strip draws the buttons; the system frame goes entirely.
    const bool wasVisible = m_window->isVisible();
    // Changing window flags makes Qt hide the widget, so a window that was visible has to be shown
    // again.
    m_window->setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (wasVisible)
        m_window->show();
}

void WindowManager::setSize(QSize size)
{
    if (m_window)
        m_window->resize(size);
}

void WindowManager::setMinimumSize(QSize size)
{
    if (m_window)
        m_window->setMinimumSize(size);
}

void WindowManager::center()
{
    if (!m_window)
        return;
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Uses the frame, borders included, and the screen area free of task bars. A 1200 by 800 frame
    // in a free area of 1920 by 1040 at the origin lands at 360, 120.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void WindowManager::setBackgroundColor(const QColor &color)
{
    if (!m_window)
        return;
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, color);
    m_window->setPalette(palette);
    // Makes Qt fill the widget with the palette's window colour before it paints.
    m_window->setAutoFillBackground(true);
}

void WindowManager::setSkipTaskbar(bool skip)
{
    // This flag change hides a visible window too, and nothing here shows it again;
    // applyOptionsAndShow does so afterwards.
    if (m_window)
        m_window->setWindowFlag(Qt::Tool, skip);
}

void WindowManager::show()
{
    if (!m_window)
        return;
    // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
}

void WindowManager::hide()
{
    if (m_window)
        m_window->hide();
}

void WindowManager::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void WindowManager::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowManager::maximize()
{
    if (m_window)
        m_window->showMaximized();
}

void WindowManager::unmaximize()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
}

void WindowManager::restore()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
}

void WindowManager::setFullScreen(bool on)
{
    if (!m_window)
        return;
    m_window->setWindowState(on ? (m_window->windowState() | Qt::WindowFullScreen)
                                : (m_window->windowState() & ~Qt::WindowFullScreen));
}

bool WindowManager::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

bool WindowManager::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

bool WindowManager::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

bool WindowManager::isVisible() const
{
    return m_window && m_window->isVisible();
}

void WindowManager::startDragging()
{
    if (!m_window)
        return;
    // The handle is null until the native window has been created; there is nothing to move before
    // that.
    if (QWindow *handle = m_window->windowHandle())
        handle->startSystemMove();
}

void WindowManager::setPreventClose(bool on)
{
    m_preventClose = on;
}

void WindowManager::close()
{
    if (m_window)
        m_window->close();
}

void WindowManager::destroy()
{
    // Must be set before close(), or the event filter would turn the close into another
    // closeRequested.
    m_destroying = true;
    if (m_window)
        m_window->close();
    QCoreApplication::quit();
}

void WindowManager::resetForTests()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_preventClose = false;
    m_destroying = false;
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose && !m_destroying) {
        // Both steps are needed: ignoring the event makes Qt keep the window open, and returning
        // true keeps the event from reaching the window's own close handler.
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_window_manager.cpp"
