#include "app/ui_kit/toggle_switch.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corvana {

// ---- ToggleSwitch

ToggleSwitch::ToggleSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : Clickable({}, parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
    , m_controller(new QVariantAnimation(this))
    , m_t(value ? 1.0 : 0.0) // starts in place, without animation
{
    setFixedSize(36, 20);
    setAccessibleName(QStringLiteral("开关"));
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
    });
    setOnChanged(m_onChanged);
}

void ToggleSwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    // A tap reports the negation; the owner sets the new value.
    if (m_onChanged)
        setAction([this] {
            auto cb = m_onChanged;
            cb(!m_value);
        });
    else
        setAction({});
}

void ToggleSwitch::setValue(bool value)
{
    if (value == m_value)
        return; // an unchanged value starts no animation
    m_value = value;
    const int ms = motion::duration(150);
    if (ms == 0) {
        m_t = value ? 1.0 : 0.0;
        update();
        return;
    }
    m_controller->stop();
    m_controller->setDuration(ms);
    m_controller->setStartValue(m_t);
    m_controller->setEndValue(value ? 1.0 : 0.0);
    m_controller->start();
}

bool ToggleSwitch::isAnimating() const
{
    return m_controller->state() == QAbstractAnimation::Running;
}

qreal ToggleSwitch::knobLeft() const
{
    return 2 + 16 * motion::easeOut().valueForProgress(m_t);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_value ? p.accent : p.surfaceHover);
    painter.drawRoundedRect(QRectF(0, 0, 36, 20), 10, 10);
    painter.setBrush(m_value ? QColor(Qt::white) : p.textTertiary);
    painter.drawEllipse(QRectF(knobLeft(), 2, 16, 16));
    if (showsFocusRing()) {
        painter.setOpacity(1.0);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(1, 1, 34, 18), 9, 9);
        paintFocusRing(painter, ring, this);
    }
}

// ---- ToggleChip

ToggleChip::ToggleChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_label(std::move(label))
    , m_selected(selected)
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor ToggleChip::textColor() const
{
    return m_selected ? QColor(Qt::white) : AppPalette::of(this).textPrimary;
}

QSize ToggleChip::sizeHint() const
{
    const QFontMetrics fm(textStyle(12, QFont::Medium, {}).font);
    return {fm.horizontalAdvance(m_label) + 28, 28 + 4};
}

void ToggleChip::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip(1, 1, width() - 2, 28);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(p.accent, 0.3 * 0.5));
        painter.drawRoundedRect(chip.translated(0, 2).adjusted(-1, -1, 1, 1), 15, 15);
        QLinearGradient gradient(chip.topLeft(), chip.topRight());
        gradient.setColorAt(0, p.accent);
        gradient.setColorAt(1, p.accentStrong);
        painter.setBrush(gradient);
        painter.drawRoundedRect(chip, 14, 14);
    } else {
        painter.setPen(QPen(withAlpha(p.border, 0.6), 1));
        painter.setBrush(p.surface);
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    painter.setFont(textStyle(12, QFont::Medium, {}).font);
    painter.setPen(textColor());
    painter.drawText(chip, Qt::AlignCenter, m_label);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(chip, 14, 14);
        paintFocusRing(painter, ring, this);
    }
}

// ---- LabeledCheckbox

LabeledCheckbox::LabeledCheckbox(bool ticked, std::function<void(bool)> onChanged, QString label, QWidget *parent)
    : Clickable({}, parent)
    , m_ticked(ticked)
    , m_onChanged(std::move(onChanged))
    , m_label(std::move(label))
{
    setAccessibleName(m_label);
    if (m_onChanged)
        setAction([this] {
            auto cb = m_onChanged;
            cb(!m_ticked);
        });
}

void LabeledCheckbox::setTicked(bool ticked)
{
    m_ticked = ticked;
    update();
}

QSize LabeledCheckbox::sizeHint() const
{
    const QFontMetrics fm(textStyle(14, QFont::Normal, {}).font);
    return {18 + 8 + fm.horizontalAdvance(m_label) + 2, qMax(22, fm.height())};
}

void LabeledCheckbox::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity());
    const QRectF box(0.75, (height() - 18) / 2.0 + 0.75, 16.5, 16.5);
    if (m_ticked) {
        painter.setPen(QPen(p.accent, 1.5));
        painter.setBrush(p.accent);
        painter.drawRoundedRect(box, 4, 4);
        paintGlyph(painter, Glyph::check, QRectF(3, (height() - 12) / 2.0, 12, 12), Qt::white);
    } else {
        painter.setPen(QPen(p.borderStrong, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 4, 4);
    }
    painter.setFont(textStyle(14, QFont::Normal, {}).font);
    painter.setPen(p.textPrimary);
    painter.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (showsFocusRing()) {
        painter.setOpacity(1.0);
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
        paintFocusRing(painter, ring, this);
    }
}

} // namespace corvana

#include "moc_toggle_switch.cpp"
