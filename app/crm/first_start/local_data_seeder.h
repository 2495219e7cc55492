#pragma once

#include "app/core/json.h"
#include "app/crm/clients/import/import_batch_repository.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/followups/followup.h"
#include "app/crm/contracts/contract.h"
#include "app/crm/deals/project.h"
#include "app/crm/deals/sales_action.h"
#include "app/data/local_db/seed_flag.h"
#include "app/data/local_db/tenant_scope.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The counts of one import run.
struct SeedResult
{
    qint64 clients = 0;
    qint64 followups = 0;
    qint64 contracts = 0;
    qint64 pendingItems = 0;
    qint64 importBatches = 0;
    qint64 projects = 0;
    qint64 actions = 0;
    qint64 skippedPending = 0; // not written: a local change waits in the outbox
    // Every page arrived; only then is the space marked as imported.
    bool complete = false;
    // The space switched while the run went on: it stopped before its next write.
    bool stale = false;
};

// What the import reads from the backend. Each call answers none when its page
// did not arrive, so that a failure differs from an empty page.
class SeedSource
{
public:
    static constexpr int clientPageSize = 200;
    static constexpr int followupPageSize = 200;
    static constexpr int contractPageSize = 50;
    static constexpr int pendingPageSize = 200;
    static constexpr int importBatchPageSize = 50;
    static constexpr int actionPageSize = 200;

    virtual ~SeedSource() = default;
    virtual QCoro::Task<std::optional<std::vector<Client>>> clients(qint64 offset) = 0;
    virtual QCoro::Task<std::optional<std::vector<Followup>>> followups(QString clientId, qint64 offset) = 0;
    virtual QCoro::Task<std::optional<std::vector<Project>>> projects(QString clientId) = 0;
    virtual QCoro::Task<std::optional<std::vector<Contract>>> contracts(qint64 skip) = 0;
    virtual QCoro::Task<std::optional<std::vector<SalesAction>>> salesActions(qint64 offset) = 0;
    // Pending items of every status, as the backend's records (written by the
    // pull's reader). Stand-in until the screenshot intake brings its list: none to import.
    virtual QCoro::Task<std::optional<std::vector<Json>>> pendingItems(qint64 skip);
    // One page of the client-import history (from 1); the default source has none.
    virtual QCoro::Task<std::optional<ImportBatchPage>> importBatches(int page);
};

// The backend through the shared ApiClient.
class CloudSeedSource : public SeedSource
{
public:
    QCoro::Task<std::optional<std::vector<Client>>> clients(qint64 offset) override;
    QCoro::Task<std::optional<std::vector<Followup>>> followups(QString clientId, qint64 offset) override;
    QCoro::Task<std::optional<std::vector<Project>>> projects(QString clientId) override;
    QCoro::Task<std::optional<std::vector<Contract>>> contracts(qint64 skip) override;
    QCoro::Task<std::optional<std::vector<SalesAction>>> salesActions(qint64 offset) override;
    QCoro::Task<std::optional<std::vector<Json>>> pendingItems(qint64 skip) override;
    // The backend's history, 50 a page; a page that failed (logged) answers none.
    QCoro::Task<std::optional<ImportBatchPage>> importBatches(int page) override;
};

// Copies one space's cloud records into its database: clients with their
// follow-ups and deals, then contracts, pending items, import history and
// sales actions, each through its repository's server upsert, one transaction
// per fetched page. An entity with a change waiting in the outbox is skipped.
// The scope is checked before every page is written: after a space switch the
// run stops without writing and without the done flag. One run per space at a
// time: a second call meanwhile answers zeros at once.
class LocalDataSeeder
{
public:
    LocalDataSeeder(TenantScope scope, std::shared_ptr<SeedSource> source);

    QCoro::Task<SeedResult> run();
    // The entity ids of the outbox as the run starts.
    QCoro::Task<QSet<QString>> skipSet();

private:
    struct Run;
    QCoro::Task<> importClients(std::shared_ptr<Run> run);
    QCoro::Task<> importClientChildren(std::shared_ptr<Run> run, QString clientId);
    QCoro::Task<> importContracts(std::shared_ptr<Run> run);
    QCoro::Task<> importPendingItems(std::shared_ptr<Run> run);
    QCoro::Task<> importImportBatches(std::shared_ptr<Run> run);
    QCoro::Task<> importSalesActions(std::shared_ptr<Run> run);
    // False (and the run marked stale) once the space has switched.
    [[nodiscard]] bool stillCurrent(Run &run) const;

    TenantScope m_scope;
    std::shared_ptr<SeedSource> m_source;
};

} // namespace corvana
