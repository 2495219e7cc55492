/*
 * Paints a pill-shaped choice chip from its chosen, outlined and hover state, and turns a
 * confidence into a percentage; a state change only asks for a repaint, so the size must not
 * depend on it.
 */
#include "app/agent/memory/memory_views.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace corvana {

MemoryChip::MemoryChip(QString label, bool chosen, bool outlined, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_label(std::move(label))
    , m_chosen(chosen)
    , m_outlined(outlined)
{
    setAccessibleName(m_label);
}

void MemoryChip::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

QColor MemoryChip::textColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_chosen ? p.accent : p.textTertiary;
}

// Measured in semi-bold even for an unchosen chip, which is drawn in normal weight, so toggling
// keeps the width. A 50 px label gives 74 by 28.
QSize MemoryChip::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return {QFontMetrics(f).horizontalAdvance(m_label) + 24, 28};
}

void MemoryChip::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border whole inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_chosen) {
        painter.setPen(QPen(p.accent, 1));
        painter.setBrush(withAlpha(p.accent, 0.1));
    } else {
        painter.setPen(m_outlined ? QPen(p.border, 1) : QPen(Qt::NoPen));
        painter.setBrush(isHovered() ? withAlpha(p.textPrimary, 0.05) : QColor(Qt::transparent));
    }
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_chosen ? QFont::DemiBold : QFont::Normal);
    painter.setFont(f);
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

// The small addend undoes binary rounding before the cut: 0.29 * 100 comes out just under 29 and
// would otherwise read 28%.
QString memoryConfidenceText(double confidence)
{
    return QString::number(qint64(std::floor(confidence * 100 + 1e-9))) + QLatin1Char('%');
}

} // namespace corvana

#include "moc_memory_views.cpp"
