#pragma once

#include "app/crm/contracts/contract_repository.h"

namespace corvana {

// The contract calls on the backend. None of them throws: a failure is logged
// once and answers none, false or a failed page.
QCoro::Task<ContractPage> apiListContracts(std::optional<QString> companyId, int limit, qint64 skip,
                                           std::optional<QString> status, std::optional<QString> type,
                                           std::optional<QString> search);
QCoro::Task<std::optional<Contract>> apiCreateContract(Json fields);
QCoro::Task<std::optional<Contract>> apiUpdateContract(QString id, Json fields);
QCoro::Task<bool> apiDeleteContract(QString id);
QCoro::Task<std::optional<Contract>> apiArchiveContract(QString id);
QCoro::Task<std::optional<ContractStats>> apiContractStatistics();

// Contracts on the backend through the shared ApiClient.
class ContractDataSource : public ContractRepository
{
public:
    static constexpr int clientPageSize = 100;

    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<ContractPage> list(qint64 skip, std::optional<QString> status, std::optional<QString> type,
                                   std::optional<QString> search) override;
    QCoro::Task<std::optional<ContractStats>> statistics() override;
    // Pages of 100 until a short page; an empty one or one that repeats the
    // first contract (a server ignoring "skip") ends it. A failed page raises.
    QCoro::Task<std::vector<Contract>> listForClient(QString clientId) override;
    QCoro::Task<std::optional<Contract>> create(Json fields) override;
    QCoro::Task<std::optional<Contract>> update(QString id, Json fields) override;
    QCoro::Task<bool> remove(QString id) override;
};

} // namespace corvana
