#pragma once

#include "app/crm/clients/record/client_repository.h"
#include "app/data/sync/client_delete_cascade.h"
#include "app/data/sync/local_first_write.h"
#include "app/shell_api/area_slots.h"

#include <stdexcept>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// A local write whose outbox entry could not be written: the row was rolled
// back with it, so the change is not on the device either.
class LocalWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What one write step did inside a job: the client (none for a refusal), and
// whether the refusal was a taken name.
struct ClientStepResult
{
    std::optional<Client> client{};
    bool nameTaken = false;
    std::optional<QString> warning{}; // a side step that failed without failing the write
};

// Clients of a personal space in local_clients, every change with its outbox
// entries in the same transaction. Bound to the database it was made for.
class LocalClientRepo : public ClientRepository
{
public:
    explicit LocalClientRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<ClientPage> list(ClientQuery query) override;
    QCoro::Task<std::optional<Client>> getById(QString id) override;
    QCoro::Task<std::optional<Client>> create(ClientWriteRequest request) override;
    QCoro::Task<std::optional<Client>> update(QString id, ClientWriteRequest request) override;
    QCoro::Task<bool> remove(QString id) override;
    // One sorted read of the ids, then one read of the pages' rows each.
    QCoro::Task<QStringList> listIds(ClientQuery query) override;
    QCoro::Task<std::vector<Client>> listByIds(QStringList ids) override;
    // One job: a savepoint per id, so an id that fails rolls back alone; an
    // outbox failure rolls back all of them. The clean-up after the commit
    // runs once for the batch. Bound to its database, the job cannot cross a
    // tenant switch: it writes the space it was made for, in one transaction.
    QCoro::Task<std::vector<bool>> removeMany(QStringList ids, RemoveProgress progress = {}) override;
    // resolveIdByNameIn in a read of its own.
    QCoro::Task<std::optional<QString>> resolveIdByName(QString name);

    // --- steps for a caller's own job (several writes in one transaction) ---
    // Each runs in a savepoint and appends the outbox changes it owes; the
    // caller hands them to the job's outbox (writeWithOutbox's job answers them).
    // The name checks run here, inside the transaction, so two writers cannot
    // both pass them. A new client gets its default deal before its create
    // entry is built.
    static ClientStepResult createIn(LocalDbSession &s, const ClientWriteRequest &request,
                                     std::vector<OutboxChange> &outbox);
    static ClientStepResult updateIn(LocalDbSession &s, const QString &id, const ClientWriteRequest &request,
                                     std::vector<OutboxChange> &outbox);
    // `deleted` when the client row was there; the screenshot files go once
    // the job committed (removeUnreferencedScreenshotFiles).
    static ClientCascadeResult deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox);
    [[nodiscard]] static std::optional<Client> getByIdIn(LocalDbSession &s, const QString &id);
    // A record read from the backend, written as a pull writes it; queues nothing.
    static void upsertFromServerIn(LocalDbSession &s, const Client &client);
    [[nodiscard]] static ClientPage listIn(LocalDbSession &s, const ClientQuery &query);
    [[nodiscard]] static QStringList listIdsIn(LocalDbSession &s, const ClientQuery &query);
    [[nodiscard]] static std::vector<Client> listByIdsIn(LocalDbSession &s, const QStringList &ids);
    // The client a name means: the only one of exactly that name, else the
    // only one whose name contains it or is contained in it (case as given).
    // None for an empty name, for no client and for several. Two statements,
    // each stopping at its second row.
    [[nodiscard]] static std::optional<QString> resolveIdByNameIn(LocalDbSession &s, const QString &name);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

// Attachment folders of follow-ups that are gone: the follow-up attachment
// store sits above this layer and sets the slot; 0 without it.
template <>
struct AreaSlotSignature<AreaSlot::orphanAttachmentCleanup>
{
    using type = QCoro::Task<int>(std::shared_ptr<LocalDatabase> db);
};
QCoro::Task<int> cleanupOrphanAttachments(std::shared_ptr<LocalDatabase> db);

// Index documents of deleted records (type + "_" + id, as "contact_c1") and
// the chunks of deleted screenshots: the on-device retrieval sits above this
// layer and sets the slot; nothing without it.
template <>
struct AreaSlotSignature<AreaSlot::recordVectorRemoval>
{
    using type = QCoro::Task<>(std::shared_ptr<LocalDatabase> db, QStringList documentIds, QStringList screenshotIds);
};
// Never fails: the record is gone either way, a stale document costs a search hit.
QCoro::Task<> removeRecordVectors(std::shared_ptr<LocalDatabase> db, QStringList documentIds,
                                  QStringList screenshotIds = {});
// The documents of every client, contact, follow-up and deal a delete cascade removed.
[[nodiscard]] QStringList indexDocumentsOf(const ClientCascadeResult &result);

} // namespace corvana
