#include "app/data/local_db/tenant_scope.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

quint64 &switchGeneration()
{
    static quint64 value = 0;
    return value;
}

} // namespace

QCoro::Task<std::optional<TenantScope>> TenantScope::capture()
{
    const quint64 generation = switchGeneration();
    const auto tenantId = ApiClient::instance().session().tenantId;
    const auto token = co_await readAuthToken();
    // The token read may have spanned a switch: then the three would not belong together.
    if (!token || token->isEmpty() || generation != switchGeneration()
        || tenantId != ApiClient::instance().session().tenantId)
        co_return std::nullopt;
    TenantScope scope;
    scope.m_tenantId = tenantId;
    scope.m_database = LocalDatabase::current();
    scope.m_token = *token;
    scope.m_generation = generation;
    co_return scope;
}

bool TenantScope::isCurrent() const
{
    if (m_generation != switchGeneration() || !m_database || m_database->isClosed())
        return false;
    if (ApiClient::instance().session().tenantId != m_tenantId)
        return false;
    return LocalDatabase::currentTenantKey() == m_database->tenantKey();
}

void TenantScope::noteTenantSwitch()
{
    ++switchGeneration();
}

quint64 TenantScope::generation()
{
    return switchGeneration();
}

void resetRepositoriesForTenant(const std::optional<QString> &tenantId)
{
    LocalDatabase::switchTenant(tenantId);
    RepositoryRegistry::resetAll();
    TenantScope::noteTenantSwitch();
}

void resetRepositoriesAfterLogout()
{
    resetRepositorySingletons();
    resetRepositoriesForTenant(std::nullopt);
}

} // namespace corvana
