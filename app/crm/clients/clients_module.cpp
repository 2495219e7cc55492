#include "app/crm/clients/clients_module.h"

#include "app/core/feature_flags.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/clients_start_step.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/crm/clients/hub/client_hub.h"

namespace corvana {

void registerClientsInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::clients,
                               [](const QString &identity) -> SectionPage * { return new ClientHub(identity); });
    // Each sign-in: every client gets its default deal, orphaned attachments go.
    registry.setStartStep(StartStep::firstStartImport, [](bool signedIn) -> QCoro::Task<> {
        // Only the device's own records have device-made default deals.
        if (!signedIn || !isLocalDataMode())
            co_return;
        auto capturing = TenantScope::capture();
        auto scope = co_await capturing;
        auto running = runClientsStartStep(std::move(scope));
        co_await running;
    });
}

} // namespace corvana
