#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// One custom-field definition of the current space, as the backend lists it.
// The backend assigns id, order and activity; the program never sends them.
struct CustomFieldDef
{
    QString id;
    QString fieldName;
    QString fieldType = QStringLiteral("text");
    // JSON array text of the option texts, display order; choice types only.
    std::optional<QString> fieldOptions;
    qint64 displayOrder = 0;
    bool isActive = true;

    // Throws JsonReadError for a mistyped key or a malformed "created_at" /
    // "updated_at" (both read, then dropped).
    [[nodiscard]] static CustomFieldDef fromJson(const Json &object, const QString &path = {});
};

// One of the six field types, in the order the add and edit dialogs offer them.
struct CustomFieldType
{
    QString key;
    QString label;
    bool hasOptions = false;
};

[[nodiscard]] const QList<CustomFieldType> &customFieldTypes();
// "select", "radio" and "checkbox".
[[nodiscard]] bool isChoiceFieldType(const QString &type);

// The options of the add and edit dialogs: for a choice type, the entry split
// at white space (commas are no separators, repeats stay) as JSON array text;
// nothing for the other types or a blank entry.
[[nodiscard]] std::optional<QString> customFieldOptionsFromEntry(const QString &type, const QString &entry);

// Option texts of a select or radio definition; never fails (a broken options
// text is a logged warning and no options).
[[nodiscard]] QStringList parseSelectOptions(const CustomFieldDef &def);
// The same for a checkbox definition.
[[nodiscard]] QStringList parseMultiSelectOptions(const CustomFieldDef &def);

// A stored checkbox value as the chosen options, in the order they were chosen.
[[nodiscard]] QStringList readCheckboxValue(const std::optional<QString> &value);
// Choosing an option appends it; choosing it again removes it.
[[nodiscard]] QStringList toggleCheckboxChoice(QStringList chosen, const QString &option);
// The value to store: JSON array text, or no value for an empty choice.
[[nodiscard]] std::optional<QString> checkboxValueText(const QStringList &chosen);

} // namespace corvana
