#pragma once

#include "app/crm/clients/record/client.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

// An action without arguments as a route argument.
struct ClientDetailAction
{
    std::function<void()> run{};
};

} // namespace corvana

Q_DECLARE_METATYPE(corvana::ClientDetailAction)

namespace corvana {

inline const QString clientDetailRoute = QStringLiteral("/client");

// The route's four arguments as the page reads them.
struct ClientDetailArgs
{
    Client client{};
    bool showSalesSummary = false;
    std::optional<QString> initialProjectId{};
    // Run by the quotation list when the client's quotations change.
    std::function<void()> onQuotationsChanged{};
};

// "client", "showSalesSummary", "initialProjectId" and "onQuotationsChanged".
[[nodiscard]] QVariantMap clientDetailArguments(const ClientDetailArgs &args);
// None without a client record under "client"; an absent flag is false.
[[nodiscard]] std::optional<ClientDetailArgs> readClientDetailArguments(const QVariantMap &arguments);

// How every screen opens a client: pushes "/client" and returns when the page
// has closed (at once, logged, while there is no navigator).
QCoro::Task<> openClientDetail(Client client, bool showSalesSummary = false,
                               std::optional<QString> initialProjectId = std::nullopt,
                               std::function<void()> onQuotationsChanged = {});

} // namespace corvana
