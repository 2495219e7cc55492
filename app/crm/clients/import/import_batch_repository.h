#pragma once

#include "app/core/json.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace corvana {

class ApiClient;
class LocalDatabase;

// One page of the client-import history: the batches in the order delivered
// and the number over all pages.
struct ImportBatchPage
{
    std::vector<Json> items{};
    qint64 total = 0;
};

// The past imports, from the backend or from the local table. A failed read
// raises (the page decides what the user sees).
class ImportBatchRepository
{
public:
    virtual ~ImportBatchRepository() = default;
    // `page` counts from 1.
    virtual QCoro::Task<ImportBatchPage> listPage(int page, int pageSize) = 0;
};

// The backend's history with ApiClient's own device id. A malformed entry of
// "items" is skipped with one warning; an answer whose "items" is no list fails.
class ApiImportBatchRepo : public ImportBatchRepository
{
public:
    explicit ApiImportBatchRepo(ApiClient *api = nullptr);
    QCoro::Task<ImportBatchPage> listPage(int page, int pageSize) override;

private:
    ApiClient *m_api;
};

// local_import_batches, newest first, always 20 a page.
class LocalImportBatchRepo : public ImportBatchRepository
{
public:
    explicit LocalImportBatchRepo(std::shared_ptr<LocalDatabase> db);
    QCoro::Task<ImportBatchPage> listPage(int page, int pageSize) override;

private:
    std::shared_ptr<LocalDatabase> m_db;
};

// The local table in the local data mode, else the backend.
[[nodiscard]] std::shared_ptr<ImportBatchRepository> createImportBatchRepository();
// The process-wide one, dropped at a space switch and at logout.
[[nodiscard]] std::shared_ptr<ImportBatchRepository> importBatchRepository();

} // namespace corvana
