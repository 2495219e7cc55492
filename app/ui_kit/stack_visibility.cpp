/*
 * Climbs from a widget towards its window and lets the nearest enclosing stack decide; stacks
 * further out are not asked.
 */
#include "app/ui_kit/stack_visibility.h"

#include <QStackedLayout>
#include <QWidget>

namespace corvana {

bool isInShownStackChild(const QWidget *widget)
{
    const QWidget *child = widget;
    while (child && !child->isWindow()) {
        const QWidget *parent = child->parentWidget();
        if (!parent)
            break;
        // A QStackedWidget lays its pages out with a QStackedLayout as well.
        if (auto *stack = qobject_cast<const QStackedLayout *>(parent->layout())) {
            const int index = stack->indexOf(const_cast<QWidget *>(child));
            // A child the layout does not hold has index -1, and the climb goes on past this
            // parent.
            if (index >= 0)
                return stack->currentIndex() >= 0 && stack->currentIndex() == index;
        }
        child = parent;
    }
    return true;
}

} // namespace corvana
