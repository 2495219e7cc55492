/*
 * Drives the selection overlay with synthetic mouse and wheel events and checks what it reports
 * through its callbacks and getters. A fixture holds a view over a plain grey image and counts
 * completions, confirmations and stroke changes. Most tests first drag out a locked selection and
 * then act on it, since painting, confirming and scroll pass-through depend on where that
 * selection lies. A few look at grabbed pixels or the size label's rectangle instead.
 */
#include "host_tests.h"

#include "host/editor/selection_overlay_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

using namespace corvana::host;

namespace {

// Mid-grey has a lightness of 128, so the dimmed outside, the blue border and the label can each
// be told apart from the untouched image.
QImage grey(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    return image;
}

// The callbacks capture this, so an instance must stay where it was constructed.
struct Overlay
{
    SelectionOverlayView view{grey(QSize(400, 300))};
    QList<QRectF> completed;
    int confirms = 0;
    int strokeChanges = 0;

    Overlay()
    {
        // The view gets the image's own size, so event positions and image coordinates match.
        view.resize(400, 300);
        view.onSelectionComplete = [this](const QRectF &rect) { completed.append(rect); };
        view.onConfirm = [this] { ++confirms; };
        view.onMosaicRectsChanged = [this] { ++strokeChanges; };
    }

    void send(QEvent::Type type, const QPointF &at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons still held after the event, so a release of the sole button
        // carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at), button == Qt::NoButton ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    // A whole gesture: press, a move to the halfway point, a move to the end and the release
    // there. The extra move gives strokes a point between their ends.
    void drag(const QPointF &from, const QPointF &to)
    {
        send(QEvent::MouseButtonPress, from);
        send(QEvent::MouseMove, (from + to) / 2);
        send(QEvent::MouseMove, to);
        send(QEvent::MouseButtonRelease, to);
    }

    // A locked selection of (50, 50, 100, 80).
    void select() { drag(QPointF(50, 50), QPointF(150, 130)); }
};

} // namespace

void OverlayTest::releaseCompletesOnlyAboveTenPoints_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("locked");
    // Both sides must exceed 10: exactly 10 in either direction discards the selection, however
    // long the other side is.
    QTest::newRow("10 × 30") << QSizeF(10, 30) << false;
    QTest::newRow("30 × 10") << QSizeF(30, 10) << false;
    QTest::newRow("11 × 11") << QSizeF(11, 11) << true;
    QTest::newRow("click") << QSizeF(0, 0) << false;
}

void OverlayTest::releaseCompletesOnlyAboveTenPoints()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, locked);
    Overlay o;
    const QPointF start(20, 20);
    o.drag(start, start + QPointF(size.width(), size.height()));
    QCOMPARE(o.view.isSelectionLocked(), locked);
    QCOMPARE(o.completed.size(), locked ? 1 : 0);
    // A discarded drag must leave no rectangle behind, as well as send no completion.
    QCOMPARE(o.view.currentSelectionRect().has_value(), locked);
    if (locked)
        QCOMPARE(o.completed.first(), QRectF(start, size));
}

void OverlayTest::dragDirectionDoesNotMatter()
{
    Overlay downRight;
    downRight.drag(QPointF(30, 40), QPointF(130, 90));
    Overlay upLeft;
    upLeft.drag(QPointF(130, 90), QPointF(30, 40));
    QCOMPARE(upLeft.completed, downRight.completed);
    // value(0) yields an empty rectangle if nothing completed, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(upLeft.completed.value(0), QRectF(30, 40, 100, 50));
}

void OverlayTest::strokesAreClampedAndStartInside()
{
    Overlay o;
    o.select();
    // The tool is switched after selecting, because with the mosaic tool active a drag paints
    // rather than selects.
    o.view.setActiveTool(EditorTool::mosaic);
    // A press outside the selection neither paints nor starts a new selection.
    o.drag(QPointF(10, 10), QPointF(20, 20));
    QVERIFY(o.view.currentMosaicStrokes().isEmpty());
    QCOMPARE(o.view.currentSelectionRect(), std::optional<QRectF>(QRectF(50, 50, 100, 80)));
    // Dragged out past the right edge: the points run along it.
    o.drag(QPointF(100, 100), QPointF(300, 290));
    QCOMPARE(o.view.currentMosaicStrokes().size(), 1);
    const MosaicStroke stroke = o.view.currentMosaicStrokes().first();
    // The end (300, 290) is clamped on each axis separately, to 150 and 130, which is the
    // selection's bottom-right corner.
    QCOMPARE(stroke.points.last(), QPointF(150, 130));
    for (const QPointF &point : stroke.points)
        QVERIFY(QRectF(50, 50, 100, 80).contains(point));
    // 14 is the brush radius when none has been set.
    QCOMPARE(stroke.radius, 14.0);
    // The change is reported once for the finished stroke, not for each of the moves within it.
    QCOMPARE(o.strokeChanges, 1);
}

void OverlayTest::doubleClickConfirmsSingleDoesNot()
{
    Overlay o;
    o.select();
    // A plain click inside a locked selection neither confirms it nor starts another.
    o.send(QEvent::MouseButtonPress, QPointF(80, 80));
    o.send(QEvent::MouseButtonRelease, QPointF(80, 80));
    QCOMPARE(o.confirms, 0);
    QVERIFY(o.view.isSelectionLocked());
    o.send(QEvent::MouseButtonDblClick, QPointF(80, 80));
    QCOMPARE(o.confirms, 1);
    // Outside the selection a double click does nothing.
    o.send(QEvent::MouseButtonDblClick, QPointF(300, 250));
    QCOMPARE(o.confirms, 1);
}

void OverlayTest::undoAndReset()
{
    Overlay o;
    o.select();
    o.view.undoLastMosaic();
    // Undo with no strokes changes nothing and so must not report a change.
    QCOMPARE(o.strokeChanges, 0);
    o.view.setActiveTool(EditorTool::mosaic);
    o.view.setBrushRadius(22);
    o.drag(QPointF(60, 60), QPointF(70, 70));
    o.drag(QPointF(120, 100), QPointF(130, 110));
    QCOMPARE(o.view.currentMosaicStrokes().size(), 2);
    o.view.undoLastMosaic();
    QCOMPARE(o.view.currentMosaicStrokes().size(), 1);
    // The stroke that began at (60, 60) is left, so undo took the newer one.
    QCOMPARE(o.view.currentMosaicStrokes().first().points.first(), QPointF(60, 60));
    // Two strokes painted and one undone make three reports.
    QCOMPARE(o.strokeChanges, 3);
    o.view.resetSelection();
    QVERIFY(o.view.currentMosaicStrokes().isEmpty());
    QVERIFY(!o.view.currentSelectionRect());
    // Reset drops the selection, the strokes and the tool, but the chosen brush radius outlives
    // it.
    QCOMPARE(o.view.activeTool(), EditorTool::selection);
    QCOMPARE(o.view.brushRadius(), 22.0);
}

void OverlayTest::tinySelectionDrawsButDoesNotComplete()
{
    Overlay o;
    // The drag is left open at 3 by 60 points so that the picture shows a selection in progress.
    // The release comes after the grab.
    o.send(QEvent::MouseButtonPress, QPointF(100, 100));
    o.send(QEvent::MouseMove, QPointF(103, 160));
    const QImage shot = o.view.grab().toImage();
    // Border (calibrated blue) on the selection's edge and a label below it.
    const QColor border = shot.pixelColor(100, 130);
    QVERIFY2(border.blue() > 200 && border.red() < 120, qPrintable(border.name()));
    QVERIFY(o.view.sizeLabelRect().has_value());
    // The sample point may hit the label's background or one of its glyphs, so either a very dark
    // or a very light pixel passes.
    const QColor label = shot.pixelColor(o.view.sizeLabelRect()->center().toPoint() + QPoint(-8, 0));
    QVERIFY2(label.lightness() < 60 || label.lightness() > 200, qPrintable(label.name()));
    // The outside is dimmed.
    QVERIFY(shot.pixelColor(300, 250).lightness() < 80);
    o.send(QEvent::MouseButtonRelease, QPointF(103, 160));
    QVERIFY(o.completed.isEmpty());
    QVERIFY(!o.view.currentSelectionRect());
}

void OverlayTest::sizeLabelAtTheEdges()
{
    Overlay bottom;
    bottom.drag(QPointF(100, 200), QPointF(200, 300));
    const QRectF above = *bottom.view.sizeLabelRect();
    // The selection ends at the view's bottom edge, leaving no room below, so the label sits at
    // least 4 above its top at y = 200. The 0.01 absorbs floating-point error.
    QVERIFY(above.bottom() <= 200 - 4 + 0.01);
    QCOMPARE(above.right(), 200.0);
    Overlay left;
    left.drag(QPointF(0, 50), QPointF(20, 100));
    const QRectF label = *left.view.sizeLabelRect();
    QVERIFY(label.width() > 20);
    // Aligned to the right edge at x = 20, a label wider than 20 would start left of the view, so
    // it is held at 0. Its top is 100 + 4.
    QCOMPARE(label.left(), 0.0);
    QCOMPARE(label.top(), 104.0);
}

void OverlayTest::passThroughScrollConsumedInsideOnly()
{
    Overlay o;
    o.select();
    int scrolls = 0;
    o.view.onLongCaptureScroll = [&] { ++scrolls; };
    const auto wheel = [&](const QPointF &at) {
        QWheelEvent event(at, o.view.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Cleared first, so that a true answer comes from the handling and not from the event's
        // initial state.
        event.setAccepted(false);
        QApplication::sendEvent(&o.view, &event);
        return event.isAccepted();
    };
    QVERIFY(!wheel(QPointF(80, 80)));
    QCOMPARE(scrolls, 0);
    o.view.setLongCapturePassThrough(true);
    QVERIFY(wheel(QPointF(80, 80)));
    QVERIFY(!wheel(QPointF(300, 250)));
    // Both wheel events reach the callback, though only the one inside the selection is accepted.
    // Before pass-through was on, none did.
    QCOMPARE(scrolls, 2);
    // Clicks go through too: no stroke, no new selection, no cancel.
    int cancels = 0;
    o.view.onCancel = [&] { ++cancels; };
    o.view.setActiveTool(EditorTool::mosaic);
    o.drag(QPointF(80, 80), QPointF(90, 90));
    // A right-button release is sent as well, since it must not cancel the capture in this mode.
    o.send(QEvent::MouseButtonRelease, QPointF(80, 80), Qt::RightButton);
    QCOMPARE(cancels, 0);
    QVERIFY(o.view.currentMosaicStrokes().isEmpty());
    QCOMPARE(o.view.currentSelectionRect(), std::optional<QRectF>(QRectF(50, 50, 100, 80)));
}
