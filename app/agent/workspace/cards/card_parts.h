#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/rounded_box.h"
#include "app/ui_kit/text_styles.h"

#include <QFont>
#include <QImage>
#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <memory>

class QPainter;
class QTextLayout;

namespace corvana {

// A box as tall as its content up to `cap`; taller content scrolls inside
// it. The scroll area is made only once the content passes the cap: most
// cards never do, and a scroll area costs more than the card around it.
class CappedScroll : public QWidget
{
public:
    CappedScroll(QWidget *content, int cap, QWidget *parent = nullptr);
    [[nodiscard]] int cap() const { return m_cap; }
    [[nodiscard]] QWidget *content() const { return m_content; }
    // The scroll area once the content has passed the cap, else null.
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int contentWidth() const;
    [[nodiscard]] int contentHeight() const;
    void place();

    QWidget *m_content;
    QScrollArea *m_scroll = nullptr;
    int m_cap;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = -1;
};

// A card text wrapped to a width (at words, else anywhere), laid out once
// per width and font and drawn by the widget that shows it: a label per text
// costs more than the card around it.
class CardTextLines
{
public:
    explicit CardTextLines(QString text = {}) : m_text(std::move(text)) {}
    [[nodiscard]] const QString &text() const { return m_text; }
    // From `width` up the text stays on one line (its natural width is
    // `natural`): a layout there needs no line breaking.
    void setOneLineFrom(int width, int natural)
    {
        m_oneLineFrom = width;
        m_oneLineNatural = natural;
    }
    // The height at `width`: at most `maxLines` lines, the last one cut with
    // an ellipsis, when above 0; each line `lineHeight` times the font's
    // height when above 0, else its line spacing. An empty text is 0 high.
    int layout(const QFont &font, int width, int maxLines = 0, double lineHeight = 0);
    [[nodiscard]] int height() const { return m_height; }
    // The widest line as laid out.
    [[nodiscard]] int naturalWidth() const;
    [[nodiscard]] const QStringList &lines() const { return m_lines; }
    void draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const;

private:
    QString m_text;
    QFont m_font;
    int m_width = -1;
    int m_maxLines = 0;
    double m_lineHeight = 0;
    QStringList m_lines;
    int m_step = 0;
    int m_ascent = 0;
    int m_height = 0;
    mutable int m_natural = 0;
    int m_oneLineFrom = -1;
    int m_oneLineNatural = 0;
};

// The last few heights a text view gave, by width: layouts ask again and
// again, for a few widths in turn. New margins forget them.
class CardHeights
{
public:
    // The height kept for `width` under `margins`, else -1.
    [[nodiscard]] int find(int width, const QMargins &margins);
    void keep(int width, int height);
    void clear() { m_heights.clear(); }

private:
    QList<QPair<int, int>> m_heights; // (width, height), newest last
    QMargins m_margins;
};

// The width from which a one-line text needs no breaking: the larger of the
// font's advance and the line breaker's own measure, + 1 (both from one
// shaping); the advance with it.
struct CardOneLineWidth
{
    int from = 0;
    int advance = 0;
};
[[nodiscard]] CardOneLineWidth cardOneLineWidth(const QString &text, const QFont &font);

// A card text the widget paints itself, in a text style of the active
// palette; the style's font is re-read on theme change.
class CardStyledText : public QWidget
{
    Q_OBJECT
public:
    using StyleFn = std::function<TextStyle(const AppPalette &)>;
    [[nodiscard]] TextStyle currentStyle() const { return m_style(AppPalette::of(this)); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

protected:
    CardStyledText(const QString &text, StyleFn style, QWidget *parent);
    bool event(QEvent *event) override;
    // The style's font changed: what was measured with the old one goes
    // (the kept heights are gone already).
    virtual void fontChanged() = 0;
    [[nodiscard]] const QFont &styleFont() const { return m_font; }

    mutable CardHeights m_heights;

private:
    StyleFn m_style;
    QFont m_font;
};

// A plain card text painted by itself: the style's font and colour from the
// active palette, wrapped to the width it is given.
class CardTextView : public CardStyledText
{
    Q_OBJECT
public:
    CardTextView(const QString &text, StyleFn style, QWidget *parent = nullptr);
    void setLineHeight(double factor);
    void setMaxLines(int lines);
    // A `size` glyph in a palette role before the text (in a box 2 larger,
    // top aligned), `gap` from it: a line's mark without a widget of its own.
    void setLeadingGlyph(Glyph glyph, QColor AppPalette::*role, int size, int gap);
    [[nodiscard]] QString plainText() const { return m_lines.text(); }
    // The lines as drawn at the present width (cut ones end in an ellipsis).
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void fontChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The width of the text on one line, measured once per font.
    int oneLineWidth() const;

    Glyph m_glyph = Glyph::checkCircle;
    QColor AppPalette::*m_glyphRole = nullptr; // no glyph while null
    int m_glyphSize = 0;
    double m_lineHeight = 0;
    int m_maxLines = 0;
    mutable CardTextLines m_lines;
    mutable int m_oneLineWidth = -1;
    mutable int m_oneLineNatural = 0;
};

// A card paragraph painted by itself, laid out as a rich-text label with
// that line height lays it out (words kept whole, each line its own height
// times the factor): the same lines at the same places, without the label's
// text document, which costs more than the card around it.
class CardParagraphView : public CardStyledText
{
    Q_OBJECT
public:
    CardParagraphView(const QString &text, StyleFn style, double lineHeight, QWidget *parent = nullptr);
    ~CardParagraphView() override;
    [[nodiscard]] QString plainText() const { return m_text; }

    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void fontChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in `layout` at `width`; the height of its lines.
    int layOut(QTextLayout &layout, int width) const;
    // The height and the widest line's width of the text laid out at `width`.
    int textHeightAt(int width) const;
    int idealWidth(int width) const;

    QString m_text;
    double m_lineHeight;
    std::unique_ptr<QTextLayout> m_painted; // laid out at m_paintedWidth
    int m_paintedWidth = -1;
    mutable int m_hintWidth = -1;
};

// One line of a card: a 14 glyph in a palette role, `gap`, and a 12 muted
// text (one line, or `maxLines` with an ellipsis).
[[nodiscard]] QWidget *cardGlyphLine(Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                                     int maxLines, QWidget *parent = nullptr);
// The same line laid out in `line` itself (no widget of its own).
void fillCardGlyphLine(QWidget *line, Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                       int maxLines);
// The text of such a line.
[[nodiscard]] QString cardLineText(const QWidget *line);
// The view of a line's text: the line itself when it is one.
[[nodiscard]] const CardTextView *cardLineView(const QWidget *line);
// A line's text: 12, muted.
[[nodiscard]] TextStyle cardLineStyle(const AppPalette &palette);

// A small picture painted once per key (its size and colours in it) at
// `ratio` and copied from then on: glyphs, rings and a box's curved rows
// repeat across the cards of a chat, and rasterising a curve costs more than
// copying its pixels.
[[nodiscard]] QImage cardPicture(const QString &key, QSize size, qreal ratio,
                                 const std::function<void(QPainter &)> &paint);
// cardPicture at `painter`'s ratio (added to `key`); a null image when the
// ratio is fractional, where a copied picture would be resampled.
[[nodiscard]] QImage cardPictureFor(const QPainter &painter, const QString &key, QSize size,
                                    const std::function<void(QPainter &)> &paint);
// `paint` (over a `size` box) at `at`: copied from cardPictureFor's picture,
// or painted directly (antialiased, as the picture is) at a fractional ratio.
void drawCardPicture(QPainter &painter, QPointF at, const QString &key, QSize size,
                     const std::function<void(QPainter &)> &paint);
// The device pixel ratio `painter` paints at.
[[nodiscard]] qreal cardPaintRatio(const QPainter &painter);

} // namespace corvana
