#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class FormDropdown;
class IconButton;

// The label of a client form field: 12 px, 600, the secondary text colour.
[[nodiscard]] StyledLabel *fieldCaption(const QString &label, QWidget *parent = nullptr);
// Gives `block` a column with the caption on top; the control goes below, `spacing` under it.
QVBoxLayout *captionedColumn(QWidget *block, const QString &label, int spacing = 4);

// The colour of a grade, as the client table's grade badge shows it.
[[nodiscard]] QColor AppPalette::*gradeColorRole(const QString &grade);

// One row: the label, then the square chips A to D. Tapping a chip makes it the
// grade, tapping the chosen one clears it; a stored grade other than A to D
// marks no chip and stays until a chip is tapped.
class GradeChooser : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString> &)>;

    GradeChooser(const QString &label, std::optional<QString> grade, OnChanged onChanged, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &grade() const { return m_grade; }
    [[nodiscard]] Clickable *chip(const QString &letter) const;
    void tap(const QString &letter);

private:
    std::optional<QString> m_grade;
    OnChanged m_onChanged;
    QList<Clickable *> m_chips;
};

// A bordered box that opens a chooser when tapped: an optional leading glyph,
// the text (or the placeholder in the muted colour), and a trailing chevron or,
// when a clear action is set and there is text, a small clear control.
class PickerBox : public Clickable
{
    Q_OBJECT
public:
    struct Options
    {
        QString placeholder{};
        std::optional<Glyph> leading{};
        bool chevron = true;
        std::function<void()> onClear{};
        QString clearTip{};
    };

    PickerBox(Options options, std::function<void()> onTap, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    // What the box shows now: the text, or the placeholder.
    [[nodiscard]] QString shownText() const { return m_text.isEmpty() ? m_options.placeholder : m_text; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Options m_options;
    QString m_text;
    IconButton *m_clear = nullptr;
};

// The industry chooser of a client form: asked with the current value, it
// answers a new value, "" to clear, or none to leave it.
using IndustryChooser = std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> current)>;

// The label over a picker box that shows the industry (formatIndustry) or
// "点击选择行业", and asks the chooser when tapped.
class IndustryField : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString> &)>;

    IndustryField(const QString &label, std::optional<QString> industry, IndustryChooser chooser, OnChanged onChanged,
                  QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &industry() const { return m_industry; }
    [[nodiscard]] PickerBox *box() const { return m_box; }
    QCoro::Task<> pick();

private:
    void show(const std::optional<QString> &industry);

    std::optional<QString> m_industry;
    IndustryChooser m_chooser;
    OnChanged m_onChanged;
    PickerBox *m_box = nullptr;
};

// A label over a drop-down: the entry "未设置" (none), then the options.
// `placeholder` is what the closed drop-down shows for none.
struct ChoiceDropdown
{
    QWidget *widget = nullptr;
    FormDropdown *dropdown = nullptr;
};
[[nodiscard]] ChoiceDropdown buildChoiceDropdown(QWidget *parent, const QString &label,
                                                 const std::optional<QString> &value, const QStringList &options,
                                                 std::function<QString(const QString &)> labelOf,
                                                 std::function<void(const std::optional<QString> &)> onChanged,
                                                 const QString &placeholder = QStringLiteral("未设置"));

// The company size drop-down of the client forms.
[[nodiscard]] ChoiceDropdown buildSizeField(QWidget *parent, const QString &label, const std::optional<QString> &size,
                                            const QStringList &sizeOptions,
                                            std::function<void(const std::optional<QString> &)> onChanged,
                                            const QString &placeholder = QStringLiteral("未设置"));

// One chip of a radio or checkbox field: its mark and the option text; the
// chosen one has a filled mark on an accent-tinted background.
class ChoiceChip : public Clickable
{
    Q_OBJECT
public:
    enum class Mark { radio, check };

    ChoiceChip(QString label, Mark mark, std::function<void()> onTap, QWidget *parent = nullptr);

    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return m_chosen; }
    [[nodiscard]] const QString &label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Mark m_mark;
    bool m_chosen = false;
};

// The wrapping chips of a "radio" or "checkbox" custom field. Radio: a tap
// makes the option the value; with `noneChip` a last chip "未设置" clears it.
// Checkbox: a tap adds the option at the end or removes it; the value is the
// JSON array text, none when nothing is chosen.
class CustomChoiceChips : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString> &)>;

    CustomChoiceChips(const CustomFieldDef &definition, std::optional<QString> value, bool noneChip,
                      OnChanged onChanged, QWidget *parent = nullptr);

    [[nodiscard]] const QList<ChoiceChip *> &chips() const { return m_chips; }
    [[nodiscard]] const std::optional<QString> &value() const { return m_value; }
    void tap(int index);

private:
    void mark();

    bool m_multi;
    QStringList m_options;
    std::optional<QString> m_value;
    OnChanged m_onChanged;
    QList<ChoiceChip *> m_chips;
};

} // namespace corvana
