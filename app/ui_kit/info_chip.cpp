/*
 * Paints a rounded box holding an optional tinted icon and one line of text, drawn directly with
 * no child widgets. One set of measurements, the Look, feeds both sizeHint and paintEvent, and
 * both use labelLeft, labelFont and shownLabel, so the room asked for matches what is drawn. The
 * public constructor and SmallTag each pick a preset Look and pass it to the protected
 * constructor.
 */
#include "app/ui_kit/info_chip.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {
// Values follow the field order of Look, so the last one caps a chip's label at 200 pixels, while
// the 0 of a tag leaves its label uncut.
constexpr InfoChip::Look kChip{8, 4, 6, 12, 4, 12, 200};
constexpr InfoChip::Look kTag{6, 2, 4, 11, 3, 11, 0};
} // namespace

InfoChip::InfoChip(QIcon icon, QString label, QColor background, QColor foreground, QWidget *parent)
    : InfoChip(std::move(icon), std::move(label), background, foreground, kChip, parent)
{
}

InfoChip::InfoChip(QIcon icon, QString label, QColor background, QColor foreground, Look look, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
    , m_background(background)
    , m_foreground(foreground)
    , m_look(look)
{
    setAccessibleName(m_label);
    setToolTip(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont InfoChip::labelFont() const
{
    // Points as the cards give them; the application's fonts are pixel sized.
    return textStyle(m_look.labelSize, QFont::Normal, {}).font;
}

QString InfoChip::shownLabel() const
{
    if (m_look.maxLabelWidth <= 0)
        return m_label;
    return QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, m_look.maxLabelWidth);
}

int InfoChip::labelLeft() const
{
    // With an icon a chip's label starts at 8 + 12 + 4 = 24; without one it starts at the padding,
    // 8.
    return m_look.padH + (hasIcon() ? m_look.iconSize + m_look.gap : 0);
}

QSize InfoChip::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int text = fm.horizontalAdvance(shownLabel());
    const int h = qMax(fm.height(), hasIcon() ? m_look.iconSize : 0) + 2 * m_look.padV;
    return {labelLeft() + text + m_look.padH, h};
}

void InfoChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel because the 1-pixel pen is centred on the path; otherwise half the
    // border would fall outside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.radius, m_look.radius);
    p.fillPath(shape, m_background);
    p.setPen(QPen(withAlpha(m_foreground, 0.2), 1));
    p.drawPath(shape);
    if (hasIcon())
        paintTintedIcon(p, m_icon,
                        QRectF(m_look.padH, (height() - m_look.iconSize) / 2.0, m_look.iconSize, m_look.iconSize),
                        m_foreground);
    p.setFont(labelFont());
    p.setPen(m_foreground);
    p.drawText(QRect(labelLeft(), 0, width() - labelLeft(), height()), Qt::AlignLeft | Qt::AlignVCenter,
               shownLabel());
}

SmallTag::SmallTag(QString label, QColor background, QColor foreground, QIcon icon, QWidget *parent)
    : InfoChip(std::move(icon), std::move(label), background, foreground, kTag, parent)
{
}

} // namespace corvana

#include "moc_info_chip.cpp"
