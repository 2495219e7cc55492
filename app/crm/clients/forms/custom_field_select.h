#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

class FormDropdown;

// The drop-down of a "select" custom field, with its label above. Entries:
// "未设置" (none), every option, and a current value that is no longer among
// the options as that value with "（选项已删除）", kept until another is chosen.
class CustomFieldSelect : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString> &)>;
    // (value, label) in drop-down order.
    using Entries = QList<QPair<std::optional<QString>, QString>>;

    CustomFieldSelect(const CustomFieldDef &definition, std::optional<QString> value, const QString &label,
                      OnChanged onChanged, QWidget *parent = nullptr);

    [[nodiscard]] static Entries entriesFor(const CustomFieldDef &definition, const std::optional<QString> &value);
    [[nodiscard]] const Entries &entries() const { return m_entries; }
    [[nodiscard]] FormDropdown *dropdown() const { return m_dropdown; }
    [[nodiscard]] const std::optional<QString> &value() const { return m_value; }
    // As a pick of the entry at `index`.
    void choose(int index);

private:
    Entries m_entries;
    std::optional<QString> m_value;
    OnChanged m_onChanged;
    FormDropdown *m_dropdown = nullptr;
};

} // namespace corvana
