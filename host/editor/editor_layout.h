#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

#include <QString>

#include <optional>

namespace corvana::host {

// Where the editing toolbar and its brush panel go, in the window's top-left
// coordinates (the panel is 540 × 88, the brush panel 104 × 36).
struct ToolbarPlacement
{
    QRect panel;
    QRect brushPanel;
    bool aboveSelection = false;
};

inline constexpr int kToolbarWidth = 540;
inline constexpr int kToolbarHeight = 88;
inline constexpr int kBrushPanelWidth = 104;
inline constexpr int kBrushPanelHeight = 36;

// Below the selection when 106 points remain under it, else above it when 106
// remain over it, else 10 from the bottom over its lower part; centred on the
// selection and kept 10 inside the window's sides. The brush panel sits on the
// side of the panel away from the selection.
[[nodiscard]] ToolbarPlacement placeEditingToolbar(const QRectF &selection, const QSize &window);

struct DropdownOrigin
{
    int top = 0;
    bool above = false;
};

inline constexpr int kDropdownRowHeight = 44;
inline constexpr int kDropdownMaxHeight = 200;

// The proposal list's top edge beside `field` (window coordinates, top-left):
// 2 points under or over it, on the side that keeps it off the selection,
// else the side with the smaller overlap, else below unless the space under
// the field is short and the space over it is not.
[[nodiscard]] DropdownOrigin computeDropdownOrigin(const QRectF &field, int listHeight, int listWidth, int windowHeight,
                                                   const std::optional<QRectF> &selection);

// Long capture's sub-bar: the toolbar's width, 34 high, 6 off the toolbar on
// the side away from the selection.
inline constexpr int kLongCaptureSubBarHeight = 34;
[[nodiscard]] QRect placeLongCaptureSubBar(const QRect &toolbar, bool toolbarAboveSelection);

// The preview panel (160 × 420): the first of beside the toolbar, beside the
// selection, then 12 from the right edge, that meets no obstacle; `label`
// names it, `clear` is false when even the last meets one.
inline constexpr int kLongCapturePreviewWidth = 160;
inline constexpr int kLongCapturePreviewHeight = 420;
struct PreviewPlacement
{
    QRect rect;
    QString label;
    bool clear = true;
};
[[nodiscard]] PreviewPlacement placeLongCapturePreview(const std::optional<QRect> &toolbar,
                                                       const std::optional<QRect> &subBar, const QRectF &selection,
                                                       const QSize &overlay);

// The position marker's distance from the preview's bottom edge: h − 23 while
// the stitched length is within the selection's, down toward 33 as it grows.
[[nodiscard]] double longCaptureMarkerBottom(double previewHeight, double selectionHeight, double total);

} // namespace corvana::host
