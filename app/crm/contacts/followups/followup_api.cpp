/*
 * Sends the follow-up requests to the backend through the shared ApiClient and chooses between
 * that backend and the local store. Each call builds an HttpRequest, awaits the answer and reduces
 * it to a value, with none, false or an empty list standing for failure. The methods of
 * ApiFollowupRepo only forward to the free functions, so both ways in send the same requests.
 * fetchCompanyFollowups routes by the repository it is given, while createFollowupRepository picks
 * the kind of repository by the data mode.
 */
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/rest.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

// Create, update and delete build on this path; the listing of one company lives under the clients
// path instead.
const QString followupsPath = QStringLiteral("/api/v1/followups");

HttpRequest request(const QByteArray &method, const QString &path)
{
    return rest::deviceRequest(method, path);
}

QString followupPath(const QString &id)
{
    return followupsPath + QLatin1Char('/') + rest::pathSegment(id);
}

// None means an answer that is not 2xx or not an array, while an empty array gives an empty
// vector. An item that does not decode throws out of the loop, so a page is returned whole or not
// at all.
QCoro::Task<std::optional<std::vector<Followup>>> fetchPage(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    if (!rest::isSuccess(response) || !response.data.is_array())
        co_return std::nullopt;
    std::vector<Followup> out;
    for (const auto &item : response.data)
        out.push_back(followupFromJson(item));
    co_return out;
}

// Built outside the coroutines: GCC miscompiles lambdas capturing inside a coroutine body.
std::function<QCoro::Task<std::optional<std::vector<Followup>>>()> pageCall(HttpRequest r)
{
    // The closure keeps its own request and passes a copy to each call, so it can be invoked more
    // than once with the same request.
    return [r = std::move(r)] { return fetchPage(r); };
}

// A 2xx answer (D1) counts; false after a logged failure.
QCoro::Task<bool> sendStatus(HttpRequest r, QString operation)
{
    // Stays false when the fetch throws, so callers get an answer and no exception from a failed
    // request.
    bool ok = false;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        ok = rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return ok;
}

} // namespace

QCoro::Task<std::optional<std::vector<Followup>>> apiFetchCompanyFollowups(QString companyId, FollowupListQuery q)
{
    HttpRequest r = request("GET", QStringLiteral("/api/v1/clients/") + rest::pathSegment(companyId)
                                       + QStringLiteral("/followups"));
    // The flag for follow-ups without a project only travels together with a project filter. With
    // project "p1" and the flag set, the query carries project_id=p1 and
    // include_null_project=true; without a project neither is sent, whatever the flag says.
    if (q.projectId) {
        r.setQueryParameter(QStringLiteral("project_id"), *q.projectId);
        if (q.includeWithoutProject)
            r.setQueryParameter(QStringLiteral("include_null_project"), QStringLiteral("true"));
    }
    r.setQueryParameter(QStringLiteral("skip"), QString::number(q.offset));
    r.setQueryParameter(QStringLiteral("limit"), QString::number(q.limit));
    auto guarded = guardApiCall(QStringLiteral("获取公司跟进记录"), pageCall(std::move(r)));
    auto result = co_await guarded;
    if (!result)
        co_return std::nullopt;
    co_return std::move(*result);
}

// A null repository counts as remote and goes to the API, so only a repository that reports itself
// local is asked. The routes differ on failure: the API route can answer none, while listByCompany
// returns a plain vector and so always yields a value unless it throws.
QCoro::Task<std::optional<std::vector<Followup>>> fetchCompanyFollowups(std::shared_ptr<FollowupRepository> repository,
                                                                        QString companyId, bool includeUnassigned,
                                                                        std::optional<QString> projectId,
                                                                        qint64 limit, qint64 offset)
{
    FollowupListQuery query;
    query.projectId = std::move(projectId);
    query.includeWithoutProject = includeUnassigned;
    query.limit = limit;
    query.offset = offset;
    if (!repository || !repository->isLocal()) {
        auto fetching = apiFetchCompanyFollowups(std::move(companyId), query);
        co_return co_await fetching;
    }
    auto listing = repository->listByCompany(std::move(companyId), query);
    co_return co_await listing;
}

// Merges a failed fetch and an empty page into the same empty vector. A caller that must tell them
// apart needs apiFetchCompanyFollowups.
QCoro::Task<std::vector<Followup>> fetchCompanyFollowupsOrEmpty(QString companyId, FollowupListQuery query)
{
    auto task = apiFetchCompanyFollowups(std::move(companyId), query);
    auto list = co_await task;
    co_return list ? std::move(*list) : std::vector<Followup>{};
}

// An absent project is left out of the body, whereas an absent summary or sales stage is sent as
// an explicit null. None is returned both for a raised error, which is logged, and for an answer
// that holds no success object.
QCoro::Task<std::optional<Followup>> apiCreateFollowup(QString companyId, std::optional<QString> projectId,
                                                       std::optional<QString> salesStage, std::optional<QString> summary)
{
    HttpRequest r = request("POST", followupsPath);
    Json body = Json::object();
    body["company_id"] = json::toStd(companyId);
    if (projectId)
        body["project_id"] = json::toStd(*projectId);
    body["summary"] = summary ? Json(json::toStd(*summary)) : Json(nullptr);
    body["sales_stage"] = salesStage ? Json(json::toStd(*salesStage)) : Json(nullptr);
    r.setJsonBody(body);
    std::optional<Followup> created;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // Any 2xx with a follow-up: a 201 is a created follow-up, not a failure to retry.
        if (const Json *object = rest::successObject(response))
            created = followupFromJson(*object);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("创建跟进记录"));
    }
    co_return created;
}

// The body holds the summary alone, so no other field of the follow-up is sent with an edit.
QCoro::Task<bool> apiUpdateFollowup(QString id, QString summary)
{
    HttpRequest r = request("PUT", followupPath(id));
    r.setJsonBody(Json{{"summary", json::toStd(summary)}});
    auto task = sendStatus(std::move(r), QStringLiteral("编辑跟进记录"));
    co_return co_await task;
}

QCoro::Task<bool> apiDeleteFollowup(QString id)
{
    auto task = sendStatus(request("DELETE", followupPath(id)), QStringLiteral("删除跟进记录"));
    co_return co_await task;
}

// The return type has no room for a failure, so a fetch that failed looks like a company without
// follow-ups.
QCoro::Task<std::vector<Followup>> ApiFollowupRepo::listByCompany(QString companyId, FollowupListQuery query)
{
    auto task = fetchCompanyFollowupsOrEmpty(std::move(companyId), query);
    co_return co_await task;
}

// Company, project, sales stage and summary are what is taken from the request; a new field needs
// a parameter in apiCreateFollowup as well.
QCoro::Task<std::optional<Followup>> ApiFollowupRepo::create(FollowupCreateRequest r)
{
    auto task = apiCreateFollowup(r.companyId, r.projectId, r.salesStage, r.summary);
    co_return co_await task;
}

QCoro::Task<bool> ApiFollowupRepo::update(QString id, QString summary)
{
    auto task = apiUpdateFollowup(std::move(id), std::move(summary));
    co_return co_await task;
}

QCoro::Task<bool> ApiFollowupRepo::remove(QString id)
{
    auto task = apiDeleteFollowup(std::move(id));
    co_return co_await task;
}

QCoro::Task<std::optional<std::vector<TimelineDay>>> ApiFollowupRepo::timelineDaily(TimelineDailyRequest request)
{
    auto task = apiTimelineDaily(std::move(request));
    co_return co_await task;
}

// Returns none for a failure and an empty vector for a timeline without days. Only status 200 is
// decoded; any other status, 2xx included, leaves the result at none.
QCoro::Task<std::optional<std::vector<TimelineDay>>> apiTimelineDaily(TimelineDailyRequest request)
{
    // The parameter `request` hides the helper of the same name in this function, hence the direct
    // call to rest.
    HttpRequest r = rest::deviceRequest("GET", QStringLiteral("/api/v1/contacts/timeline/daily"));
    r.setQueryParameter(QStringLiteral("days"), QString::number(request.days));
    if (!request.keyword.isEmpty())
        r.setQueryParameter(QStringLiteral("keyword"), request.keyword);
    // A filter is sent only when it is on; a filter that is off is left out, not sent as "false".
    const QString on = QStringLiteral("true");
    if (request.filterNeeds)
        r.setQueryParameter(QStringLiteral("filter_needs"), on);
    if (request.filterAmount)
        r.setQueryParameter(QStringLiteral("filter_amount"), on);
    if (request.filterNextAction)
        r.setQueryParameter(QStringLiteral("filter_next_action"), on);
    if (request.filterRisk)
        r.setQueryParameter(QStringLiteral("filter_risk"), on);
    std::optional<std::vector<TimelineDay>> days;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        if (response.status == 200) {
            if (!response.data.is_object())
                throw FormatError("timeline answer is not an object");
            // A missing or null "days" leaves the pointer null and gives an empty timeline. A
            // value of another type throws, which the handler below logs and turns into none.
            const Json *list = nullptr;
            if (const auto it = response.data.find("days"); it != response.data.end() && !it->is_null())
                list = &*it;
            if (list && !list->is_array())
                throw FormatError("timeline days is not a list");
            days = list ? timelineDaysFromJson(*list) : std::vector<TimelineDay>{};
        }
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取日报时间线"));
        days.reset();
    }
    co_return days;
}

// The mode is looked at when the repository is created, so an existing repository does not change
// its kind afterwards.
std::shared_ptr<FollowupRepository> createFollowupRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalFollowupRepo>(LocalDatabase::current());
    return std::make_shared<ApiFollowupRepo>();
}

// The holder is built on the first call and receives the factory, not a finished repository, so
// creating one is left to the holder.
std::shared_ptr<FollowupRepository> followupRepository()
{
    static RepositoryHolder<FollowupRepository> holder(createFollowupRepository);
    return holder.get();
}

} // namespace corvana
