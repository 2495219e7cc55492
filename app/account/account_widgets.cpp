/*
 * Paints an icon over a pale tint of the same colour. The colour is looked up from the palette at
 * each paint, so a theme change needs only a repaint.
 */
#include "app/account/account_widgets.h"

#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/theme_provider.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace corvana {

IconTile::IconTile(Glyph icon, int size, QColor AppPalette::*role, bool round, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_role(role)
    , m_round(round)
{
    setFixedSize(size, size);
    // Lets clicks and hover pass to the widget underneath, so a menu row reacts over its icon too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool IconTile::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    // Theme events are passed on as well; painting itself also arrives through this base call.
    return QWidget::event(event);
}

void IconTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    const QColor color = palette.*m_role;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.14));
    const QRectF box = QRectF(rect());
    if (m_round)
        p.drawEllipse(box);
    else
        p.drawRoundedRect(box, box.width() * 0.25, box.width() * 0.25);
    // The glyph fills the tile but for a thin margin; a quarter inset left a 10-pixel icon in a 20-pixel tile.
    const qreal inset = box.width() * (m_round ? 0.2 : 0.08);
    paintGlyph(p, m_icon, box.adjusted(inset, inset, -inset, -inset), color);
}

} // namespace corvana

#include "moc_account_widgets.cpp"
