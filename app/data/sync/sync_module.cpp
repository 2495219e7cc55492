#include "app/data/sync/sync_module.h"

#include "app/shell_api/shell_registry.h"
#include "app/data/sync/sync_runner.h"

namespace corvana {

void registerSyncInto(ShellRegistry &registry)
{
    // Started, not awaited: the main window does not wait for the run.
    registry.setStartStep(StartStep::sync, [](bool) -> QCoro::Task<> {
        requestSync();
        co_return;
    });
}

} // namespace corvana
