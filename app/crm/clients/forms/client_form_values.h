#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/clients/record/client_repository.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class ApiClient;

// The tags input as a list: split at "、", ",", "，" and line breaks, every
// piece trimmed, empty pieces dropped; order and repeats stay.
[[nodiscard]] QStringList splitTags(const QString &text);

// What a client form holds for the fields that can be emptied; none or a blank
// text means the user left the field empty.
struct ClientFieldValues
{
    std::optional<QString> industry{};
    // The composed city value (composeCityValue), none when no city is chosen.
    std::optional<QString> city{};
    std::optional<QString> address{};
    std::optional<QString> phone{};
    std::optional<QString> website{};
    std::optional<QString> size{};
    std::optional<QString> mainBusiness{};
    std::optional<QString> customerLevel{};
    std::optional<QString> notes{};
};

// The request's values of those fields.
[[nodiscard]] ClientFieldValues clientFieldValuesOf(const ClientWriteRequest &request);

// The keys of the fields the user emptied, in a fixed order ("industry",
// "city", "address", "phone", "website", "size", "main_business",
// "customer_level", "notes"). The old city is the one the province/city table
// places, so a stored city it cannot place is never cleared.
[[nodiscard]] QStringList clearedClientFields(const Client &client, const ClientFieldValues &values);

// The stored value of one custom field: the first entry with that id, or none.
[[nodiscard]] std::optional<QString> customFieldValueOf(const Client &client, const QString &definitionId);

// Definition id → value to store (none clears it), in definition order.
using CustomFieldChanges = QList<QPair<QString, std::optional<QString>>>;
using CustomFieldLookup = std::function<std::optional<QString>(const QString &definitionId)>;

// For every definition in order, its new value where it differs from the
// current one (none without a lookup; none differs from any text, "" too). The
// new value of a choice type is its entry in `choices`; of any other type the
// trimmed text in `texts`, none when empty or missing.
[[nodiscard]] CustomFieldChanges collectCustomFieldChanges(const QHash<QString, QString> &texts,
                                                           const QList<CustomFieldDef> &definitions,
                                                           const QHash<QString, std::optional<QString>> &choices,
                                                           const CustomFieldLookup &lookup);

// Stores the changes one after another; answers how many were not stored.
QCoro::Task<int> saveCustomFieldValues(ApiClient &api, QString clientId, CustomFieldChanges changes);

} // namespace corvana
