/*
 * Turns the text of contract form fields into checked values and builds the small widgets that
 * show them. The parsers trim their input and return either an error message, a value, or neither
 * when the text is blank, so a caller can tell an emptied field from a bad one. Dates pass through
 * a clamp to the picker's range and come back as local midnight. The date field only displays what
 * setDate gives it and reports taps through callbacks, so its owner must store the new date and
 * call setDate again. The builders at the end mostly return widgets without a parent, which the
 * caller has to place.
 */
#include "app/crm/contracts/screens/contract_form_fields.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>

namespace corvana {

namespace {

// Both the clamp and the picker call use these bounds; they must stay the same pair, or the picker
// could open on a day outside its own range.
const QDate firstPickerDay(2000, 1, 1);
const QDate lastPickerDay(2100, 1, 1);

// False for empty text and for a sign, since at least one digit and nothing but digits must match.
bool isAsciiDigits(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Optional sign, digits with an optional fraction, optional decimal exponent;
// or the words Infinity and NaN. Nothing else (no hex, no full-width digits).
std::optional<double> readDouble(const QString &text)
{
    // \d matches only ASCII digits here because the Unicode properties option is not set. "5.",
    // ".5" and "1e3" match; "1,200" and "." do not.
    static const QRegularExpression literal(
        QStringLiteral("^[+-]?((\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?|Infinity|NaN)$"));
    if (!literal.match(text).hasMatch())
        return std::nullopt;
    // The sign is taken off and applied at the end because std::from_chars does not accept a
    // leading plus.
    QString body = text;
    const bool negative = body.startsWith(QLatin1Char('-'));
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+')))
        body.remove(0, 1);
    if (body == u"Infinity")
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (body == u"NaN")
        return std::nan("");
    const std::string ascii = body.toStdString();
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars leaves value untouched on a range error, so infinity has to be set by hand; for
    // "1e400" the caller's finite check then rejects it.
    if (ec == std::errc::result_out_of_range)
        value = HUGE_VAL; // past the double range: infinite
    else if (ec != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return negative ? -value : value;
}

// The bordered box of a date field.
class DateBox : public Clickable
{
public:
    using Clickable::Clickable;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        paintFramedBox(p, this, palette.surface, hasFocus() ? palette.accent : palette.border, 8);
    }
};

} // namespace

// Blank text gives neither error nor value. "30" gives 30, "-1" the negative message, "366" the
// over-365 message and "3.5" the not-an-integer message; 0 and 365 are both accepted.
FieldParse<qint64> parseReminderDays(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // ok stays false when the pattern fails, because toLongLong is then never called; one flag so
    // covers both a bad shape and a number too large for qint64.
    bool ok = false;
    const qint64 value = integer.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok) : 0;
    if (!ok) {
        // Plain digits that still failed are a whole number too long for qint64, for example
        // twenty-five nines, so the message is about the limit and not the format.
        if (isAsciiDigits(trimmed))
            return {QStringLiteral("提醒天数不能超过 365 天"), std::nullopt};
        return {QStringLiteral("提醒天数须为整数（如 30）"), std::nullopt};
    }
    if (value < 0)
        return {QStringLiteral("提醒天数不能为负数"), std::nullopt};
    if (value > 365)
        return {QStringLiteral("提醒天数不能超过 365 天"), std::nullopt};
    return {std::nullopt, value};
}

// Same three outcomes as the reminder parser. "1200.50" gives 1200.5, "abc" the format message,
// and "Infinity" or "NaN" the valid-number message, as readDouble lets those words through.
FieldParse<double> parseContractAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto value = readDouble(trimmed);
    if (!value)
        return {QStringLiteral("合同金额格式不正确，请输入数字"), std::nullopt};
    // Must come before the sign check: NaN compares false with 0 and would pass it, and minus
    // infinity would get the negative message instead of this one.
    if (!std::isfinite(*value))
        return {QStringLiteral("合同金额必须是有效数字"), std::nullopt};
    if (*value < 0)
        return {QStringLiteral("合同金额不能为负数"), std::nullopt};
    return {std::nullopt, *value};
}

// Writes the shortest text that reads back as the same double, with a point or an exponent: 1200
// becomes "1200.0", 0.5 stays "0.5" and 1e21 becomes "1e+21".
QString contractAmountText(double value)
{
    // to_chars does not add a terminating zero, so the text length is taken from the end pointer.
    // The fixed branch is bounded to below 1e21 and from 1e-6 up, which keeps its output well
    // within 64 characters.
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (value == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        QString text = QString::fromLatin1(buffer, int(end - buffer));
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        return text;
    }
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // "1e+07" → "1e+7": the exponent without leading zeros.
    static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
    text.replace(exponent, QStringLiteral("e\\1\\2"));
    return text;
}

// Midnight local time of the day; picked dates therefore carry no time of day.
DateTime pickedDay(const QDate &day)
{
    return DateTime::local(day.year(), day.month(), day.day());
}

// Keeps a stored date outside the range from reaching the picker: 1995-06-01 becomes 2000-01-01.
// The upper bound is midnight, so a later hour on 2100-01-01 is cut back to that midnight.
DateTime clampPickerDate(const DateTime &date)
{
    const DateTime first = pickedDay(firstPickerDay);
    const DateTime last = pickedDay(lastPickerDay);
    if (date < first)
        return first;
    if (date > last)
        return last;
    return date;
}

// An existing date wins. Without one, an end date starts 365 days from now and the others start
// today.
DateTime pickerStart(const std::optional<DateTime> &current, bool endDate)
{
    if (current)
        return *current;
    const DateTime now = DateTime::now();
    return endDate ? now.addSeconds(365LL * 24 * 3600) : now;
}

// An empty result means no day was picked, not that the date should be cleared. current is taken
// by value so that the coroutine holds its own copy.
QCoro::Task<std::optional<DateTime>> pickContractDay(QWidget *context, std::optional<DateTime> current, bool endDate)
{
    const DateTime initial = clampPickerDate(pickerStart(current, endDate));
    auto picking = showDatePicker(context, initial.date(), firstPickerDay, lastPickerDay);
    const std::optional<QDate> day = co_await picking;
    if (!day)
        co_return std::nullopt;
    co_return std::optional<DateTime>(pickedDay(*day));
}

// Returns at once without waiting for the answer; the route is handed back for a caller that wants
// to follow it.
DialogRoute *showFormAlert(QWidget *context, const QString &message)
{
    // The close callback is needed by the button before the route exists, so both share this
    // holder, filled in once the frame is presented. The QPointer turns null when the route is
    // destroyed, and the isFinished check makes a second close do nothing.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto close = [route] {
        if (*route && !(*route)->isFinished())
            (*route)->finish(0);
    };
    auto *ok = new CorvanaButton(QStringLiteral("确定"), close, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    ok->setObjectName(QStringLiteral("formAlertOk"));
    DialogFrame::Options options;
    options.title = QStringLiteral("提示");
    options.content = DialogFrame::bodyText(message);
    options.content->setObjectName(QStringLiteral("formAlertMessage"));
    options.actions = {ok};
    options.width = 360;
    *route = presentDialogFrame(context, std::move(options));
    (*route)->setObjectName(QStringLiteral("formAlert"));
    (*route)->setOnDismiss(close);
    return *route;
}

// ---------------------------------------------------------------- label

FormFieldLabel::FormFieldLabel(const QString &label, bool required, QWidget *parent, int weight)
    : QWidget(parent)
    , m_text(label)
{
    setObjectName(QStringLiteral("formFieldLabel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(2);
    if (required) {
        auto *star = new StyledLabel(QStringLiteral("*"), [](const AppPalette &p) {
            return textStyle(12, QFont::Bold, p.danger);
        }, this);
        star->setObjectName(QStringLiteral("requiredMark"));
        row->addWidget(star);
    }
    auto *text = new StyledLabel(label, [weight](const AppPalette &p) { return textStyle(12, weight, p.textPrimary); },
                                 this);
    row->addWidget(text);
    row->addStretch();
}

// ---------------------------------------------------------------- date field

ContractDateField::ContractDateField(const QString &label, std::function<void()> onPick, std::function<void()> onClear,
                                     bool iconLast, QWidget *parent)
    : QWidget(parent)
{
    // The box runs onPick, while the clear button inside it has its own tap handler. Neither
    // changes m_date by itself.
    setObjectName(QStringLiteral("contractDateField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FormFieldLabel(label, false, this));
    m_box = new DateBox(std::move(onPick), this);
    m_box->setObjectName(QStringLiteral("dateBox"));
    m_box->setAccessibleName(label);
    m_box->setFixedHeight(40);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(6);
    auto *calendar = IconButton::mark(Glyph::calendar, 16, &AppPalette::textSecondary, m_box);
    // The style function reads m_date each time it runs, so a date shows in the primary colour and
    // the placeholder in the tertiary one.
    m_text = new StyledLabel(QString(), [this](const AppPalette &p) {
        return textStyle(13, QFont::Normal, m_date ? p.textPrimary : p.textTertiary);
    }, m_box);
    m_text->setMaxLines(1);
    m_clear = new IconButton(Glyph::close, 14, &AppPalette::textSecondary, m_box);
    m_clear->setToolTip(QStringLiteral("清除日期"));
    m_clear->setAccessibleName(QStringLiteral("清除日期"));
    m_clear->setOnTap(std::move(onClear));
    m_clear->setHitSize({22, 22});
    if (iconLast) {
        row->addWidget(m_text, 1);
        row->addWidget(m_clear);
        row->addWidget(calendar);
    } else {
        row->addWidget(calendar);
        row->addWidget(m_text, 1);
        row->addWidget(m_clear);
    }
    column->addWidget(m_box);
    // Puts in the placeholder text and hides the clear button, so a new field starts in the same
    // state as a cleared one.
    setDate(std::nullopt);
}

// Brings text, colour and clear button in line with the date, and does not call onPick or onClear,
// so owners can call it from those callbacks without a loop.
void ContractDateField::setDate(const std::optional<DateTime> &date)
{
    m_date = date;
    m_text->setPlainText(shownText());
    // The colour depends on m_date, which the label cannot see changing, so the style is handed
    // over again.
    m_text->setStyleFn([this](const AppPalette &p) {
        return textStyle(13, QFont::Normal, m_date ? p.textPrimary : p.textTertiary);
    });
    m_clear->setVisible(m_date.has_value());
    m_box->update();
}

QString ContractDateField::shownText() const
{
    if (!m_date)
        return QStringLiteral("选择日期");
    return m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Compares the full text with the width the label has now, so the answer means something only
// after layout.
bool ContractDateField::textFits() const
{
    const QFontMetrics fm(m_text->currentStyle().font);
    return fm.horizontalAdvance(shownText()) <= m_text->contentsRect().width();
}

// ---------------------------------------------------------------- chip

ToneChip::ToneChip(QString text, std::function<QColor(const AppPalette &)> tone, bool outlined,
                   std::optional<Glyph> glyph, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_tone(std::move(tone))
    , m_outlined(outlined)
    , m_glyph(glyph)
{
    setObjectName(QStringLiteral("toneChip"));
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Looked up in the current palette at each call and not cached. m_tone must hold a callable, as an
// empty std::function throws when called.
QColor ToneChip::tone() const
{
    return m_tone(AppPalette::of(this));
}

QSize ToneChip::sizeHint() const
{
    const QFontMetrics fm(textStyle(11, QFont::Medium, {}).font);
    // Glyph width plus gap; the sum must equal the 16 that paintEvent adds to left. With 50 px of
    // text and a glyph the chip is 50 + 14 + 16 = 80 wide, the text starts at 23 and 7 px remain
    // on the right.
    const int icon = m_glyph ? 12 + 4 : 0;
    return {fm.horizontalAdvance(m_text) + 14 + icon, fm.height() + 4};
}

void ToneChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    const QColor c = tone();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inwards, so the 1 px border falls inside the widget instead of being cut at its
    // edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // An outlined chip has no fill and uses the palette's border and secondary text colours; only
    // its glyph keeps the tone.
    if (!m_outlined)
        p.fillPath(shape, withAlpha(c, 0.15));
    p.setPen(QPen(m_outlined ? palette.border : withAlpha(c, 0.3), 1));
    p.drawPath(shape);
    int left = 7;
    if (m_glyph) {
        paintGlyph(p, *m_glyph, QRectF(left, (height() - 12) / 2.0, 12, 12), c);
        left += 16;
    }
    p.setFont(textStyle(11, QFont::Medium, {}).font);
    p.setPen(m_outlined ? palette.textSecondary : c);
    p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

StyledLabel *toneLabel(const QString &text, int size, int weight, std::function<QColor(const AppPalette &)> color,
                       QWidget *parent)
{
    return new StyledLabel(text, [size, weight, color = std::move(color)](const AppPalette &p) {
        return textStyle(size, weight, color(p));
    }, parent);
}

// Returns the fields in the order signed, start, end, paired with the key that the callbacks
// receive. They have no parent yet.
std::vector<std::pair<QString, ContractDateField *>>
contractDateFields(const QMap<QString, std::optional<DateTime>> &values, std::function<void(QString)> onPick,
                   std::function<void(QString)> onClear, bool iconLast)
{
    const QList<std::pair<QString, QString>> kinds{{QStringLiteral("signed"), QStringLiteral("签约日期")},
                                                   {QStringLiteral("start"), QStringLiteral("生效日期")},
                                                   {QStringLiteral("end"), QStringLiteral("到期日期")}};
    std::vector<std::pair<QString, ContractDateField *>> out;
    for (const auto &[kind, name] : kinds) {
        // Each callback captures its own copy of the key, which stays valid after the local list
        // is gone.
        const QString k = kind;
        auto *f = new ContractDateField(name, [onPick, k] { onPick(k); }, [onClear, k] { onClear(k); }, iconLast);
        f->setObjectName(kind + QStringLiteral("Date"));
        // A kind missing from the map yields an empty optional, so its field shows the
        // placeholder.
        f->setDate(values.value(kind));
        out.emplace_back(kind, f);
    }
    return out;
}

// Takes over both widgets by making them children of the row: they are destroyed with it, and the
// row itself needs a parent from the caller.
QWidget *renewableRow(ToggleSwitch *toggle, QWidget *reminder)
{
    auto *row = new QWidget;
    auto *renew = new QHBoxLayout(row);
    renew->setContentsMargins(0, 0, 0, 0);
    renew->setSpacing(8);
    toggle->setParent(row);
    toggle->setObjectName(QStringLiteral("renewableSwitch"));
    renew->addWidget(toggle, 0, Qt::AlignVCenter);
    renew->addWidget(toneLabel(QStringLiteral("可续费"), 13, QFont::Normal, [](const AppPalette &p) { return p.textPrimary; },
                               row), 0, Qt::AlignVCenter);
    renew->addSpacing(16);
    reminder->setParent(row);
    reminder->setFixedWidth(120);
    renew->addWidget(reminder);
    renew->addStretch();
    return row;
}

// Searches nested children too and lists labels before chips, so the order is not the one on
// screen. Hidden widgets are included.
QStringList shownTexts(const QWidget *box)
{
    QStringList out;
    for (auto *l : box->findChildren<StyledLabel *>())
        out << l->plainText();
    for (auto *c : box->findChildren<ToneChip *>())
        out << c->text();
    return out;
}

// The map gets a plain pointer for lookup and does not own the field. A key used twice keeps only
// the later field in the map.
FormTextField *compactTextField(QMap<QString, FormTextField *> &fields, const QString &key, const QString &hint,
                                const QString &value, int lines)
{
    FormTextField::Options o;
    o.hint = hint;
    o.text = value;
    o.maxLines = lines;
    // With 3 lines the minimum and maximum are both 3, a fixed height in lines; a single-line
    // field passes 0 as its minimum.
    o.minLines = lines > 1 ? lines : 0;
    o.compact = true;
    auto *f = new FormTextField(std::move(o));
    f->setObjectName(key);
    fields.insert(key, f);
    return f;
}

} // namespace corvana

#include "moc_contract_form_fields.cpp"
