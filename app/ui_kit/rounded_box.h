#pragma once

#include <QtGlobal>

class QBrush;
class QPainter;
class QPainterPath;
class QPen;
class QRectF;

namespace corvana {

// QPainter::drawRoundedRect(box, radius, radius) with `fill` and `pen`, drawn
// a few rows at a time: the raster engine hands a translucent fill of many
// rows to its thread pool, and waking it costs more than a box's fill.
void paintRoundedBox(QPainter &painter, const QRectF &box, qreal radius, const QBrush &fill, const QPen &pen);
// The straight rows of such a box, from `top` to `bottom` (whole rows between
// its curved corners): the fill and the pen's two sides, a few rows at a time.
void paintRoundedBoxSides(QPainter &painter, const QRectF &box, const QBrush &fill, const QPen &pen, qreal top,
                          qreal bottom);
// QPainter::fillPath, a few rows at a time (for small curved shapes).
void fillPathInCurveRows(QPainter &painter, const QPainterPath &path, const QBrush &brush);

} // namespace corvana
