/*
 * Computes where the editor's floating parts go: the toolbar with its brush panel, the proposal
 * list, and long capture's sub-bar, preview and position marker. The functions are plain geometry
 * on their arguments and keep no state, so the same input gives the same place. Each tries its
 * places in a fixed order and ends in one that needs no room, so there is always an answer. QRect
 * and QRectF are mixed here: bottom() of a QRect is its last row, one less than its edge, while
 * that of a QRectF is the edge itself.
 */
#include "host/editor/editor_layout.h"

#include <QList>

#include <algorithm>

namespace corvana::host {

ToolbarPlacement placeEditingToolbar(const QRectF &selection, const QSize &window)
{
    const int w = window.width();
    const int h = window.height();
    // The left limit is applied last and so wins: a selection centred on x 200 gives 200 - 270 =
    // -70, raised to 10. In a window narrower than 560 the toolbar also starts at 10.
    const int x = std::max(10, std::min(w - kToolbarWidth - 10, int(selection.center().x()) - kToolbarWidth / 2));
    ToolbarPlacement placement;
    const qreal gapBelow = h - selection.bottom();
    int y = h - 10 - kToolbarHeight;
    // 96 is the gap of 8 plus the toolbar's 88. In a window 1080 high a selection ending at 900
    // leaves 180, so y is 908; one from 300 to 1000 leaves 80, so the toolbar goes above, at 204.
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
    // Rectangles that merely touch give 0, which the comparisons with 0 in computeDropdownOrigin
    // depend on.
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

    // Overlap decides before space does. With a field from 300 to 330, a list 200 high and a
    // window of 800, below spans 332 to 532 and above 98 to 298; a selection under the field that
    // meets only the lower one sends the list to 98. Equal overlaps, or a better side that does
    // not fit, go on to the space rule.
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
    // Above needs both conditions, so when both sides are short the list stays below.
    const bool shortBelow = windowHeight - field.bottom() < listHeight + 8;
    const bool roomAbove = field.top() >= listHeight + 8;
    return shortBelow && roomAbove ? aboveOrigin : belowOrigin;
}

QRect placeLongCaptureSubBar(const QRect &toolbar, bool toolbarAboveSelection)
{
    // The + 1 turns the toolbar's last row into its edge before the gap of 6: a toolbar at y 908
    // ends on row 995 and the sub-bar starts at 1002.
    const int y = toolbarAboveSelection ? toolbar.top() - 6 - kLongCaptureSubBarHeight : toolbar.bottom() + 1 + 6;
    return QRect(toolbar.left(), y, toolbar.width(), kLongCaptureSubBarHeight);
}

PreviewPlacement placeLongCapturePreview(const std::optional<QRect> &toolbar, const std::optional<QRect> &subBar,
                                         const QRectF &selection, const QSize &overlay)
{
    constexpr int margin = 12;
    constexpr int w = kLongCapturePreviewWidth;
    const int width = overlay.width();
    QList<QRectF> obstacles;
    if (toolbar)
        obstacles.append(QRectF(*toolbar));
    if (subBar)
        obstacles.append(QRectF(*subBar));
    // A selection at most 2 wide is neither an obstacle nor something to stand beside.
    const bool selectionCounts = selection.width() > 2;
    if (selectionCounts)
        obstacles.append(selection);
    // The order is the preference, and a side is listed only if the panel keeps 12 from the
    // overlay's edge there.
    QList<std::pair<double, QString>> candidates;
    if (toolbar) {
        const double right = toolbar->x() + toolbar->width() + margin;
        if (right + w <= width - margin)
            candidates.append({right, QStringLiteral("toolbar_right")});
        const double left = toolbar->x() - margin - w;
        if (left >= margin)
            candidates.append({left, QStringLiteral("toolbar_left")});
    }
    if (selectionCounts) {
        const double right = selection.right() + margin;
        if (right + w <= width - margin)
            candidates.append({right, QStringLiteral("selection_right")});
        const double left = selection.left() - margin - w;
        if (left >= margin)
            candidates.append({left, QStringLiteral("selection_left")});
    }
    // Added without a test, so the list is never empty and constLast() below is valid.
    candidates.append({double(width - w - margin), QStringLiteral("fallback")});
    const double y = std::max((overlay.height() - kLongCapturePreviewHeight) * 0.5, 12.0);
    for (const auto &[x, label] : std::as_const(candidates)) {
        const QRectF box(x, y, w, kLongCapturePreviewHeight);
        // Edges that only touch do not meet, as the frames' intersection has no area.
        const bool meets = std::any_of(obstacles.cbegin(), obstacles.cend(), [&box](const QRectF &obstacle) {
            const QRectF common = box.intersected(obstacle);
            return common.width() > 0 && common.height() > 0;
        });
        if (!meets)
            return {QRect(qRound(x), qRound(y), w, kLongCapturePreviewHeight), label, true};
    }
    const double x = candidates.constLast().first;
    return {QRect(qRound(x), qRound(y), w, kLongCapturePreviewHeight), QStringLiteral("fallback"), false};
}

double longCaptureMarkerBottom(double previewHeight, double selectionHeight, double total)
{
    // Share of the stitched length beyond the selection. For a preview of 420 and a selection of
    // 500, a total of 1000 gives 0.5 and a marker at 364 * 0.5 + 33 = 215. The test on `total`
    // also keeps the division off zero.
    double r = 0;
    if (total >= selectionHeight && total > 0)
        r = std::min((total - selectionHeight) / total, 1.0);
    return (previewHeight - 36 - 20) * (1 - r) + 36 - 3;
}

} // namespace corvana::host
