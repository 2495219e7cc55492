#pragma once

#include "app/core/date_time.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvana {

struct AppPalette;
class DialogRoute;
class FormTextField;
class IconButton;
class StyledLabel;
class ToggleSwitch;

// What a field rule answers: the error to show, else the value (none for an
// empty field).
template <typename T>
struct FieldParse
{
    std::optional<QString> error{};
    std::optional<T> value{};
};

// Whole days 0..365; a text of digits too long to read is over the limit.
[[nodiscard]] FieldParse<qint64> parseReminderDays(const QString &text);
// A non-negative finite number (negative zero passes).
[[nodiscard]] FieldParse<double> parseContractAmount(const QString &text);
// The amount as sent: the shortest text that reads back to the same double,
// with a fraction from 1e-6 up to 1e21 ("12.5", "100.0"), else in exponent
// form ("1e+21", "1e-7").
[[nodiscard]] QString contractAmountText(double value);
// Local midnight of the day, as a picked date is stored.
[[nodiscard]] DateTime pickedDay(const QDate &day);
// Into 2000-01-01 .. 2100-01-01.
[[nodiscard]] DateTime clampPickerDate(const DateTime &date);
// The picker's start for an empty field: now, or now plus 365 days for the end date.
[[nodiscard]] DateTime pickerStart(const std::optional<DateTime> &current, bool endDate);
// The picker over the date range; none when dismissed.
QCoro::Task<std::optional<DateTime>> pickContractDay(QWidget *context, std::optional<DateTime> current, bool endDate);

// A label in a text style of `size` and `weight`, coloured by `color`.
[[nodiscard]] StyledLabel *toneLabel(const QString &text, int size, int weight,
                                     std::function<QColor(const AppPalette &)> color, QWidget *parent = nullptr);

// "提示" with the message and one "确定".
DialogRoute *showFormAlert(QWidget *context, const QString &message);

// A compact text field named `key`, kept in `fields` under that key so the
// form reads it back by name; `lines` above 1 makes it a fixed-height area.
[[nodiscard]] FormTextField *compactTextField(QMap<QString, FormTextField *> &fields, const QString &key,
                                              const QString &hint, const QString &value, int lines = 1);

// A form label (12, 600) with a danger "*" before it when required; 4 below.
class FormFieldLabel : public QWidget
{
    Q_OBJECT
public:
    FormFieldLabel(const QString &label, bool required, QWidget *parent = nullptr, int weight = 600);
    [[nodiscard]] QString text() const { return m_text; }

private:
    QString m_text;
};

// A label above a bordered box with the date (yyyy-MM-dd) or "选择日期"; a set
// date has a clear icon ("清除日期"); a click elsewhere on the box picks.
class ContractDateField : public QWidget
{
    Q_OBJECT
public:
    // `iconLast`: the date text first, the clear icon, then the calendar icon.
    ContractDateField(const QString &label, std::function<void()> onPick, std::function<void()> onClear,
                      bool iconLast = false, QWidget *parent = nullptr);

    void setDate(const std::optional<DateTime> &date);
    [[nodiscard]] const std::optional<DateTime> &date() const { return m_date; }
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] Clickable *box() const { return m_box; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    // True when the box's text fits without being cut.
    [[nodiscard]] bool textFits() const;

private:
    std::optional<DateTime> m_date;
    Clickable *m_box = nullptr;
    StyledLabel *m_text = nullptr;
    IconButton *m_clear = nullptr;
};

// A small chip: text in `role`, filled at 15 %, border at 30 %.
class ToneChip : public QWidget
{
    Q_OBJECT
public:
    ToneChip(QString text, std::function<QColor(const AppPalette &)> tone, bool outlined = false,
             std::optional<Glyph> glyph = std::nullopt, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QColor tone() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::function<QColor(const AppPalette &)> m_tone;
    bool m_outlined;
    std::optional<Glyph> m_glyph;
};

// The form's three dates in order, "signed", "start" and "end" ("签约日期",
// "生效日期", "到期日期"), each named "<kind>Date" and showing its value; a
// pick or clear calls back with the kind.
[[nodiscard]] std::vector<std::pair<QString, ContractDateField *>>
contractDateFields(const QMap<QString, std::optional<DateTime>> &values, std::function<void(QString)> onPick,
                   std::function<void(QString)> onClear, bool iconLast);

// The switch and "可续费", then `reminder` (120 wide), on one row.
[[nodiscard]] QWidget *renewableRow(ToggleSwitch *toggle, QWidget *reminder);

// What a row or card shows: its labels' texts, then its chips'.
[[nodiscard]] QStringList shownTexts(const QWidget *box);

} // namespace corvana
