#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;
class QWindow;

namespace corvana {

// The resize border of a frameless top-level window: within a few pixels of an
// edge or corner the pointer shows the resize cursor and a press hands the
// resize to the window system. Where the system refuses (no window manager
// support), the window follows the pointer itself until the button goes up.
// Inactive while the window has a system frame, is maximised or full screen.
class WindowResizeEdges : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMargin = 5;
    // Starts the system's interactive resize; true when it took over.
    using ResizeStarter = std::function<bool(QWindow *window, Qt::Edges edges)>;

    // Lives as long as `window`.
    explicit WindowResizeEdges(QWidget *window);
    ~WindowResizeEdges() override;

    // Tests replace the system's resize; an empty starter restores it.
    static void setResizeStarter(ResizeStarter starter);
    [[nodiscard]] static Qt::Edges edgesAt(QSize size, QPointF position, int margin = kMargin);
    [[nodiscard]] static Qt::CursorShape cursorFor(Qt::Edges edges);

    // The resize the window follows by itself runs.
    [[nodiscard]] bool isFollowingPointer() const { return m_following != Qt::Edges(); }
    // The cursor shown over an edge, if any.
    [[nodiscard]] std::optional<Qt::CursorShape> shownCursor() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    [[nodiscard]] bool isActive() const;
    bool handleMouse(QMouseEvent *event);
    void showCursor(Qt::Edges edges);
    void followPointer(QPointF globalPosition);

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    Qt::Edges m_cursorEdges;
    Qt::Edges m_following;
    QPointF m_pressGlobal;
    QRect m_startGeometry;
};

} // namespace corvana
