#include "app/crm/contracts/contracts_module.h"

#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/contracts/contract_repository.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

// The client page's loader: the records as their JSON, newest first.
QCoro::Task<std::vector<Json>> loadClientContracts(QString clientId)
{
    const auto repository = contractRepository();
    auto listing = repository->listForClient(std::move(clientId));
    const std::vector<Contract> contracts = co_await listing;
    std::vector<Json> out;
    out.reserve(contracts.size());
    for (const auto &c : contracts)
        out.push_back(c.toOutboxJson());
    co_return out;
}

} // namespace

void registerContractsInto(ShellRegistry &registry)
{
    registry.setSlot<AreaSlot::clientContracts>(loadClientContracts);
}

} // namespace corvana
