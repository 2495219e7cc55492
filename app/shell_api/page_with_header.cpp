#include "app/shell_api/page_with_header.h"

#include <QWidget>

namespace corvana {

int headerBottomOf(const QWidget *header, const QWidget *page)
{
    return header && page ? header->mapTo(page, QPoint(0, header->height())).y() : 0;
}

int headerBottomIn(const QWidget *page, const QWidget *window)
{
    if (!page || !window)
        return 0;
    const QWidget *owner = page;
    const auto *headed = dynamic_cast<const PageWithHeader *>(page);
    // Full-window routes come wrapped (the window-drag area): the page is the child.
    if (!headed) {
        const auto children = page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (const QWidget *child : children) {
            if ((headed = dynamic_cast<const PageWithHeader *>(child))) {
                owner = child;
                break;
            }
        }
    }
    const int height = headed ? headed->headerHeight() : 0;
    if (height <= 0 || (owner != window && !window->isAncestorOf(owner)))
        return 0;
    return owner->mapTo(window, QPoint(0, height)).y();
}

} // namespace corvana
