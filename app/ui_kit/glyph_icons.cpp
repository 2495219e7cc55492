/*
 * Draws the line icons as vector shapes in a square of 24 by 24 units, with y pointing down, and
 * fits them to any target size. paintGlyph maps that square onto the caller's rectangle and hands
 * over to drawOn24, which holds the shape of each glyph. glyphIcon wraps the same drawing in a
 * QIcon, always in black, so that a glyph can travel wherever Qt expects an icon. paintTintedIcon
 * then uses only the opacity of such an icon and fills it with the wanted colour.
 */
#include "app/ui_kit/glyph_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <cmath>

namespace corvana {

namespace {

// The navigation glyphs stand at 18 px beside their labels; the full stroke
// makes them look bold there.
qreal strokeWidth(Glyph glyph)
{
    // Widths are in grid units and shrink with the glyph: at 18 px, 1.8 units give 1.35 px and 2.0
    // units give 1.5 px. A new glyph gets the full stroke unless it is listed here.
    switch (glyph) {
    case Glyph::robot:
    case Glyph::people:
    case Glyph::inventory:
    case Glyph::timeline:
    case Glyph::calendar:
    case Glyph::puzzle:
    case Glyph::hub:
    case Glyph::gear:
    case Glyph::moon:
    case Glyph::sun:
    case Glyph::chat:
    case Glyph::bell:
    case Glyph::workspaces:
    case Glyph::lock:
    case Glyph::externalLink:
    case Glyph::person:
    case Glyph::company:
    case Glyph::login:
    case Glyph::folderOff:
    case Glyph::logout:
    case Glyph::arrowForward:
    case Glyph::chip:
        return 1.8;
    default:
        return 2.0;
    }
}

// Drawn on a 24-unit grid like the usual line icon sets.
void drawOn24(QPainter &p, Glyph glyph, const QColor &color)
{
    // The pen scales with the painter, so a stroke keeps its proportion at any size. Round caps
    // reach half a stroke past the end points, which is why the shapes stay a little inside the 0
    // to 24 range.
    QPen pen(color, strokeWidth(glyph), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The cases change brush, pen and even the transform without undoing it; the save and restore
    // in paintGlyph clean up after them. There is no default, so a glyph without a case draws
    // nothing.
    switch (glyph) {
    case Glyph::checkCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // checkCircleFilled cuts out a tick through the same three points, so change both together
        // if they are to match.
        p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        break;
    case Glyph::warning: {
        QPainterPath path;
        path.moveTo(12, 3.5);
        path.lineTo(21.5, 20);
        path.lineTo(2.5, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // The dot is filled without a pen. With the 2.0 stroke left on, its radius would grow from
        // 1.2 to 2.2.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
        break;
    }
    case Glyph::errorOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
        break;
    case Glyph::infoOutline:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.7), 1.2, 1.2);
        break;
    case Glyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::search:
    case Glyph::searchOff:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        // The two search glyphs share one drawing, and only the "off" one gets the slash. The eye
        // pair below works the same way.
        if (glyph == Glyph::searchOff)
            p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Glyph::eye:
    case Glyph::eyeOff: {
        QPainterPath path;
        path.moveTo(2.5, 12);
        // A quadratic curve goes only halfway towards its control point: the upper lid peaks at y
        // = 7.25, not 2.5, and the lower one at 16.75. That leaves room for the pupil, which spans
        // 9 to 15.
        path.quadTo(12, 2.5, 21.5, 12);
        path.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (glyph == Glyph::eyeOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Glyph::arrowBack:
        p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 5.5), QPointF(4.5, 12), QPointF(11, 18.5)}));
        break;
    case Glyph::chevronLeft:
        p.drawPolyline(QPolygonF({QPointF(15, 5.5), QPointF(8.5, 12), QPointF(15, 18.5)}));
        break;
    case Glyph::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(15.5, 12), QPointF(9, 18.5)}));
        break;
    case Glyph::refresh: {
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. This arc
        // starts at 60 degrees and covers 300, leaving a gap at the upper right.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
        // The arrow tip sits where the arc starts, at 60 degrees on the radius of 7.5: about
        // (15.75, 5.5). The sine is subtracted because y points down.
        const QPointF tip(12 + 7.5 * std::cos(M_PI / 3), 12 - 7.5 * std::sin(M_PI / 3));
        p.drawPolyline(QPolygonF({tip + QPointF(-4, -1.5), tip, tip + QPointF(-0.5, 4)}));
        break;
    }
    case Glyph::brokenImage:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 15), QPointF(8, 11), QPointF(11, 14), QPointF(13, 12),
                                  QPointF(16, 15), QPointF(20.5, 10.5)}));
        p.drawLine(QPointF(5, 19), QPointF(19, 5));
        break;
    case Glyph::check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case Glyph::arrowDown:
        p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        break;
    case Glyph::arrowUp:
        p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 9), QPointF(17, 14)}));
        break;
    case Glyph::inbox:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 13), QPointF(8.5, 13), QPointF(10, 15.5), QPointF(14, 15.5),
                                  QPointF(15.5, 13), QPointF(20.5, 13)}));
        break;
    case Glyph::robot:
        p.drawRoundedRect(QRectF(4, 8, 16, 12), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 4.5));
        p.drawEllipse(QPointF(12, 3.5), 1.2, 1.2);
        p.drawEllipse(QPointF(9, 13), 1.3, 1.3);
        p.drawEllipse(QPointF(15, 13), 1.3, 1.3);
        p.drawLine(QPointF(9.5, 17), QPointF(14.5, 17));
        break;
    case Glyph::people:
        p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        // From 0 over 180 degrees is the upper half of the ellipse, so the shoulders end at the
        // middle of the rectangle, y = 19. The second figure's rectangle has its middle at 19 too,
        // which puts both on one baseline.
        p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 9), 2.6, 2.6);
        p.drawArc(QRectF(13, 15, 9, 8), 0, 180 * 16);
        break;
    case Glyph::inventory:
        p.drawRect(QRectF(3.5, 4, 17, 4.5));
        p.drawRect(QRectF(5, 8.5, 14, 11.5));
        p.drawLine(QPointF(10, 12), QPointF(14, 12));
        break;
    case Glyph::timeline:
        p.drawLine(QPointF(3, 17), QPointF(8, 11));
        p.drawLine(QPointF(8, 11), QPointF(13, 15));
        p.drawLine(QPointF(13, 15), QPointF(21, 6));
        p.drawEllipse(QPointF(8, 11), 1.6, 1.6);
        p.drawEllipse(QPointF(13, 15), 1.6, 1.6);
        break;
    case Glyph::calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        break;
    case Glyph::puzzle: {
        QPainterPath path;
        path.moveTo(5, 8);
        path.lineTo(9, 8);
        // arcTo counts in whole degrees, unlike drawArc, and a negative span runs clockwise. This
        // knob goes from the left of its square over the top to the right; the second one goes
        // from the top round the right side to the bottom.
        path.arcTo(QRectF(9, 5, 4, 4), 180, -180);
        path.lineTo(17, 8);
        path.lineTo(17, 12);
        path.arcTo(QRectF(17, 12, 4, 4), 90, -180);
        path.lineTo(17, 20);
        path.lineTo(5, 20);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::hub:
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 6; ++i) {
            // Subtracting 90 degrees points the first spoke straight up; the others follow in
            // steps of 60. Each spoke starts at radius 3, on the edge of the centre circle, and
            // ends at the middle of its dot at radius 8.
            const double a = qDegreesToRadians(60.0 * i - 90);
            const QPointF tip(12 + 8 * qCos(a), 12 + 8 * qSin(a));
            p.drawLine(QPointF(12 + 3 * qCos(a), 12 + 3 * qSin(a)), tip);
            p.drawEllipse(tip, 1.4, 1.4);
        }
        break;
    case Glyph::gear: {
        // Eight square teeth on one outline, so it reads as a gear down to 16 px.
        QPainterPath path;
        constexpr int teeth = 8;
        for (int i = 0; i < teeth; ++i) {
            // Each tooth has 45 degrees. Its flanks rise from radius 7.2 to 9.6 between -11 and -7
            // degrees and fall again between 7 and 11, which leaves 23 degrees of valley before
            // the next tooth. The four points must stay in order of angle, or the outline would
            // cross itself.
            const double base = 360.0 / teeth * i;
            const double pts[][2] = {{base - 11, 7.2}, {base - 7, 9.6}, {base + 7, 9.6}, {base + 11, 7.2}};
            for (int k = 0; k < 4; ++k) {
                const double a = qDegreesToRadians(pts[k][0]);
                const QPointF point(12 + pts[k][1] * qCos(a), 12 + pts[k][1] * qSin(a));
                // Only the very first point starts the path. The others are joined to it, so the
                // valleys are straight lines between neighbouring teeth and closeSubpath draws the
                // last one.
                if (i == 0 && k == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
        }
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case Glyph::moon: {
        QPainterPath path;
        path.moveTo(15, 4);
        // The outer arc runs counter-clockwise through the left side, from 60 to 300 degrees. The
        // next arc goes back up clockwise, also through its left side, and hollows out the
        // crescent. arcTo bridges the distance between the current point and the start of an arc
        // with a straight line.
        path.arcTo(QRectF(4, 4, 16, 16), 60, 240);
        path.arcTo(QRectF(9, 3, 12, 14), 250, -150);
        p.drawPath(path);
        break;
    }
    case Glyph::sun:
        p.drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // Eight rays, 45 degrees apart, run from radius 6.5 to 9, clear of the disc with its
            // radius of 4.
            const double a = qDegreesToRadians(45.0 * i);
            p.drawLine(QPointF(12 + 6.5 * qCos(a), 12 + 6.5 * qSin(a)), QPointF(12 + 9 * qCos(a), 12 + 9 * qSin(a)));
        }
        break;
    case Glyph::chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 4.5, 17, 12), 3, 3);
        p.drawPath(path);
        p.drawLine(QPointF(8, 16.5), QPointF(6.5, 20.5));
        p.drawLine(QPointF(6.5, 20.5), QPointF(12, 16.5));
        break;
    }
    case Glyph::bell: {
        QPainterPath path;
        path.moveTo(6, 17);
        path.lineTo(6, 11);
        // The dome starts at (6, 11), where the left side ends, passes over the top at y = 4 and
        // comes down at (18, 11).
        path.arcTo(QRectF(6, 4, 12, 14), 180, -180);
        path.lineTo(18, 17);
        p.drawPath(path);
        p.drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
        // Starting at 180 degrees and turning counter-clockwise gives the lower half of the
        // ellipse, so the clapper hangs below the rim.
        p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        break;
    }
    case Glyph::lock:
        p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        // The upper half of this ellipse ends at y = 9 on both sides. The two short lines carry
        // the shackle down to the top of the body at y = 11.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 11));
        p.drawLine(QPointF(16, 9), QPointF(16, 11));
        // With a round cap, a point is drawn as a dot as wide as the stroke. The windows of the
        // company glyph use the same effect.
        p.drawPoint(QPointF(12, 16));
        break;
    case Glyph::externalLink:
        p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(19, 5), QPointF(19, 11)}));
        p.drawLine(QPointF(19, 5), QPointF(11, 13));
        p.drawPolyline(QPolygonF({QPointF(16, 14), QPointF(16, 19), QPointF(5, 19), QPointF(5, 8), QPointF(10, 8)}));
        break;
    case Glyph::person:
        p.drawEllipse(QRectF(8, 4, 8, 8));
        p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
        break;
    case Glyph::company:
        p.drawRect(QRectF(5, 4, 9, 16));
        p.drawRect(QRectF(14, 10, 5, 10));
        for (qreal y : {8.0, 12.0, 16.0}) {
            p.drawPoint(QPointF(8, y));
            p.drawPoint(QPointF(11, y));
        }
        break;
    case Glyph::login:
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 20), QPointF(14, 20)}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(14, 12), QPointF(10, 16)}));
        break;
    case Glyph::folderOff:
        p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(4, 19), QPointF(20, 19), QPointF(20, 9), QPointF(11, 9),
                                  QPointF(9, 6), QPointF(5, 6)}));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case Glyph::logout:
        p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(5, 4), QPointF(5, 20), QPointF(10, 20)}));
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)}));
        break;
    case Glyph::arrowForward:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    case Glyph::chip:
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        p.drawRect(QRectF(10, 10, 4, 4));
        // Each pass draws one pin per side, so three values give twelve pins. They end at 6 and
        // 18, the edges of the body.
        for (qreal v : {9.0, 12.0, 15.0}) {
            p.drawLine(QPointF(v, 3), QPointF(v, 6));
            p.drawLine(QPointF(v, 18), QPointF(v, 21));
            p.drawLine(QPointF(3, v), QPointF(6, v));
            p.drawLine(QPointF(18, v), QPointF(21, v));
        }
        break;
    case Glyph::workspaces:
        p.drawEllipse(QPointF(8, 8), 3, 3);
        p.drawEllipse(QPointF(16, 8), 3, 3);
        p.drawEllipse(QPointF(12, 16), 3, 3);
        break;
    case Glyph::trophy: {
        QPainterPath cup;
        cup.moveTo(7, 4);
        cup.lineTo(17, 4);
        cup.lineTo(17, 9);
        // Clockwise from the right side through the bottom to the left: the cup's lowest point is
        // (12, 14), where the stem begins.
        cup.arcTo(QRectF(7, 4, 10, 10), 0, -180);
        cup.closeSubpath();
        p.drawPath(cup);
        // Both handles start at the top. The positive span turns through the left side and the
        // negative one through the right, so the two bulge away from the cup.
        p.drawArc(QRectF(3.5, 5, 5, 5), 90 * 16, 180 * 16);
        p.drawArc(QRectF(15.5, 5, 5, 5), 90 * 16, -180 * 16);
        p.drawLine(QPointF(12, 14), QPointF(12, 18));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    }
    case Glyph::clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case Glyph::photo:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 17), QPointF(9, 11.5), QPointF(13, 15.5), QPointF(15.5, 13),
                                  QPointF(20.5, 17.5)}));
        p.drawEllipse(QPointF(15.5, 8.5), 1.5, 1.5);
        break;
    case Glyph::eventAvailable:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.drawPolyline(QPolygonF({QPointF(8.5, 14.5), QPointF(11, 17), QPointF(15.5, 12.5)}));
        break;
    case Glyph::save: {
        QPainterPath path;
        path.moveTo(4, 4);
        path.lineTo(16.5, 4);
        path.lineTo(20, 7.5);
        path.lineTo(20, 20);
        path.lineTo(4, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.drawRect(QRectF(8, 4, 7, 4.5));
        p.drawEllipse(QPointF(12, 14.5), 2.5, 2.5);
        break;
    }
    case Glyph::document: {
        QPainterPath path;
        path.moveTo(6, 3.5);
        path.lineTo(14, 3.5);
        path.lineTo(18.5, 8);
        path.lineTo(18.5, 20.5);
        path.lineTo(6, 20.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(14, 3.5), QPointF(14, 8), QPointF(18.5, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(15.5, 13));
        p.drawLine(QPointF(9, 16.5), QPointF(15.5, 16.5));
        break;
    }
    case Glyph::chart:
        p.drawPolyline(QPolygonF({QPointF(3.5, 17), QPointF(9, 11), QPointF(13, 14.5), QPointF(20.5, 6.5)}));
        p.drawLine(QPointF(3.5, 20.5), QPointF(20.5, 20.5));
        break;
    case Glyph::taskAlt:
        // The ring leaves out 60 degrees around three o'clock, from 330 round to 30.
        p.drawArc(QRectF(3, 3, 18, 18), 30 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(8, 11.5), QPointF(11.5, 15), QPointF(20.5, 5.5)}));
        break;
    case Glyph::article:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawLine(QPointF(7.5, 8.5), QPointF(16.5, 8.5));
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        p.drawLine(QPointF(7.5, 15.5), QPointF(13, 15.5));
        break;
    case Glyph::flag: {
        p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 21));
        // The cloth is left open on its left side because the pole, drawn first, already closes it
        // there. The point at (15.5, 9) makes the notch.
        QPainterPath path;
        path.moveTo(5.5, 4.5);
        path.lineTo(18.5, 4.5);
        path.lineTo(15.5, 9);
        path.lineTo(18.5, 13.5);
        path.lineTo(5.5, 13.5);
        p.drawPath(path);
        break;
    }
    case Glyph::openInNew:
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5),
                                  QPointF(19.5, 13)}));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        p.drawLine(QPointF(19.5, 4.5), QPointF(11, 13));
        break;
    case Glyph::trash:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 17));
        p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 17));
        break;
    case Glyph::edit:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(15.5, 5), QPointF(19, 8.5),
                                 QPointF(8.5, 19)}));
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    case Glyph::phone: {
        QPainterPath path;
        path.moveTo(6, 3.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(11, 8);
        path.lineTo(8.5, 9.5);
        path.cubicTo(9.5, 12, 12, 14.5, 14.5, 15.5);
        path.lineTo(16, 13);
        path.lineTo(20.5, 14.5);
        path.lineTo(20.5, 18);
        path.cubicTo(20.5, 19.5, 19.5, 20.5, 18, 20.5);
        path.cubicTo(10, 20, 4, 14, 3.5, 6);
        // The last curve ends at the starting point, (6, 3.5), so the outline needs no
        // closeSubpath.
        path.cubicTo(3.5, 4.5, 4.5, 3.5, 6, 3.5);
        p.drawPath(path);
        break;
    }
    case Glyph::mail:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)}));
        break;
    case Glyph::add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::personAdd:
        p.drawEllipse(QPointF(9.5, 8), 3.5, 3.5);
        p.drawArc(QRectF(3, 14, 13, 12), 0, 180 * 16);
        p.drawLine(QPointF(19, 8), QPointF(19, 14));
        p.drawLine(QPointF(16, 11), QPointF(22, 11));
        break;
    case Glyph::badge:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawEllipse(QPointF(8.5, 11), 2, 2);
        p.drawLine(QPointF(6, 15.5), QPointF(11, 15.5));
        p.drawLine(QPointF(13.5, 10), QPointF(18, 10));
        p.drawLine(QPointF(13.5, 13.5), QPointF(18, 13.5));
        break;
    case Glyph::cloudOff: {
        QPainterPath path;
        path.moveTo(7, 18);
        path.cubicTo(3.5, 18, 2.5, 13.5, 5.5, 12);
        path.cubicTo(5.5, 7.5, 10.5, 5, 14, 7.5);
        // moveTo lifts the pen, so the cloud consists of two separate strokes with openings at the
        // upper right and along the bottom.
        path.moveTo(17, 10);
        path.cubicTo(21.5, 10.5, 22, 17.5, 17, 18);
        path.lineTo(11, 18);
        p.drawPath(path);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Glyph::sparkle: {
        // One large four-point star and a small one above it.
        auto star = [&p](QPointF c, qreal r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c.x(), c.y(), c.x() + r, c.y());
            path.quadTo(c.x(), c.y(), c.x(), c.y() + r);
            path.quadTo(c.x(), c.y(), c.x() - r, c.y());
            path.quadTo(c.x(), c.y(), c.x(), c.y() - r);
            p.drawPath(path);
        };
        star(QPointF(10, 13), 7.5);
        star(QPointF(18, 6), 3.5);
        break;
    }
    case Glyph::psychology: {
        // A head in profile with a small gear-like mark inside.
        QPainterPath head;
        // The path is not closed, so the neck stays open at the bottom between x = 9 and x = 15.
        // The profile faces right, with the nose at (20.5, 14.5).
        head.moveTo(9, 21);
        head.lineTo(9, 17.5);
        head.cubicTo(5.5, 16, 4, 13, 4.5, 10);
        head.cubicTo(5.5, 4, 13, 2, 17, 5.5);
        head.cubicTo(19.5, 7.5, 19.5, 10.5, 19, 12);
        head.lineTo(20.5, 14.5);
        head.lineTo(18.5, 15);
        head.lineTo(18.5, 17.5);
        head.cubicTo(18.5, 18.5, 17.5, 19, 16.5, 19);
        head.lineTo(15, 19);
        head.lineTo(15, 21);
        p.drawPath(head);
        p.drawEllipse(QPointF(12, 10), 2.2, 2.2);
        break;
    }
    case Glyph::checkCircleFilled: {
        // The tick is cut out of the disc, so it shows whatever lies below.
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath tick;
        tick.moveTo(8, 12.5);
        tick.lineTo(11, 15.5);
        tick.lineTo(16.5, 9);
        // Subtraction works on areas, and a bare polyline has none. The stroker first turns the
        // tick into a shape 2.2 units wide with round ends, which can then be taken out of the
        // disc.
        QPainterPathStroker stroker;
        stroker.setWidth(2.2);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(disc.subtracted(stroker.createStroke(tick)));
        break;
    }
    case Glyph::cancel:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case Glyph::trendingUp:
        p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(21, 7)}));
        p.drawPolyline(QPolygonF({QPointF(15, 7), QPointF(21, 7), QPointF(21, 13)}));
        break;
    case Glyph::lightbulb: {
        QPainterPath bulb;
        bulb.moveTo(9, 17);
        bulb.lineTo(9, 14.5);
        // Both halves mirror each other about x = 12: a point at x on the left has its partner at
        // 24 - x on the right. Edit them in pairs, or the bulb will look lopsided.
        bulb.cubicTo(6.5, 13, 5.5, 10.5, 6, 8.5);
        bulb.cubicTo(6.8, 5, 9.5, 3, 12, 3);
        bulb.cubicTo(14.5, 3, 17.2, 5, 18, 8.5);
        bulb.cubicTo(18.5, 10.5, 17.5, 13, 15, 14.5);
        bulb.lineTo(15, 17);
        bulb.closeSubpath();
        p.drawPath(bulb);
        p.drawLine(QPointF(9.5, 20.5), QPointF(14.5, 20.5));
        break;
    }
    case Glyph::copy:
        p.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2, 2);
        // The shapes are not filled, so a complete rear sheet would show through the front one.
        // Its outline therefore stops short of the front sheet on both sides.
        p.drawPolyline(QPolygonF({QPointF(15.5, 5), QPointF(15.5, 4.5), QPointF(14, 3.5), QPointF(5, 3.5),
                                  QPointF(3.5, 5), QPointF(3.5, 14), QPointF(5, 15.5), QPointF(5.5, 15.5)}));
        break;
    case Glyph::folder:
        p.drawPolygon(QPolygonF({QPointF(3.5, 6), QPointF(9.5, 6), QPointF(11.5, 8), QPointF(20.5, 8),
                                 QPointF(20.5, 19), QPointF(3.5, 19)}));
        break;
    case Glyph::star: {
        QPolygonF star;
        // Ten points, 36 degrees apart, alternate between the tips at radius 8.8 and the inner
        // corners at 3.8. The first is a tip pointing straight up.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 3.8 : 8.8;
            const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
            // The centre lies 0.8 below the middle because a five-pointed star reaches further up
            // than down. The tips then span about y = 4 to 19.9, which looks centred on the grid.
            star << QPointF(12 + r * std::cos(a), 12.8 + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    case Glyph::globe:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case Glyph::location: {
        QPainterPath path;
        path.moveTo(12, 21);
        // The left and right sides mirror each other about x = 12, and the last curve returns to
        // the point at (12, 21), which closes the pin.
        path.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
        path.cubicTo(5, 5.5, 8, 3, 12, 3);
        path.cubicTo(16, 3, 19, 5.5, 19, 9.5);
        path.cubicTo(19, 12.5, 17, 15.5, 12, 21);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    }
    case Glyph::category:
        p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(16.5, 10.5), QPointF(7.5, 10.5)}));
        p.drawEllipse(QPointF(17, 17), 3.5, 3.5);
        p.drawRect(QRectF(3.5, 13.5, 7, 7));
        break;
    case Glyph::receipt:
        // The lower edge zigzags between y = 21 and 19.5 like torn paper. A polyline does not
        // close itself, so the first point is repeated at the end.
        p.drawPolyline(QPolygonF({QPointF(5, 21), QPointF(5, 3), QPointF(19, 3), QPointF(19, 21), QPointF(16.5, 19.5),
                                  QPointF(14, 21), QPointF(12, 19.5), QPointF(10, 21), QPointF(7.5, 19.5),
                                  QPointF(5, 21)}));
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    case Glyph::editCalendar:
        // The page outline is left open at the lower right, from (20, 11) to (11, 20), to make
        // room for the pen drawn there.
        p.drawPolyline(QPolygonF({QPointF(11, 20), QPointF(4, 20), QPointF(4, 6), QPointF(20, 6), QPointF(20, 11)}));
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 7.5));
        p.drawLine(QPointF(16, 3.5), QPointF(16, 7.5));
        p.drawPolygon(QPolygonF({QPointF(13.5, 21), QPointF(14, 18.5), QPointF(18.5, 14), QPointF(20.5, 16),
                                 QPointF(16, 20.5)}));
        break;
    case Glyph::trendingDown:
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(9, 13), QPointF(13, 9), QPointF(21, 17)}));
        p.drawPolyline(QPolygonF({QPointF(15, 17), QPointF(21, 17), QPointF(21, 11)}));
        break;
    case Glyph::remove:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::music:
        p.drawLine(QPointF(9, 17.5), QPointF(9, 5));
        p.drawLine(QPointF(9, 5), QPointF(19, 3.5));
        p.drawLine(QPointF(19, 3.5), QPointF(19, 15.5));
        p.drawEllipse(QPointF(6.5, 17.5), 2.5, 2.5);
        p.drawEllipse(QPointF(16.5, 15.5), 2.5, 2.5);
        break;
    case Glyph::table:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(9.5, 9.5), QPointF(9.5, 19.5));
        break;
    case Glyph::slides:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 12), 2, 2);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
        p.drawLine(QPointF(8.5, 20.5), QPointF(15.5, 20.5));
        p.drawPolyline(QPolygonF({QPointF(7, 13), QPointF(10.5, 9.5), QPointF(13, 12), QPointF(17, 8)}));
        break;
    case Glyph::paperClip: {
        QPainterPath path;
        // One continuous wire winds inwards. Its bends narrow from 8.5 to 6 to 3.5 units, the
        // first and third turning clockwise through the bottom and the second over the top. arcTo
        // fills the small steps between the straight parts and the arcs.
        path.moveTo(16.5, 7);
        path.lineTo(16.5, 16.5);
        path.arcTo(QRectF(8, 12.5, 8.5, 8.5), 0, -180);
        path.lineTo(8, 6.5);
        path.arcTo(QRectF(8, 3, 6, 6), 180, -180);
        path.lineTo(14, 16);
        path.arcTo(QRectF(10.5, 14.25, 3.5, 3.5), 0, -180);
        path.lineTo(10.5, 7.5);
        p.drawPath(path);
        break;
    }
    case Glyph::microphone:
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // The lower half of this ellipse forms the holder. It touches bottom at (12, 17.5),
        // exactly where the stand begins.
        p.drawArc(QRectF(5.5, 6, 13, 11.5), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
        p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
        break;
    case Glyph::history:
        // A start of -200 degrees is the same as 160. Turning 330 degrees counter-clockwise from
        // there ends at 130, so a gap of 30 degrees stays open at the upper left, above the
        // arrowhead.
        p.drawArc(QRectF(4, 3.5, 17, 17), -200 * 16, 330 * 16);
        p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(4.6, 12.6), QPointF(7.8, 10.6)}));
        p.drawPolyline(QPolygonF({QPointF(12.5, 8), QPointF(12.5, 12.5), QPointF(15.5, 14.5)}));
        break;
    case Glyph::payment:
        p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 2, 2);
        p.drawLine(QPointF(2.5, 10), QPointF(21.5, 10));
        p.drawLine(QPointF(6, 14.5), QPointF(10, 14.5));
        break;
    case Glyph::moreHorizontal:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (qreal x : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(x, 12), 1.8, 1.8);
        break;
    case Glyph::wrench: {
        // Drawn upright, then turned so the open jaw points to the top right.
        p.save();
        // Moving the origin to the middle of the grid comes first, so the rotation turns about
        // that point and the coordinates below are relative to it. With y pointing down, 45
        // degrees is a clockwise turn: (0, -10) lands at about (7.1, -7.1).
        p.translate(12, 12);
        p.rotate(45);
        p.drawPolygon(QPolygonF({QPointF(-1.5, -10.5), QPointF(-1.5, -7), QPointF(1.5, -7), QPointF(1.5, -10.5),
                                 QPointF(4, -9.5), QPointF(4.6, -6), QPointF(2, -3.5), QPointF(2, 9),
                                 QPointF(0, 10.8), QPointF(-2, 9), QPointF(-2, -3.5), QPointF(-4.6, -6),
                                 QPointF(-4, -9.5)}));
        p.restore();
        break;
    }
    case Glyph::addressBook:
        p.drawRoundedRect(QRectF(5.5, 3, 14, 18), 2, 2);
        p.drawEllipse(QPointF(12.5, 9.5), 2.5, 2.5);
        // The arc runs from 20 to 160 degrees, the same distance on either side of the top, and
        // gives flatter shoulders than a full half ellipse.
        p.drawArc(QRectF(8.5, 13.5, 8, 7), 20 * 16, 140 * 16);
        // The three binding marks cross the left edge of the cover, which lies at x = 5.5.
        for (qreal y : {7.0, 12.0, 17.0})
            p.drawLine(QPointF(3.5, y), QPointF(6.5, y));
        break;
    case Glyph::openBook:
        // Each half of the book is the mirror image of the other about x = 12, and both start and
        // end on the spine.
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(7.5, 5), QPointF(2.5, 5), QPointF(2.5, 18),
                                  QPointF(7.5, 18), QPointF(12, 20)}));
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(16.5, 5), QPointF(21.5, 5), QPointF(21.5, 18),
                                  QPointF(16.5, 18), QPointF(12, 20)}));
        p.drawLine(QPointF(12, 7), QPointF(12, 20));
        break;
    case Glyph::bulletedList:
        // The lines must come before the bullets, because the pen is switched off for the bullets
        // and stays off.
        for (qreal y : {6.5, 12.0, 17.5})
            p.drawLine(QPointF(9, y), QPointF(20.5, y));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (qreal y : {6.5, 12.0, 17.5})
            p.drawEllipse(QPointF(4.5, y), 1.6, 1.6);
        break;
    case Glyph::notePen:
        p.drawLine(QPointF(3.5, 6), QPointF(15, 6));
        p.drawLine(QPointF(3.5, 10.5), QPointF(15, 10.5));
        p.drawLine(QPointF(3.5, 15), QPointF(9, 15));
        p.drawPolygon(QPolygonF({QPointF(11.5, 21), QPointF(12, 18.5), QPointF(18.5, 12), QPointF(20.5, 14),
                                 QPointF(14, 20.5)}));
        break;
    case Glyph::checklist:
        p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(5, 8), QPointF(8, 5)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 13.5), QPointF(5, 15), QPointF(8, 12)}));
        p.drawLine(QPointF(11, 6.5), QPointF(20.5, 6.5));
        p.drawLine(QPointF(11, 13.5), QPointF(20.5, 13.5));
        p.drawLine(QPointF(11, 19.5), QPointF(20.5, 19.5));
        p.drawLine(QPointF(4, 19.5), QPointF(7.5, 19.5));
        break;
    case Glyph::hourglass:
        p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
        p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
        p.drawPolyline(QPolygonF({QPointF(7.5, 3.5), QPointF(7.5, 7), QPointF(12, 12), QPointF(16.5, 7),
                                  QPointF(16.5, 3.5)}));
        p.drawPolyline(QPolygonF({QPointF(7.5, 20.5), QPointF(7.5, 17), QPointF(12, 12), QPointF(16.5, 17),
                                  QPointF(16.5, 20.5)}));
        break;
    case Glyph::stop:
        // The pen stays on here, so the filled square grows by half a stroke on each side: 7 to 17
        // is seen as 6 to 18. In the play glyph below, the round joins of the pen also soften the
        // corners of the triangle.
        p.setBrush(color);
        p.drawRoundedRect(QRectF(7, 7, 10, 10), 1.5, 1.5);
        break;
    case Glyph::play:
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
        break;
    case Glyph::pauseCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        break;
    case Glyph::bolt:
        p.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(5.5, 13.5), QPointF(11.5, 13.5), QPointF(10.5, 21.5),
                                 QPointF(18.5, 10.5), QPointF(12.5, 10.5)}));
        break;
    case Glyph::timerOff:
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Glyph::buildCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(9, 15), QPointF(13.5, 10.5));
        p.drawEllipse(QPointF(14.5, 9.5), 2, 2);
        break;
    case Glyph::verifiedUser: {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(19.5, 5.5);
        shield.lineTo(19.5, 11);
        shield.cubicTo(19.5, 16, 16, 19.5, 12, 21.5);
        shield.cubicTo(8, 19.5, 4.5, 16, 4.5, 11);
        shield.lineTo(4.5, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    case Glyph::thumbUp:
    case Glyph::thumbUpFilled:
    case Glyph::thumbDown:
    case Glyph::thumbDownFilled: {
        // Thumbs down is the same hand upside down. Shifting by 24 and then flipping the axis maps
        // y to 24 - y, so the top of the thumb at 3.5 ends up at 20.5. The transform lasts until
        // paintGlyph restores the painter.
        const bool down = glyph == Glyph::thumbDown || glyph == Glyph::thumbDownFilled;
        if (down) {
            p.translate(0, 24);
            p.scale(1, -1);
        }
        QPainterPath hand;
        hand.moveTo(8, 10);
        hand.lineTo(11.5, 3.5);
        hand.cubicTo(13.5, 3.5, 14.5, 5, 14, 7);
        hand.lineTo(13.5, 9.5);
        hand.lineTo(19, 9.5);
        hand.cubicTo(20.5, 9.5, 21.3, 10.8, 21, 12);
        hand.lineTo(19.2, 19);
        hand.cubicTo(18.9, 20, 18, 20.5, 17, 20.5);
        hand.lineTo(8, 20.5);
        hand.closeSubpath();
        // The brush stays set for the cuff rectangle too, so hand and cuff are filled together or
        // not at all.
        if (glyph == Glyph::thumbUpFilled || glyph == Glyph::thumbDownFilled)
            p.setBrush(color);
        p.drawPath(hand);
        p.drawRect(QRectF(3, 10, 3, 10.5));
        break;
    }
    case Glyph::route:
        p.drawEllipse(QPointF(6, 19), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 5), 2.5, 2.5);
        // The line starts at x = 8.5 and ends at 15.5, on the edges of the two circles with their
        // radius of 2.5, so it does not run into either of them.
        p.drawPolyline(QPolygonF({QPointF(8.5, 19), QPointF(15, 19), QPointF(15, 12), QPointF(9, 12), QPointF(9, 5),
                                  QPointF(15.5, 5)}));
        break;
    case Glyph::playCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The brush is set only after the ring has been drawn; otherwise the ring would be filled
        // and would hide the triangle.
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(16, 12), QPointF(10, 16)}));
        break;
    case Glyph::radioEmpty:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        break;
    case Glyph::analytics:
    case Glyph::assessment:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawLine(QPointF(8, 16.5), QPointF(8, 12));
        p.drawLine(QPointF(12, 16.5), QPointF(12, 7.5));
        p.drawLine(QPointF(16, 16.5), QPointF(16, 10));
        break;
    case Glyph::editNote:
        p.drawRoundedRect(QRectF(3.5, 3.5, 13, 17), 1.5, 1.5);
        p.drawLine(QPointF(6.5, 8), QPointF(13.5, 8));
        p.drawLine(QPointF(6.5, 12), QPointF(11, 12));
        p.drawPolygon(QPolygonF({QPointF(12.5, 20.5), QPointF(13, 18), QPointF(19, 12), QPointF(21, 14),
                                 QPointF(15, 20)}));
        break;
    case Glyph::compareArrows:
        p.drawLine(QPointF(3.5, 8.5), QPointF(18, 8.5));
        p.drawPolyline(QPolygonF({QPointF(15, 5.5), QPointF(18, 8.5), QPointF(15, 11.5)}));
        p.drawLine(QPointF(20.5, 15.5), QPointF(6, 15.5));
        p.drawPolyline(QPolygonF({QPointF(9, 12.5), QPointF(6, 15.5), QPointF(9, 18.5)}));
        break;
    case Glyph::helpOutline: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath hook;
        // The hook is drawn while the brush is still empty. QPainter fills an open path as if it
        // were closed, so a colour brush would turn the curve into a blob.
        hook.moveTo(9.3, 9.6);
        hook.cubicTo(9.3, 6.4, 14.7, 6.4, 14.7, 9.6);
        hook.cubicTo(14.7, 11.6, 12, 11.8, 12, 14);
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.9), 1.2, 1.2);
        break;
    }
    }
}

// Lets a QIcon draw a glyph at whatever size is asked for, instead of holding fixed pixmaps. Mode
// and state are ignored, so a disabled or selected icon looks the same as a normal one. The black
// is plain ink; paintTintedIcon replaces it with the real colour.
class GlyphIconEngine : public QIconEngine
{
public:
    explicit GlyphIconEngine(Glyph glyph) : m_glyph(glyph) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        paintGlyph(*painter, m_glyph, rect, Qt::black);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new QPixmap has undefined contents. Without this fill, stray pixels could show around
        // the strokes and would count as opaque when the icon is tinted.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pm;
    }

    // QIcon asks for a copy of the engine when it has to detach from a shared one. The glyph is
    // the whole state, so a new engine for the same glyph is a complete copy.
    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph); }

private:
    Glyph m_glyph;
};

} // namespace

// The caller's pen, brush, transform and render hints are back in place afterwards. Width and
// height are scaled separately, so a rectangle that is not square stretches both the glyph and its
// strokes; pass a square one to keep the proportions.
void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shift must come before the scaling, so that it counts in the caller's units. For an 18
    // px square at (10, 20) the scale is 0.75, and the grid's middle (12, 12) lands at (19, 29).
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    drawOn24(painter, glyph, color);
    painter.restore();
}

// The QIcon takes ownership of the engine and deletes it, so nothing has to be freed by the
// caller.
QIcon glyphIcon(Glyph glyph)
{
    return QIcon(new GlyphIconEngine(glyph));
}

// Uses the icon as a stencil: its own colours are dropped and only its opacity counts. This suits
// one-colour glyphs, while a picture with several colours would come out as a flat silhouette.
void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRectF &rect, const QColor &color)
{
    if (icon.isNull() || rect.isEmpty())
        return;
    // The icon is rendered at the device's real resolution: an 18 by 18 rectangle on a screen with
    // ratio 2 asks for 36 by 36 pixels. A painter without a device falls back to a ratio of 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize px = (rect.size() * dpr).toSize();
    // Already in device pixels: without the explicit ratio QIcon scales the size
    // by the screen's once more, and the glyph filled only a corner of its rect.
    QPixmap pm = icon.pixmap(px, 1.0);
    if (pm.isNull())
        return;
    // Sized from the pixmap that came back, not from the size requested, because QIcon may return
    // a smaller one.
    QPixmap tinted(pm.size());
    tinted.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixmap is drawn below; a pixmap should not
        // be used as a source while a painter is still active on it.
        QPainter p(&tinted);
        p.drawPixmap(0, 0, pm);
        // SourceIn keeps the fill only where the pixmap already has opacity and multiplies the
        // two. Soft edges stay soft, empty areas stay empty, and a half-transparent colour gives a
        // half-transparent icon.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole pixmap, measured in its own pixels, is mapped onto the logical rectangle. If the
    // sizes do not match exactly, it is scaled, which is why the smooth transform hint is set.
    painter.drawPixmap(rect, tinted, QRectF(tinted.rect()));
    painter.restore();
}

} // namespace corvana
