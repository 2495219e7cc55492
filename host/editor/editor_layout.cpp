#include "host/editor/editor_layout.h"

#include <algorithm>

namespace corvana::host {

ToolbarPlacement placeEditingToolbar(const QRectF &selection, const QSize &window)
{
    const int w = window.width();
    const int h = window.height();
    const int x = std::max(10, std::min(w - kToolbarWidth - 10, int(selection.center().x()) - kToolbarWidth / 2));
    ToolbarPlacement placement;
    const qreal gapBelow = h - selection.bottom();
    int y = h - 10 - kToolbarHeight;
    if (gapBelow - 96 >= 10) {
        y = int(selection.bottom()) + 8;
    } else if (selection.top() - 8 - kToolbarHeight >= 10) {
        y = int(selection.top()) - 8 - kToolbarHeight;
        placement.aboveSelection = true;
    }
    placement.panel = QRect(x, y, kToolbarWidth, kToolbarHeight);
    const int brushX = x + 368;
    const int brushY = placement.aboveSelection ? y - 6 - kBrushPanelHeight : y + kToolbarHeight + 6;
    placement.brushPanel = QRect(brushX, brushY, kBrushPanelWidth, kBrushPanelHeight);
    return placement;
}

namespace {

qreal overlapArea(const QRectF &a, const QRectF &b)
{
    const QRectF cut = a.intersected(b);
    return cut.isEmpty() ? 0.0 : cut.width() * cut.height();
}

} // namespace

DropdownOrigin computeDropdownOrigin(const QRectF &field, int listHeight, int listWidth, int windowHeight,
                                     const std::optional<QRectF> &selection)
{
    const qreal belowTop = field.bottom() + 2;
    const qreal aboveTop = field.top() - 2 - listHeight;
    const bool fitsBelow = belowTop + listHeight <= windowHeight - 10;
    const bool fitsAbove = aboveTop >= 10;
    const QRectF below(field.left(), belowTop, listWidth, listHeight);
    const QRectF above(field.left(), aboveTop, listWidth, listHeight);
    const DropdownOrigin belowOrigin{int(belowTop), false};
    const DropdownOrigin aboveOrigin{int(aboveTop), true};

    if (selection) {
        const qreal belowCover = overlapArea(below, *selection);
        const qreal aboveCover = overlapArea(above, *selection);
        if (fitsBelow && aboveCover > 0 && belowCover == 0)
            return belowOrigin;
        if (belowCover > 0 && aboveCover == 0 && fitsAbove)
            return aboveOrigin;
        if (fitsBelow && fitsAbove && belowCover > 0 && aboveCover > 0 && belowCover != aboveCover)
            return belowCover < aboveCover ? belowOrigin : aboveOrigin;
    }
    const bool shortBelow = windowHeight - field.bottom() < listHeight + 8;
    const bool roomAbove = field.top() >= listHeight + 8;
    return shortBelow && roomAbove ? aboveOrigin : belowOrigin;
}

} // namespace corvana::host
