/*
 * Carries the pending-item calls to the backend and offers the list operations through a
 * repository that is either the server or the local database. Most calls build a request and pass
 * it through send, which folds failures into an empty result, then read the JSON into a value the
 * caller can use. summarize goes its own way because its caller needs the text of an HTTP failure.
 * listInWindow works above either repository and gathers one filtered list of at most 2000 items.
 */
#include "app/intake/pending_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/http/multipart_form.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/server_records.h"
#include "app/intake/local_pending_item_repository.h"

#include <exception>

namespace corvana {

namespace {

const QString pendingPath = QStringLiteral("/api/v1/pending");

QString itemPath(const QString &id)
{
    return pendingPath + QLatin1Char('/') + rest::pathSegment(id);
}

// An empty filter is left out of the query altogether, not sent as an empty value.
void setIfGiven(HttpRequest &r, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        r.setQueryParameter(key, value);
}

// The readable elements of an array, in order; one warning names how many
// were skipped, so one bad record never empties the list.
template<typename T>
std::vector<T> readEach(const Json &array, T (*read)(const Json &), const QString &what)
{
    std::vector<T> out;
    // Anything but an array reads as an empty list without a warning, so callers that must tell a
    // wrong body from an empty one check the type first.
    if (!array.is_array())
        return out;
    int skipped = 0;
    QString firstError;
    for (const auto &element : array) {
        try {
            out.push_back(read(element));
        } catch (const std::exception &e) {
            // Only the first error's text is kept: 3 unreadable elements among 50 give 47 results
            // and one warning with the count 3.
            if (skipped++ == 0)
                firstError = QString::fromUtf8(e.what());
        }
    }
    if (skipped > 0)
        Logger::warning(what + QStringLiteral("：%1 条无法读取，已跳过（%2）").arg(skipped).arg(firstError),
                        QStringLiteral("Pending"));
    return out;
}

// A plain function, so that its address fits the function pointer readEach takes.
PendingItem readItem(const Json &json)
{
    return PendingItem::fromJson(json);
}

PendingCluster readCluster(const Json &json)
{
    return PendingCluster::fromJson(json);
}

// Request and operation name are taken by value because the coroutine still needs them after it
// suspends. A thrown failure and a status other than 2xx both end as nullopt, so callers cannot
// tell them apart.
QCoro::Task<std::optional<HttpResponse>> send(HttpRequest r, QString operation)
{
    std::optional<HttpResponse> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        HttpResponse response = co_await call;
        if (rest::isSuccess(response))
            out = std::move(response);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return out;
}

// A missing key or a value that is no object gives an empty map. Inside the object an entry that
// is no number still keeps its name with 0: {"a": 3, "b": null} gives a=3 and b=0.
QMap<QString, qint64> countsOf(const Json &body, const char *key)
{
    QMap<QString, qint64> counts;
    if (!body.is_object() || !body.contains(key) || !body[key].is_object())
        return counts;
    for (const auto &[name, value] : body[key].items())
        counts.insert(json::toQString(name), value.is_number() ? value.get<qint64>() : 0);
    return counts;
}

// Only an absent value drops the key; an empty string that is present is still sent.
void putText(Json &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body[key] = json::toStd(*value);
}

} // namespace

// The base class holds the text as UTF-8 for what(), while m_text keeps the QString so that text()
// needs no conversion.
SummaryRequestError::SummaryRequestError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

bool isFilled(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

// Two company names travel side by side: clusterCompany is the one the cluster was built with,
// company the one in the summary, so editing the latter leaves the former intact. The client id
// comes from the parameter; cluster.clusterClientId is not read here. Values are copied as they
// are, blank ones included.
PendingArchiveInput archiveInputOf(const PendingCluster &cluster, const ClusterSummary &s,
                                   const std::optional<QString> &clusterClientId)
{
    PendingArchiveInput in;
    in.pendingIds = cluster.pendingIds;
    in.clusterCompany = cluster.company;
    in.clusterClientId = clusterClientId;
    in.customerName = s.customer;
    in.company = s.company;
    in.phone = s.phone;
    in.email = s.email;
    in.address = s.address;
    in.companyAddress = s.companyAddress;
    in.nickname = s.nickname;
    in.gender = s.gender;
    in.department = s.department;
    in.position = s.position;
    in.wechat = s.wechat;
    in.needs = s.needs;
    in.amount = s.amount;
    in.nextAction = s.nextAction;
    in.summary = s.summary;
    in.notes = s.notes;
    in.industry = s.industry;
    in.city = s.city;
    in.website = s.website;
    in.size = s.size;
    in.mainBusiness = s.mainBusiness;
    in.salesStage = s.salesStage;
    in.customerLevel = s.customerLevel;
    in.projectId = s.projectId;
    return in;
}

QCoro::Task<std::optional<ClusterSummary>> PendingApi::summarize(QStringList ids, std::optional<QString> existing)
{
    const QString operation = QStringLiteral("AI 汇总");
    HttpRequest r = rest::deviceRequest("POST", pendingPath + QStringLiteral("/summarize"));
    Json body = Json::object();
    body["pending_ids"] = json::fromStringList(ids);
    // An empty earlier summary is treated like none, and the key is left out.
    if (existing && !existing->isEmpty())
        body["existing_summary"] = json::toStd(*existing);
    r.setJsonBody(body);
    // The client has no send limit of its own: the connect phase lasts until
    // the request is out, so it carries the 30 s.
    r.connectTimeout = std::chrono::seconds(30);
    r.receiveTimeout = std::chrono::seconds(120);
    // An HttpError leaves its text here and becomes a SummaryRequestError after the try block. Any
    // other exception, such as one from reading the summary, is logged and rethrown with its type
    // unchanged.
    std::optional<QString> failure;
    std::optional<ClusterSummary> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        if (rest::isSuccess(response))
            out = ClusterSummary::fromJson(response.data);
    } catch (const HttpError &error) {
        logApiError(error, operation);
        failure = QStringLiteral("Exception: ") + apiErrorMessage(error, QStringLiteral("AI 汇总失败，请稍后重试"));
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        throw;
    }
    if (failure)
        throw SummaryRequestError(*failure);
    co_return out;
}

// The two lists are written even when empty, the text fields only when set. An input with one id
// and just a company gives three keys: pending_ids, company and needs.
Json PendingApi::batchBody(const PendingArchiveInput &in)
{
    Json body = Json::object();
    body["pending_ids"] = json::fromStringList(in.pendingIds);
    putText(body, "customer_name", in.customerName);
    putText(body, "company", in.company);
    putText(body, "cluster_company", in.clusterCompany);
    putText(body, "cluster_client_id", in.clusterClientId);
    putText(body, "phone", in.phone);
    putText(body, "email", in.email);
    putText(body, "address", in.address);
    putText(body, "company_address", in.companyAddress);
    putText(body, "nickname", in.nickname);
    putText(body, "gender", in.gender);
    putText(body, "department", in.department);
    putText(body, "position", in.position);
    putText(body, "wechat", in.wechat);
    body["needs"] = json::fromStringList(in.needs);
    putText(body, "amount", in.amount);
    putText(body, "next_action", in.nextAction);
    putText(body, "summary", in.summary);
    putText(body, "notes", in.notes);
    putText(body, "industry", in.industry);
    putText(body, "city", in.city);
    putText(body, "website", in.website);
    putText(body, "size", in.size);
    putText(body, "main_business", in.mainBusiness);
    putText(body, "sales_stage", in.salesStage);
    putText(body, "customer_level", in.customerLevel);
    putText(body, "project_id", in.projectId);
    return body;
}

QCoro::Task<std::optional<Json>> PendingApi::batchConfirm(PendingArchiveInput input)
{
    HttpRequest r = rest::deviceRequest("POST", pendingPath + QStringLiteral("/batch"));
    r.setJsonBody(batchBody(input));
    const auto response = co_await send(std::move(r), QStringLiteral("批量确认"));
    // A 2xx answer whose body is no object counts as a failure too.
    if (!response || !response->data.is_object())
        co_return std::nullopt;
    co_return response->data;
}

QCoro::Task<std::optional<std::vector<PendingItem>>> PendingApi::listPending(PendingListQuery q)
{
    HttpRequest r = rest::deviceRequest("GET", pendingPath);
    // "all" and an empty status both mean no status filter, so neither is sent.
    if (!q.status.isEmpty() && q.status != QStringLiteral("all"))
        r.setQueryParameter(QStringLiteral("status"), q.status);
    setIfGiven(r, QStringLiteral("date_from"), q.dateFrom);
    setIfGiven(r, QStringLiteral("date_to"), q.dateTo);
    setIfGiven(r, QStringLiteral("keyword"), q.keyword);
    // Presence is tested, not the value, so the first page of listInWindow does send skip=0.
    if (q.skip)
        r.setQueryParameter(QStringLiteral("skip"), QString::number(*q.skip));
    if (q.limit)
        r.setQueryParameter(QStringLiteral("limit"), QString::number(*q.limit));
    const auto response = co_await send(std::move(r), QStringLiteral("获取待确认列表"));
    // nullopt means the list could not be had, an empty vector that nothing matched. listInWindow
    // relies on the difference to give up on a failed page.
    if (!response || !response->data.is_array())
        co_return std::nullopt;
    co_return readEach<PendingItem>(response->data, readItem, QStringLiteral("获取待确认列表"));
}

QCoro::Task<std::optional<PendingItem>> PendingApi::getPendingItem(QString id)
{
    const QString operation = QStringLiteral("获取待确认项");
    const auto response = co_await send(rest::deviceRequest("GET", itemPath(id)), operation);
    if (!response)
        co_return std::nullopt;
    // A record that does not read joins the other failures as nullopt. The status sync then leaves
    // its local row at "processing" for a later run.
    try {
        co_return PendingItem::fromJson(response->data);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return std::nullopt;
}

QCoro::Task<qint64> PendingApi::getPendingCount()
{
    const auto response = co_await send(rest::deviceRequest("GET", pendingPath + QStringLiteral("/count")),
                                        QStringLiteral("获取待确认数量"));
    // A failed call and an answer without a count both give 0, so 0 does not prove that nothing is
    // pending.
    if (!response)
        co_return 0;
    co_return json::intAt(response->data, "count").value_or(0);
}

QCoro::Task<PendingPresetCounts> PendingApi::countsByPresets()
{
    const auto response = co_await send(rest::deviceRequest("GET", pendingPath + QStringLiteral("/counts-by-presets")),
                                        QStringLiteral("获取各预设数量"));
    // Both maps stay empty when the call fails.
    PendingPresetCounts counts;
    if (response) {
        counts.pending = countsOf(response->data, "pending");
        counts.confirmed = countsOf(response->data, "confirmed");
    }
    co_return counts;
}

QCoro::Task<bool> PendingApi::deletePending(QString id)
{
    const auto response = co_await send(rest::deviceRequest("DELETE", itemPath(id)), QStringLiteral("删除待确认项"));
    co_return response.has_value();
}

QCoro::Task<bool> PendingApi::updatePending(QString id, std::optional<QString> rawText, QString status)
{
    HttpRequest r = rest::deviceRequest("PUT", itemPath(id));
    Json body = Json::object();
    body["status"] = json::toStd(status);
    // The key is present in each update: without a text it is sent as null, otherwise the text
    // goes out with its control characters stripped.
    body["raw_text"] = rawText ? Json(json::toStd(stripControlChars(*rawText))) : Json(nullptr);
    r.setJsonBody(body);
    const auto response = co_await send(std::move(r), QStringLiteral("更新待确认项"));
    co_return response.has_value();
}

QCoro::Task<bool> PendingApi::retryAi(QString id)
{
    // Built by hand because this endpoint lies under /parse/pending and takes a multipart form.
    // The device id is a form field here, and an unknown one is sent as an empty string.
    HttpRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/api/v1/parse/pending/") + rest::pathSegment(id) + QStringLiteral("/retry-ai");
    MultipartForm form;
    form.addField(QStringLiteral("device_id"), ApiClient::instance().deviceId().value_or(QString()));
    form.applyTo(r);
    const auto response = co_await send(std::move(r), QStringLiteral("重试AI识别"));
    co_return response.has_value();
}

QCoro::Task<std::optional<std::vector<PendingCluster>>> PendingApi::listClusters(QString dateFrom, QString dateTo,
                                                                                 QString keyword, QString status)
{
    HttpRequest r = rest::deviceRequest("GET", pendingPath + QStringLiteral("/clusters"));
    // Unlike listPending, this call sends the status as given, "all" or empty included.
    r.setQueryParameter(QStringLiteral("status"), status);
    setIfGiven(r, QStringLiteral("date_from"), dateFrom);
    setIfGiven(r, QStringLiteral("date_to"), dateTo);
    setIfGiven(r, QStringLiteral("keyword"), keyword);
    const auto response = co_await send(std::move(r), QStringLiteral("获取待确认聚类"));
    if (!response || !response->data.is_object())
        co_return std::nullopt;
    // An object without "clusters" is an empty result, not a failure.
    const Json clusters = response->data.contains("clusters") ? response->data["clusters"] : Json::array();
    co_return readEach<PendingCluster>(clusters, readCluster, QStringLiteral("获取待确认聚类"));
}

QCoro::Task<std::optional<std::vector<PendingItem>>> ApiPendingItemRepo::list(PendingListQuery query)
{
    auto task = PendingApi::listPending(std::move(query));
    co_return co_await task;
}

QCoro::Task<std::optional<std::vector<PendingCluster>>> ApiPendingItemRepo::listClusters(QString dateFrom,
                                                                                         QString dateTo,
                                                                                         QString keyword,
                                                                                         QString status)
{
    // The strings are moved into the API coroutine, which holds them as its own parameters while
    // it is suspended.
    auto task = PendingApi::listClusters(std::move(dateFrom), std::move(dateTo), std::move(keyword), std::move(status));
    co_return co_await task;
}

QCoro::Task<qint64> ApiPendingItemRepo::count()
{
    co_return co_await PendingApi::getPendingCount();
}

QCoro::Task<PendingPresetCounts> ApiPendingItemRepo::countsByPresets()
{
    co_return co_await PendingApi::countsByPresets();
}

QCoro::Task<bool> ApiPendingItemRepo::remove(QString id)
{
    co_return co_await PendingApi::deletePending(std::move(id));
}

QCoro::Task<bool> ApiPendingItemRepo::update(QString id, std::optional<QString> rawText, QString status)
{
    co_return co_await PendingApi::updatePending(std::move(id), std::move(rawText), std::move(status));
}

namespace {

// The 2000 in the text is pageSize times maxPages in listInWindow (200 × 10) written out, so a
// change to either constant must change the text as well.
void warnCapped()
{
    Logger::warning(QStringLiteral("待确认列表超过 2000 条，本次只取前 2000 条（筛选窗口内积压过多，建议先清理）"),
                    QStringLiteral("Pending"));
}

} // namespace

// The repository is held by value, so it outlives the suspensions between pages even if the caller
// lets go of it.
QCoro::Task<std::optional<std::vector<PendingItem>>> listInWindow(std::shared_ptr<PendingRepository> repository,
                                                                  QString dateFrom, QString dateTo, QString keyword,
                                                                  bool fetchAllPages, QString status)
{
    PendingListQuery q;
    q.status = status;
    q.dateFrom = dateFrom;
    q.dateTo = dateTo;
    q.keyword = keyword;
    // No skip or limit is set on this path, so how many items come back is up to the repository.
    if (!fetchAllPages) {
        auto once = repository->list(q);
        co_return co_await once;
    }
    constexpr qint64 pageSize = 200;
    constexpr int maxPages = 10;
    if (repository->isLocal()) {
        // On the device the same window is one read: each page would scan
        // the table again to reach its offset.
        q.limit = pageSize * maxPages;
        auto once = repository->list(q);
        auto items = co_await once;
        // Exactly 2000 rows are taken as cut off, since the read cannot show whether one more
        // exists; a window of just that size is warned about too.
        if (items && qint64(items->size()) == pageSize * maxPages)
            warnCapped();
        co_return items;
    }
    std::vector<PendingItem> all;
    // Rows can shift between two requests, so the end of one page may come back at the start of
    // the next. The first copy of an id is kept and later ones are dropped.
    QSet<QString> seen;
    for (int page = 0; page < maxPages; ++page) {
        q.skip = pageSize * page;
        q.limit = pageSize;
        auto fetch = repository->list(q);
        auto items = co_await fetch;
        // One failed page discards those already gathered, so a partial list is not mistaken for
        // the whole window.
        if (!items)
            co_return std::nullopt;
        for (auto &item : *items)
            if (!seen.contains(item.id)) {
                seen.insert(item.id);
                all.push_back(std::move(item));
            }
        // The raw page size is compared, before duplicates are dropped, and moving the items out
        // does not change it. 450 items end after pages of 200, 200 and 50; exactly 400 need a
        // third, empty page.
        if (qint64(items->size()) < pageSize)
            co_return all;
    }
    // Reached only after ten full pages.
    warnCapped();
    co_return all;
}

// In local mode the repository is tied to the database that is current at this moment.
std::shared_ptr<PendingRepository> createPendingItemRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalPendingItemRepository>(LocalDatabase::current());
    return std::make_shared<ApiPendingItemRepo>();
}

std::shared_ptr<PendingRepository> pendingItemRepository()
{
    // Built on the first call and kept for the process. It is given the factory, not a finished
    // repository, so the choice of mode is not made at this line.
    static RepositoryHolder<PendingRepository> holder(createPendingItemRepository);
    return holder.get();
}

} // namespace corvana
