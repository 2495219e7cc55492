/*
 * Answers accessibility queries from a table of nodes instead of a running desktop. A test builds
 * the tree with add(), sets the hit, the applications and the accepted actions, then hands the
 * object to the code under test. An element is only a node's path, so each query looks the node up
 * again and sees its current state. Setting a value or performing an action changes that state and
 * is logged for the test to check.
 */
#pragma once

#include "host/long_capture/accessibility_tree.h"

#include <QHash>
#include <QStringList>

namespace corvana::host::test {

// An accessibility tree in memory: nodes by path, what the hit test answers
// and which calls it accepts; it records the actions performed.
class FakeAccessibilityTree : public AccessibilityTree
{
public:
    struct Node
    {
        std::optional<QString> role;
        QString parent;
        QStringList children;
        std::optional<QPointF> value;
        std::optional<QPointF> position;
        bool valueSettable = false;
        // When unset, an accepted action succeeds but leaves the value alone, like a view that
        // does not move.
        std::optional<QPointF> valueAfterAction; // what an accepted action scrolls to
    };

    QHash<QString, Node> nodes;
    // Given for whatever point and process id is asked; unset means nothing was hit.
    std::optional<QString> hit;
    QHash<qint64, QString> applications;
    QStringList acceptedActions; // every other action is refused
    int refuseActionNumber = 0;  // the n-th action (from 1) is refused; 0: none
    QStringList performed;
    QList<QPointF> valuesSet;

    static AccessibleElement element(const QString &path) { return {QStringLiteral("fake"), path}; }

    // Children keep the order in which they were added. A parent not yet in the table is created
    // without a role. The returned reference is only good until the next insertion, so set the
    // node's fields before adding another.
    Node &add(const QString &path, const QString &parent = {}, std::optional<QString> role = QStringLiteral("AXGroup"))
    {
        Node &node = nodes[path];
        node.role = std::move(role);
        node.parent = parent;
        if (!parent.isEmpty())
            nodes[parent].children.append(path);
        // Looked up again because nodes[parent] may have inserted an entry, and inserting into a
        // QHash can invalidate the earlier reference.
        return nodes[path];
    }

    std::optional<AccessibleElement> elementAtPoint(QPointF, qint64) override
    {
        return hit ? std::optional(element(*hit)) : std::nullopt;
    }
    std::optional<AccessibleElement> applicationElement(qint64 pid) override
    {
        return applications.contains(pid) ? std::optional(element(applications.value(pid))) : std::nullopt;
    }
    std::optional<AccessibleElement> parent(const AccessibleElement &of) override
    {
        // An unknown path yields a default Node with an empty parent, so it answers like a root.
        const QString up = nodes.value(of.path).parent;
        return up.isEmpty() ? std::nullopt : std::optional(element(up));
    }
    std::optional<QString> role(const AccessibleElement &of) override
    {
        return nodes.contains(of.path) ? nodes.value(of.path).role : std::nullopt;
    }
    std::optional<QList<AccessibleElement>> children(const AccessibleElement &of) override
    {
        // An unknown element gives no list at all, while a known leaf gives an empty one.
        if (!nodes.contains(of.path))
            return std::nullopt;
        QList<AccessibleElement> list;
        for (const QString &child : nodes.value(of.path).children)
            list.append(element(child));
        return list;
    }
    std::optional<QPointF> pointValue(const AccessibleElement &of, const QString &attribute) override
    {
        const Node node = nodes.value(of.path);
        if (attribute == QLatin1String("AXValue"))
            return node.value;
        if (attribute == QLatin1String("AXPosition"))
            return node.position;
        return std::nullopt;
    }
    bool setPointValue(const AccessibleElement &of, const QString &attribute, QPointF to) override
    {
        Node &node = nodes[of.path];
        // Only AXValue can be set, and only where the test allowed it; a refused attempt is not
        // logged.
        if (attribute != QLatin1String("AXValue") || !node.valueSettable)
            return false;
        node.value = to;
        valuesSet.append(to);
        return true;
    }
    bool performAction(const AccessibleElement &of, const QString &action) override
    {
        // Logged before the decision, so refused actions count too. With refuseActionNumber 2, the
        // second call fails whatever its action is, and the third is judged by acceptedActions
        // again.
        performed.append(action);
        if ((refuseActionNumber > 0 && performed.size() == refuseActionNumber) || !acceptedActions.contains(action))
            return false;
        Node &node = nodes[of.path];
        // The value jumps to a fixed target, so repeating the action does not scroll further.
        if (node.valueAfterAction)
            node.value = node.valueAfterAction;
        return true;
    }
};

} // namespace corvana::host::test
