/*
 * Copies a space's cloud records into its local database, kind by kind and page by page. run()
 * first reads the ids found in the sync outbox, then imports clients with their follow-ups and
 * deals, contracts, pending items, import batches and sales actions. The steps share one Run with
 * the skip set, the counts and two flags: stale ends the run when the space changes, and complete,
 * cleared when a fetch or a step fails, decides whether the seed is marked done. A page is
 * fetched, checked against the current space, filtered, written in one transaction and then
 * counted.
 */
#include "app/crm/first_start/local_data_seeder.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/record/client_api.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contracts/contract_api.h"
#include "app/crm/contracts/local_contract_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/project_api.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/server_records.h"
#include "app/intake/pending_api.h"

namespace corvana {

namespace {

const QString logTag = QStringLiteral("LocalFirst");
// Clients imported side by side.
constexpr size_t clientChunk = 4;

// One run per space at a time.
QSet<QString> &runningTenants()
{
    static QSet<QString> running;
    return running;
}

// A missing and an empty tenant id share the key "default", so runs for the two exclude each
// other.
QString keyOf(const std::optional<QString> &tenantId)
{
    return tenantId && !tenantId->isEmpty() ? *tenantId : QStringLiteral("default");
}

// Frees the key however run() ends, by a return or by an exception, so a failed run does not block
// the next one for that space.
struct RunningMark
{
    QString key;
    ~RunningMark() { runningTenants().remove(key); }
};

using PageJob = std::function<void(LocalDbSession &)>;

// Jobs are built in plain functions: GCC miscompiles captures made inside a coroutine body.
template<typename Record, typename Write>
PageJob pageJob(std::vector<Record> records, Write write)
{
    // The job owns its records, because it runs later, inside the transaction, when the caller's
    // vector may be gone. They are written in page order.
    return [records = std::move(records), write](LocalDbSession &s) {
        for (const auto &r : records)
            write(s, r);
    };
}

PageJob followupPageJob(std::vector<Followup> followups)
{
    return [followups = std::move(followups)](LocalDbSession &s) { LocalFollowupRepo::upsertPageFromServerIn(s, followups); };
}

// The job reports through written how many actions really went in, since its caller cannot tell
// that from the size of the page.
PageJob actionsJob(std::vector<SalesAction> actions, std::shared_ptr<qint64> written)
{
    return [actions = std::move(actions), written](LocalDbSession &s) {
        for (const auto &a : actions) {
            // One action that does not go in is skipped; the page goes on.
            try {
                // The savepoint limits the undo to one action, so the rest of the page survives.
                // The count grows only after it succeeds: of 50 actions with one failure, 49 are
                // counted.
                s.savepoint([&] { LocalSalesActionRepo::upsertFromServerIn(s, a); });
                ++*written;
            } catch (const std::exception &e) {
                Logger::debug(QStringLiteral("LocalDataSeeder: 行动 ") + a.id + QStringLiteral(" 导入失败已跳过: ")
                              + QString::fromUtf8(e.what()));
            }
        }
    };
}

// Reads the whole outbox without a filter on the kind of record. An id with a local change queued
// there is left out of the import, so the cloud's copy does not overwrite that change.
std::function<QSet<QString>(LocalDbSession &)> skipSetJob()
{
    return [](LocalDbSession &s) {
        QSet<QString> ids;
        for (const auto &row : s.selectRows<LocalSyncOutboxTable>(LocalQuery::of<LocalSyncOutboxTable>()))
            ids.insert(row.get(LocalSyncOutboxTable::entityId));
        return ids;
    };
}

QString errorText(std::exception_ptr error)
{
    return describeException(std::move(error));
}

} // namespace

// The state of one run: its counts, the skip set and the database.
struct LocalDataSeeder::Run
{
    SeedResult result{};
    QSet<QString> skip{};
    std::shared_ptr<LocalDatabase> db{};
    bool complete = true;

    // Records not in the skip set; the others are counted as skipped.
    template<typename Record>
    std::vector<Record> fresh(std::vector<Record> records)
    {
        // Kept records are moved out in their old order. With three records and one id in the skip
        // set, two come back and skippedPending grows by one.
        std::vector<Record> out;
        for (auto &r : records) {
            if (skip.contains(r.id))
                ++result.skippedPending;
            else
                out.push_back(std::move(r));
        }
        return out;
    }
    // The same filter for raw records, whose id has to be looked up; an object without one is read
    // as null instead of throwing.
    std::vector<Json> freshJson(std::vector<Json> records)
    {
        std::vector<Json> out;
        for (auto &r : records) {
            if (skip.contains(json::textOf(r.value("id", Json()))))
                ++result.skippedPending;
            else
                out.push_back(std::move(r));
        }
        return out;
    }
};

// ---------------------------------------------------------------- sources

QCoro::Task<std::optional<std::vector<Json>>> SeedSource::pendingItems(qint64)
{
    // An empty page, not an empty optional: the importer takes the first as the end of the list
    // and the second as a failed fetch, which would leave the run incomplete.
    co_return std::vector<Json>{};
}

QCoro::Task<std::optional<ImportBatchPage>> SeedSource::importBatches(int)
{
    // in_place makes the optional hold a page; a plain empty optional would read as a failure.
    std::optional<ImportBatchPage> empty(std::in_place);
    co_return empty;
}

QCoro::Task<std::optional<ImportBatchPage>> CloudSeedSource::importBatches(int page)
{
    std::optional<ImportBatchPage> answer;
    try {
        ApiImportBatchRepo repo;
        auto listing = repo.listPage(page, importBatchPageSize);
        answer = co_await listing;
    } catch (...) {
        // The request has logged it; the run stays incomplete.
        answer.reset();
    }
    co_return answer;
}

QCoro::Task<std::optional<std::vector<Client>>> CloudSeedSource::clients(qint64 offset)
{
    ClientQuery query;
    query.offset = offset;
    query.limit = clientPageSize;
    ApiClientRepo repo;
    auto listing = repo.list(query);
    ClientPage page = co_await listing;
    // A failure becomes an empty optional, so the importer can tell it from an empty last page and
    // clear complete.
    if (page.failed)
        co_return std::nullopt;
    co_return std::move(page.items);
}

QCoro::Task<std::optional<std::vector<Followup>>> CloudSeedSource::followups(QString clientId, qint64 offset)
{
    FollowupListQuery query;
    query.offset = offset;
    query.limit = followupPageSize;
    auto fetching = apiFetchCompanyFollowups(std::move(clientId), query);
    co_return co_await fetching;
}

QCoro::Task<std::optional<std::vector<Project>>> CloudSeedSource::projects(QString clientId)
{
    auto fetching = apiListCompanyProjects(std::move(clientId));
    co_return co_await fetching;
}

QCoro::Task<std::optional<std::vector<Contract>>> CloudSeedSource::contracts(qint64 skip)
{
    auto fetching = apiListContracts(std::nullopt, contractPageSize, skip, std::nullopt, std::nullopt, std::nullopt);
    ContractPage page = co_await fetching;
    if (page.failed)
        co_return std::nullopt;
    co_return std::move(page.items);
}

QCoro::Task<std::optional<std::vector<SalesAction>>> CloudSeedSource::salesActions(qint64 offset)
{
    auto fetching = apiListSalesActions(offset, std::nullopt);
    co_return co_await fetching;
}

// Every status: a confirmed item on the device keeps its screenshot's record.
QCoro::Task<std::optional<std::vector<Json>>> CloudSeedSource::pendingItems(qint64 skip)
{
    PendingListQuery query;
    query.status = QStringLiteral("all");
    query.skip = skip;
    query.limit = pendingPageSize;
    auto fetching = PendingApi::listPending(std::move(query));
    const std::optional<std::vector<PendingItem>> items = co_await fetching;
    if (!items)
        co_return std::nullopt;
    // The items go back to JSON because a source hands over pending items as raw records;
    // importPendingItems filters and parses them itself.
    std::vector<Json> page;
    page.reserve(items->size());
    for (const auto &item : *items)
        page.push_back(item.toJson());
    co_return page;
}

// ---------------------------------------------------------------- seeder

LocalDataSeeder::LocalDataSeeder(TenantScope scope, std::shared_ptr<SeedSource> source)
    : m_scope(std::move(scope))
    , m_source(std::move(source))
{
}

// The importers call this after a fetch and before the write, since the space can change while the
// fetch is suspended. Nothing resets stale, so once it is set run() skips the remaining steps.
bool LocalDataSeeder::stillCurrent(Run &run) const
{
    if (m_scope.isCurrent())
        return true;
    run.result.stale = true;
    return false;
}

QCoro::Task<QSet<QString>> LocalDataSeeder::skipSet()
{
    auto reading = m_scope.database()->readValue<QSet<QString>>(skipSetJob());
    co_return co_await reading;
}

QCoro::Task<SeedResult> LocalDataSeeder::run()
{
    const QString key = keyOf(m_scope.tenantId());
    // A second call for the same space does not wait for the first; it returns an empty result at
    // once. No co_await lies between this check and the insert, so two calls on one thread cannot
    // both pass.
    if (runningTenants().contains(key))
        co_return SeedResult{};
    runningTenants().insert(key);
    const RunningMark mark{key};
    // Shared ownership keeps the counts and the skip set alive for every coroutine that works on
    // them, including the child imports that run side by side.
    auto run = std::make_shared<Run>();
    run->db = m_scope.database();
    try {
        // Must be loaded before the first importer runs, because all of them filter their pages by
        // it.
        auto reading = skipSet();
        run->skip = co_await reading;
        auto clients = importClients(run);
        co_await clients;
        // Only a change of space stops the later steps. A step that merely cleared complete does
        // not hold up the next one, so as much as possible is copied.
        if (!run->result.stale) {
            auto contracts = importContracts(run);
            co_await contracts;
        }
        if (!run->result.stale) {
            auto pending = importPendingItems(run);
            co_await pending;
        }
        if (!run->result.stale) {
            auto batches = importImportBatches(run);
            co_await batches;
        }
        if (!run->result.stale) {
            auto actions = importSalesActions(run);
            co_await actions;
        }
    } catch (const std::logic_error &) {
        // Logic errors go on to the caller; other exceptions are logged and give an empty result.
        // What arrives here comes from reading the skip set or from importClients, as the later
        // importers catch their own exceptions.
        throw;
    } catch (...) {
        Logger::error(QStringLiteral("LocalDataSeeder: 云端拉取失败: ") + errorText(std::current_exception()), logTag);
        co_return SeedResult{};
    }
    SeedResult &r = run->result;
    // A stale run returns its partial counts, but leaves before the seed can be marked done.
    if (r.stale) {
        Logger::info(QStringLiteral("LocalDataSeeder: 导入期间空间已切换，已停止"), logTag);
        co_return r;
    }
    r.complete = run->complete;
    Logger::info(QStringLiteral("LocalDataSeeder: 导入完成 clients=%1 followups=%2 contracts=%3 pendingItems=%4 "
                                "importBatches=%5 projects=%6 actions=%7 skippedPending=%8")
                     .arg(r.clients)
                     .arg(r.followups)
                     .arg(r.contracts)
                     .arg(r.pendingItems)
                     .arg(r.importBatches)
                     .arg(r.projects)
                     .arg(r.actions)
                     .arg(r.skippedPending),
                 logTag);
    // An empty database the agent trusts must be empty in the cloud too.
    if (r.complete)
        markSeedDone(m_scope.database()->tenantKey());
    co_return r;
}

QCoro::Task<> LocalDataSeeder::importClients(std::shared_ptr<Run> run)
{
    // The offset moves by the full page size, not by the number of records kept, because skipped
    // records still take up places in the cloud's list. With pages of 100 and 250 clients, the
    // offsets are 0, 100 and 200, and the third page, holding 50, ends the loop. With exactly 200
    // clients, an empty third page ends it.
    for (qint64 offset = 0;; offset += SeedSource::clientPageSize) {
        auto fetching = m_source->clients(offset);
        std::optional<std::vector<Client>> page = co_await fetching;
        // Clients from earlier pages stay, and run() still goes on to the contracts; only the mark
        // for a finished seed is withheld.
        if (!page) {
            run->complete = false;
            co_return;
        }
        // Taken before the page is moved into the filter, since the end test needs the number
        // fetched, not the number kept.
        const size_t fetched = page->size();
        if (!stillCurrent(*run))
            co_return;
        std::vector<Client> fresh = run->fresh(std::move(*page));
        // Clients are stored before their children are fetched, so no follow-up or deal is written
        // ahead of its client. The job gets a copy of fresh because the count and the child
        // imports below still use it.
        auto writing = run->db->transaction(pageJob(fresh, &LocalClientRepo::upsertFromServerIn));
        co_await writing;
        // Counted after the transaction, so a page whose write throws adds nothing.
        run->result.clients += qint64(fresh.size());
        // Creating the tasks already starts them, so one group's fetches overlap and the awaits
        // only collect them. Ten clients with a chunk of 4 run as groups of 4, 4 and 2; min()
        // bounds the last one.
        for (size_t i = 0; i < fresh.size(); i += clientChunk) {
            std::vector<QCoro::Task<>> chunk;
            for (size_t j = i; j < std::min(fresh.size(), i + clientChunk); ++j)
                chunk.push_back(importClientChildren(run, fresh[j].id));
            for (auto &task : chunk)
                co_await task;
            // Tested only after the whole group was awaited, so no child import is still running
            // when this step ends.
            if (run->result.stale)
                co_return;
        }
        if (fetched < size_t(SeedSource::clientPageSize))
            co_return;
    }
}

// Follow-ups and deals have a try block each, so an exception in the first still lets the second
// run. Neither lets one out, which keeps one client's failure from ending its group or the whole
// run; it only clears complete.
QCoro::Task<> LocalDataSeeder::importClientChildren(std::shared_ptr<Run> run, QString clientId)
{
    try {
        for (qint64 offset = 0;; offset += SeedSource::followupPageSize) {
            auto fetching = m_source->followups(clientId, offset);
            std::optional<std::vector<Followup>> page = co_await fetching;
            if (!page) {
                run->complete = false;
                // Leaves the loop, not the coroutine: the client's deals are still fetched after a
                // failed follow-up page. A change of space below returns from the coroutine
                // instead.
                break;
            }
            const size_t fetched = page->size();
            if (!stillCurrent(*run))
                co_return;
            std::vector<Followup> fresh = run->fresh(std::move(*page));
            // The size is noted before fresh is moved into the job, and added to the total only
            // once the write is through.
            const qint64 written = qint64(fresh.size());
            auto writing = run->db->transaction(followupPageJob(std::move(fresh)));
            co_await writing;
            run->result.followups += written;
            if (fetched < size_t(SeedSource::followupPageSize))
                break;
        }
    } catch (...) {
        run->complete = false;
        Logger::debug(QStringLiteral("LocalDataSeeder: 客户 ") + clientId + QStringLiteral(" 跟进导入失败: ")
                      + errorText(std::current_exception()));
    }
    try {
        // The source returns a client's deals as one list, so a single fetch and a single
        // transaction cover them.
        auto fetching = m_source->projects(clientId);
        std::optional<std::vector<Project>> projects = co_await fetching;
        if (!projects) {
            run->complete = false;
            Logger::warning(QStringLiteral("LocalDataSeeder: 客户 ") + clientId + QStringLiteral(" 商机拉取失败，导入不完整"),
                            logTag);
            co_return;
        }
        if (!stillCurrent(*run))
            co_return;
        std::vector<Project> fresh = run->fresh(std::move(*projects));
        auto writing = run->db->transaction(pageJob(fresh, &LocalProjectRepo::upsertFromServerIn));
        co_await writing;
        run->result.projects += qint64(fresh.size());
    } catch (...) {
        run->complete = false;
        Logger::debug(QStringLiteral("LocalDataSeeder: 客户 ") + clientId + QStringLiteral(" 商机导入失败: ")
                      + errorText(std::current_exception()));
    }
}

QCoro::Task<> LocalDataSeeder::importContracts(std::shared_ptr<Run> run)
{
    // Exceptions stop here, unlike in importClients, so run() goes on with the pending items.
    // Pages already written stay, because each had its own transaction.
    try {
        for (qint64 skip = 0;; skip += SeedSource::contractPageSize) {
            auto fetching = m_source->contracts(skip);
            std::optional<std::vector<Contract>> page = co_await fetching;
            if (!page) {
                run->complete = false;
                co_return;
            }
            const size_t fetched = page->size();
            if (!stillCurrent(*run))
                co_return;
            std::vector<Contract> fresh = run->fresh(std::move(*page));
            auto writing = run->db->transaction(pageJob(fresh, &LocalContractRepo::upsertFromServerIn));
            co_await writing;
            run->result.contracts += qint64(fresh.size());
            if (fetched < size_t(SeedSource::contractPageSize))
                co_return;
        }
    } catch (...) {
        run->complete = false;
        Logger::debug(QStringLiteral("LocalDataSeeder: 合同导入失败: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> LocalDataSeeder::importPendingItems(std::shared_ptr<Run> run)
{
    try {
        for (qint64 skip = 0;; skip += SeedSource::pendingPageSize) {
            auto fetching = m_source->pendingItems(skip);
            std::optional<std::vector<Json>> page = co_await fetching;
            if (!page) {
                run->complete = false;
                // The log numbers pages from 1: with a page size of 50, a skip of 100 gives 100 /
                // 50 + 1 = page 3.
                Logger::warning(QStringLiteral("LocalDataSeeder: 待确认第 %1 页拉取失败，导入不完整")
                                    .arg(skip / SeedSource::pendingPageSize + 1),
                                logTag);
                co_return;
            }
            const size_t fetched = page->size();
            if (!stillCurrent(*run))
                co_return;
            std::vector<Json> fresh = run->freshJson(std::move(*page));
            // Parsing happens inside the transaction and without a savepoint, so an item that
            // throws fails its whole page and ends this step. The sales actions are handled one by
            // one instead.
            auto writing = run->db->transaction(pageJob(fresh, [](LocalDbSession &s, const Json &item) {
                server_upsert::pendingItem(s, pendingItemFromServerJson(item));
            }));
            co_await writing;
            run->result.pendingItems += qint64(fresh.size());
            if (fetched < size_t(SeedSource::pendingPageSize))
                co_return;
        }
    } catch (...) {
        run->complete = false;
        Logger::debug(QStringLiteral("LocalDataSeeder: 待确认导入失败: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> LocalDataSeeder::importImportBatches(std::shared_ptr<Run> run)
{
    try {
        for (int page = 1;; ++page) {
            auto fetching = m_source->importBatches(page);
            std::optional<ImportBatchPage> answer = co_await fetching;
            if (!answer) {
                run->complete = false;
                co_return;
            }
            if (!stillCurrent(*run))
                co_return;
            std::vector<Json> fresh = run->freshJson(std::move(answer->items));
            auto writing = run->db->transaction(pageJob(fresh, [](LocalDbSession &s, const Json &item) {
                // A record that yields no row is passed over without failing the page.
                if (auto row = importBatchFromServerJson(item))
                    server_upsert::importBatch(s, std::move(*row));
            }));
            co_await writing;
            run->result.importBatches += qint64(fresh.size());
            // Import batches are paged by number, and the end comes from the total, not from a
            // short page. With 20 per page and a total of 45, pages 1 and 2 cover 20 and 40, and
            // page 3 reaches 60 and stops. The cast makes the product 64 bits wide.
            if (qint64(page) * SeedSource::importBatchPageSize >= answer->total)
                co_return;
        }
    } catch (...) {
        run->complete = false;
        Logger::debug(QStringLiteral("LocalDataSeeder: 导入历史导入失败: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> LocalDataSeeder::importSalesActions(std::shared_ptr<Run> run)
{
    try {
        for (qint64 offset = 0;; offset += SeedSource::actionPageSize) {
            auto fetching = m_source->salesActions(offset);
            std::optional<std::vector<SalesAction>> page = co_await fetching;
            if (!page) {
                run->complete = false;
                Logger::warning(QStringLiteral("LocalDataSeeder: 销售行动第 %1 页拉取失败，导入不完整")
                                    .arg(offset / SeedSource::actionPageSize + 1),
                                logTag);
                co_return;
            }
            const size_t fetched = page->size();
            if (!stillCurrent(*run))
                co_return;
            // Each page gets its own counter, read only after the transaction has ended, so a page
            // that fails as a whole adds nothing to the total.
            auto written = std::make_shared<qint64>(0);
            auto writing = run->db->transaction(actionsJob(run->fresh(std::move(*page)), written));
            co_await writing;
            run->result.actions += *written;
            // Compares the number fetched, so actions that were filtered out or failed to go in do
            // not end the paging early.
            if (fetched < size_t(SeedSource::actionPageSize))
                co_return;
        }
    } catch (...) {
        run->complete = false;
        Logger::debug(QStringLiteral("LocalDataSeeder: 销售行动导入失败: ") + errorText(std::current_exception()));
    }
}

} // namespace corvana
