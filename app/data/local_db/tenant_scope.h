#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

class LocalDatabase;

// The tenant a background job (first-start import, sync run) was started for:
// tenant id, database and access token taken together at the start. After a
// space switch or a logout the scope is stale, and the job stops before its
// next write instead of writing one tenant's data into another's database.
class TenantScope
{
public:
    // Captures the current tenant, its database and the token (nullopt
    // without a token: nothing may run for nobody).
    static QCoro::Task<std::optional<TenantScope>> capture();

    [[nodiscard]] const std::optional<QString> &tenantId() const { return m_tenantId; }
    [[nodiscard]] const std::shared_ptr<LocalDatabase> &database() const { return m_database; }
    [[nodiscard]] const QString &token() const { return m_token; }

    // True while the same tenant's database is the current one and no tenant
    // switch happened since the capture (A → B → A makes it stale too).
    [[nodiscard]] bool isCurrent() const;

    // Every switch of the tenant database goes through here; it is what makes
    // the scopes of earlier jobs stale.
    static void noteTenantSwitch();
    [[nodiscard]] static quint64 generation();

private:
    TenantScope() = default;

    std::optional<QString> m_tenantId;
    std::shared_ptr<LocalDatabase> m_database;
    QString m_token;
    quint64 m_generation = 0;
};

// The database switches to the tenant (the default database without one), the
// cached repositories are dropped and the scopes of running jobs go stale.
void resetRepositoriesForTenant(const std::optional<QString> &tenantId);
// The logout's reset: flags, tier and repositories, then the default database
// (the tenant's is closed) and every running job's scope goes stale.
void resetRepositoriesAfterLogout();

} // namespace corvana
