#pragma once

#include "host/long_capture/accessibility_tree.h"

#include <memory>
#include <optional>

class ScrollTrackerTest;

namespace corvana::host {

// Reads and moves the scroll position of the scrollable element under the
// capture, in points, through an accessibility tree; an offset grows as the
// view moves forward (down, right), whether a bar or the content's place gave it. Where the window exposes
// nothing (no bus, accessibility off, nothing scrollable), `attach` is false
// and every query answers nothing; callers then count wheel deltas and post
// wheel clicks. Main thread only; the tree's calls are synchronous.
class LongCaptureScrollTracker
{
public:
    enum class ScrollAxis { vertical, horizontal };

    explicit LongCaptureScrollTracker(std::shared_ptr<AccessibilityTree> tree);

    bool attach(QPointF screenPoint, qint64 pid, ScrollAxis axis);
    [[nodiscard]] std::optional<int> peekScrollDeltaPixels(qreal scale);
    std::optional<double> scrollByReturningDelta(double requestedPoints);
    bool scrollBy(double points);
    [[nodiscard]] std::optional<double> readScrollOffset(const std::optional<AccessibleElement> &element);

    [[nodiscard]] const std::optional<AccessibleElement> &trackedElement() const { return m_trackedElement; }
    void setTrackedElement(std::optional<AccessibleElement> element) { m_trackedElement = std::move(element); }
    [[nodiscard]] std::optional<double> lastScrollValue() const { return m_lastScrollValue; }
    void setLastScrollValue(std::optional<double> value) { m_lastScrollValue = value; }
    [[nodiscard]] ScrollAxis lastScrollAxis() const { return m_lastScrollAxis; }

private:
    friend class ::ScrollTrackerTest;

    std::optional<AccessibleElement> findScrollableElement(QPointF point, qint64 pid);
    bool isScrollable(const AccessibleElement &element);
    std::optional<AccessibleElement> findScrollArea(const AccessibleElement &element, int depth, int maxDepth);
    std::optional<QPointF> axNumericPoint(const AccessibleElement &element, const QString &attribute);
    QList<AccessibleElement> axChildren(const AccessibleElement &element);
    [[nodiscard]] std::optional<double> offsetAlongAxis(const std::optional<QPointF> &point) const;

    std::optional<AccessibleElement> m_trackedElement;
    std::optional<double> m_lastScrollValue;
    ScrollAxis m_lastScrollAxis = ScrollAxis::vertical;
    std::shared_ptr<AccessibilityTree> m_tree;
};

} // namespace corvana::host
