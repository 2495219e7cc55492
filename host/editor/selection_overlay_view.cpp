/*
 * Draws the frozen screenshot with a dark veil and lets the user drag out one rectangle on it,
 * then paint redaction strokes inside it. Mouse events feed a small state machine: a press starts
 * a drag, moves stretch the selection, and the release either locks it or resets everything. Once
 * locked, presses paint strokes while the mosaic tool is on, and otherwise a double click
 * confirms. Decisions leave through optional callbacks, while paintEvent redraws from the same
 * members after each update(). In long-capture pass-through the mouse handlers ignore their events
 * and painting is reduced to the veil and the border.
 */
#include "host/editor/selection_overlay_view.h"

#include "host/editor/image_ops.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace corvana::host {

namespace {

const QColor kBorder = QColor::fromRgbF(0.18f, 0.63f, 1.0f);
const QColor kHintPill = QColor::fromRgbF(0.85f, 0.45f, 0.0f, 0.88f);

// Puts the corners in order, so a drag up or to the left still gives a positive size: (300, 200)
// and (100, 250) become x 100, y 200, 200 wide, 50 high.
QRectF spanOf(const QPointF &a, const QPointF &b)
{
    return QRectF(QPointF(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QSizeF(qAbs(a.x() - b.x()), qAbs(a.y() - b.y())));
}

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Text with a soft dark shadow one pixel below, readable on any screenshot.
void drawShadowedText(QPainter &painter, const QPointF &baseline, const QString &text, qreal shadowAlpha)
{
    painter.setPen(QColor(0, 0, 0, int(255 * shadowAlpha)));
    painter.drawText(baseline + QPointF(0, 1), text);
    painter.setPen(Qt::white);
    painter.drawText(baseline, text);
}

} // namespace

SelectionOverlayView::SelectionOverlayView(const QImage &screenshot, QWidget *parent)
    : QWidget(parent)
    , m_screenshot(screenshot)
{
    setObjectName(QStringLiteral("selectionOverlay"));
    setAccessibleName(QStringLiteral("截图选区"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Qt does not clear the background for this view, so every paint must cover all of it;
    // paintEvent does so by drawing the screenshot over the full rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Guards the drawing and hit tests that dereference m_selection. The comparison is strict: a side
// of exactly drawMinimum does not count.
bool SelectionOverlayView::usable() const
{
    return m_selection && m_selection->width() > drawMinimum && m_selection->height() > drawMinimum;
}

// The separate threshold for finishing a selection, checked on mouse release and on Enter.
bool SelectionOverlayView::completable() const
{
    return m_selection && m_selection->width() > completeMinimum && m_selection->height() > completeMinimum;
}

QPointF SelectionOverlayView::clamped(const QPointF &point) const
{
    if (!m_selection)
        return point;
    // With a selection from (100, 50) to (300, 150), the point (350, 20) becomes (300, 50). qBound
    // needs its lower bound first, which spanOf guarantees for dragged selections.
    return QPointF(qBound(m_selection->left(), point.x(), m_selection->right()),
                   qBound(m_selection->top(), point.y(), m_selection->bottom()));
}

// Strokes go together with the selection, as they only have meaning inside it. Clearing m_locked
// is what permits a new drag; the brush radius and pass-through stay as they are.
void SelectionOverlayView::resetSelection()
{
    m_start.reset();
    m_end.reset();
    m_selection.reset();
    m_dragging = false;
    m_locked = false;
    m_strokes.clear();
    m_currentStroke.clear();
    m_brushActive = false;
    m_tool = EditorTool::selection;
    update();
}

void SelectionOverlayView::undoLastMosaic()
{
    if (m_strokes.isEmpty())
        return;
    m_strokes.removeLast();
    update();
    if (onMosaicRectsChanged)
        onMosaicRectsChanged();
}

void SelectionOverlayView::setActiveTool(EditorTool tool)
{
    m_tool = tool;
    update();
}

void SelectionOverlayView::setLongCapturePassThrough(bool on)
{
    m_passThrough = on;
    update();
}

void SelectionOverlayView::press(const QPointF &point, int clicks)
{
    // Painting is tested before dragging and confirming, so with the mosaic tool a double click
    // inside the selection adds strokes and does not confirm. A press outside falls through to the
    // cases below.
    if (m_tool == EditorTool::mosaic && m_selection && m_selection->contains(point)) {
        m_currentStroke = {clamped(point)};
        m_brushActive = true;
        update();
        return;
    }
    if (!m_locked) {
        m_start = point;
        m_end = point;
        m_dragging = true;
        update();
        return;
    }
    // Reached with a locked selection only: a single click does nothing here, and a new rectangle
    // needs resetSelection first.
    if (clicks >= 2 && m_selection && m_selection->contains(point) && onConfirm)
        onConfirm();
}

void SelectionOverlayView::dragTo(const QPointF &point)
{
    m_end = point;
    if (m_start)
        m_selection = spanOf(*m_start, point);
}

void SelectionOverlayView::mousePressEvent(QMouseEvent *event)
{
    // In pass-through the overlay itself takes no click (its child views still do).
    if (m_passThrough) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton)
        press(event->position(), 1);
}

void SelectionOverlayView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_passThrough) {
        event->ignore();
        return;
    }
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so it
    // must go through press() too, or a quick second dab of the brush would be lost.
    if (event->button() == Qt::LeftButton)
        press(event->position(), 2);
}

void SelectionOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_passThrough) {
        event->ignore();
        return;
    }
    if (m_brushActive && m_selection) {
        // Clamping lets a stroke slide along the edge when the pointer leaves the selection,
        // instead of breaking off.
        m_currentStroke.append(clamped(event->position()));
        update();
        return;
    }
    if (m_dragging) {
        dragTo(event->position());
        update();
    }
}

void SelectionOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_passThrough) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (onCancel)
            onCancel();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_brushActive) {
        m_brushActive = false;
        // Read before the exchange below empties the list. That exchange also keeps drawStrokes
        // from painting the finished stroke a second time as the current one; the stored radius
        // makes it independent of later brush changes.
        const bool painted = !m_currentStroke.isEmpty();
        if (painted)
            m_strokes.append(MosaicStroke{std::exchange(m_currentStroke, {}), m_brushRadius});
        update();
        if (painted && onMosaicRectsChanged)
            onMosaicRectsChanged();
        return;
    }
    // Without a drag in progress, such as after a click on a locked selection, the release must
    // not complete the selection again.
    if (!m_dragging)
        return;
    m_dragging = false;
    // The release point is the final corner, even if no move event reported it.
    dragTo(event->position());
    update();
    if (completable()) {
        // Locked before the handler runs, so the handler already finds the selection in its final
        // state.
        m_locked = true;
        if (onSelectionComplete)
            onSelectionComplete(*m_selection);
    } else {
        resetSelection();
    }
}

void SelectionOverlayView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_R:
        resetSelection();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter reports the selection again through onSelectionComplete; it does not call
        // onConfirm.
        if (completable() && onSelectionComplete)
            onSelectionComplete(*m_selection);
        return;
    case Qt::Key_Escape:
        if (onCancel)
            onCancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SelectionOverlayView::wheelEvent(QWheelEvent *event)
{
    if (m_passThrough) {
        // Runs for a wheel turn anywhere on the view. Only one inside the selection is accepted;
        // the rest are ignored and so go on to the parent.
        if (onLongCaptureScroll)
            onLongCaptureScroll();
        if (usable() && m_selection->contains(event->position())) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

std::optional<QRectF> SelectionOverlayView::sizeLabelRect() const
{
    if (!usable())
        return std::nullopt;
    // Font and text must match those in drawSizeLabel, or the box will not fit what is drawn in
    // it. The int casts cut fractions: a width of 199.7 reads 199.
    const QFontMetricsF metrics(systemFont(11, QFont::Medium));
    const QString text = QString::number(int(m_selection->width())) + QStringLiteral(" × ")
        + QString::number(int(m_selection->height()));
    const QSizeF size = metrics.size(Qt::TextSingleLine, text) + QSizeF(10, 5);
    // Below the selection with right edges aligned; over the bottom edge of the
    // view it goes above, and at the left edge it starts with the selection.
    qreal x = m_selection->right() - size.width();
    qreal y = m_selection->bottom() + 4;
    if (x < 0)
        x = m_selection->left();
    // In a view 1080 high, a selection from 700 to 1070 with a label 18 high gives y = 1074, which
    // would end at 1092, so the label moves up to 700 - 18 - 4 = 678.
    if (y + size.height() > height())
        y = m_selection->top() - size.height() - 4;
    return QRectF(QPointF(x, y), size);
}

void SelectionOverlayView::drawSizeLabel(QPainter &painter) const
{
    const auto box = sizeLabelRect();
    if (!box)
        return;
    const QString text = QString::number(int(m_selection->width())) + QStringLiteral(" × ")
        + QString::number(int(m_selection->height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 191));
    painter.drawRoundedRect(*box, 3, 3);
    painter.setFont(systemFont(11, QFont::Medium));
    const QFontMetricsF metrics(painter.font());
    // drawText takes a baseline, not a top edge: in a box 19 high with a text height of 14 and an
    // ascent of 11, the baseline lies 2.5 + 11 = 13.5 below the top.
    const qreal baseline = box->top() + (box->height() - metrics.height()) / 2 + metrics.ascent();
    drawShadowedText(painter, QPointF(box->left() + 5, baseline), text, 1.0);
}

void SelectionOverlayView::drawHintText(QPainter &painter) const
{
    const QString text = QStringLiteral("拖动鼠标选择截图区域，按 ESC 取消");
    painter.setFont(systemFont(16, QFont::Medium));
    const QFontMetricsF metrics(painter.font());
    const QSizeF size = metrics.size(Qt::TextSingleLine, text);
    const QPointF topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    drawShadowedText(painter, topLeft + QPointF(0, metrics.ascent()), text, 0.8);
}

void SelectionOverlayView::drawMosaicHint(QPainter &painter) const
{
    const QString text = QStringLiteral("马赛克模式 · 在选区内自由涂抹");
    painter.setFont(systemFont(13, QFont::Medium));
    const QFontMetricsF metrics(painter.font());
    const QSizeF size = metrics.size(Qt::TextSingleLine, text);
    // The 28 extra pixels are 14 on each side, matching the text offset used below.
    const QRectF pill((width() - size.width() - 28) / 2, 20, size.width() + 28, size.height() + 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHintPill);
    painter.drawRoundedRect(pill, 12, 12);
    const qreal baseline = pill.top() + (pill.height() - metrics.height()) / 2 + metrics.ascent();
    drawShadowedText(painter, QPointF(pill.left() + 14, baseline), text, 0.8);
}

// Needs a selection; paintEvent calls it after usable() has held.
void SelectionOverlayView::drawStrokes(QPainter &painter) const
{
    if (m_strokes.isEmpty() && m_currentStroke.isEmpty())
        return;
    painter.save();
    // Stroke points are clamped but the brush has width, so a radius of 14 at the edge would spill
    // 14 pixels outside without the clip. The save and restore around it keep the clip off the
    // size label, which lies outside the selection.
    painter.setClipRect(*m_selection);
    painter.setBrush(QColor(0, 0, 0, int(255 * 0.95)));
    for (const MosaicStroke &stroke : m_strokes)
        drawBurnStroke(painter, stroke.points, stroke.radius);
    if (!m_currentStroke.isEmpty()) {
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.8)));
        drawBurnStroke(painter, m_currentStroke, m_brushRadius);
    }
    painter.restore();
}

void SelectionOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    // With the odd-even rule the area covered by both rectangles counts twice and stays unfilled,
    // which leaves the selection as a hole in the veil.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(rect());
    if (usable())
        outside.addRect(*m_selection);
    if (m_passThrough && usable()) {
        // The window's shape leaves the selection out, so the live window shows
        // there; transparency would be black without a compositor, so the shot
        // goes under the veil. Strokes stay out of the hole: frames would grab them.
        painter.drawImage(QRectF(rect()), m_screenshot);
        painter.fillPath(outside, QColor(0, 0, 0, int(255 * 0.3)));
    } else {
        painter.drawImage(QRectF(rect()), m_screenshot);
        // Returning here means that all code after the branches can dereference m_selection.
        if (!usable()) {
            painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.3)));
            drawHintText(painter);
            return;
        }
        painter.fillPath(outside, QColor(0, 0, 0, int(255 * 0.5)));
        drawStrokes(painter);
    }
    painter.setPen(QPen(kBorder, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*m_selection);
    if (m_passThrough)
        return;
    drawSizeLabel(painter);
    if (m_tool == EditorTool::mosaic)
        drawMosaicHint(painter);
}

} // namespace corvana::host

#include "moc_selection_overlay_view.cpp"
