/*
 * Connects the contracts area to the rest of the app by filling four slots of the shell registry.
 * Through them the client page loads and shows contracts, the client hub gets its tab, and a won
 * deal can open the creation dialog. The dialog receives its data access as function arguments,
 * which are the small coroutines here that wrap the contact, project and contract repositories.
 */
#include "app/crm/contracts/contracts_module.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/contacts/record/contact_repository.h"
#include "app/crm/contracts/contract_api.h"
#include "app/crm/contracts/contract_repository.h"
#include "app/crm/contracts/screens/contract_create_page.h"
#include "app/crm/contracts/screens/contract_list_page.h"
#include "app/crm/contracts/screens/contracts_section.h"
#include "app/crm/deals/project_repository.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/data/sync/sync_runner.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

// The client page's loader: the records, newest first; raises when they could not be read.
QCoro::Task<std::vector<QVariant>> loadClientContracts(QString clientId)
{
    // The local pointer keeps the repository alive while the listing is suspended, even if the
    // shared one is reset meanwhile. An exception from listForClient passes through to the caller,
    // so a failed load is not mistaken for an empty list.
    const auto repository = contractRepository();
    auto listing = repository->listForClient(std::move(clientId));
    const std::vector<Contract> contracts = co_await listing;
    std::vector<QVariant> out;
    out.reserve(contracts.size());
    for (const auto &c : contracts)
        out.push_back(QVariant::fromValue(c));
    co_return out;
}

QCoro::Task<std::vector<Contact>> listContactsForContract(QString clientId)
{
    auto listing = contactRepository()->listByClient(std::move(clientId));
    std::optional<std::vector<Contact>> contacts = co_await listing;
    // A failed listing becomes an empty one, so the dialog cannot tell the two apart.
    co_return contacts ? std::move(*contacts) : std::vector<Contact>{};
}

QCoro::Task<std::optional<Contract>> createContractForDeal(Json fields)
{
    const auto repository = contractRepository();
    // On the backend the contract is stored by the call itself and no sync is requested. The local
    // branch only writes to the device, so it asks for a sync afterwards, and only if a contract
    // was really created.
    if (!repository->isLocal()) {
        auto creating = apiCreateContract(std::move(fields));
        co_return co_await creating;
    }
    auto creating = repository->create(std::move(fields));
    std::optional<Contract> created = co_await creating;
    if (created)
        requestSync();
    co_return created;
}

QCoro::Task<std::vector<DealOption>> listProjectsForContract(QString clientId)
{
    auto listing = projectRepository()->listByCompany(std::move(clientId));
    const std::vector<Project> deals = co_await listing;
    std::vector<DealOption> out;
    // Each deal is reduced to its id and name, in the order the repository gave them.
    for (const Project &d : deals)
        out.emplace_back(d.id, d.name);
    co_return out;
}

QCoro::Task<std::optional<DealOption>> createProjectForContract(QString clientId, QString name)
{
    ProjectCreateRequest request;
    request.clientId = std::move(clientId);
    request.name = std::move(name);
    auto creating = projectRepository()->create(std::move(request));
    const std::optional<Project> created = co_await creating;
    if (!created)
        co_return std::nullopt;
    // The id comes from the stored project, not from the request, so the dialog can link the new
    // contract to it.
    co_return std::optional<DealOption>(DealOption{created->id, created->name});
}

// The dialog after a won deal, bound to the page's client.
QCoro::Task<bool> openContractCreationDialog(QWidget *context, Client client, QString dealId, QString dealName)
{
    ContractCreateArgs args;
    args.companyId = client.id;
    args.companyName = client.name;
    // An empty id or name leaves the argument unset, so the dialog sees no project instead of one
    // with blank text.
    if (!dealId.isEmpty())
        args.projectId = dealId;
    if (!dealName.isEmpty())
        args.projectName = dealName;
    args.loadContacts = listContactsForContract;
    args.createContact = createContactForClient;
    args.submit = createContractForDeal;
    args.loadProjects = listProjectsForContract;
    args.createProject = createProjectForContract;
    auto showing = showContractCreateDialog(context, std::move(args));
    co_return co_await showing;
}

QWidget *contractsTab(ClientHub &hub, const QString &)
{
    return new ContractListPage(&hub);
}

} // namespace

void registerContractsInto(ShellRegistry &registry)
{
    // The loader hands out QVariants, so the client page can carry contracts without this slot
    // exposing their type.
    registry.setSlot<AreaSlot::clientContracts>(loadClientContracts);
    registry.setSlot<AreaSlot::clientContractsBlock>(clientContractsBlock);
    registry.setSlot<AreaSlot::hubContractsTab>(contractsTab);
    registry.setSlot<AreaSlot::contractCreation>(openContractCreationDialog);
}

} // namespace corvana
