#include "app/data/local_db/seed_flag.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

QString seedDoneKey(const QString &tenantKey)
{
    return QStringLiteral("local_seed_done_") + (tenantKey.isEmpty() ? QStringLiteral("default") : tenantKey);
}

QString seedDoneKey()
{
    return seedDoneKey(LocalDatabase::currentTenantKey());
}

void markSeedDone(const QString &tenantKey)
{
    try {
        if (!PreferencesStore::instance().setBool(seedDoneKey(tenantKey), true))
            Logger::debug(QStringLiteral("写入首启导入完成标志失败（忽略）: 未保存"));
    } catch (...) {
        Logger::debug(QStringLiteral("写入首启导入完成标志失败（忽略）: ") + describeException(std::current_exception()));
    }
}

bool isLocalSeedDone()
{
    return PreferencesStore::instance().getBool(seedDoneKey()).value_or(false);
}

} // namespace corvana
