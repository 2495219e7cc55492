#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace corvana {

class ApiClient;

// The backend calls over a space's custom-field definitions. They do not look
// at the data mode: a caller in the local mode talks to the backend as well.
// Any 2xx is success; a create or update whose 2xx body is no definition, and
// every HTTP-layer failure, is logged and raised.
class CustomFieldService
{
public:
    // The definitions in the backend's order; nullopt after a logged failure.
    static QCoro::Task<std::optional<QList<CustomFieldDef>>> loadDefinitions(ApiClient &client);
    // `options` is the JSON array text of customFieldOptionsFromEntry, or none.
    static QCoro::Task<CustomFieldDef> create(ApiClient &client, QString name, std::optional<QString> options,
                                              QString type);
    // Sends "field_options" only when there are options.
    static QCoro::Task<CustomFieldDef> update(ApiClient &client, QString id, QString name,
                                              std::optional<QString> options, QString type);
    static QCoro::Task<> deleteField(ApiClient &client, QString id);
};

// Stores one value of a client (none clears it); false after a logged failure,
// never raises.
QCoro::Task<bool> setClientCustomFieldValue(ApiClient &client, QString clientId, QString definitionId,
                                            std::optional<QString> value);

// The short text the custom-field dialogs append to their failure toasts; the
// backend's own explanation wins when its answer is a JSON object.
[[nodiscard]] QString customFieldErrorText(std::exception_ptr error);

} // namespace corvana
