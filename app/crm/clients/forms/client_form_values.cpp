/*
 * Turns form input into what a save needs and compares it with the client as stored. It splits tag
 * text, finds the fields a save would empty, and collects the custom fields whose value differs.
 * The collected changes then go to saveCustomFieldValues, which writes them one after another and
 * counts the failures.
 */
#include "app/crm/clients/forms/client_form_values.h"

#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "app/crm/clients/forms/province_city_table.h"
#include "app/crm/clients/forms/text_patterns.h"

#include <QRegularExpression>

namespace corvana {

namespace {

QString trimmedText(const std::optional<QString> &value)
{
    return value ? trimWhiteSpace(*value) : QString();
}

} // namespace

// Order and duplicates are kept and empty pieces dropped: "A、 B,，C" splits into "A", " B", "" and
// "C" and gives the tags A, B and C.
QStringList splitTags(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[、,，\\r\\n]"));
    QStringList tags;
    for (const QString &piece : trimWhiteSpace(text).split(separators)) {
        const QString tag = trimWhiteSpace(piece);
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// Copies the same nine fields that clearedClientFields compares, so a request can be checked
// against the stored client.
ClientFieldValues clientFieldValuesOf(const ClientWriteRequest &request)
{
    ClientFieldValues values;
    values.industry = request.industry;
    values.city = request.city;
    values.address = request.address;
    values.phone = request.phone;
    values.website = request.website;
    values.size = request.size;
    values.mainBusiness = request.mainBusiness;
    values.customerLevel = request.customerLevel;
    values.notes = request.notes;
    return values;
}

QStringList clearedClientFields(const Client &client, const ClientFieldValues &values)
{
    // Each row holds the key to report, the stored value and a pointer to the new one; the
    // pointers are used only while values is alive, within this call. City compares just the city
    // part of the stored text, so a stored value without one is not reported as cleared.
    const QList<std::tuple<QString, std::optional<QString>, const std::optional<QString> *>> fields{
        {QStringLiteral("industry"), client.industry, &values.industry},
        {QStringLiteral("city"), clientProvinceCity(client.city).city, &values.city},
        {QStringLiteral("address"), client.address, &values.address},
        {QStringLiteral("phone"), client.phone, &values.phone},
        {QStringLiteral("website"), client.website, &values.website},
        {QStringLiteral("size"), client.size, &values.size},
        {QStringLiteral("main_business"), client.mainBusiness, &values.mainBusiness},
        {QStringLiteral("customer_level"), client.customerLevel, &values.customerLevel},
        {QStringLiteral("notes"), client.notes, &values.notes},
    };
    QStringList cleared;
    // White space counts as empty on both sides: phone "123" replaced by "  " is cleared, while a
    // field that was blank before is never reported.
    for (const auto &[key, before, after] : fields)
        if (!trimmedText(before).isEmpty() && trimmedText(*after).isEmpty())
            cleared.append(key);
    return cleared;
}

std::optional<QString> customFieldValueOf(const Client &client, const QString &definitionId)
{
    for (const ClientCustomFieldValue &value : client.customFields)
        if (value.customFieldId == definitionId)
            return value.fieldValue;
    return std::nullopt;
}

CustomFieldChanges collectCustomFieldChanges(const QHash<QString, QString> &texts,
                                             const QList<CustomFieldDef> &definitions,
                                             const QHash<QString, std::optional<QString>> &choices,
                                             const CustomFieldLookup &lookup)
{
    CustomFieldChanges changes;
    for (const CustomFieldDef &def : definitions) {
        std::optional<QString> next;
        if (isChoiceFieldType(def.fieldType)) {
            // A choice is taken as it is, untrimmed; an id missing from choices gives none.
            next = choices.value(def.id);
        } else if (const auto text = texts.constFind(def.id); text != texts.cend()) {
            // Trimmed before the comparison, so " 12 " against a stored "12" is no change. Blank
            // text leaves next at none, which clears a stored value.
            const QString trimmed = trimWhiteSpace(*text);
            if (!trimmed.isEmpty())
                next = trimmed;
        }
        const std::optional<QString> current = lookup ? lookup(def.id) : std::nullopt;
        // The stored side is compared untrimmed, and a stored empty string differs from none, so a
        // blank input over it yields a change to none.
        if (next != current)
            changes.append({def.id, next});
    }
    return changes;
}

// The id and the changes are taken by value because the coroutine outlives the call expression;
// api is a reference and must stay alive until the task ends.
QCoro::Task<int> saveCustomFieldValues(ApiClient &api, QString clientId, CustomFieldChanges changes)
{
    int failed = 0;
    for (const auto &[definitionId, value] : changes) {
        auto writing = setClientCustomFieldValue(api, clientId, definitionId, value);
        // A write that answers false is counted and the loop goes on, so with three changes and
        // the second failing the third is still written and the result is 1.
        if (!co_await writing)
            ++failed;
    }
    co_return failed;
}

} // namespace corvana
