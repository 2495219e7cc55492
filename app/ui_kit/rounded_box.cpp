#include "app/ui_kit/rounded_box.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <cmath>

namespace corvana {

namespace {

// The part of a rounded rectangle above (or below) the row `cut`: its two
// corners and straight sides down (or up) to the cut.
QPainterPath roundedBoxCap(const QRectF &r, qreal radius, bool top, qreal cut)
{
    QPainterPath path;
    const qreal d = 2 * radius;
    path.moveTo(r.left(), cut);
    if (top) {
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    } else {
        path.lineTo(r.left(), r.bottom() - radius);
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 180, 90);
        path.lineTo(r.right() - radius, r.bottom());
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 270, 90);
    }
    path.lineTo(r.right(), cut);
    path.closeSubpath();
    return path;
}

// The painter's rows on its device. Pieces of one box meet on whole device
// rows: where two met inside a row (a screen scaled by 1.5, a widget at an
// odd offset on it) both painted it at part coverage, a seam across the box.
struct RoundedBoxRows
{
    explicit RoundedBoxRows(const QPainter &p)
    {
        const QTransform t = p.deviceTransform();
        if (t.type() <= QTransform::TxScale && t.m22() > 0) {
            scale = t.m22();
            offset = t.dy();
        }
    }
    // The nearest device row's edge at or below (up: at or above) logical `y`.
    [[nodiscard]] qreal down(qreal y) const { return (std::ceil(y * scale + offset - 1e-6) - offset) / scale; }
    [[nodiscard]] qreal up(qreal y) const { return (std::floor(y * scale + offset + 1e-6) - offset) / scale; }
    [[nodiscard]] qreal rows(int count) const { return count / scale; }
    [[nodiscard]] int rowsOf(qreal logical) const { return qMax(1, qRound(logical * scale)); }

    qreal scale = 1;
    qreal offset = 0;
};

// Fewer rows per fill than the raster engine's threshold for its thread pool
// (a few spans a row).
constexpr int kRoundedBoxBand = 24;

void fillRoundedBoxBands(QPainter &p, const QRectF &rect, const QBrush &brush, int band)
{
    const RoundedBoxRows rows(p);
    const qreal step = rows.rows(rows.rowsOf(band));
    for (qreal y = rect.top(); y < rect.bottom();) {
        qreal next = qMin(rect.bottom(), rows.up(y + step));
        if (next <= y)
            next = qMin(rect.bottom(), y + step);
        p.fillRect(QRectF(rect.left(), y, rect.width(), next - y), brush);
        y = next;
    }
}

// A curved edge gives each row a span per pixel of its own coverage: a
// corner's rows go a few at a time.
constexpr int kRoundedBoxCurveRows = 4;

void fillRoundedBoxRows(QPainter &p, const QPainterPath &path, const QBrush &brush, qreal top, qreal bottom)
{
    const QRectF bounds = path.boundingRect();
    const RoundedBoxRows rows(p);
    const qreal step = rows.rows(rows.rowsOf(kRoundedBoxCurveRows));
    for (qreal y = rows.up(top); y < bottom; y += step) {
        p.save();
        p.setClipRect(QRectF(bounds.left() - 1, y, bounds.width() + 2, step), Qt::IntersectClip);
        p.fillPath(path, brush);
        p.restore();
    }
}

int roundedBoxBand(const QPainter &p)
{
    const qreal scale = qMax<qreal>(1, p.deviceTransform().m22());
    return qMax(4, int(kRoundedBoxBand / scale));
}

bool roundedBoxStroked(const QPen &pen)
{
    return pen.style() != Qt::NoPen && pen.widthF() > 0;
}

// Over what is there, a clear fill draws nothing (a button at rest).
bool roundedBoxClear(const QPainter &p, const QBrush &fill)
{
    return fill.style() == Qt::NoBrush
        || (fill.style() == Qt::SolidPattern && fill.color().alpha() == 0
            && p.compositionMode() == QPainter::CompositionMode_SourceOver);
}

} // namespace

void paintRoundedBoxSides(QPainter &p, const QRectF &box, const QBrush &fill, const QPen &pen, qreal top,
                          qreal bottom)
{
    const int band = roundedBoxBand(p);
    if (!roundedBoxClear(p, fill))
        fillRoundedBoxBands(p, QRectF(box.left(), top, box.width(), bottom - top), fill, band);
    if (roundedBoxStroked(pen)) {
        const qreal half = pen.widthF() / 2;
        fillRoundedBoxBands(p, QRectF(box.left() - half, top, 2 * half, bottom - top), pen.brush(), band);
        fillRoundedBoxBands(p, QRectF(box.right() - half, top, 2 * half, bottom - top), pen.brush(), band);
    }
}

void fillPathInCurveRows(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    const QRectF bounds = path.boundingRect();
    fillRoundedBoxRows(painter, path, brush, bounds.top(), bounds.bottom());
}

void paintRoundedBox(QPainter &p, const QRectF &box, qreal radius, const QBrush &fill, const QPen &pen)
{
    const bool stroked = roundedBoxStroked(pen);
    const qreal half = stroked ? pen.widthF() / 2 : 0;
    // Whole rows between the curved corners: there the box is straight.
    const RoundedBoxRows rows(p);
    const qreal capTop = rows.down(box.top() + radius + half);
    const qreal capBottom = rows.up(box.bottom() - radius - half);
    if (capBottom <= capTop || radius <= half) {
        // Short enough for the engine to keep on this thread.
        p.save();
        p.setPen(stroked ? pen : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        p.restore();
        return;
    }
    const bool clear = roundedBoxClear(p, fill);
    if (clear && !stroked)
        return;
    p.save();
    p.setPen(Qt::NoPen);
    if (!clear) {
        fillRoundedBoxRows(p, roundedBoxCap(box, radius, true, capTop), fill, box.top(), capTop);
        fillRoundedBoxRows(p, roundedBoxCap(box, radius, false, capBottom), fill, capBottom, box.bottom());
    }
    paintRoundedBoxSides(p, box, fill, pen, capTop, capBottom);
    if (stroked) {
        // The pen's ring: between the box grown and shrunk by half its width.
        const QRectF outer = box.adjusted(-half, -half, half, half);
        const QRectF inner = box.adjusted(half, half, -half, -half);
        for (const bool top : {true, false}) {
            const qreal cut = top ? capTop : capBottom;
            QPainterPath ring = roundedBoxCap(outer, radius + half, top, cut);
            ring.addPath(roundedBoxCap(inner, radius - half, top, cut));
            ring.setFillRule(Qt::OddEvenFill);
            fillRoundedBoxRows(p, ring, pen.brush(), top ? outer.top() : cut, top ? cut : outer.bottom());
        }
    }
    p.restore();
}

} // namespace corvana
