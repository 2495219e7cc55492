#pragma once

#include "app/ui_kit/glyph_icons.h"

#include <QWidget>

namespace corvana {

class StyledLabel;

// One fact line: a 16-pixel glyph in a colour of the caller's, 8 of gap and
// the text (13), with 4 above and below. The text wraps.
class IconTextRow : public QWidget
{
    Q_OBJECT
public:
    IconTextRow(Glyph glyph, QString text, QColor iconColor, QWidget *parent = nullptr);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor iconColor() const { return m_iconColor; }
    [[nodiscard]] QString text() const;

private:
    Glyph m_glyph;
    QColor m_iconColor;
    StyledLabel *m_text = nullptr;
};

} // namespace corvana
