#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"

#include <functional>

namespace corvana {

// A painted glyph that runs a callback on a click (close icons, back arrows,
// clear and show/hide buttons). Its colour is a palette role unless fixed.
class IconButton : public Clickable
{
    Q_OBJECT
public:
    IconButton(Glyph glyph, int iconSize, QColor AppPalette::*role, QWidget *parent = nullptr);
    // A glyph that only shows (no clicks, no focus), sized like the text beside it.
    [[nodiscard]] static IconButton *mark(Glyph glyph, int iconSize, QColor AppPalette::*role, QWidget *parent);

    void setGlyph(Glyph glyph);
    void setOnTap(std::function<void()> onTap) { setAction(std::move(onTap)); }
    void setHitSize(QSize size);
    // A fixed look for both palettes (white glyph on a dark circle, say).
    void setFixedColors(const QColor &glyph, const QColor &circle);

    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QSize sizeHint() const override { return m_hitSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    int m_iconSize;
    QColor AppPalette::*m_role;
    QColor m_fixedGlyph;
    QColor m_circle;
    QSize m_hitSize;
};

} // namespace corvana
