#include "app/account/account_widgets.h"

#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/theme_provider.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace corvana {

void paintAccountIcon(QPainter &p, AccountIcon icon, const QRectF &r, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = r.width() / 24.0;
    p.translate(r.topLeft());
    p.scale(s, s);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case AccountIcon::lock:
        p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 11));
        p.drawLine(QPointF(16, 9), QPointF(16, 11));
        p.drawPoint(QPointF(12, 16));
        break;
    case AccountIcon::externalLink:
        p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(19, 5), QPointF(19, 11)}));
        p.drawLine(QPointF(19, 5), QPointF(11, 13));
        p.drawPolyline(QPolygonF({QPointF(16, 14), QPointF(16, 19), QPointF(5, 19), QPointF(5, 8), QPointF(10, 8)}));
        break;
    case AccountIcon::person:
        p.drawEllipse(QRectF(8, 4, 8, 8));
        p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
        break;
    case AccountIcon::company:
        p.drawRect(QRectF(5, 4, 9, 16));
        p.drawRect(QRectF(14, 10, 5, 10));
        for (qreal y : {8.0, 12.0, 16.0}) {
            p.drawPoint(QPointF(8, y));
            p.drawPoint(QPointF(11, y));
        }
        break;
    case AccountIcon::login:
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 20), QPointF(14, 20)}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(14, 12), QPointF(10, 16)}));
        break;
    case AccountIcon::info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 16));
        p.drawPoint(QPointF(12, 8));
        break;
    case AccountIcon::folderOff:
        p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(4, 19), QPointF(20, 19), QPointF(20, 9), QPointF(11, 9),
                                  QPointF(9, 6), QPointF(5, 6)}));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case AccountIcon::settings:
        p.restore();
        paintGlyph(p, Glyph::gear, r, color);
        return;
    case AccountIcon::logout:
        p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(5, 4), QPointF(5, 20), QPointF(10, 20)}));
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)}));
        break;
    case AccountIcon::arrowForward:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    case AccountIcon::checkCircle:
        paintGlyph(p, Glyph::checkCircle, QRectF(0, 0, 24, 24), color);
        break;
    case AccountIcon::refresh:
        paintGlyph(p, Glyph::refresh, QRectF(0, 0, 24, 24), color);
        break;
    case AccountIcon::chip:
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        p.drawRect(QRectF(10, 10, 4, 4));
        for (qreal v : {9.0, 12.0, 15.0}) {
            p.drawLine(QPointF(v, 3), QPointF(v, 6));
            p.drawLine(QPointF(v, 18), QPointF(v, 21));
            p.drawLine(QPointF(3, v), QPointF(6, v));
            p.drawLine(QPointF(18, v), QPointF(21, v));
        }
        break;
    }
    p.restore();
}

namespace {

// Draws at whatever size and colour the painter asks for; buttons tint it.
class AccountIconEngine final : public QIconEngine
{
public:
    explicit AccountIconEngine(AccountIcon icon) : m_icon(icon) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        paintAccountIcon(*painter, m_icon, QRectF(rect), Qt::black);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent); // a fresh pixmap holds garbage
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pm;
    }
    [[nodiscard]] QIconEngine *clone() const override { return new AccountIconEngine(m_icon); }

private:
    AccountIcon m_icon;
};

} // namespace

QIcon accountIcon(AccountIcon icon)
{
    return QIcon(new AccountIconEngine(icon));
}

IconTile::IconTile(AccountIcon icon, int size, QColor AppPalette::*role, bool round, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_role(role)
    , m_round(round)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool IconTile::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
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
    paintAccountIcon(p, m_icon, box.adjusted(inset, inset, -inset, -inset), color);
}

} // namespace corvana
