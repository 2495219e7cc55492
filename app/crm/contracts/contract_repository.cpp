/*
 * Chooses between the on-device and the backend contract repository by the current data mode, and
 * keeps one shared instance for the process.
 */
#include "app/crm/contracts/contract_repository.h"

#include "app/core/feature_flags.h"
#include "app/crm/contracts/contract_api.h"
#include "app/crm/contracts/local_contract_repo.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

std::shared_ptr<ContractRepository> createContractRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalContractRepo>(LocalDatabase::current());
    return std::make_shared<ContractDataSource>();
}

std::shared_ptr<ContractRepository> contractRepository()
{
    // A caller that stored the returned pointer keeps its repository alive after a reset, so
    // long-lived code should ask again.
    static RepositoryHolder<ContractRepository> holder(createContractRepository);
    return holder.get();
}

} // namespace corvana
