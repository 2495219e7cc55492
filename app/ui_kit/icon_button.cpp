/*
 * Paints a glyph centred in a hit area that can be larger than the glyph, over an optional circle,
 * and leaves clicks and focus to Clickable. Colours are settled at paint time: a valid fixed glyph
 * colour wins over the palette role, and an invalid circle colour means no circle.
 */
#include "app/ui_kit/icon_button.h"

#include <QPainter>
#include <QPainterPath>

namespace corvana {

IconButton::IconButton(Glyph glyph, int iconSize, QColor AppPalette::*role, QWidget *parent)
    : Clickable({}, parent)
    , m_glyph(glyph)
    , m_iconSize(iconSize)
    , m_role(role)
    , m_hitSize(iconSize + 8, iconSize + 8)
{
    // A click leaves the focus where it was (a search field keeps typing).
    setActiveFocusPolicy(Qt::TabFocus);
    setFixedSize(m_hitSize);
}

IconButton *IconButton::mark(Glyph glyph, int iconSize, QColor AppPalette::*role, QWidget *parent)
{
    auto *icon = new IconButton(glyph, iconSize, role, parent);
    // Replaces the 8-pixel allowance of the constructor with 2, since a mark needs no room for
    // clicks.
    icon->setHitSize(QSize(iconSize + 2, iconSize + 2));
    icon->setFocusPolicy(Qt::NoFocus);
    // Mouse events go to whatever lies beneath, so a mark does not block clicks on its row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

void IconButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void IconButton::setHitSize(QSize size)
{
    // Kept along with the fixed size because sizeHint() reports it.
    m_hitSize = size;
    setFixedSize(size);
}

void IconButton::setFixedColors(const QColor &glyph, const QColor &circle)
{
    m_fixedGlyph = glyph;
    m_circle = circle;
    update();
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(disabledOpacity);
    if (m_circle.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_circle);
        p.drawEllipse(QRectF(rect()));
    }
    const QColor color = m_fixedGlyph.isValid() ? m_fixedGlyph : AppPalette::of(this).*m_role;
    const QRectF icon((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintGlyph(p, m_glyph, icon, color);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        paintFocusRing(p, ring, this);
    }
}

} // namespace corvana

#include "moc_icon_button.cpp"
