#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QScrollArea>

namespace corvana {

class StyledLabel;

// A vertical scroll area as tall as its content up to `cap`; taller content
// scrolls inside it.
class CappedScroll : public QScrollArea
{
public:
    CappedScroll(QWidget *content, int cap, QWidget *parent = nullptr);
    [[nodiscard]] int cap() const { return m_cap; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int contentHeight() const;

    int m_cap;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = -1;
};

// One line of a card: a 14 glyph in a palette role, `gap`, and a 12 muted
// text (one line, or `maxLines` with an ellipsis).
[[nodiscard]] QWidget *cardGlyphLine(Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                                     int maxLines, QWidget *parent = nullptr);
// The text of such a line.
[[nodiscard]] QString cardLineText(const QWidget *line);

} // namespace corvana
