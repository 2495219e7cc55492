#pragma once

#include <QList>
#include <QWidget>

namespace corvana::test {

// A dialog body a test builds outside its frame. The action buttons its opener
// would hand to the frame's row stay with the body (hidden: they stand in no
// row), so they go when the body goes.
inline void keepActions(QWidget *body, const QList<QWidget *> &actions)
{
    for (QWidget *action : actions) {
        action->setParent(body);
        action->hide();
    }
}

} // namespace corvana::test
