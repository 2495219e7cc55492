/*
 * Builds the HTTP requests behind the client operations, sends them through ApiClient and decodes
 * the answers. The free functions own the paths, bodies and failure handling, and ApiClientRepo
 * calls them and reshapes what they return into pages, previews, merge results and bin listings.
 * Failures take one of three ways: the list turns them into a failed result, calls under
 * guardApiCall turn them into none, and create, delete and the bin writes let an HttpError through
 * to the caller. Requests are passed by value, so a suspended coroutine holds its own copy.
 */
#include "app/crm/clients/record/client_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString clientsPath = QStringLiteral("/api/v1/clients");

// Ids that become part of a path go through rest::pathSegment, here and in the bin paths below;
// ids sent as query or body values do not.
QString clientPath(const QString &id)
{
    return clientsPath + QLatin1Char('/') + rest::pathSegment(id);
}

HttpRequest request(const QByteArray &method, const QString &path)
{
    return rest::deviceRequest(method, path);
}

// A 2xx answer's body as a client; throws for anything else.
Client clientOf(const HttpResponse &response)
{
    const Json *body = rest::successObject(response);
    if (!body)
        throw JsonReadError(QString(), QStringLiteral("no client object in a %1 answer").arg(response.status));
    return Client::fromJson(*body);
}

// Sets the statistics to null, whereas a successful list without any keeps the empty object of a
// fresh ClientListResult.
ClientListResult failedList()
{
    ClientListResult r;
    r.filterStats = nullptr;
    r.failed = true;
    return r;
}

ClientListResult readList(const HttpResponse &response)
{
    if (!rest::isSuccess(response))
        return failedList();
    // Anything thrown outside the per-item try below leaves this function and ends in the catch of
    // listClients, which fails the whole list instead of one entry.
    const JsonReader body = readObject(response.data, QStringLiteral("clients"));
    ClientListResult result;
    // Counts positions in the answer from 0 and also advances past an unreadable entry. With three
    // items of which the second cannot be read, the log names #1 and two clients are returned.
    int index = 0;
    for (const auto &item : body.array("items")) {
        try {
            result.clients.push_back(Client::fromReader(item));
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("解析公司 #%1 失败: ").arg(index) + QString::fromUtf8(e.what()));
        }
        ++index;
    }
    // The answer's own number of matches, not the size of `clients`, which holds one page less the
    // skipped entries.
    result.total = body.integerOr("total", 0);
    if (const auto stats = body.optObject("filter_stats"))
        result.filterStats = stats->json();
    return result;
}

// Only an absent value is left out; a present but empty text is still sent as a parameter.
void appendIf(QList<QPair<QString, QString>> &query, const char *key, const std::optional<QString> &value)
{
    if (value)
        query.append({QString::fromLatin1(key), *value});
}

// A non-2xx answer gives none, while a 2xx answer that is not a readable client throws. Under
// guardApiCall both end as none for the caller.
QCoro::Task<std::optional<Client>> fetchClient(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    if (!rest::isSuccess(response))
        co_return std::nullopt;
    co_return clientOf(response);
}

// Built outside the coroutines: GCC miscompiles lambdas capturing inside a coroutine body.
std::function<QCoro::Task<std::optional<Client>>()> clientCall(HttpRequest r)
{
    // The captured request is copied on each call, so the function can be called repeatedly. The
    // lambda is no coroutine itself: the task it returns has the request in its own frame and does
    // not depend on the lambda staying alive.
    return [r = std::move(r)] { return fetchClient(r); };
}

// Must stay below clientsPath: constants of one source file are initialised in the order they are
// defined, and this one reads the other.
const QString recycleBinPath = clientsPath + QStringLiteral("/recycle-bin");

// A 2xx answer's body as an object; throws for anything else.
Json objectOf(const HttpResponse &response)
{
    const Json *body = rest::successObject(response);
    if (!body)
        throw JsonReadError(QString(), QStringLiteral("no object in a %1 answer").arg(response.status));
    return *body;
}

// Unlike fetchClient, this throws for a non-2xx answer too, because objectOf does not tell a
// refusal from a body that is no object.
QCoro::Task<Json> fetchObject(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    co_return objectOf(response);
}

std::function<QCoro::Task<Json>()> objectCall(HttpRequest r)
{
    return [r = std::move(r)] { return fetchObject(r); };
}

// A bin write: an HTTP-layer error is logged under `operation` and raised,
// anything else is logged under `failure` and answers false.
QCoro::Task<bool> binWrite(HttpRequest r, QString operation, QString failure)
{
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // A non-2xx answer that comes back as a response, not as an exception, is plain false and
        // adds no log entry here.
        co_return rest::isSuccess(response);
    } catch (const HttpError &error) {
        logApiError(error, operation);
        throw;
    } catch (...) {
        logOperationError(std::current_exception(), failure);
    }
    co_return false;
}

} // namespace

// Name and tags are always written, even when empty. An absent optional is omitted, not sent as
// null, so emptying a field on update is expressed through "clear_fields".
Json clientWriteBody(const ClientWriteRequest &v, bool withClearedFields)
{
    Json body = Json::object();
    body["name"] = json::toStd(v.name);
    auto optional = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            body[key] = json::toStd(*value);
    };
    optional("industry", v.industry);
    optional("city", v.city);
    optional("address", v.address);
    optional("phone", v.phone);
    optional("website", v.website);
    optional("size", v.size);
    optional("main_business", v.mainBusiness);
    optional("customer_level", v.customerLevel);
    body["tags"] = json::fromStringList(v.tags);
    optional("notes", v.notes);
    if (withClearedFields && !v.clearedFields.isEmpty()) {
        QStringList cleared(v.clearedFields.cbegin(), v.clearedFields.cend());
        // A QSet has no fixed iteration order; sorting makes equal sets give equal bodies.
        // {"phone", "city"} is written as ["city", "phone"].
        cleared.sort();
        body["clear_fields"] = json::fromStringList(cleared);
    }
    return body;
}

QList<QPair<QString, QString>> clientListParameters(const ClientQuery &q)
{
    QList<QPair<QString, QString>> query;
    appendIf(query, "device_id", ApiClient::instance().deviceId());
    // The list calls its paging "skip" and "limit": the third page of 50 goes out as skip=100 and
    // limit=50.
    query.append({QStringLiteral("skip"), QString::number(q.offset)});
    query.append({QStringLiteral("limit"), QString::number(q.limit)});
    appendIf(query, "search", q.search);
    appendIf(query, "filter_level", q.levels);
    appendIf(query, "filter_stage", q.stages);
    appendIf(query, "filter_industry", q.industries);
    appendIf(query, "filter_city", q.cities);
    appendIf(query, "filter_size", q.sizes);
    // The only keys taken from `filters`, sent in this order. An entry under another key is
    // dropped silently, so a new filter has to be added here to reach the backend.
    static const char *const filterKeys[] = {
        "filter_name", "filter_main_business", "filter_phone", "filter_website", "filter_address",
        "filter_tags", "filter_notes", "filter_contacts", "filter_latest_followup", "filter_created_from",
        "filter_created_to", "filter_activity_from", "filter_activity_to", "filter_followups_from",
        "filter_followups_to", "filter_projects_from", "filter_projects_to", "filter_contracts_from",
        "filter_contracts_to", "filter_custom_fields",
    };
    for (const char *key : filterKeys) {
        const auto it = q.filters.constFind(QLatin1String(key));
        if (it != q.filters.constEnd())
            query.append({QString::fromLatin1(key), *it});
    }
    appendIf(query, "sort_by", q.sortBy);
    appendIf(query, "sort_order", q.sortOrder);
    // The parameter is left out when no facets are wanted; "false" is not sent.
    if (q.includeFacets)
        query.append({QStringLiteral("include_stats"), QStringLiteral("true")});
    return query;
}

QCoro::Task<ClientListResult> listClients(QList<QPair<QString, QString>> query)
{
    try {
        HttpRequest r;
        r.method = "GET";
        r.path = clientsPath;
        // This request is not made by rest::deviceRequest; the device id arrives as part of the
        // query built by clientListParameters.
        r.query = std::move(query);
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        co_return readList(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取公司列表失败"));
    }
    co_return failedList();
}

QCoro::Task<std::optional<Client>> apiGetClientDetail(QString id)
{
    auto guarded = guardApiCall(QStringLiteral("获取公司详情"), clientCall(request("GET", clientPath(id))));
    auto answer = co_await guarded;
    // Two layers of optional fold into one: the outer is empty when the guarded call failed, the
    // inner when the answer was not a 2xx.
    co_return answer ? *answer : std::nullopt;
}

QCoro::Task<std::optional<Client>> apiCreateClient(ClientWriteRequest values)
{
    HttpRequest r = request("POST", clientsPath);
    r.setJsonBody(clientWriteBody(values, false));
    // Declared outside the try because sending and decoding fail differently: an error while
    // sending is raised again, one while decoding is logged and answers none.
    HttpResponse response;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        response = co_await call;
    } catch (const HttpError &error) {
        logApiError(error, QStringLiteral("创建公司"));
        throw;
    } catch (...) {
        // Errors other than HttpError are raised here as well, unlike in apiDeleteClient, which
        // answers false for them.
        logOperationError(std::current_exception(), QStringLiteral("创建公司失败"));
        throw;
    }
    // None stands both for a returned non-2xx and for a 2xx whose body cannot be read, so the
    // caller cannot tell these apart.
    if (!rest::isSuccess(response))
        co_return std::nullopt;
    try {
        Client client = clientOf(response);
        Logger::info(QStringLiteral("创建公司成功，ID: ") + client.id + QStringLiteral(", 名称: ") + nameForLog(client.name));
        co_return client;
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("解析公司数据失败: ") + QString::fromUtf8(e.what()));
        Logger::error(QStringLiteral("响应数据: ") + QString::fromUtf8(response.body));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Client>> apiUpdateClient(QString id, ClientWriteRequest values)
{
    HttpRequest r = request("PUT", clientPath(id));
    // Passing true lets "clear_fields" into the body; create passes false, as a new client has
    // nothing to empty.
    r.setJsonBody(clientWriteBody(values, true));
    auto guarded = guardApiCall(QStringLiteral("更新公司"), clientCall(std::move(r)));
    auto answer = co_await guarded;
    co_return answer ? *answer : std::nullopt;
}

QCoro::Task<bool> apiDeleteClient(QString id)
{
    try {
        auto call = ApiClient::instance().fetch(request("DELETE", clientPath(id)));
        const HttpResponse response = co_await call;
        co_return rest::isSuccess(response);
    } catch (const HttpError &error) {
        // This handler has to come before the catch-all, which would otherwise swallow the HTTP
        // error and answer false.
        logApiError(error, QStringLiteral("删除公司"));
        throw;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除公司失败"));
    }
    co_return false;
}

// A plain function that hands on the guarded task. The page size is fixed at 50, so the next page
// starts at `offset` plus 50.
QCoro::Task<std::optional<Json>> apiListRecycleBin(qint64 offset)
{
    HttpRequest r = request("GET", recycleBinPath);
    r.query.append({QStringLiteral("limit"), QStringLiteral("50")});
    // The bin names its start "offset", where the client list says "skip".
    r.query.append({QStringLiteral("offset"), QString::number(offset)});
    return guardApiCall(QStringLiteral("获取客户回收站"), objectCall(std::move(r)));
}

QCoro::Task<bool> apiRestoreClient(QString id)
{
    return binWrite(request("POST", recycleBinPath + QLatin1Char('/') + rest::pathSegment(id) + QStringLiteral("/restore")),
                    QStringLiteral("恢复客户"), QStringLiteral("恢复客户失败"));
}

// Sends the id as it comes. ApiClientRepo::purgeFromRecycleBin refuses "clear" first, since that
// id would form the very path apiClearRecycleBin uses.
QCoro::Task<bool> apiPurgeRecycleBinEntry(QString id)
{
    return binWrite(request("DELETE", recycleBinPath + QLatin1Char('/') + rest::pathSegment(id)),
                    QStringLiteral("彻底删除回收站客户"), QStringLiteral("彻底删除回收站客户失败"));
}

QCoro::Task<bool> apiClearRecycleBin()
{
    return binWrite(request("DELETE", recycleBinPath + QStringLiteral("/clear")), QStringLiteral("清空客户回收站"),
                    QStringLiteral("清空客户回收站失败"));
}

// The preview is a GET with both ids in the query, while the merge itself posts them in a JSON
// body under the same two names.
QCoro::Task<std::optional<Json>> apiPreviewClientMerge(QString sourceId, QString targetId)
{
    HttpRequest r = request("GET", clientsPath + QStringLiteral("/merge/preview"));
    r.query.append({QStringLiteral("source_id"), sourceId});
    r.query.append({QStringLiteral("target_id"), targetId});
    return guardApiCall(QStringLiteral("预览客户合并"), objectCall(std::move(r)));
}

QCoro::Task<std::optional<Json>> apiMergeClients(QString sourceId, QString targetId)
{
    HttpRequest r = request("POST", clientsPath + QStringLiteral("/merge"));
    Json body = Json::object();
    body["source_id"] = json::toStd(sourceId);
    body["target_id"] = json::toStd(targetId);
    r.setJsonBody(body);
    return guardApiCall(QStringLiteral("合并客户"), objectCall(std::move(r)));
}

// ---------------------------------------------------------------- repository

QCoro::Task<ClientPage> ApiClientRepo::list(ClientQuery query)
{
    auto call = listClients(clientListParameters(query));
    const ClientListResult result = co_await call;
    ClientPage page;
    page.failed = result.failed;
    // A failed page keeps its defaults, no items and a total of 0, so callers must check `failed`
    // before reading it as an empty result.
    if (result.failed)
        co_return page;
    page.items = result.clients;
    page.total = result.total;
    page.facets = result.filterStats;
    co_return page;
}

QCoro::Task<std::optional<Client>> ApiClientRepo::getById(QString id)
{
    return apiGetClientDetail(std::move(id));
}

QCoro::Task<std::optional<Client>> ApiClientRepo::create(ClientWriteRequest request)
{
    return apiCreateClient(std::move(request));
}

QCoro::Task<std::optional<Client>> ApiClientRepo::update(QString id, ClientWriteRequest request)
{
    return apiUpdateClient(std::move(id), std::move(request));
}

QCoro::Task<bool> ApiClientRepo::remove(QString id)
{
    return apiDeleteClient(std::move(id));
}

QCoro::Task<std::optional<ClientMergePreview>> ApiClientRepo::mergePreview(QString sourceId, QString targetId)
{
    auto call = apiPreviewClientMerge(std::move(sourceId), std::move(targetId));
    const std::optional<Json> answer = co_await call;
    if (!answer)
        co_return std::nullopt;
    // Decoding happens after the guarded call, so an error thrown by it reaches the caller instead
    // of becoming none.
    co_return ClientMergePreview::fromReader(readObject(*answer, QStringLiteral("merge preview")));
}

QCoro::Task<std::optional<ClientMergeResult>> ApiClientRepo::merge(QString sourceId, QString targetId)
{
    auto call = apiMergeClients(std::move(sourceId), std::move(targetId));
    const std::optional<Json> answer = co_await call;
    if (!answer)
        co_return std::nullopt;
    // By now the backend has answered with a 2xx, so a decoding error raised here does not mean
    // that the merge was refused.
    co_return ClientMergeResult::fromReader(readObject(*answer, QStringLiteral("merge")));
}

QCoro::Task<RecycleBinListing> ApiClientRepo::listRecycleBin(qint64 offset)
{
    auto call = apiListRecycleBin(offset);
    const std::optional<Json> answer = co_await call;
    // The guarded call has already logged the cause; raising keeps a failed read apart from an
    // empty bin.
    if (!answer)
        throw std::runtime_error("获取客户回收站失败");
    co_return RecycleBinListing::fromReader(readObject(*answer, QStringLiteral("recycle bin")));
}

QCoro::Task<bool> ApiClientRepo::restoreFromRecycleBin(QString id)
{
    return apiRestoreClient(std::move(id));
}

QCoro::Task<bool> ApiClientRepo::purgeFromRecycleBin(QString id)
{
    // "clear" is the path of emptying the whole bin: never an entry's.
    if (id == u"clear")
        co_return false;
    auto call = apiPurgeRecycleBinEntry(std::move(id));
    co_return co_await call;
}

QCoro::Task<bool> ApiClientRepo::clearRecycleBin()
{
    return apiClearRecycleBin();
}


} // namespace corvana
