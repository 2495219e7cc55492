#include "app/agent/memory/account_key.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

namespace corvana {

std::optional<QString> accountPreferenceKey(const QString &base)
{
    // The stored session is written first on a sign-in or a space switch; the
    // in-memory copy follows only when the session is restored.
    std::optional<QString> tenant = PreferencesStore::instance().getString(QStringLiteral("auth_tenant_id"));
    if (!tenant || tenant->isEmpty())
        tenant = ApiClient::instance().session().tenantId;
    if (!tenant || tenant->isEmpty())
        return std::nullopt;
    const QString key = base + QLatin1Char('_') + *tenant;
    PreferencesStore &store = PreferencesStore::instance();
    if (isPersonalTier(UserTierState::current()) && !store.containsKey(key) && store.containsKey(base)) {
        const std::optional<QString> legacy = store.getString(base);
        if (legacy && store.setString(key, *legacy))
            store.remove(base);
        Logger::info(QStringLiteral("本机数据已归入当前个人空间：") + base, QStringLiteral("AccountKey"));
    }
    return key;
}

} // namespace corvana
