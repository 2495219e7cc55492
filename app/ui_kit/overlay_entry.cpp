#include "app/ui_kit/overlay_entry.h"

#include <QEvent>

namespace corvana {

OverlayEntry::OverlayEntry(QWidget *context)
    : QWidget(overlayFor(context))
{
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

QWidget *OverlayEntry::overlayFor(QWidget *context)
{
    return context ? context->window() : nullptr;
}

void OverlayEntry::insert()
{
    relayout();
    show();
    raise();
}

bool OverlayEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvana
