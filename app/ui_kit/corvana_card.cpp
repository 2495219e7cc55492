#include "app/ui_kit/corvana_card.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

CorvanaCard::CorvanaCard(QWidget *child, CorvanaCardVariant variant, std::function<void()> onTap, bool selected,
                         QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_variant(variant)
    , m_onTap(std::move(onTap))
    , m_selected(selected)
    , m_hover(new ColorTween(200, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    if (child)
        layout->addWidget(child);
    setAttribute(Qt::WA_Hover, isInteractive());
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refresh(false);
}

bool CorvanaCard::isInteractive() const
{
    return m_variant == CorvanaCardVariant::interactive || m_onTap;
}

void CorvanaCard::setSelected(bool selected)
{
    m_selected = selected;
    refresh(true);
}

void CorvanaCard::setInnerSpace(const QMargins &margins)
{
    layout()->setContentsMargins(margins);
}

QColor CorvanaCard::targetHoverFill() const
{
    if (isInteractive() && m_hovered && !m_selected)
        return AppPalette::of(this).surfaceHover;
    return Qt::transparent;
}

void CorvanaCard::refresh(bool animate)
{
    if (animate)
        m_hover->animateTo(targetHoverFill());
    else
        m_hover->jumpTo(targetHoverFill());
    update();
}

bool CorvanaCard::event(QEvent *event)
{
    if (isThemeEvent(event))
        refresh(false);
    return QWidget::event(event);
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
    painter.setPen(m_selected ? QPen(withAlpha(p.accent, 0.4), 0.5) : QPen(p.borderStrong, 1));
    painter.drawPath(shape);
}

void CorvanaCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    refresh(true);
    QWidget::enterEvent(event);
}

void CorvanaCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    refresh(true);
    QWidget::leaveEvent(event);
}

void CorvanaCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (isInteractive() && m_onTap && rect().contains(event->position().toPoint())) {
        auto tap = m_onTap;
        tap();
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- CorvanaListTile

CorvanaListTile::CorvanaListTile(QWidget *leading, QWidget *title, QWidget *subtitle, QWidget *trailing,
                                 std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_hover(new ColorTween(150, this))
{
    build(leading, title, subtitle, trailing);
}

CorvanaListTile::CorvanaListTile(QWidget *leading, const QString &title, const QString &subtitle,
                                 QWidget *trailing, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_hover(new ColorTween(150, this))
{
    auto *titleLabel = new StyledLabel(title, [](const AppPalette &p) {
        return textStyle(14, QFont::Normal, p.textPrimary);
    });
    StyledLabel *subtitleLabel = nullptr;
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
    setAttribute(Qt::WA_Hover);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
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
    row->addLayout(column, 1);
    if (trailing) {
        row->addSpacing(8);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    m_hover->jumpTo(Qt::transparent);
}

bool CorvanaListTile::event(QEvent *event)
{
    if (event->type() == themeChangeEventType())
        m_hover->jumpTo(m_hovered ? AppPalette::of(this).surfaceHover : QColor(Qt::transparent));
    return QWidget::event(event);
}

void CorvanaListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, m_hover->current());
}

void CorvanaListTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_hover->animateTo(AppPalette::of(this).surfaceHover);
    QWidget::enterEvent(event);
}

void CorvanaListTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_hover->animateTo(Qt::transparent);
    QWidget::leaveEvent(event);
}

void CorvanaListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && rect().contains(event->position().toPoint())) {
        auto tap = m_onTap;
        tap();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvana
