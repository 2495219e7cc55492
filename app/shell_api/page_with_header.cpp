#include "app/shell_api/page_with_header.h"

#include "app/ui_kit/page_frame.h"

#include <QWidget>

namespace corvana {

namespace {

// A routed page built on PageFrame (the recycle bin, the import page, an
// error page) answers with the frame's header bar without saying so itself.
int frameHeaderBottom(const QWidget *page)
{
    const auto *frame = qobject_cast<const PageFrame *>(page);
    return frame && frame->header() && frame->header()->isVisible() ? headerBottomOf(frame->header(), frame) : 0;
}

} // namespace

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
    int height = headed ? headed->headerHeight() : frameHeaderBottom(page);
    // Full-window routes come wrapped (the window-drag area): the page is the child.
    if (!headed && height <= 0) {
        const auto children = page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (const QWidget *child : children) {
            headed = dynamic_cast<const PageWithHeader *>(child);
            height = headed ? headed->headerHeight() : frameHeaderBottom(child);
            if (headed || height > 0) {
                owner = child;
                break;
            }
        }
    }
    if (height <= 0 || (owner != window && !window->isAncestorOf(owner)))
        return 0;
    return owner->mapTo(window, QPoint(0, height)).y();
}

} // namespace corvana
