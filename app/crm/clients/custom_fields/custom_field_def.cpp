/*
 * Translates custom-field definitions and checkbox values between JSON text and lists of option
 * texts, and holds the table of field types that decides which types have options. Reading option
 * texts and checkbox values is lenient: text that cannot be used gives an empty list or is split
 * at white space instead of failing. Writing produces JSON array text, or no value when there is
 * nothing to store.
 */
#include "app/crm/clients/custom_fields/custom_field_def.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/crm/clients/forms/text_patterns.h"

namespace corvana {

namespace {

const QString kDefTag = QStringLiteral("CustomFields");

QStringList textsOfArray(const Json &array)
{
    QStringList out;
    for (const auto &item : array)
        out.append(json::textOf(item));
    return out;
}

// Missing options, empty text and valid JSON that is not an array all give an empty list silently;
// only text that cannot be parsed is logged. So {"a":1} leaves no trace, while ["a" without its
// closing bracket writes the caller's warning.
QStringList parseOptions(const CustomFieldDef &def, const QString &warning)
{
    if (!def.fieldOptions || def.fieldOptions->isEmpty())
        return {};
    try {
        const Json decoded = Json::parse(json::toStd(*def.fieldOptions));
        return decoded.is_array() ? textsOfArray(decoded) : QStringList();
    } catch (const Json::exception &error) {
        Logger::log(LogLevel::warning, warning, kDefTag, QString::fromUtf8(error.what()));
    }
    return {};
}

} // namespace

CustomFieldDef CustomFieldDef::fromJson(const Json &object, const QString &path)
{
    const JsonReader reader = readObject(object, path);
    CustomFieldDef def;
    // The options may arrive as an array or as text that already holds one; both are kept as text.
    // Any other kind of value, null included, leaves fieldOptions without a value.
    const Json &options = reader.at("field_options");
    if (options.is_array())
        def.fieldOptions = json::dump(options);
    else if (options.is_string())
        def.fieldOptions = json::toQString(options.get<std::string>());
    // Each fallback is the member's own default, so a definition without a type reads as "text"
    // and one without an activity flag as active.
    def.id = reader.textOr("id", def.id);
    def.fieldName = reader.textOr("field_name", def.fieldName);
    def.fieldType = reader.textOr("field_type", def.fieldType);
    def.displayOrder = reader.integerOr("display_order", def.displayOrder);
    def.isActive = reader.boolOr("is_active", def.isActive);
    (void)reader.optDateTime("created_at");
    (void)reader.optDateTime("updated_at");
    return def;
}

const QList<CustomFieldType> &customFieldTypes()
{
    static const QList<CustomFieldType> types = {
        {QStringLiteral("text"), QStringLiteral("文本"), false},
        {QStringLiteral("number"), QStringLiteral("数字"), false},
        {QStringLiteral("date"), QStringLiteral("日期"), false},
        {QStringLiteral("select"), QStringLiteral("下拉选择"), true},
        {QStringLiteral("radio"), QStringLiteral("单选"), true},
        {QStringLiteral("checkbox"), QStringLiteral("多选"), true},
    };
    return types;
}

// A type key that is not in the table counts as having no options.
bool isChoiceFieldType(const QString &type)
{
    for (const auto &t : customFieldTypes())
        if (t.key == type)
            return t.hasOptions;
    return false;
}

std::optional<QString> customFieldOptionsFromEntry(const QString &type, const QString &entry)
{
    if (!isChoiceFieldType(type))
        return std::nullopt;
    const QStringList pieces = splitAtWhiteSpace(entry);
    if (pieces.isEmpty())
        return std::nullopt;
    return json::dump(json::fromStringList(pieces));
}

QStringList parseSelectOptions(const CustomFieldDef &def)
{
    return parseOptions(def, QStringLiteral("解析下拉选项失败（可忽略）"));
}

QStringList parseMultiSelectOptions(const CustomFieldDef &def)
{
    return parseOptions(def, QStringLiteral("解析多选选项失败（可忽略）"));
}

// Text that is not JSON is split at white space, so both ["A","B"] and plain A B read as A and B.
// JSON other than an array gives no choices.
QStringList readCheckboxValue(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return {};
    const auto decoded = json::parse(*value);
    if (!decoded)
        return splitAtWhiteSpace(*value);
    return decoded->is_array() ? textsOfArray(*decoded) : QStringList();
}

// removeOne reports whether it found the option, so one call both tests and removes. Toggling A, B
// and then A again leaves only B. The list is a copy: the caller has to keep the returned one.
QStringList toggleCheckboxChoice(QStringList chosen, const QString &option)
{
    if (!chosen.removeOne(option))
        chosen.append(option);
    return chosen;
}

std::optional<QString> checkboxValueText(const QStringList &chosen)
{
    if (chosen.isEmpty())
        return std::nullopt;
    return json::dump(json::fromStringList(chosen));
}

} // namespace corvana
