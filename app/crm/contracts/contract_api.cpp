/*
 * Sends the contract requests to the backend and turns the answers into Contract, ContractStats
 * and ContractPage values. Calls that answer one record or the statistics run inside guardApiCall,
 * which gets a callable that fetches and parses; listing and deleting catch and log their own
 * exceptions. ContractDataSource puts the repository interface on top of these functions and adds
 * the paging loop for one client's contracts. Each task is held in a named local before it is
 * awaited, so it lives in the coroutine frame across the suspension.
 */
#include "app/crm/contracts/contract_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString contractsPath = QStringLiteral("/api/v1/contracts");

QString contractPath(const QString &id)
{
    return contractsPath + QLatin1Char('/') + rest::pathSegment(id);
}

// A 2xx answer's body as an object; throws for anything else.
const Json &bodyOf(const HttpResponse &response)
{
    // The caller has to keep the response alive while it uses the returned reference.
    // fetchContract and fetchStats do so by holding it in a local until parsing is done.
    const Json *body = rest::successObject(response);
    if (!body)
        throw JsonReadError(QString(), QStringLiteral("no object in a %1 answer").arg(response.status));
    return *body;
}

// The request is taken by value so that the coroutine frame owns it; a reference could dangle once
// the coroutine suspends. A body that is no object or does not parse leaves as an exception, for
// the guard around the call to handle.
QCoro::Task<Contract> fetchContract(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    co_return Contract::fromJson(bodyOf(response));
}

QCoro::Task<ContractStats> fetchStats(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    co_return ContractStats::fromJson(bodyOf(response));
}

// Built outside the coroutines: GCC miscompiles lambdas capturing inside a coroutine body.
std::function<QCoro::Task<Contract>()> contractCall(HttpRequest r)
{
    // The lambda passes a copy of its captured request to the coroutine, so it can be invoked more
    // than once and sends the same request each time.
    return [r = std::move(r)] { return fetchContract(r); };
}

std::function<QCoro::Task<ContractStats>()> statsCall(HttpRequest r)
{
    return [r = std::move(r)] { return fetchStats(r); };
}

HttpRequest writeRequest(const QByteArray &method, const QString &path, const Json &fields)
{
    HttpRequest r = rest::deviceRequest(method, path);
    // Anything but an object, such as a null Json, is sent as an empty object, so the body of a
    // create or update is an object in every case.
    r.setJsonBody(fields.is_object() ? fields : Json::object());
    return r;
}

QCoro::Task<std::optional<Contract>> guardedContract(QString operation, HttpRequest r)
{
    auto guarded = guardApiCall(std::move(operation), contractCall(std::move(r)));
    co_return co_await guarded;
}

} // namespace

QCoro::Task<ContractPage> apiListContracts(std::optional<QString> companyId, int limit, qint64 skip,
                                           std::optional<QString> status, std::optional<QString> type,
                                           std::optional<QString> search)
{
    HttpRequest r = rest::deviceRequest("GET", contractsPath);
    r.setQueryParameter(QStringLiteral("skip"), QString::number(skip));
    r.setQueryParameter(QStringLiteral("limit"), QString::number(limit));
    if (status)
        r.setQueryParameter(QStringLiteral("status"), *status);
    if (type)
        r.setQueryParameter(QStringLiteral("contract_type"), *type);
    if (companyId)
        r.setQueryParameter(QStringLiteral("company_id"), *companyId);
    // An empty search text is left out of the query, while a status, type or company is sent
    // whenever it is set, even if it is empty.
    if (search && !search->isEmpty())
        r.setQueryParameter(QStringLiteral("search"), *search);
    // Starts out as a failed page and is replaced only after the whole body has been parsed. An
    // exception, or an answer without a usable object, therefore leaves the failure in place.
    ContractPage page = ContractPage::failure();
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        if (const Json *body = rest::successObject(response))
            page = ContractPage::fromJson(*body);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取合同列表失败"));
    }
    co_return page;
}

QCoro::Task<std::optional<Contract>> apiCreateContract(Json fields)
{
    auto call = guardedContract(QStringLiteral("创建合同"), writeRequest("POST", contractsPath, fields));
    co_return co_await call;
}

QCoro::Task<std::optional<Contract>> apiUpdateContract(QString id, Json fields)
{
    auto call = guardedContract(QStringLiteral("更新合同"), writeRequest("PUT", contractPath(id), fields));
    co_return co_await call;
}

QCoro::Task<bool> apiDeleteContract(QString id)
{
    bool deleted = false;
    try {
        auto call = ApiClient::instance().fetch(rest::deviceRequest("DELETE", contractPath(id)));
        const HttpResponse response = co_await call;
        // Only the status decides; the body is not read, so a success answer without content
        // counts as deleted. An exception leaves the result false.
        deleted = rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除合同失败"));
    }
    co_return deleted;
}

QCoro::Task<std::optional<Contract>> apiArchiveContract(QString id)
{
    // Archiving is a POST without a JSON body to the contract's own path plus "/archive". The
    // answer is read as a contract, as after a create or update.
    auto call = guardedContract(QStringLiteral("归档合同"),
                                rest::deviceRequest("POST", contractPath(id) + QStringLiteral("/archive")));
    co_return co_await call;
}

QCoro::Task<std::optional<ContractStats>> apiContractStatistics()
{
    auto guarded = guardApiCall(QStringLiteral("获取合同统计"),
                                statsCall(rest::deviceRequest("GET", contractsPath + QStringLiteral("/statistics"))));
    co_return co_await guarded;
}

// ---------------------------------------------------------------- repository

QCoro::Task<ContractPage> ContractDataSource::list(qint64 skip, std::optional<QString> status,
                                                   std::optional<QString> type, std::optional<QString> search)
{
    // No company is passed, so this lists across all clients, in pages of pageSize (50) and not of
    // the clientPageSize used below.
    auto call = apiListContracts(std::nullopt, pageSize, skip, std::move(status), std::move(type), std::move(search));
    co_return co_await call;
}

QCoro::Task<std::optional<ContractStats>> ContractDataSource::statistics()
{
    auto call = apiContractStatistics();
    co_return co_await call;
}

QCoro::Task<std::vector<Contract>> ContractDataSource::listForClient(QString clientId)
{
    std::vector<Contract> collected;
    while (true) {
        // The number collected so far is the next offset. With 230 contracts the calls use skip 0,
        // 100 and 200, and the last page of 30 ends the loop. With exactly 200, a third call at
        // skip 200 comes back empty and ends it.
        auto call = apiListContracts(clientId, clientPageSize, qint64(collected.size()), std::nullopt, std::nullopt,
                                     std::nullopt);
        ContractPage page = co_await call;
        // A failed page is no empty list: the client page shows its error.
        if (page.failed)
            throw std::runtime_error("contract list page failed");
        // Has to come before the comparison below, which reads the first item of the page.
        if (page.items.empty())
            break;
        // Without this check a server that returns the same full page for every offset would keep
        // the loop running forever. On the first round nothing is collected yet, so there is
        // nothing to compare with.
        if (!collected.empty() && page.items.front().id == collected.front().id)
            break;
        const bool last = page.items.size() < size_t(clientPageSize);
        for (auto &c : page.items)
            collected.push_back(std::move(c));
        if (last)
            break;
    }
    co_return collected;
}

QCoro::Task<std::optional<Contract>> ContractDataSource::create(Json fields)
{
    auto call = apiCreateContract(std::move(fields));
    co_return co_await call;
}

QCoro::Task<std::optional<Contract>> ContractDataSource::update(QString id, Json fields)
{
    auto call = apiUpdateContract(std::move(id), std::move(fields));
    co_return co_await call;
}

QCoro::Task<bool> ContractDataSource::remove(QString id)
{
    auto call = apiDeleteContract(std::move(id));
    co_return co_await call;
}

} // namespace corvana
