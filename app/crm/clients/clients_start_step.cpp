/*
 * Runs two repairs in turn on one database handle taken from the scope.
 */
#include "app/crm/clients/clients_start_step.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/sync/default_project.h"

namespace corvana {

QCoro::Task<std::optional<qint64>> runClientsStartStep(std::optional<TenantScope> scope)
{
    if (!scope || !scope->isCurrent())
        co_return std::nullopt;
    const auto db = scope->database();
    auto backfill = backfillDefaultProjects(db);
    const qint64 repaired = co_await backfill;
    // The scope can go stale during the await above; stopping here also withholds the repaired
    // count.
    if (!scope->isCurrent())
        co_return std::nullopt;
    auto cleanup = cleanupOrphanAttachments(db);
    (void)co_await cleanup;
    co_return repaired;
}

} // namespace corvana
