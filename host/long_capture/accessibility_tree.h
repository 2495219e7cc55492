#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace corvana::host {

// One accessible object: its bus name and object path (AT-SPI), or any two
// texts a fake tree chooses. A value, so the tracker can hold it.
struct AccessibleElement
{
    QString service;
    QString path;

    friend bool operator==(const AccessibleElement &, const AccessibleElement &) = default;
};

// What the scroll tracker asks of the platform's accessibility interface,
// in the tracker's own terms ("AXRole", "AXValue", "AXPosition", the scroll
// actions); the Linux layer maps them onto AT-SPI. Every call that fails
// answers nothing or false: the tracker treats it as "not available".
class AccessibilityTree
{
public:
    virtual ~AccessibilityTree() = default;

    // The deepest element at a screen point (pixels of the desktop, top-left
    // origin), searched in the application of `pid` where the platform has
    // no system-wide hit test.
    virtual std::optional<AccessibleElement> elementAtPoint(QPointF screenPoint, qint64 pid) = 0;
    virtual std::optional<AccessibleElement> applicationElement(qint64 pid) = 0;
    virtual std::optional<AccessibleElement> parent(const AccessibleElement &element) = 0;
    virtual std::optional<QString> role(const AccessibleElement &element) = 0;
    virtual std::optional<QList<AccessibleElement>> children(const AccessibleElement &element) = 0;
    // A point (or a size read as width, height) attribute. A coordinate the
    // element has no value for is NaN: a scroll pane with only a vertical bar
    // has no horizontal offset.
    virtual std::optional<QPointF> pointValue(const AccessibleElement &element, const QString &attribute) = 0;
    virtual bool setPointValue(const AccessibleElement &element, const QString &attribute, QPointF value) = 0;
    virtual bool performAction(const AccessibleElement &element, const QString &action) = 0;
};

} // namespace corvana::host
