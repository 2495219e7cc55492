#pragma once

#include "app/crm/contracts/contract.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The one way to read and write contracts, on the device or on the backend.
// Writes take a field map (JSON object with the record's keys); the cloud form
// sends it as it is.
class ContractRepository
{
public:
    static constexpr int pageSize = 50;

    virtual ~ContractRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    // At most 50 from skip; a failed fetch answers a failed page.
    virtual QCoro::Task<ContractPage> list(qint64 skip, std::optional<QString> status, std::optional<QString> type,
                                           std::optional<QString> search) = 0;
    // None when they could not be read.
    virtual QCoro::Task<std::optional<ContractStats>> statistics() = 0;
    // Newest first. The local form raises on a storage failure.
    virtual QCoro::Task<std::vector<Contract>> listForClient(QString clientId) = 0;
    // The stored contract, or none on failure.
    virtual QCoro::Task<std::optional<Contract>> create(Json fields) = 0;
    virtual QCoro::Task<std::optional<Contract>> update(QString id, Json fields) = 0;
    // True when a contract was deleted.
    virtual QCoro::Task<bool> remove(QString id) = 0;
};

// A new repository for the current data mode.
[[nodiscard]] std::shared_ptr<ContractRepository> createContractRepository();
// The process-wide one, dropped by the tenant and logout resets.
[[nodiscard]] std::shared_ptr<ContractRepository> contractRepository();

} // namespace corvana
