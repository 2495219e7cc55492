#include "app/crm/first_start/first_start_module.h"

#include "app/crm/first_start/first_start_import.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerFirstStartInto(ShellRegistry &registry)
{
    // Runs beside the first sync; nothing waits for it.
    registry.setStartStep(StartStep::firstStartImport, [](bool signedIn) -> QCoro::Task<> {
        if (signedIn)
            runFirstStartImportIfPersonal();
        co_return;
    });
}

} // namespace corvana
