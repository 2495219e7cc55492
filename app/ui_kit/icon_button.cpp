#include "app/ui_kit/icon_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvana {

IconButton::IconButton(Glyph glyph, int iconSize, QColor AppPalette::*role, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_iconSize(iconSize)
    , m_role(role)
    , m_hitSize(iconSize + 8, iconSize + 8)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(m_hitSize);
}

void IconButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void IconButton::setHitSize(QSize size)
{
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
    if (m_circle.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_circle);
        p.drawEllipse(QRectF(rect()));
    }
    const QColor color = m_fixedGlyph.isValid() ? m_fixedGlyph : AppPalette::of(this).*m_role;
    const QRectF icon((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintGlyph(p, m_glyph, icon, color);
}

void IconButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void IconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void IconButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void IconButton::activate()
{
    auto tap = m_onTap;
    Q_EMIT clicked();
    if (tap)
        tap();
}

} // namespace corvana
