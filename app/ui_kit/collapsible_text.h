#pragma once

#include "app/ui_kit/styled_label.h"

#include <QString>
#include <QWidget>

namespace corvana {

class TextButton;

// A text that folds to six lines with an ellipsis and the toggle "展开" below
// it ("收起" once expanded) when it needs more at its width; shorter texts
// show whole, without a toggle. The line count is measured in the widget's
// own font and direction and kept until the text, font or width changes.
// Folded, only a prefix a few lines long is laid out: a record with a
// 100,000-character note opens without laying out the whole note.
class CollapsibleText : public QWidget
{
    Q_OBJECT
public:
    static constexpr int collapsedLines = 6;

    CollapsibleText(QString text, StyledLabel::StyleFn style, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // At the current width.
    [[nodiscard]] bool isCollapsible() const;
    // Folded, counted no further than two lines past the fold.
    [[nodiscard]] int lineCount() const;
    // The characters of the text laid out at the current width.
    [[nodiscard]] qsizetype laidOutLength() const;
    [[nodiscard]] TextButton *toggleButton() const { return m_toggle; }
    // The lines drawn now, as laid out (the last one elided while folded).
    [[nodiscard]] QStringList shownLines() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Measure
    {
        QString text;
        QString fontKey;
        int width = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QStringList lines;
        int lineHeight = 0;
        // The lines are all of the text's, not those of a folded prefix.
        bool whole = false;
        qsizetype laidOut = 0;
    };
    [[nodiscard]] const Measure &measure(int width) const;
    [[nodiscard]] int textHeight(int width) const;
    [[nodiscard]] int visibleLineCount(const Measure &m) const;
    void applyStyle();
    void refreshToggle();

    QString m_text;
    StyledLabel::StyleFn m_style;
    QColor m_color;
    bool m_expanded = false;
    mutable Measure m_measure;
    TextButton *m_toggle;
};

// The follow-up cards' name for the same text.
using ExpandableText = CollapsibleText;

} // namespace corvana
