/*
 * Registers a builder for the clients section; each call of it makes a new ClientHub for the given
 * identity.
 */
#include "app/crm/clients/clients_module.h"

#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/hub/client_hub.h"

namespace corvana {

void registerClientsInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::clients,
                               [](const QString &identity) -> SectionPage * { return new ClientHub(identity); });
}

} // namespace corvana
