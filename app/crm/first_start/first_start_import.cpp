/*
 * Imports the current space's cloud records, runs the local follow-on steps and then rebuilds the
 * retrieval index. runFirstStartImport captures one TenantScope and hands it to the steps, and
 * checks it between them because the space can change while a step is suspended. Exceptions from
 * the copy, the backfill and the index rebuild are logged and do not reach the caller. Two
 * triggers start it detached for personal tiers, and the agent's one is also limited by a
 * process-wide timestamp.
 */
#include "app/crm/first_start/first_start_import.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/default_project.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

const QString kImportLogTag = QStringLiteral("LocalFirst");

std::optional<DateTime> &lastAgentRun()
{
    static std::optional<DateTime> last;
    return last;
}

void startDetached()
{
    // A QCoro task starts when it is called and runs on after its handle is dropped, so the import
    // continues once this returns.
    auto running = runFirstStartImport();
    Q_UNUSED(running); // nothing waits for the import
}

// Default deals and orphaned attachment folders, for the device's own records only.
QCoro::Task<bool> runLocalFollowOns(const TenantScope &scope)
{
    // True here means "go on": without local data there is nothing to fill in, but the caller
    // still reaches the index rebuild.
    if (!isLocalDataMode())
        co_return true;
    try {
        auto backfill = backfillDefaultProjects(scope.database());
        (void)co_await backfill;
    } catch (...) {
        Logger::warning(QStringLiteral("默认商机存量回填失败（下次登录自愈）: ") + describeException(std::current_exception()),
                        kImportLogTag);
    }
    if (!scope.isCurrent()) {
        Logger::info(QStringLiteral("回填期间租户已变更，跳过本次 RAG 索引重建"), kImportLogTag);
        co_return false;
    }
    auto cleanup = cleanupOrphanAttachments(scope.database());
    (void)co_await cleanup;
    co_return scope.isCurrent();
}

} // namespace

QCoro::Task<SeedResult> runFirstStartImport(FirstStartOptions options)
{
    auto capturing = TenantScope::capture();
    const std::optional<TenantScope> scope = co_await capturing;
    if (!scope)
        co_return SeedResult{};
    auto source = options.source ? options.source : std::make_shared<CloudSeedSource>();
    SeedResult result;
    try {
        LocalDataSeeder seeder(*scope, source);
        auto running = seeder.run();
        result = co_await running;
    } catch (...) {
        Logger::warning(QStringLiteral("首启导入失败（下次登录/重试自愈）: ") + describeException(std::current_exception()),
                        kImportLogTag);
    }
    if (!scope->isCurrent()) {
        Logger::info(QStringLiteral("导入期间租户已变更，跳过本次 RAG 索引重建"), kImportLogTag);
        co_return result;
    }
    auto followOns = runLocalFollowOns(*scope);
    const bool current = co_await followOns;
    if (!current)
        co_return result;
    // A rebuild given in the options wins over the slot. The slot is read only now, so one set
    // during the copy is still found.
    if (!options.rebuildIndex)
        options.rebuildIndex = ShellRegistry::instance().slot<AreaSlot::ragIndexRebuild>();
    if (!options.rebuildIndex)
        co_return result;
    try {
        auto rebuilding = options.rebuildIndex(scope->database());
        co_await rebuilding;
    } catch (...) {
        Logger::warning(QStringLiteral("RAG 索引重建失败（下次登录/重试自愈）: ") + describeException(std::current_exception()),
                        kImportLogTag);
    }
    co_return result;
}

void runFirstStartImportIfPersonal()
{
    if (isPersonalTier(UserTierState::current()))
        startDetached();
}

bool retriggerFirstStartImport()
{
    if (!isPersonalTier(UserTierState::current()))
        return false;
    const DateTime now = DateTime::now();
    auto &last = lastAgentRun();
    // The limit counts from the start of the last agent-triggered run; sign-in imports do not
    // touch it. A call after 299 s returns false, one after exactly 300 s starts a new run.
    if (last && now.microsecondsSinceEpoch() - last->microsecondsSinceEpoch() < retriggerIntervalSeconds * 1'000'000)
        return false;
    last = now;
    startDetached();
    return true;
}

void resetFirstStartRetriggerForTests()
{
    lastAgentRun().reset();
}

} // namespace corvana
