/*
 * Registers the "/client" route, whose builder makes a new deals panel for the requested client
 * and starts its first load before handing the widget back.
 */
#include "app/crm/deals/panel/deals_panel_module.h"

#include "app/core/shell/shell_registry.h"
#include "app/crm/contacts/contacts_module.h"
#include "app/crm/deals/panel/client_deals_panel.h"

namespace corvana {

void registerDealsPanelInto(ShellRegistry &registry)
{
    registry.addRoute({QStringLiteral("/client"), RouteGroup::page, [](const PageRequest &request, QString *error) {
        return buildClientStandInPage(request, error, [](const QString &clientId, const QVariantMap &arguments) {
            ClientDealsPanel::Options options;
            options.clientId = clientId;
            const QString initial = arguments.value(QStringLiteral("initialProjectId")).toString();
            // A missing argument reads as an empty string, so the option stays unset instead of
            // asking for a deal with an empty id.
            if (!initial.isEmpty())
                options.initialProjectId = initial;
            auto *panel = new ClientDealsPanel(std::move(options));
            auto loading = panel->reloadAll();
            Q_UNUSED(loading);
            return static_cast<QWidget *>(panel);
        });
    }, true});
}

} // namespace corvana
