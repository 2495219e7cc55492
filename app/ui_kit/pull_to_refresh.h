#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QAbstractScrollArea;

namespace corvana {

// Pull-to-refresh on a scroll area: a drag that starts at the list's top and
// pulls it down by `threshold` pixels runs the refresh once per drag. A wheel
// turn upwards at the top has nothing left to scroll, so it pulls too: each
// turn at once, or once the turns add up to the threshold (half their angle
// counts; a turn down or away from the top starts again).
class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    enum class WheelPull { eachTurn, addsUp };

    PullToRefresh(QAbstractScrollArea *area, std::function<void()> refresh, int threshold = 64,
                  WheelPull wheel = WheelPull::eachTurn);

    // A pull of `distance` pixels past the top.
    void pull(int distance);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool atTop() const;

    QAbstractScrollArea *m_area;
    std::function<void()> m_refresh;
    int m_threshold;
    WheelPull m_wheel;
    int m_wheelPulled = 0;
    bool m_dragging = false;
    bool m_fired = false;
    QPoint m_pressAt;
};

} // namespace corvana
