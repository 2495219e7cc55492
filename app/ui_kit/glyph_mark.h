#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QWidget>

#include <functional>

namespace corvana {

// A glyph as a fixed-size widget; its colour is read from the palette on every paint.
class GlyphMark : public QWidget
{
    Q_OBJECT
public:
    using ColorFn = std::function<QColor(const AppPalette &)>;

    GlyphMark(Glyph glyph, int size, ColorFn color, QWidget *parent = nullptr);
    // A colour that stays the same in both palettes.
    GlyphMark(Glyph glyph, int size, QColor color, QWidget *parent = nullptr);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor color() const { return m_color(AppPalette::of(this)); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    ColorFn m_color;
};

} // namespace corvana
