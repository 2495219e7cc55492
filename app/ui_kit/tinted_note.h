#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QWidget>

namespace corvana {

class StyledLabel;

// A note inside a dialog: a rounded box tinted with a palette colour (info,
// warning, danger), its glyph in that colour and a wrapping text.
class TintedNote : public QWidget
{
    Q_OBJECT
public:
    TintedNote(Glyph glyph, QString text, QColor AppPalette::*tint, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QColor tint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    QColor AppPalette::*m_tint;
    StyledLabel *m_text = nullptr;
};

} // namespace corvana
