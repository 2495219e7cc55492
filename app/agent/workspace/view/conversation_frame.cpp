/*
 * Builds painters that draw a rounded box from palette roles, looking up the colours at each
 * paint.
 */
#include "app/agent/workspace/view/conversation_frame.h"

#include "app/agent/workspace/cards/card_parts.h"

namespace corvana {

ConversationFrame::Painter ConversationFrame::rounded(double radius, QColor AppPalette::*fill, double fillAlpha,
                                                      QColor AppPalette::*border, double borderAlpha,
                                                      double borderWidth)
{
    // Captured by value, because the painter outlives this call.
    return [=](QPainter &p, const AppPalette &palette, const QRectF &rect) {
        // A pen straddles its path, so the box shrinks by half the border: width 0.6 gives 0.3 per
        // side.
        const double inset = border ? borderWidth / 2 : 0;
        const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
        // Banded: a translucent box of many rows would wake the raster thread pool.
        paintRoundedBox(p, box, radius, fill ? QBrush(withAlpha(palette.*fill, fillAlpha)) : QBrush(Qt::NoBrush),
                        border ? QPen(withAlpha(palette.*border, borderAlpha), borderWidth) : QPen(Qt::NoPen));
    };
}

} // namespace corvana
