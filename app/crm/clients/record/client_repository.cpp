/*
 * Gives every repository the batch operations, built only on the virtual list, getById and remove,
 * and chooses which repository the program uses. The batches await one call after another, so
 * requests never overlap. The merge and bin defaults answer without doing any work, and
 * clientRepository shares one instance made by clientRepoForDataMode through a holder.
 */
#include "app/crm/clients/record/client_repository.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_api.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"

#include <algorithm>
#include <stdexcept>

namespace corvana {

QCoro::Task<std::vector<bool>> ClientRepository::removeMany(QStringList ids, RemoveProgress progress)
{
    // A batch belongs to the space it started in: after a switch the rest fail unsent.
    const quint64 scope = TenantScope::generation();
    // All answers start as false, so a skipped or throwing id needs no handling. If the space
    // changes after the first of three deletions succeeded, the result is true, false, false.
    std::vector<bool> answers(static_cast<std::size_t>(ids.size()), false);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (TenantScope::generation() == scope) {
            try {
                auto removing = remove(ids.at(i));
                answers[static_cast<std::size_t>(i)] = co_await removing;
            } catch (...) {
                Logger::warning(QStringLiteral("删除公司异常: ") + describeException(std::current_exception()),
                                QStringLiteral("DeleteHelper"));
            }
        }
        // Outside the try and the scope check, so progress also counts failed and skipped ids and
        // reaches ids.size().
        if (progress)
            progress(int(i + 1));
    }
    co_return answers;
}

QCoro::Task<QStringList> ClientRepository::listIds(ClientQuery query)
{
    QStringList ids;
    query.offset = 0;
    // With a limit of 0, empty pages would never count as short and the offset would not move, so
    // the loop could run forever.
    query.limit = std::max<qint64>(query.limit, 1);
    query.includeFacets = false;
    for (;;) {
        auto listing = list(query);
        const ClientPage page = co_await listing;
        if (page.failed)
            throw std::runtime_error("客户列表读取失败");
        for (const Client &c : page.items)
            ids.append(c.id);
        query.offset += qint64(page.items.size());
        // With a limit of 50 and a total of 120, full pages move the offset to 50 and 100, and the
        // last 20 items end the loop at 120.
        if (qint64(page.items.size()) < query.limit || query.offset >= page.total)
            break;
    }
    co_return ids;
}

QCoro::Task<std::vector<Client>> ClientRepository::listByIds(QStringList ids)
{
    std::vector<Client> clients;
    for (const QString &id : ids) {
        auto fetching = getById(id);
        std::optional<Client> client = co_await fetching;
        if (client)
            clients.push_back(std::move(*client));
    }
    co_return clients;
}

QCoro::Task<std::optional<ClientMergePreview>> ClientRepository::mergePreview(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<ClientMergeResult>> ClientRepository::merge(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<RecycleBinListing> ClientRepository::listRecycleBin(qint64)
{
    co_return RecycleBinListing{};
}

QCoro::Task<bool> ClientRepository::restoreFromRecycleBin(QString)
{
    co_return false;
}

QCoro::Task<bool> ClientRepository::purgeFromRecycleBin(QString)
{
    co_return false;
}

QCoro::Task<bool> ClientRepository::clearRecycleBin()
{
    co_return false;
}

std::shared_ptr<ClientRepository> clientRepoForDataMode()
{
    // The local repository is given the database that is current at this call.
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

} // namespace corvana
