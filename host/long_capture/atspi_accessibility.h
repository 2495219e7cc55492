#pragma once

#include "host/long_capture/accessibility_tree.h"

#include <QDBusConnection>
#include <QRect>

namespace corvana::host {

// The accessibility tree of the desktop over AT-SPI2 (QtDBus, no further
// library): the bus from org.a11y.Bus on the session bus, applications among
// the registry root's children by their bus names' process ids. "AXValue" is
// a scroll bar's Value.CurrentValue (the element's own, or the first bar
// among its children and theirs), "AXPosition" the screen extents' corner;
// AT-SPI has no page or line scroll actions, so every action is refused.
// Without a bus (or with accessibility off) every call answers nothing.
class AtspiAccessibility : public AccessibilityTree
{
public:
    // How a call waits: `block` for other programs; `withGui` runs the event
    // loop meanwhile, so a window of this very process can answer.
    enum class Wait { block, withGui };

    explicit AtspiAccessibility(Wait wait = Wait::block);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility &) = delete;
    AtspiAccessibility &operator=(const AtspiAccessibility &) = delete;

    // Whether the desktop has accessibility on (org.a11y.Status.IsEnabled);
    // nothing is switched on here.
    [[nodiscard]] static bool isEnabled();
    [[nodiscard]] bool isConnected() const { return m_connected; }

    std::optional<AccessibleElement> elementAtPoint(QPointF screenPoint, qint64 pid) override;
    std::optional<AccessibleElement> applicationElement(qint64 pid) override;
    std::optional<AccessibleElement> parent(const AccessibleElement &element) override;
    std::optional<QString> role(const AccessibleElement &element) override;
    std::optional<QList<AccessibleElement>> children(const AccessibleElement &element) override;
    std::optional<QPointF> pointValue(const AccessibleElement &element, const QString &attribute) override;
    bool setPointValue(const AccessibleElement &element, const QString &attribute, QPointF value) override;
    bool performAction(const AccessibleElement &element, const QString &action) override;

private:
    struct Bars
    {
        std::optional<AccessibleElement> vertical;
        std::optional<AccessibleElement> horizontal;
    };

    std::optional<QList<QVariant>> call(const AccessibleElement &element, const QString &interface,
                                        const QString &method, const QList<QVariant> &arguments = {});
    std::optional<QVariant> property(const AccessibleElement &element, const QString &interface,
                                     const QString &name);
    std::optional<quint32> atspiRole(const AccessibleElement &element);
    std::optional<QRect> extents(const AccessibleElement &element);
    std::optional<double> doubleProperty(const AccessibleElement &element, const QString &name);
    Bars scrollBars(const AccessibleElement &element);
    void noteBar(const AccessibleElement &bar, Bars &bars);

    QString m_connectionName;
    bool m_connected = false;
    QDBus::CallMode m_mode;
};

} // namespace corvana::host
