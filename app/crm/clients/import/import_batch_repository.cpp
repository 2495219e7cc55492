/*
 * Supplies pages of past imports from one of two sources behind a common interface. The API
 * version fetches a page through getImportHistory and checks its entries; the local one queries
 * the database and converts the rows into the same JSON form, so a caller need not know which it
 * holds. createImportBatchRepository picks by data mode, and importBatchRepository shares the
 * instance through a holder.
 */
#include "app/crm/clients/import/import_batch_repository.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/import/import_api.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <cmath>

namespace corvana {

ApiImportBatchRepo::ApiImportBatchRepo(ApiClient *api)
    : m_api(api)
{
}

QCoro::Task<ImportBatchPage> ApiImportBatchRepo::listPage(int page, int pageSize)
{
    // Without an injected client the shared instance is looked up on each call, not stored at
    // construction.
    ApiClient &api = m_api ? *m_api : ApiClient::instance();
    const QString deviceId = api.deviceId().value_or(QString());
    auto fetching = getImportHistory(api, deviceId, page, pageSize);
    const Json body = co_await fetching;
    ImportBatchPage out;
    const Json items = body.value("items", Json());
    // A missing or null "items" counts as an empty page; another type that is not a list raises.
    if (!items.is_null() && !items.is_array())
        throw FormatError("import history: \"items\" is not a list");
    if (items.is_array()) {
        int index = 0;
        for (const Json &item : items) {
            if (item.is_object())
                out.items.push_back(item);
            else
                Logger::warning(QStringLiteral("导入历史条目无法读取，已跳过: items[") + QString::number(index)
                                    + QStringLiteral("]"),
                                QStringLiteral("ImportHistory"));
            ++index;
        }
    }
    const Json total = body.value("total", Json());
    // A fractional total is cut towards zero, so 12.9 becomes 12. A missing or non-numeric one
    // leaves the total at 0 even when items were delivered.
    if (total.is_number())
        out.total = total.is_number_integer() ? total.get<qint64>() : qint64(std::trunc(total.get<double>()));
    co_return out;
}

LocalImportBatchRepo::LocalImportBatchRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

QCoro::Task<ImportBatchPage> LocalImportBatchRepo::listPage(int page, int)
{
    // The coroutine's own reference keeps the database alive over both waits, even if the
    // repository is released meanwhile; m_db must not be touched after the first wait.
    auto db = m_db;
    auto selecting = db->selectRows<LocalImportBatchesTable>(importBatchesPageQuery(page));
    const auto rows = co_await selecting;
    auto counting = db->count(LocalImportBatchesTable::def);
    const qint64 total = co_await counting;
    ImportBatchPage out;
    // One moment is taken for the whole page, so its rows are converted against the same time.
    const DateTime now = DateTime::now();
    for (const auto &row : rows)
        out.items.push_back(importBatchToMap(row, now));
    out.total = total;
    co_return out;
}

std::shared_ptr<ImportBatchRepository> createImportBatchRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalImportBatchRepo>(LocalDatabase::current());
    return std::make_shared<ApiImportBatchRepo>();
}

std::shared_ptr<ImportBatchRepository> importBatchRepository()
{
    static RepositoryHolder<ImportBatchRepository> holder(createImportBatchRepository);
    return holder.get();
}

} // namespace corvana
