/*
 * Paints two clickable surfaces, a framed card and a list row, and offers a framed box for other
 * widgets to draw. In both classes stateChanged() sends a ColorTween towards targetHoverFill(),
 * and paintEvent() draws the colour it has reached. The card lays its hover colour over an opaque
 * or tinted base fill, while the row paints no base, so what lies behind it shows through.
 */
#include "app/ui_kit/corvana_card.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

CorvanaCard::CorvanaCard(QWidget *child, CorvanaCardVariant variant, std::function<void()> onTap, bool selected,
                         QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_child(child)
    , m_variant(variant)
    , m_selected(selected)
    , m_hover(new ColorTween(200, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    // Adding the child to the layout makes the card its parent; a null child leaves an empty card.
    if (child)
        layout->addWidget(child);
    setAttribute(Qt::WA_Hover, isInteractive());
    refreshInteraction(false);
}

bool CorvanaCard::isInteractive() const
{
    // The interactive variant counts even without an action, so such a card still shows its hover
    // layer.
    return m_variant == CorvanaCardVariant::interactive || hasAction();
}

void CorvanaCard::setSelected(bool selected)
{
    m_selected = selected;
    // Selecting a hovered card makes the hover target transparent, so that layer fades out while
    // the base fill changes at the next paint.
    stateChanged(true);
}

void CorvanaCard::setInnerSpace(const QMargins &margins)
{
    layout()->setContentsMargins(margins);
}

QColor CorvanaCard::targetHoverFill() const
{
    if (isInteractive() && isHovered() && !m_selected)
        return AppPalette::of(this).surfaceHover;
    return Qt::transparent;
}

void CorvanaCard::stateChanged(bool animate)
{
    if (animate)
        m_hover->animateTo(targetHoverFill());
    else
        m_hover->jumpTo(targetHoverFill());
    // The selected fill, border and focus ring are not part of the tween, so they need a repaint
    // even when the hover colour stays the same.
    update();
}

void paintFramedBox(QPainter &painter, const QWidget *w, const QColor &fill, const QColor &border, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A 1-pixel pen is centred on its path, so the half-pixel inset makes it cover whole pixels:
    // in a box 100 wide the left line fills 0 to 1 and the right one 99 to 100.
    painter.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void CorvanaCard::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    painter.fillPath(shape, m_selected ? p.accentTint : p.surfaceRaised);
    if (isInteractive())
        painter.fillPath(shape, m_hover->current());
    painter.setPen(m_selected ? QPen(withAlpha(p.accent, 0.4), 1) : QPen(p.border, 1));
    painter.drawPath(shape);
    if (showsFocusRing())
        paintFocusRing(painter, shape, this);
}

// ---- CorvanaListTile

CorvanaListTile::CorvanaListTile(QWidget *leading, QWidget *title, QWidget *subtitle, QWidget *trailing,
                                 std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_hover(new ColorTween(150, this))
{
    build(leading, title, subtitle, trailing);
}

CorvanaListTile::CorvanaListTile(QWidget *leading, const QString &title, const QString &subtitle,
                                 QWidget *trailing, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_hover(new ColorTween(150, this))
{
    auto *titleLabel = new StyledLabel(title, [](const AppPalette &p) {
        return textStyle(14, QFont::Normal, p.textPrimary);
    });
    StyledLabel *subtitleLabel = nullptr;
    // An empty subtitle gets no label, so the title stands alone and is centred in the row.
    if (!subtitle.isEmpty())
        subtitleLabel = new StyledLabel(subtitle, [](const AppPalette &p) {
            return textStyle(13, QFont::Normal, p.textSecondary);
        });
    setAccessibleName(title);
    build(leading, titleLabel, subtitleLabel, trailing);
}

void CorvanaListTile::build(QWidget *leading, QWidget *title, QWidget *subtitle, QWidget *trailing)
{
    setMinimumHeight(48);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    // Gaps are added by hand beside the widgets that exist; a general spacing would not allow 12
    // after the leading widget and 8 before the trailing one.
    row->setSpacing(0);
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(title);
    if (subtitle)
        column->addWidget(subtitle);
    // The stretch gives the texts all spare width, which pushes the trailing widget to the right
    // edge.
    row->addLayout(column, 1);
    if (trailing) {
        row->addSpacing(8);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    refreshInteraction(false);
}

QColor CorvanaListTile::targetHoverFill() const
{
    // No test for an action here, unlike the card: a row without onTap highlights too.
    return isHovered() ? AppPalette::of(this).surfaceHover : QColor(Qt::transparent);
}

void CorvanaListTile::stateChanged(bool animate)
{
    if (animate)
        m_hover->animateTo(targetHoverFill());
    else
        m_hover->jumpTo(targetHoverFill());
}

void CorvanaListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.fillPath(shape, m_hover->current());
    if (showsFocusRing())
        paintFocusRing(painter, shape, this);
}

} // namespace corvana

#include "moc_corvana_card.cpp"
