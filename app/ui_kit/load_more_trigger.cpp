/*
 * Puts the given child, if there is one, into a column without margins or spacing, so wrapping
 * adds no gap.
 */
#include "app/ui_kit/load_more_trigger.h"

#include <QVBoxLayout>

namespace corvana {

LoadMoreTrigger::LoadMoreTrigger(Inputs inputs, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_child(child)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (child)
        column->addWidget(child);
}

} // namespace corvana
