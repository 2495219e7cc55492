#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QScrollArea>

namespace corvana {

class StyledLabel;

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

// One line of a card: a 14 glyph in a palette role, `gap`, and a 12 muted
// text (one line, or `maxLines` with an ellipsis).
[[nodiscard]] QWidget *cardGlyphLine(Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                                     int maxLines, QWidget *parent = nullptr);
// The same line laid out in `line` itself (no widget of its own).
void fillCardGlyphLine(QWidget *line, Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                       int maxLines);
// The text of such a line.
[[nodiscard]] QString cardLineText(const QWidget *line);

} // namespace corvana
