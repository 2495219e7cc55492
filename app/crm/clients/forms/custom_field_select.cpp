/*
 * Builds a captioned drop-down for one select field and reports the pick as an optional string.
 * entriesFor turns the field definition and the current value into (value, label) rows, and the
 * drop-down carries row indexes that its label function and choose look up in m_entries. A pick
 * travels from the drop-down's changed signal to choose, which updates the display and m_value
 * before calling the owner's callback.
 */
#include "app/crm/clients/forms/custom_field_select.h"

#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/styled_label.h"

#include <QVBoxLayout>

namespace corvana {

namespace {

// Drop-down items are entry indexes: an option text may equal the deleted value's label.
QVariantList indexes(int count)
{
    QVariantList items;
    for (int i = 0; i < count; ++i)
        items.append(i);
    return items;
}

} // namespace

// With options A and B and the value C, the rows are none, A, B and "C（选项已删除）". The last row still
// carries plain C, so the suffix is display text and never reaches the owner.
CustomFieldSelect::Entries CustomFieldSelect::entriesFor(const CustomFieldDef &definition,
                                                         const std::optional<QString> &value)
{
    const QStringList options = parseSelectOptions(definition);
    Entries entries{{std::nullopt, QStringLiteral("未设置")}};
    for (const QString &option : options)
        entries.append({option, option});
    if (value && !options.contains(*value))
        entries.append({*value, *value + QStringLiteral("（选项已删除）")});
    return entries;
}

// m_entries is declared before m_value, so entriesFor reads `value` before it is moved from;
// swapping the two members would break that.
CustomFieldSelect::CustomFieldSelect(const CustomFieldDef &definition, std::optional<QString> value,
                                     const QString &label, OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_entries(entriesFor(definition, value))
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
{
    QVBoxLayout *column = captionedColumn(this, label);
    // Row 0 carries no value, so an unset m_value selects it.
    int current = 0;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).first == m_value)
            current = i;
    FormDropdown::Options options;
    options.items = indexes(int(m_entries.size()));
    options.value = current;
    options.labelOf = [this](const QVariant &item) { return m_entries.value(item.toInt()).second; };
    m_dropdown = new FormDropdown(std::move(options), this);
    m_dropdown->setAccessibleName(label);
    connect(m_dropdown, &FormDropdown::changed, this, [this](const QVariant &item) { choose(item.toInt()); });
    column->addWidget(m_dropdown);
}

void CustomFieldSelect::choose(int index)
{
    // choose is public, so an index outside the rows is ignored without a callback.
    if (index < 0 || index >= m_entries.size())
        return;
    m_dropdown->setValue(index);
    // Stored before the callback runs, so value() already gives the new choice there.
    m_value = m_entries.at(index).first;
    if (m_onChanged)
        m_onChanged(m_value);
}

} // namespace corvana

#include "moc_custom_field_select.cpp"
