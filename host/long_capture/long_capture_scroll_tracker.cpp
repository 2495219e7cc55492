/*
 * Finds a scrollable element near a screen point, then measures and moves it through the
 * AccessibilityTree. attach() comes first: it sets the axis, the tracked element and the baseline
 * that peekScrollDeltaPixels compares against. Offsets come from readScrollOffset in points that
 * grow forward along that axis, and scrollBy writes its target on the same scale.
 */
#include "host/long_capture/long_capture_scroll_tracker.h"

#include "host/long_capture/long_capture_log.h"

#include <algorithm>
#include <cmath>

namespace corvana::host {

namespace {

constexpr int kAncestorsTested = 12;
constexpr int kApplicationSearchDepth = 5;
constexpr int kChildrenSearched = 16;
constexpr int kChildrenForOffset = 8;

} // namespace

LongCaptureScrollTracker::LongCaptureScrollTracker(std::shared_ptr<AccessibilityTree> tree)
    : m_tree(std::move(tree))
{
}

bool LongCaptureScrollTracker::attach(QPointF screenPoint, qint64 pid, ScrollAxis axis)
{
    // Set before the search, because reading a candidate's offset picks x or y by this axis.
    m_lastScrollAxis = axis;
    m_lastScrollValue.reset();
    m_trackedElement = findScrollableElement(screenPoint, pid);
    if (!m_trackedElement)
        return false;
    // The offset may be missing and attach still succeeds; peekScrollDeltaPixels then answers
    // nullopt, while scrollBy can still try the scroll actions.
    m_lastScrollValue = readScrollOffset(m_trackedElement);
    longCaptureLog(QStringLiteral("长截图 AX: 已绑定滚动元素 offset=%1")
                       .arg(m_lastScrollValue ? QString::asprintf("%.1f", *m_lastScrollValue) : QStringLiteral("nil")));
    return true;
}

std::optional<AccessibleElement> LongCaptureScrollTracker::findScrollableElement(QPointF point, qint64 pid)
{
    if (!m_tree)
        return std::nullopt;
    // The desktop's origin is already top-left, as AT-SPI's: no flip.
    std::optional<AccessibleElement> element = m_tree->elementAtPoint(point, pid);
    if (!element)
        return std::nullopt;
    // Climbs from the hit element, which is itself the first of the 12 tested. If none qualifies,
    // the search restarts downwards from the application.
    for (int tested = 0; tested < kAncestorsTested && element; ++tested) {
        if (isScrollable(*element))
            return element;
        element = m_tree->parent(*element);
    }
    const auto application = m_tree->applicationElement(pid);
    if (!application)
        return std::nullopt;
    return findScrollArea(*application, 0, kApplicationSearchDepth);
}

bool LongCaptureScrollTracker::isScrollable(const AccessibleElement &element)
{
    const auto role = m_tree->role(element);
    if (!role)
        return false;
    if (*role == QLatin1String("AXScrollArea") || *role == QLatin1String("AXWebArea"))
        return true;
    return readScrollOffset(element).has_value();
}

std::optional<AccessibleElement> LongCaptureScrollTracker::findScrollArea(const AccessibleElement &element, int depth,
                                                                          int maxDepth)
{
    if (depth > maxDepth)
        return std::nullopt;
    // Stricter than the climb: a scroll area whose role fits but whose offset cannot be read is
    // passed over, and its children are searched instead.
    if (isScrollable(element) && readScrollOffset(element))
        return element;
    const QList<AccessibleElement> children = axChildren(element);
    for (qsizetype i = 0; i < std::min<qsizetype>(children.size(), kChildrenSearched); ++i) {
        if (auto found = findScrollArea(children.at(i), depth + 1, maxDepth))
            return found;
    }
    return std::nullopt;
}

std::optional<QPointF> LongCaptureScrollTracker::axNumericPoint(const AccessibleElement &element,
                                                                const QString &attribute)
{
    return m_tree ? m_tree->pointValue(element, attribute) : std::nullopt;
}

QList<AccessibleElement> LongCaptureScrollTracker::axChildren(const AccessibleElement &element)
{
    return m_tree ? m_tree->children(element).value_or(QList<AccessibleElement>()) : QList<AccessibleElement>();
}

// A NaN along the tracked axis means the element does not scroll that way and becomes nullopt; a
// NaN on the other axis is ignored.
std::optional<double> LongCaptureScrollTracker::offsetAlongAxis(const std::optional<QPointF> &point) const
{
    if (!point)
        return std::nullopt;
    const double value = m_lastScrollAxis == ScrollAxis::vertical ? point->y() : point->x();
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

// Tries the value, then the position, then the first children in order. A position going from -100
// to -140 reads as 100 to 140, a forward move of 40.
std::optional<double> LongCaptureScrollTracker::readScrollOffset(const std::optional<AccessibleElement> &element)
{
    if (!element || !m_tree)
        return std::nullopt;
    if (const auto value = offsetAlongAxis(axNumericPoint(*element, QStringLiteral("AXValue"))))
        return value;
    // A position is where the content sits: it goes up as the view scrolls
    // down. Negated, it grows forward as a bar's value does, the direction
    // every hint here counts positive.
    if (const auto position = offsetAlongAxis(axNumericPoint(*element, QStringLiteral("AXPosition"))))
        return -*position;
    const QList<AccessibleElement> children = axChildren(*element);
    for (qsizetype i = 0; i < std::min<qsizetype>(children.size(), kChildrenForOffset); ++i) {
        if (const auto offset = readScrollOffset(children.at(i)))
            return offset;
    }
    return std::nullopt;
}

// Leaves the baseline alone, so repeated calls report the total since attach. From 100 to 112.5 at
// scale 2 gives 25 pixels; a move under half a point gives nullopt.
std::optional<int> LongCaptureScrollTracker::peekScrollDeltaPixels(qreal scale)
{
    if (!m_trackedElement || !m_lastScrollValue)
        return std::nullopt;
    const auto current = readScrollOffset(m_trackedElement);
    if (!current)
        return std::nullopt;
    const double delta = *current - *m_lastScrollValue;
    if (std::fabs(delta) < 0.5)
        return std::nullopt;
    // Halves away from zero, as every points-to-pixels conversion here.
    return int(std::lround(delta * scale));
}

// Prefers the measured move: a request of 100 that shifts the view by 40 returns 40. When either
// reading is missing or the change is under half a point, the requested distance is returned.
std::optional<double> LongCaptureScrollTracker::scrollByReturningDelta(double requestedPoints)
{
    if (!m_trackedElement || !(requestedPoints > 0))
        return std::nullopt;
    const auto before = readScrollOffset(m_trackedElement);
    if (!scrollBy(requestedPoints))
        return std::nullopt;
    const auto after = readScrollOffset(m_trackedElement);
    if (before && after && std::fabs(*after - *before) >= 0.5)
        return *after - *before;
    return requestedPoints;
}

// Goes from exact to coarse: writes the offset, then tries one page action, then single lines. The
// negated test also turns away NaN.
bool LongCaptureScrollTracker::scrollBy(double points)
{
    if (!m_trackedElement || !(points > 0) || !m_tree)
        return false;
    const AccessibleElement element = *m_trackedElement;
    const bool vertical = m_lastScrollAxis == ScrollAxis::vertical;
    if (const auto offset = readScrollOffset(element)) {
        // Carries the other axis's coordinate over as read, NaN included, so only the tracked axis
        // gets a new target.
        const QPointF value = axNumericPoint(element, QStringLiteral("AXValue")).value_or(QPointF(0, 0));
        const double target = *offset + points;
        const QPointF moved = vertical ? QPointF(value.x(), target) : QPointF(target, value.y());
        if (m_tree->setPointValue(element, QStringLiteral("AXValue"), moved))
            return true;
    }
    if (m_tree->performAction(element, vertical ? QStringLiteral("AXScrollDownByPage")
                                                : QStringLiteral("AXScrollRightByPage")))
        return true;
    // Counts ten points to a line, within 1 to 50: 4 points give 1 line, 240 give 24 and 900 give
    // 50.
    const int lines = std::clamp(int(std::lround(points / 10.0)), 1, 50);
    const QString lineAction = vertical ? QStringLiteral("AXScrollDownByLine") : QStringLiteral("AXScrollRightByLine");
    for (int i = 0; i < lines; ++i) {
        // A refusal ends the loop with false even if earlier lines were accepted, so false does
        // not prove that the view stood still.
        if (!m_tree->performAction(element, lineAction))
            return false;
    }
    return true;
}

} // namespace corvana::host
