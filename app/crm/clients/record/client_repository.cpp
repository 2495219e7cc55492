#include "app/crm/clients/record/client_repository.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/record/client_api.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

std::shared_ptr<ClientRepository> clientRepoForDataMode()
{
    if (isLocalDataMode())
        return std::make_shared<LocalClientRepo>(LocalDatabase::current());
    return std::make_shared<ApiClientRepo>();
}

std::shared_ptr<ClientRepository> clientRepository()
{
    // Made on first use, so it registers with the resets then (no static initialiser).
    static RepositoryHolder<ClientRepository> holder(clientRepoForDataMode);
    return holder.get();
}

QCoro::Task<std::vector<Client>> searchClientsForPicker(QString keyword)
{
    ClientQuery query;
    query.offset = 0;
    query.limit = 20;
    query.search = std::move(keyword);
    auto repository = clientRepository();
    auto list = repository->list(std::move(query));
    ClientPage page = co_await list;
    if (page.failed)
        co_return std::vector<Client>{};
    co_return std::move(page.items);
}

} // namespace corvana
