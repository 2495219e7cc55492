/*
 * Turns drags and wheel turns at the top of a scroll area into refresh calls. The event filter
 * tracks each gesture and reports a completed one to pull(), which checks the distance, the
 * position and the callback again before running it. Events are observed and passed on, not
 * consumed.
 */
#include "app/ui_kit/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace corvana {

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, std::function<void()> refresh, int threshold,
                             WheelPull wheel)
    : QObject(area)
    , m_area(area)
    , m_refresh(std::move(refresh))
    , m_threshold(threshold)
    , m_wheel(wheel)
{
    // Mouse and wheel events of a scroll area arrive at its viewport, so the filter sits there.
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::atTop() const
{
    return m_area->verticalScrollBar()->value() <= m_area->verticalScrollBar()->minimum();
}

void PullToRefresh::pull(int distance)
{
    if (distance >= m_threshold && atTop() && m_refresh)
        m_refresh();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // A press further down the list starts no pull, even if the drag then reaches the top.
        if (e->button() == Qt::LeftButton && atTop()) {
            m_dragging = true;
            m_fired = false;
            m_pressAt = e->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_dragging && !m_fired && e->position().toPoint().y() - m_pressAt.y() >= m_threshold) {
            // Set before the refresh runs, so further moves of this drag do not repeat it. With a
            // threshold of 64, a press at y = 10 fires at y = 74.
            m_fired = true;
            pull(m_threshold);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        // The glide after a flick is no turn of the user's.
        if (e->phase() == Qt::ScrollMomentum)
            break;
        const int dy = e->angleDelta().y();
        if (dy <= 0 || !atTop()) {
            m_wheelPulled = 0;
            break;
        }
        // When turns add up, a notch of 120 counts 60: the first stays below 64, the second makes
        // 120, fires and resets the sum.
        m_wheelPulled += m_wheel == WheelPull::eachTurn ? m_threshold : dy / 2;
        if (m_wheelPulled >= m_threshold) {
            m_wheelPulled = 0;
            pull(m_threshold);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_pull_to_refresh.cpp"
