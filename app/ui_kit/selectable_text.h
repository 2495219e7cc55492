#pragma once

#include "app/ui_kit/styled_label.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>

namespace corvana {

// A long plain text that wraps, painted from one QTextLayout, each line
// `lineHeight` times its own height tall, selectable with the mouse (drag,
// double-click for a word) and copied with the copy key or the context menu.
// A selectable or line-spaced QLabel keeps a text document and lays all of it
// out again for each size its layouts ask; here the text is shaped once and
// only broken into lines again at a new width.
class SelectableText : public QWidget
{
    Q_OBJECT
public:
    SelectableText(QString text, StyledLabel::StyleFn style, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    // The line height as a factor of each line's own height (1 by default).
    void setLineHeight(double factor);
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    [[nodiscard]] QColor textColor() const { return m_color; }

    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] bool hasSelectedText() const { return m_anchor != m_cursor; }
    void setSelection(int start, int length);
    void selectAll();
    // At the current width.
    [[nodiscard]] int lineCount() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyStyle();
    void invalidate();
    // The lines' total height at `width`. The text is shaped once; it is broken
    // into lines again for a width not measured lately, or when the lines
    // themselves are wanted (`needLines`: to draw, hit or measure them).
    int layOut(int width, bool needLines = true) const;
    void prepare(QTextLayout &layout) const;
    int breakLines(QTextLayout &layout, int width) const;
    // The narrowest width at which m_layout's lines, broken at `width`, come out the same.
    [[nodiscard]] qreal narrowestSameLines(int width) const;
    [[nodiscard]] int cursorAt(const QPoint &point) const;
    void copySelection() const;

    QString m_text;
    StyledLabel::StyleFn m_style;
    QColor m_color;
    double m_lineHeight = 1.0;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_selecting = false;
    mutable QTextLayout m_layout;
    mutable bool m_layoutReady = false;
    mutable QTextLayout m_measure; // heights at other widths, the drawn lines kept
    mutable bool m_measureReady = false;
    mutable int m_laidWidth = -1;
    mutable qreal m_sameLinesFrom = 0;
    mutable int m_laidHeight = 0;
    mutable QList<QPair<int, int>> m_heights; // (width, height), newest last
    mutable std::optional<QSize> m_hint;
    mutable std::optional<QSize> m_minimumHint;
};

} // namespace corvana
