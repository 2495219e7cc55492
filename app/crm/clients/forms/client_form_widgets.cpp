/*
 * Builds the small input controls of a client form: the grade chips, the box that opens a chooser,
 * the industry field, captioned drop-downs and the chips of choice fields. Each stateful control
 * holds its own value as an optional text; a tap changes the value first, then the look, and then
 * calls the change callback with the new value. Setting text or a mark from outside calls no
 * callback, so owners can refresh a control without causing a loop. Chips are child widgets whose
 * tap handlers capture the parent, which works because they are destroyed along with it.
 */
#include "app/crm/clients/forms/client_form_widgets.h"

#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/clients/forms/industry_table.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The order here is also the order of GradeChooser's chips: chip() finds a letter's position in
// this list and uses it as the index into m_chips, so both must be filled from this one list.
const QStringList &gradeLetters()
{
    static const QStringList letters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                     QStringLiteral("D")};
    return letters;
}

// One grade chip: 32 by 32, its own colour, stronger when chosen.
class GradeChip : public Clickable
{
public:
    // The chip keeps no chosen flag; `chosen` is asked on every paint. Whoever changes the grade
    // must therefore call update() on the chips, or the old look stays on screen.
    GradeChip(QString letter, std::function<bool()> chosen, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
        , m_letter(std::move(letter))
        , m_chosen(std::move(chosen))
    {
        setAccessibleName(m_letter);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor colour = AppPalette::of(this).*gradeColorRole(m_letter);
        const bool chosen = m_chosen();
        const qreal pen = chosen ? 2 : 1.5;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the box is drawn half a pen width inside the widget.
        // The chosen pen of 2 moves each edge in by 1, the plain pen of 1.5 by 0.75; without that
        // the outer half would be cut off.
        const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        p.setPen(QPen(withAlpha(colour, chosen ? 0.7 : 0.22), pen));
        p.setBrush(withAlpha(colour, chosen ? 0.18 : 0.06));
        p.drawRoundedRect(box, 6, 6);
        p.setFont(textStyle(13, QFont::Bold, colour).font);
        p.setPen(colour);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
        if (showsFocusRing()) {
            QPainterPath ring;
            ring.addRoundedRect(box, 6, 6);
            paintFocusRing(p, ring, this);
        }
    }

private:
    QString m_letter;
    std::function<bool()> m_chosen;
};

} // namespace

StyledLabel *fieldCaption(const QString &label, QWidget *parent)
{
    auto *caption = new StyledLabel(label, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, parent);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    return caption;
}

// The layout installs itself on `block`, so `block` must not have a layout yet. The caption is
// already added on return, which leaves the caller to append only the control.
QVBoxLayout *captionedColumn(QWidget *block, const QString &label, int spacing)
{
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(fieldCaption(label, block));
    return column;
}

// Answers a pointer to a palette member rather than a colour, so the caller reads it from the
// palette in force when painting. Case is ignored here: "b" gives the warning colour. "D" and
// unknown grades share the muted text colour.
QColor AppPalette::*gradeColorRole(const QString &grade)
{
    const QString letter = grade.toUpper();
    if (letter == u"A")
        return &AppPalette::danger;
    if (letter == u"B")
        return &AppPalette::warning;
    if (letter == u"C")
        return &AppPalette::accent;
    return &AppPalette::textTertiary;
}

// ---- GradeChooser

GradeChooser::GradeChooser(const QString &label, std::optional<QString> grade, OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_grade(std::move(grade))
    , m_onChanged(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(fieldCaption(label, this));
    row->addSpacing(12);
    for (const QString &letter : gradeLetters()) {
        // The gap goes before every chip but the first, which already has the 12 px after the
        // caption.
        if (!m_chips.isEmpty())
            row->addSpacing(8);
        // The letter is captured by value because the loop variable is gone by the time the chip
        // paints or is tapped.
        auto *chip = new GradeChip(letter, [this, letter] { return m_grade == letter; }, [this, letter] { tap(letter); },
                                   this);
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
}

// The match is exact, so "a" finds nothing and gives nullptr, although gradeColorRole() would
// accept it.
Clickable *GradeChooser::chip(const QString &letter) const
{
    const auto index = gradeLetters().indexOf(letter);
    return index < 0 ? nullptr : m_chips.value(index);
}

// A toggle: with grade "B", tapping "B" leaves none and tapping "C" gives "C". The letter is not
// checked against A to D, so a caller from code must pass one of them.
void GradeChooser::tap(const QString &letter)
{
    if (m_grade == letter)
        m_grade.reset();
    else
        m_grade = letter;
    // Every chip is repainted, since both the chip that lost the mark and the one that gained it
    // read m_grade only while painting.
    for (Clickable *chip : std::as_const(m_chips))
        chip->update();
    if (m_onChanged)
        m_onChanged(m_grade);
}

// ---- PickerBox

PickerBox::PickerBox(Options options, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The clear control exists only when a clear action is set, so m_clear may be null for the
    // box's whole life. It starts hidden because the text is still empty.
    if (m_options.onClear) {
        m_clear = new IconButton(Glyph::close, 14, &AppPalette::textTertiary, this);
        m_clear->setToolTip(m_options.clearTip);
        m_clear->setAccessibleName(m_options.clearTip);
        // Tapping the control runs only the owner's action and does not empty the box; the action
        // itself has to call setText() with an empty text.
        m_clear->setOnTap(m_options.onClear);
        m_clear->hide();
    }
    setAccessibleName(shownText());
}

// Text, clear control and accessible name change together here. An empty text brings the
// placeholder back, also as the accessible name.
void PickerBox::setText(const QString &text)
{
    m_text = text;
    if (m_clear)
        m_clear->setVisible(!m_text.isEmpty());
    setAccessibleName(shownText());
    update();
}

QSize PickerBox::sizeHint() const
{
    return {240, 44};
}

void PickerBox::resizeEvent(QResizeEvent *event)
{
    Clickable::resizeEvent(event);
    // The control is placed from the right edge and leaves room for the chevron: in a box 240 wide
    // its right edge is at 200 with a chevron and at 228 without.
    if (m_clear)
        m_clear->move(width() - m_clear->width() - (m_options.chevron ? 40 : 12), (height() - m_clear->height()) / 2);
}

void PickerBox::paintEvent(QPaintEvent *)
{
    // The filled look of the form's text inputs and drop-downs.
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath shape;
    // The outline starts at the bottom left and rounds only the two top corners by 8; the bottom
    // stays square so that the border line drawn below spans the full width.
    shape.moveTo(r.left(), r.bottom());
    shape.lineTo(r.left(), r.top() + 8);
    shape.quadTo(r.left(), r.top(), r.left() + 8, r.top());
    shape.lineTo(r.right() - 8, r.top());
    shape.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
    shape.lineTo(r.right(), r.bottom());
    shape.closeSubpath();
    painter.fillPath(shape, isHovered() ? p.surfaceRaised : p.surfaceHover);
    const int border = showsFocusRing() ? 2 : 1;
    painter.fillRect(QRectF(0, height() - border, width(), border), border == 2 ? p.accent : p.borderStrong);
    // `left` and `right` bound the text and shrink with each part drawn. A leading glyph takes 18
    // plus a gap of 8, so the text then starts at 42 instead of 16.
    qreal left = 16;
    if (m_options.leading) {
        paintGlyph(painter, *m_options.leading, QRectF(left, (height() - 18) / 2.0, 18, 18), p.textSecondary);
        left += 26;
    }
    qreal right = width() - 16;
    if (m_options.chevron) {
        paintGlyph(painter, Glyph::chevronRight, QRectF(width() - 36, (height() - 20) / 2.0, 20, 20), p.textTertiary);
        right = width() - 40;
    }
    // A visible clear control sits left of the chevron, so its limit replaces the one set above
    // and must be applied last.
    if (m_clear && m_clear->isVisible())
        right = m_clear->x() - 4;
    const TextStyle style = textStyle(14, QFont::Normal, m_text.isEmpty() ? p.textTertiary : p.textPrimary);
    painter.setFont(style.font);
    painter.setPen(style.color);
    // In a very narrow box the right limit can fall left of the left one; the width is then held
    // at 0 instead of going negative.
    const QRectF textRect(left, 0, qMax<qreal>(0, right - left), height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(style.font).elidedText(shownText(), Qt::ElideRight, int(textRect.width())));
}

// ---- IndustryField

IndustryField::IndustryField(const QString &label, std::optional<QString> industry, IndustryChooser chooser,
                             OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_industry(std::move(industry))
    , m_chooser(std::move(chooser))
    , m_onChanged(std::move(onChanged))
{
    QVBoxLayout *column = captionedColumn(this, label);
    PickerBox::Options options;
    options.placeholder = QStringLiteral("点击选择行业");
    // A tap handler cannot await, so the task handle is dropped. The coroutine has already started
    // and runs on without it.
    m_box = new PickerBox(std::move(options), [this] {
        auto picking = pick();
        Q_UNUSED(picking);
    }, this);
    column->addWidget(m_box);
    // Needs m_box, so it comes after the box is made. This is the class's own show(), which hides
    // QWidget::show() inside the class.
    show(m_industry);
}

// None and "" both become an empty text, which makes the box fall back to its placeholder.
void IndustryField::show(const std::optional<QString> &industry)
{
    m_box->setText(industry && !industry->isEmpty() ? formatIndustry(industry) : QString());
}

QCoro::Task<> IndustryField::pick()
{
    if (!m_chooser)
        co_return;
    // The field may be destroyed while the chooser is open. The guard tells this afterwards, and
    // the local copy of the chooser keeps the callable alive even when the member is gone.
    QPointer<IndustryField> self(this);
    auto chooser = m_chooser;
    auto asking = chooser(m_industry);
    const std::optional<QString> picked = co_await asking;
    if (!self || !picked)
        co_return;
    // An empty answer is stored as none, so m_industry never takes "" from a pick. Picking the
    // current value again still reaches the callback, as the two are not compared.
    m_industry = picked->isEmpty() ? std::nullopt : picked;
    show(m_industry);
    if (m_onChanged)
        m_onChanged(m_industry);
}

// ---- drop-downs

ChoiceDropdown buildChoiceDropdown(QWidget *parent, const QString &label, const std::optional<QString> &value,
                                   const QStringList &options, std::function<QString(const QString &)> labelOf,
                                   std::function<void(const std::optional<QString> &)> onChanged,
                                   const QString &placeholder)
{
    auto *column = new QWidget(parent);
    QVBoxLayout *layout = captionedColumn(column, label);
    FormDropdown::Options dropdown;
    // An invalid QVariant stands for none. Both the label function and the change handler tell it
    // apart with isValid(), so an option with an empty text would still count as a value.
    dropdown.items.append(QVariant());
    for (const QString &option : options)
        dropdown.items.append(option);
    if (value)
        dropdown.value = *value;
    dropdown.placeholder = placeholder;
    dropdown.labelOf = [labelOf = std::move(labelOf)](const QVariant &item) {
        if (!item.isValid())
            return QStringLiteral("未设置");
        return labelOf ? labelOf(item.toString()) : item.toString();
    };
    auto *box = new FormDropdown(std::move(dropdown), column);
    // The handler sets the picked item on the box itself before reporting it. With the box as
    // context object, the connection ends when the box is destroyed.
    QObject::connect(box, &FormDropdown::changed, box, [box, onChanged = std::move(onChanged)](const QVariant &item) {
        box->setValue(item);
        if (onChanged)
            onChanged(item.isValid() ? std::optional<QString>(item.toString()) : std::nullopt);
    });
    box->setAccessibleName(label);
    layout->addWidget(box);
    return {column, box};
}

ChoiceDropdown buildSizeField(QWidget *parent, const QString &label, const std::optional<QString> &size,
                              const QStringList &sizeOptions,
                              std::function<void(const std::optional<QString> &)> onChanged,
                              const QString &placeholder)
{
    // The empty label function makes each option show its own text.
    return buildChoiceDropdown(parent, label, size, sizeOptions, {}, std::move(onChanged), placeholder);
}

// ---- ChoiceChip

ChoiceChip::ChoiceChip(QString label, Mark mark, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_label(std::move(label))
    , m_mark(mark)
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Changes only the look and reports nothing; the owner holds the value and decides which chips are
// marked.
void ChoiceChip::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

QSize ChoiceChip::sizeHint() const
{
    const QFontMetrics fm(textStyle(13, QFont::Normal, {}).font);
    // The sum mirrors paintEvent(): 10 before the mark, 14 for the mark, 6 between, then the label
    // and 12 after it. A label 50 wide gives 92. Change the two together, and keep the same font
    // in both, or labels get cut off.
    return {fm.horizontalAdvance(m_label) + 10 + 14 + 6 + 12, 30};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_chosen ? p.accent : p.border, 1));
    painter.setBrush(m_chosen ? withAlpha(p.accent, 0.12) : p.surface);
    painter.drawRoundedRect(chip, 6, 6);
    const QRectF mark(10, (height() - 14) / 2.0, 14, 14);
    const QColor markColour = m_chosen ? p.accent : p.textTertiary;
    // The radio mark is a ring that stays when chosen and gains a dot of 7 px, as 14 loses 3.5 on
    // each side.
    if (m_mark == Mark::radio) {
        painter.setPen(QPen(markColour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
        if (m_chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.accent);
            painter.drawEllipse(mark.adjusted(3.5, 3.5, -3.5, -3.5));
        }
    } else {
        // The check mark swaps its outline for a filled square when chosen, with the glyph drawn
        // on top in the colour meant for accent backgrounds.
        painter.setPen(m_chosen ? QPen(Qt::NoPen) : QPen(markColour, 1.5));
        painter.setBrush(m_chosen ? QBrush(p.accent) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(mark.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        if (m_chosen)
            paintGlyph(painter, Glyph::check, mark.adjusted(2, 2, -2, -2), p.onAccent);
    }
    const TextStyle style = textStyle(13, QFont::Normal, m_chosen ? p.accent : p.textPrimary);
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(QRectF(mark.right() + 6, 0, width() - mark.right() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_label);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(chip, 6, 6);
        paintFocusRing(painter, ring, this);
    }
}

// ---- CustomChoiceChips

CustomChoiceChips::CustomChoiceChips(const CustomFieldDef &definition, std::optional<QString> value, bool noneChip,
                                     OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_multi(definition.fieldType == u"checkbox")
    , m_options(m_multi ? parseMultiSelectOptions(definition) : parseSelectOptions(definition))
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
{
    // m_options is read through m_multi in the initialiser list, so m_multi has to stay declared
    // before it in the class.
    auto *flow = new ChipFlowLayout(this, 8);
    const auto mark = m_multi ? ChoiceChip::Mark::check : ChoiceChip::Mark::radio;
    QStringList labels = m_options;
    // The extra chip comes after the options and has no entry in m_options. With three options the
    // chips 0 to 2 are options and 3 is the one that clears. A checkbox field ignores `noneChip`,
    // since its choices can be untapped one by one.
    if (noneChip && !m_multi)
        labels.append(QStringLiteral("未设置"));
    for (const QString &label : std::as_const(labels)) {
        // Taken before the append, so it is the position the new chip gets in m_chips.
        const int index = int(m_chips.size());
        auto *chip = new ChoiceChip(label, mark, [this, index] { tap(index); }, this);
        m_chips.append(chip);
        flow->addWidget(chip);
    }
    // The local `mark` above hides the method of that name, hence the explicit this.
    this->mark();
}

// An index outside the chips is ignored. Tapping the chosen radio option again keeps it, unlike in
// GradeChooser, and still calls the callback.
void CustomChoiceChips::tap(int index)
{
    if (index < 0 || index >= m_chips.size())
        return;
    // The stored text is parsed, changed by one option and written back as text, so m_value stays
    // the only copy of the choice.
    if (m_multi)
        m_value = checkboxValueText(toggleCheckboxChoice(readCheckboxValue(m_value), m_options.at(index)));
    else
        m_value = index < m_options.size() ? std::optional<QString>(m_options.at(index)) : std::nullopt;
    mark();
    if (m_onChanged)
        m_onChanged(m_value);
}

// Recomputes every chip from m_value, which also removes the mark from the option chosen before. A
// radio value that matches no option marks nothing, not even the clearing chip, because it is not
// none.
void CustomChoiceChips::mark()
{
    const QStringList chosen = m_multi ? readCheckboxValue(m_value) : QStringList();
    for (int i = 0; i < m_chips.size(); ++i) {
        bool on = false;
        if (m_multi)
            on = chosen.contains(m_options.at(i));
        else if (i < m_options.size())
            on = m_value == m_options.at(i);
        else
            on = !m_value; // the "未设置" chip
        m_chips.at(i)->setChosen(on);
    }
}

} // namespace corvana

#include "moc_client_form_widgets.cpp"
