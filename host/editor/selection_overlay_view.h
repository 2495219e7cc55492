/*
 * Declares a widget that keeps its editing state in private members and lets the owner read it
 * through inline getters. Results travel outwards through the public std::function members, which
 * the owner assigns after construction. Selection, tool, brush and stroke state live side by side
 * here, so a change to one mouse or key handler has to be weighed against the others that share
 * it.
 */
#pragma once

#include "host/editor/screenshot_types.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana::host {

// The editor's content: the frozen screenshot, the dimmed outside, the
// selection drag and, in mosaic mode, the redaction strokes, all drawn in one
// paintEvent. It reports to the window through its handlers only.
class SelectionOverlayView : public QWidget
{
    Q_OBJECT
public:
    SelectionOverlayView(const QImage &screenshot, QWidget *parent = nullptr);

    void resetSelection();
    void undoLastMosaic();

    [[nodiscard]] std::optional<QRectF> currentSelectionRect() const { return m_selection; }
    [[nodiscard]] bool isSelectionLocked() const { return m_locked; }
    // Returns a reference to the live member, so the contents follow later edits and the reference
    // ends with the widget. Copy the list to keep a snapshot.
    [[nodiscard]] const QList<MosaicStroke> &currentMosaicStrokes() const { return m_strokes; }
    [[nodiscard]] EditorTool activeTool() const { return m_tool; }
    void setActiveTool(EditorTool tool);
    [[nodiscard]] qreal brushRadius() const { return m_brushRadius; }
    // Only stores the value: the range is left to the caller, and no repaint is requested here.
    void setBrushRadius(qreal radius) { m_brushRadius = radius; }
    [[nodiscard]] bool longCapturePassThrough() const { return m_passThrough; }
    void setLongCapturePassThrough(bool on);
    // The size label's rectangle for the current selection (none without one).
    [[nodiscard]] std::optional<QRectF> sizeLabelRect() const;

    // The handlers start empty, and calling an empty std::function throws std::bad_function_call,
    // so each needs a test before its call unless the owner is sure to have set it.
    std::function<void(const QRectF &)> onSelectionComplete;
    std::function<void()> onCancel;
    std::function<void()> onConfirm;
    std::function<void()> onMosaicRectsChanged;
    std::function<void()> onLongCaptureScroll;

    static constexpr qreal completeMinimum = 10.0;
    static constexpr qreal drawMinimum = 2.0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    [[nodiscard]] bool usable() const;
    [[nodiscard]] bool completable() const;
    [[nodiscard]] QPointF clamped(const QPointF &point) const;
    void press(const QPointF &point, int clicks);
    void dragTo(const QPointF &point);
    void drawSizeLabel(QPainter &painter) const;
    void drawHintText(QPainter &painter) const;
    void drawMosaicHint(QPainter &painter) const;
    void drawStrokes(QPainter &painter) const;

    QImage m_screenshot;
    bool m_passThrough = false;
    std::optional<QPointF> m_start;
    std::optional<QPointF> m_end;
    bool m_dragging = false;
    std::optional<QRectF> m_selection;
    bool m_locked = false;
    EditorTool m_tool = EditorTool::selection;
    qreal m_brushRadius = 14.0;
    QList<MosaicStroke> m_strokes;
    QList<QPointF> m_currentStroke;
    bool m_brushActive = false;
};

} // namespace corvana::host
