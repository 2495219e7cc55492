#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

class ApiClient;

// One column of the client table. The list page owns the one list that the
// table, the popups and the settings dialog change in place.
struct ClientColumn
{
    QString id;
    QString defaultLabel;
    std::optional<QString> customLabel{};
    double width = 120;
    bool visible = true;
    bool isCustom = false;
    std::optional<QString> customType{};
    std::optional<QString> customOptions{};

    [[nodiscard]] QString displayLabel() const { return customLabel ? *customLabel : defaultLabel; }
    [[nodiscard]] Json toJson() const;
    // Throws JsonReadError for an entry that is not an object or has no text "id".
    [[nodiscard]] static ClientColumn fromJson(const Json &value);

    friend bool operator==(const ClientColumn &, const ClientColumn &) = default;
};

using ClientColumns = std::vector<ClientColumn>;

inline const QString clientListColumnsKey = QStringLiteral("company_list_columns_v5");

// The 19 built-in columns, twelve of them visible; fresh records on every call.
[[nodiscard]] ClientColumns defaultClientColumns();
// What the client info editor offers: the editable defaults, then one column per definition.
[[nodiscard]] ClientColumns editableClientColumns(const QList<CustomFieldDef> &definitions);
[[nodiscard]] const QStringList &editableClientFieldIds();

// The stored list with any missing default appended; none when nothing usable
// is stored. Another space's custom-field columns are left out.
[[nodiscard]] std::optional<ClientColumns> loadClientListColumns();
// Writes the list, keeping the custom-field columns other spaces stored.
void saveClientListColumns(const ClientColumns &columns);
// Adds or refreshes the custom-field columns in place. The definitions, an
// empty list in the local data mode, or none when they could not be loaded.
QCoro::Task<std::optional<QList<CustomFieldDef>>> mergeCustomFieldColumns(ApiClient &client, ClientColumns &columns);
// The merge step alone, for a list of definitions already loaded.
void mergeDefinitionsIntoColumns(const QList<CustomFieldDef> &definitions, ClientColumns &columns);

// Removes the custom-field columns whose field the space no longer has; their ids.
QStringList dropColumnsWithoutDefinition(const QList<CustomFieldDef> &definitions, ClientColumns &columns);

[[nodiscard]] const ClientColumn *findColumn(const ClientColumns &columns, const QString &id);
[[nodiscard]] ClientColumns visibleColumns(const ClientColumns &columns);

} // namespace corvana
