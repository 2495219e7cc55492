#pragma once

#include "app/crm/contracts/contract_repository.h"
#include "app/data/sync/local_first_write.h"

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// A deal a contract creation moved to won, and the stage it had before.
struct ContractDealMove
{
    QString dealId{};
    QString priorStage{};
};

struct ContractCreated
{
    std::optional<Contract> contract{};
    std::optional<ContractDealMove> dealMove{};
};

// Contracts of a personal space in local_contracts, every change with its
// outbox entries in one transaction: an outbox failure rolls the change back
// and raises LocalWriteError, as does a field of the wrong kind (a date text
// that does not parse, reminder days that are no number). Keeps the client's
// contract count.
class LocalContractRepo : public ContractRepository
{
public:
    explicit LocalContractRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    QCoro::Task<ContractPage> list(qint64 skip, std::optional<QString> status, std::optional<QString> type,
                                   std::optional<QString> search) override;
    // Amounts by currency; the total is the CNY share.
    QCoro::Task<std::optional<ContractStats>> statistics() override;
    QCoro::Task<std::vector<Contract>> listForClient(QString clientId) override;
    QCoro::Task<std::optional<Contract>> create(Json fields) override;
    QCoro::Task<std::optional<Contract>> update(QString id, Json fields) override;
    QCoro::Task<bool> remove(QString id) override;
    QCoro::Task<std::optional<Contract>> getById(QString id);

    // A create that also tells which deal it moved to won (for an undo).
    QCoro::Task<ContractCreated> createWithDeal(Json fields);
    // A delete that puts the deal back to its prior stage while it is still won.
    QCoro::Task<bool> remove(QString id, std::optional<ContractDealMove> restore);

    // --- steps for a caller's own job (several writes in one transaction) ---
    static ContractCreated createIn(LocalDbSession &s, const Json &fields, std::vector<OutboxChange> &outbox);
    // None for an unknown id (nothing written).
    static std::optional<Contract> updateIn(LocalDbSession &s, const QString &id, const Json &fields,
                                            std::vector<OutboxChange> &outbox);
    static bool removeIn(LocalDbSession &s, const QString &id, const std::optional<ContractDealMove> &restore,
                         std::vector<OutboxChange> &outbox);
    [[nodiscard]] static std::optional<Contract> getByIdIn(LocalDbSession &s, const QString &id);
    // A record read from the backend, written as a pull writes it; queues nothing.
    static void upsertFromServerIn(LocalDbSession &s, const Contract &contract);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

} // namespace corvana
