/*
 * Measures and draws an optional icon followed by a label, while Clickable supplies the action and
 * the hover, focus and active state that painting reads. The setters store a value and then ask
 * for a repaint, a new layout or both, depending on what it affects. sizeHint() and paintEvent()
 * take their font from labelFont() and reserve the same icon width, which keeps the measured and
 * the drawn content in step.
 */
#include "app/ui_kit/text_button.h"

#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {
constexpr int kGap = 4;
} // namespace

TextButton::TextButton(QString label, std::function<void()> onPressed, QWidget *parent)
    : Clickable(std::move(onPressed), parent)
    , m_label(std::move(label))
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshInteraction(false);
}

void TextButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TextButton::setIcon(const QIcon &icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void TextButton::setColor(ColorFn color)
{
    m_color = std::move(color);
    update();
}

void TextButton::setLabelSize(int pixelSize)
{
    m_labelSize = pixelSize;
    updateGeometry();
    update();
}

void TextButton::setFixedRowHeight(int height)
{
    m_rowHeight = height;
    updateGeometry();
}

QColor TextButton::labelColor() const
{
    const AppPalette &p = AppPalette::of(this);
    // The missing action wins over a colour set with setColor().
    if (!hasAction())
        return p.textTertiary;
    return m_color ? m_color(p) : p.accent;
}

QFont TextButton::labelFont() const
{
    return textStyle(m_labelSize, QFont::Medium, {}).font;
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    int w = fm.horizontalAdvance(m_label) + 2 * horizontalPadding;
    // The icon is a square with the label size as its side, so at 14 it adds 18 with the gap.
    if (!m_icon.isNull())
        w += m_labelSize + kGap;
    return {w, m_rowHeight > 0 ? m_rowHeight : fm.height() + 8};
}

void TextButton::paintEvent(QPaintEvent *)
{
    const QColor color = labelColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    if (isActive() && (isHovered() || showsFocusRing()))
        p.fillPath(shape, withAlpha(color, 0.08));
    const QFontMetrics fm(labelFont());
    const int iconW = m_icon.isNull() ? 0 : m_labelSize + kGap;
    // Icon and label are centred as one block: at a width of 100 with an 18 icon part and a 50
    // label, the icon starts at 16 and the label at 34. The floor of 0 keeps the start of the
    // content visible when the button is too narrow.
    qreal x = qMax<qreal>(0, (width() - iconW - fm.horizontalAdvance(m_label)) / 2.0);
    if (!m_icon.isNull()) {
        paintTintedIcon(p, m_icon, QRectF(x, (height() - m_labelSize) / 2.0, m_labelSize, m_labelSize), color);
        x += iconW;
    }
    p.setFont(labelFont());
    p.setPen(color);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

} // namespace corvana

#include "moc_text_button.cpp"
