/*
 * Turns presses near the edges of a frameless window into resizes. A filter on the widget keeps a
 * second filter on its current native window, whose mouse events go through handleMouse(): a plain
 * move picks the cursor, a left press on an edge asks the window system to resize. If that is
 * refused, m_following keeps the pressed edges and later moves set the geometry from here until
 * the left button is released. m_cursorEdges mirrors the application-wide override cursor, so both
 * change only in showCursor().
 */
#include "app/shell/window_resize_edges.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace corvana {

namespace {

WindowResizeEdges::ResizeStarter &starter()
{
    static WindowResizeEdges::ResizeStarter value;
    return value;
}

bool startResize(QWindow *window, Qt::Edges edges)
{
    if (starter())
        return starter()(window, edges);
    return window->startSystemResize(edges);
}

} // namespace

WindowResizeEdges::WindowResizeEdges(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("windowResizeEdges"));
    // The native window exists only once the widget is shown (and is made anew
    // when its flags change), so the mouse filter follows it.
    window->installEventFilter(this);
    // Covers a widget that already has its native window; otherwise the handle is still null and
    // the Show event attaches later.
    attach();
}

WindowResizeEdges::~WindowResizeEdges()
{
    // The override cursor belongs to the application and would outlast this object.
    showCursor({});
}

void WindowResizeEdges::setResizeStarter(ResizeStarter value)
{
    starter() = std::move(value);
}

Qt::Edges WindowResizeEdges::edgesAt(QSize size, QPointF position, int margin)
{
    // With width 1200 and margin 5, x below 5 is left and x from 1195 up is right. Left and top
    // are tested first, so a tiny window never reports opposite edges together.
    Qt::Edges edges;
    if (position.x() < margin)
        edges |= Qt::LeftEdge;
    else if (position.x() >= size.width() - margin)
        edges |= Qt::RightEdge;
    if (position.y() < margin)
        edges |= Qt::TopEdge;
    else if (position.y() >= size.height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape WindowResizeEdges::cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    // An empty set lands here too, so callers check for it first.
    return Qt::SizeVerCursor;
}

std::optional<Qt::CursorShape> WindowResizeEdges::shownCursor() const
{
    if (m_cursorEdges == Qt::Edges())
        return std::nullopt;
    return cursorFor(m_cursorEdges);
}

void WindowResizeEdges::attach()
{
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle == m_handle)
        return;
    // m_handle clears itself when the native window is destroyed, so only a living one is
    // unhooked.
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

bool WindowResizeEdges::isActive() const
{
    if (!m_window || !m_handle || !m_window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    if (m_window->isMaximized() || m_window->isFullScreen())
        return false;
    // Equal limits mean a fixed size, which leaves nothing to resize.
    return m_window->minimumSize() != m_window->maximumSize();
}

bool WindowResizeEdges::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            attach();
        return false;
    }
    if (watched != m_handle)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return handleMouse(static_cast<QMouseEvent *>(event));
    case QEvent::Leave:
        // The pointer can leave while the window follows it, for instance once the minimum size is
        // reached; the resize cursor stays until the release.
        if (!isFollowingPointer())
            showCursor({});
        return false;
    default:
        return false;
    }
}

bool WindowResizeEdges::handleMouse(QMouseEvent *event)
{
    // Comes before isActive() so that a running resize always sees its release.
    if (isFollowingPointer()) {
        if (event->type() == QEvent::MouseMove) {
            followPointer(event->globalPosition());
        } else if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
            m_following = {};
            // Measured afresh, since a size limit may have left the pointer away from the edge.
            showCursor(edgesAt(m_handle->size(), event->position()));
        }
        return true;
    }
    if (!isActive()) {
        showCursor({});
        return false;
    }
    const Qt::Edges edges = edgesAt(m_handle->size(), event->position());
    if (event->type() == QEvent::MouseMove) {
        // A drag that began inside (a text selection) keeps its own cursor.
        if (event->buttons() == Qt::NoButton)
            showCursor(edges);
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton || edges == Qt::Edges())
        return false;
    if (!startResize(m_handle, edges)) {
        m_following = edges;
        // Kept in global coordinates, because local ones shift when the left or top edge moves the
        // window.
        m_pressGlobal = event->globalPosition();
        m_startGeometry = m_window->geometry();
    }
    // The press belongs to the border, not to the control beneath it.
    return true;
}

void WindowResizeEdges::showCursor(Qt::Edges edges)
{
    if (edges == m_cursorEdges)
        return;
    // Override cursors form a stack: the first edge pushes one, a change of edge replaces it, and
    // leaving pops it, so this object holds at most one.
    const bool had = m_cursorEdges != Qt::Edges();
    m_cursorEdges = edges;
    if (edges == Qt::Edges()) {
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    // An override, so the controls beneath the border do not set their own.
    if (had)
        QGuiApplication::changeOverrideCursor(cursorFor(edges));
    else
        QGuiApplication::setOverrideCursor(cursorFor(edges));
}

void WindowResizeEdges::followPointer(QPointF globalPosition)
{
    if (!m_window)
        return;
    // Measured from the press, not the last move, so rounding and clamping do not add up.
    const QPoint delta = (globalPosition - m_pressGlobal).toPoint();
    const QSize least = m_window->minimumSize().expandedTo(QSize(1, 1));
    const QSize most = m_window->maximumSize();
    QRect g = m_startGeometry;
    // right() is left + width - 1, hence the + 1. With left 100, width 1200 and minimum 900,
    // right() is 1299 and left stops at 1300 - 900 = 400, the right edge staying put.
    if (m_following & Qt::LeftEdge)
        g.setLeft(std::clamp(g.left() + delta.x(), g.right() + 1 - most.width(), g.right() + 1 - least.width()));
    if (m_following & Qt::RightEdge)
        g.setWidth(std::clamp(g.width() + delta.x(), least.width(), most.width()));
    if (m_following & Qt::TopEdge)
        g.setTop(std::clamp(g.top() + delta.y(), g.bottom() + 1 - most.height(), g.bottom() + 1 - least.height()));
    if (m_following & Qt::BottomEdge)
        g.setHeight(std::clamp(g.height() + delta.y(), least.height(), most.height()));
    m_window->setGeometry(g);
}

} // namespace corvana

#include "moc_window_resize_edges.cpp"
