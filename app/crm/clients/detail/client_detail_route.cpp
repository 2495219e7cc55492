/*
 * Packs the client page's arguments into a QVariantMap, reads them back, and opens the page with
 * them. openClientDetail fills a ClientDetailArgs, clientDetailArguments turns it into the map for
 * the router, and readClientDetailArguments is the inverse. Both directions share the key
 * constants, and a value's type on one side must match what the other side tests for.
 */
#include "app/crm/clients/detail/client_detail_route.h"

#include "app/shell_api/navigator.h"

namespace corvana {

namespace {

const QString kClient = QStringLiteral("client");
const QString kShowSalesSummary = QStringLiteral("showSalesSummary");
const QString kInitialProjectId = QStringLiteral("initialProjectId");
const QString kOnQuotationsChanged = QStringLiteral("onQuotationsChanged");

} // namespace

QVariantMap clientDetailArguments(const ClientDetailArgs &args)
{
    QVariantMap map{
        {kClient, QVariant::fromValue(args.client)},
        {kShowSalesSummary, args.showSalesSummary},
    };
    if (args.initialProjectId)
        map.insert(kInitialProjectId, *args.initialProjectId);
    // Wrapped in ClientDetailAction because the reader checks for exactly that type; an empty
    // function leaves the key out.
    if (args.onQuotationsChanged)
        map.insert(kOnQuotationsChanged, QVariant::fromValue(ClientDetailAction{args.onQuotationsChanged}));
    return map;
}

std::optional<ClientDetailArgs> readClientDetailArguments(const QVariantMap &arguments)
{
    const QVariant client = arguments.value(kClient);
    // Compares the exact type, so a missing key (an invalid QVariant) and a value of another type
    // both end here.
    if (client.metaType() != QMetaType::fromType<Client>())
        return std::nullopt;
    ClientDetailArgs args;
    args.client = client.value<Client>();
    args.showSalesSummary = arguments.value(kShowSalesSummary).toBool();
    const QVariant project = arguments.value(kInitialProjectId);
    // An absent or non-string id leaves the optional empty, which differs from an empty string.
    if (project.typeId() == QMetaType::QString)
        args.initialProjectId = project.toString();
    const QVariant action = arguments.value(kOnQuotationsChanged);
    if (action.metaType() == QMetaType::fromType<ClientDetailAction>())
        args.onQuotationsChanged = action.value<ClientDetailAction>().run;
    return args;
}

QCoro::Task<> openClientDetail(Client client, bool showSalesSummary, std::optional<QString> initialProjectId,
                               std::function<void()> onQuotationsChanged)
{
    ClientDetailArgs args;
    args.client = std::move(client);
    args.showSalesSummary = showSalesSummary;
    args.initialProjectId = std::move(initialProjectId);
    args.onQuotationsChanged = std::move(onQuotationsChanged);
    auto pushing = AppRouter::pushNamed(clientDetailRoute, clientDetailArguments(args));
    co_await pushing;
}

} // namespace corvana
