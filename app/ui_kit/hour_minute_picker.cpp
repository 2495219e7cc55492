/*
 * Lays out two columns, each with an up arrow, a value, a down arrow and a caption, inside one
 * painted border. A click only reports the neighbouring value through the callback; the label and
 * the arrows stay as they were built. The owner therefore has to build a new spinner or picker to
 * show the changed time.
 */
#include "app/ui_kit/hour_minute_picker.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

NumberSpinner::NumberSpinner(int value, int minimum, int maximum, int step, const QString &label,
                             std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(minimum)
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Also appends the button to the column, so the order of the calls is the order on screen.
    // `next` is captured by value: a second click on the same spinner reports the same number
    // again.
    const auto arrow = [&](const QString &text, int next, bool enabled) {
        auto *button = new CorvanaButton(text, enabled ? std::function<void()>([onChanged, next] { onChanged(next); })
                                                       : std::function<void()>(),
                                         CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
        button->setEnabled(enabled);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    // There is no wrap-around: hour 23 would give 24, so the arrow is disabled. Minute 52 would
    // give 57, above 55, and is stopped too.
    m_up = arrow(QStringLiteral("▲"), value + step, value + step <= maximum);
    // Pads to two digits, so 7 reads "07".
    m_value = new StyledLabel(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')),
                              [](const AppPalette &p) { return textStyle(24, 700, p.accent); }, this);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setMinimumWidth(56);
    column->addWidget(m_value, 0, Qt::AlignHCenter);
    // The lower bound is 0 whatever the minimum: a value set elsewhere may sit off the step.
    m_down = arrow(QStringLiteral("▼"), value - step, value - step >= 0);
    column->addWidget(new StyledLabel(label, [](const AppPalette &p) { return AppTextStyles::caption(p); }, this), 0,
                      Qt::AlignHCenter);
}

QString NumberSpinner::valueText() const
{
    return m_value->text();
}

HourMinutePicker::HourMinutePicker(int hour, int minute, std::function<void(int)> onHourChanged,
                                   std::function<void(int)> onMinuteChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(24);
    m_hours = new NumberSpinner(hour, 0, 23, 1, QStringLiteral("时"), std::move(onHourChanged), this);
    m_minutes = new NumberSpinner(minute, 0, 55, 5, QStringLiteral("分"), std::move(onMinuteChanged), this);
    row->addWidget(m_hours);
    row->addWidget(m_minutes);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void HourMinutePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppPalette::of(this).border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel pen on whole pixels and keeps the border inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace corvana

#include "moc_hour_minute_picker.cpp"
