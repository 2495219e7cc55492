/*
 * Paints a label pill, a statistics tile and two kinds of thin rule. Colours are read from the
 * palette at each paint and none is stored, so a repaint is enough to pick up a new one. The
 * pill's colours go from kindColor() through the two file-local helpers to both the accessors and
 * paintPill(), which keeps a badge painted by a row the same as the widget. Sizes are worked out
 * apart from the painting with matching fonts and paddings, so a change to one side needs the same
 * change on the other.
 */
#include "app/ui_kit/status_badge.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

StatusBadge::StatusBadge(QString label, CorvanaBadgeType kind, CorvanaBadgeVariant variant, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_kind(kind)
    , m_variant(variant)
{
    setAccessibleName(m_label);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor StatusBadge::kindColor(const AppPalette &p, CorvanaBadgeType kind)
{
    switch (kind) {
    case CorvanaBadgeType::success:
        return p.success;
    case CorvanaBadgeType::warning:
        return p.warning;
    case CorvanaBadgeType::error:
        return p.danger;
    case CorvanaBadgeType::info:
        return p.accent;
    case CorvanaBadgeType::neutral:
        return p.textSecondary;
    }
    // Reached by a value that matches no case. Without a default label the compiler can still warn
    // about an enumerator left out of the switch.
    return p.textSecondary;
}

namespace {

QColor statusPillFill(const AppPalette &p, CorvanaBadgeType kind, CorvanaBadgeVariant variant)
{
    const QColor c = StatusBadge::kindColor(p, kind);
    // Subtle puts a 12 percent tint of the kind's colour under text in the full colour; otherwise
    // the full colour is the fill and the text has to contrast with it.
    return variant == CorvanaBadgeVariant::subtle ? withAlpha(c, 0.12) : c;
}

QColor statusPillText(const AppPalette &p, CorvanaBadgeType kind, CorvanaBadgeVariant variant)
{
    if (variant == CorvanaBadgeVariant::subtle)
        return StatusBadge::kindColor(p, kind);
    // White on every filled badge but the amber one, where it would not read.
    return kind == CorvanaBadgeType::warning ? p.textPrimary : QColor(Qt::white);
}

} // namespace

QColor StatusBadge::fillColor() const
{
    return statusPillFill(AppPalette::of(this), m_kind, m_variant);
}

QColor StatusBadge::textColor() const
{
    return statusPillText(AppPalette::of(this), m_kind, m_variant);
}

QSize StatusBadge::pillSize(const QString &label)
{
    // Eight pixels on each side of the text: a label 40 wide gives a pill of 56 by 24. The shared
    // measure remembers widths, so asking again for the same label costs a lookup and no shaping.
    return {sharedTextAdvance(textStyle(12, QFont::Medium, {}).font, label) + 16, 24};
}

QSize StatusBadge::sizeHint() const
{
    return pillSize(m_label);
}

void StatusBadge::paintPill(QPainter &p, const QRectF &rect, const QString &label, CorvanaBadgeType kind,
                            CorvanaBadgeVariant variant, const AppPalette &palette)
{
    // The painter may belong to a row that goes on drawing, so its font, pen and render hint are
    // put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    p.fillPath(path, statusPillFill(palette, kind, variant));
    p.setFont(textStyle(12, QFont::Medium, {}).font);
    p.setPen(statusPillText(palette, kind, variant));
    p.drawText(rect, Qt::AlignCenter, label);
    p.restore();
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPill(p, QRectF(rect()), m_label, m_kind, m_variant, AppPalette::of(this));
}

StatTile::StatTile(QIcon icon, QString label, QString value, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
    , m_value(std::move(value))
{
    setAccessibleName(m_label);
    setAccessibleDescription(m_value);
}

void StatTile::setValue(const QString &value)
{
    m_value = value;
    setAccessibleDescription(value);
    update();
}

QSize StatTile::sizeHint() const
{
    const QFontMetrics vm(textStyle(32, QFont::Bold, {}).font);
    // Only the font is used here and it does not depend on the palette, so a fixed palette serves
    // as well as the widget's own.
    const QFontMetrics lm(AppTextStyles::label(AppPalette::dark()).font);
    const int w = qMax(vm.horizontalAdvance(m_value), lm.horizontalAdvance(m_label)) + 40;
    // The terms follow the steps of y in paintEvent(): top margin, icon, gap, label, gap, value,
    // bottom margin. With a label 13 high and a value 38 high that makes 119. The 40 added to the
    // width is the margin of 20 on each side.
    return {qMax(160, w), 16 + 20 + 8 + lm.height() + 8 + vm.height() + 16};
}

void StatTile::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, pal.surfaceHover);
    qreal y = 16;
    paintTintedIcon(p, m_icon, QRectF(20, y, 20, 20), pal.textTertiary);
    y += 20 + 8;
    const TextStyle label = AppTextStyles::label(pal);
    p.setFont(label.font);
    p.setPen(label.color);
    const QFontMetrics lm(label.font);
    p.drawText(QRectF(20, y, width() - 40, lm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    y += lm.height() + 8;
    const TextStyle value = textStyle(32, QFont::Bold, pal.textPrimary, -0.02);
    p.setFont(value.font);
    p.setPen(value.color);
    const QFontMetrics vm(value.font);
    // setValue() can bring a text wider than the tile, so the value is cut to the room between the
    // margins.
    p.drawText(QRectF(20, y, width() - 40, vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(m_value, Qt::ElideRight, width() - 40));
}

HairlineRule::HairlineRule(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With antialiasing, half a pixel blends over the single row at about half strength on an
    // unscaled screen, and fills one device row at a scale of two.
    p.fillRect(QRectF(0, 0, width(), 0.5), AppPalette::of(this).borderStrong);
}

DividerLine::DividerLine(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    // The orientation picks which side is held at one pixel; the other side expands with the
    // layout.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void DividerLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppPalette::of(this).border);
}

} // namespace corvana

#include "moc_status_badge.cpp"
