/*
 * Paints one glyph in a square widget; the fixed-colour constructor wraps its colour in a function
 * that ignores the palette, so painting takes the same path for both.
 */
#include "app/ui_kit/glyph_mark.h"

#include <QPainter>

namespace corvana {

GlyphMark::GlyphMark(Glyph glyph, int size, ColorFn color, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_color(std::move(color))
{
    setFixedSize(size, size);
}

GlyphMark::GlyphMark(Glyph glyph, int size, QColor color, QWidget *parent)
    : GlyphMark(glyph, size, [color](const AppPalette &) { return color; }, parent)
{
}

void GlyphMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlyph(p, m_glyph, rect(), color());
}

} // namespace corvana

#include "moc_glyph_mark.cpp"
