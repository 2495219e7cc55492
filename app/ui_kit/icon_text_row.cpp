/*
 * Lays out a top-aligned glyph beside a wrapping label; the glyph keeps the caller's colour in
 * both palettes, while the text colour is looked up in the palette.
 */
#include "app/ui_kit/icon_text_row.h"

#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>

namespace corvana {

IconTextRow::IconTextRow(Glyph glyph, QString text, QColor iconColor, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_iconColor(iconColor)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new GlyphMark(glyph, 16, iconColor, this), 0, Qt::AlignTop);
    m_text = new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); }, this);
    m_text->setWordWrap(true);
    // The stretch gives the text all the width the glyph leaves.
    row->addWidget(m_text, 1);
}

QString IconTextRow::text() const
{
    return m_text->plainText();
}

} // namespace corvana

#include "moc_icon_text_row.cpp"
