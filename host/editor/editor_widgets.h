#pragma once

#include "host/editor/screenshot_types.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

namespace corvana::host {

// The editor's own controls, painted here: the editor keeps the look of the
// captured desktop's tool panels whatever the application's palette.

enum class ToolGlyph { longCapture, mosaic, undo, cancel, confirm, directionVertical, directionHorizontal, play, pause };

// The editor's texts are sized in pixels, like the capture they sit on.
QFont pixelFont(int size, QFont::Weight weight = QFont::Normal);

// A borderless tool button with a drawn glyph, a tint and a backdrop.
class ToolGlyphButton : public QAbstractButton
{
    Q_OBJECT
public:
    ToolGlyphButton(ToolGlyph glyph, const QString &tip, QWidget *parent);

    void setTint(const QColor &tint);
    void setGlyph(ToolGlyph glyph);
    [[nodiscard]] ToolGlyph glyph() const { return m_glyph; }
    void setBackdrop(const QColor &backdrop);
    [[nodiscard]] QColor tint() const { return m_tint; }
    [[nodiscard]] QColor backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToolGlyph m_glyph;
    QColor m_tint;
    QColor m_backdrop = Qt::transparent;
};

// A dark dot of one brush size, ringed in blue while it is the current one.
class BrushDotButton : public QAbstractButton
{
    Q_OBJECT
public:
    BrushDotButton(int tag, int diameter, const QString &tip, QWidget *parent);

    [[nodiscard]] int tag() const { return m_tag; }
    void setRingWidth(qreal width);
    [[nodiscard]] qreal ringWidth() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag;
    qreal m_ring = 0;
};

// A recent customer: a grey pill, its text cut at the end.
class ChipButton : public QAbstractButton
{
    Q_OBJECT
public:
    ChipButton(int tag, const QString &title, QWidget *parent);

    [[nodiscard]] int tag() const { return m_tag; }
    [[nodiscard]] QString fullTitle() const { return m_title; }
    // The text as painted in the chip's width.
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] static QFont chipFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag;
    QString m_title;
};

// The stock drop shadow, blurred again only when the source's alpha changes.
// The stock effect blurs on every repaint, and the long-capture preview and
// status repaint on every frame while their outline stays the same; the pixels
// drawn are the stock effect's.
class CachedDropShadowEffect : public QGraphicsDropShadowEffect
{
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    [[nodiscard]] int shadowBlurCount() const { return m_blurCount; }

protected:
    void draw(QPainter *painter) override;

private:
    QImage m_shape;
    QImage m_shadow;
    qreal m_shadowRadius = -1;
    QPointF m_shadowOffset;
    QColor m_shadowColour;
    int m_blurCount = 0;
};

// A rounded white surface with a thin border: the toolbar and the brush panel.
class EditorSurface : public QWidget
{
    Q_OBJECT
public:
    EditorSurface(qreal radius, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

// The customer proposals under or over the field: one row per record in one
// paintEvent, the highlighted row kept in view (a list of 8 shows 4.5 rows).
class SuggestionDropdown : public QWidget
{
    Q_OBJECT
public:
    explicit SuggestionDropdown(const QList<CustomerSuggestion> &rows, QWidget *parent);

    void setHighlightedIndex(int index);
    [[nodiscard]] int highlightedIndex() const { return m_highlighted; }
    [[nodiscard]] int scrollOffset() const { return m_offset; }
    [[nodiscard]] int rowCount() const { return int(m_rows.size()); }
    // A row's rectangle in the list (scrolled); empty for an index outside it.
    [[nodiscard]] QRect rowRect(int index) const;
    [[nodiscard]] bool isRowVisible(int index) const;

    static const QColor highlightColour;

    std::function<void(int)> onRowClicked;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintRow(QPainter &painter, const CustomerSuggestion &row, const QRect &box, bool highlighted) const;

    QList<CustomerSuggestion> m_rows;
    int m_highlighted = -1;
    int m_offset = 0;
};

} // namespace corvana::host
