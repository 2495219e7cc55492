/*
 * Talks to the backend about sales actions, from paged lists to creation, state changes and
 * rescheduling, and picks the repository for the current data mode. Calls that answer with one
 * action build their request and hand it to a shared coroutine, which logs exceptions and answers
 * none. Rescheduling has an answer of another shape and does the same by itself. The repository
 * methods add the status filters or pass straight on to the free functions, so failures reach
 * their callers as none.
 */
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"
#include "app/crm/deals/action_centre_api.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

const QString actionsPath = QStringLiteral("/api/v1/agent/sales-actions");
constexpr qint64 pageSize = 200;
// Bounds the paging loop: one listing asks for at most 50 * 200 = 10000 actions and then returns
// what it has.
constexpr int maxPages = 50;

HttpRequest actionRequest(const QByteArray &method, const QString &path)
{
    return rest::deviceRequest(method, path);
}

// The id "a1" with the verb "confirm" gives /api/v1/agent/sales-actions/a1/confirm.
QString actionPath(const QString &id, const char *verb)
{
    return actionsPath + QLatin1Char('/') + rest::pathSegment(id) + QLatin1Char('/') + QString::fromLatin1(verb);
}

// A 2xx answer read as an action; none after a logged failure. Built outside
// the coroutine bodies that call it (GCC and lambda captures there).
QCoro::Task<std::optional<SalesAction>> actionCall(HttpRequest r, QString operation)
{
    std::optional<SalesAction> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // A body that cannot be read as an action throws into the handler below, so none does not
        // prove that the backend left the action as it was.
        if (const Json *body = rest::successObject(response))
            out = SalesAction::fromJson(*body);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return out;
}

} // namespace

QCoro::Task<std::optional<std::vector<SalesAction>>> apiListSalesActions(qint64 offset, std::optional<QString> status)
{
    HttpRequest r = actionRequest("GET", actionsPath);
    r.setQueryParameter(QStringLiteral("limit"), QString::number(pageSize));
    r.setQueryParameter(QStringLiteral("offset"), QString::number(offset));
    // Without a status the parameter is left out and not sent empty. One text may name several
    // states, joined by commas.
    if (status)
        r.setQueryParameter(QStringLiteral("status"), *status);
    std::optional<std::vector<SalesAction>> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // Only this branch sets the result. An answer of another shape stays none, which the
        // paging loop takes as a failure, unlike an object without entries, which gives an empty
        // vector.
        if (rest::isSuccess(response) && response.data.is_object()) {
            // Filled apart from the result and moved over at the end, so an exception midway
            // leaves none and not half a page.
            std::vector<SalesAction> items;
            readEachSkippingBad(readObject(response.data).array("items"), QStringLiteral("sales action"),
                                [&items](const JsonReader &item) { items.push_back(SalesAction::fromJson(item.json())); });
            out = std::move(items);
        }
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取销售行动列表"));
    }
    co_return out;
}

QCoro::Task<std::optional<std::vector<SalesAction>>> apiListAllSalesActions(std::optional<QString> status)
{
    std::vector<SalesAction> all;
    for (int page = 0; page < maxPages; ++page) {
        // Pages are fetched one after another, with the offsets 0, 200, 400 and so on.
        auto fetch = apiListSalesActions(page * pageSize, status);
        auto items = co_await fetch;
        // One failed page fails the whole listing and drops the pages already read.
        if (!items)
            co_return std::nullopt;
        const bool last = qint64(items->size()) < pageSize;
        all.insert(all.end(), std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
        if (last)
            break;
    }
    co_return all;
}

QCoro::Task<std::optional<SalesAction>> apiConfirmSalesAction(QString id)
{
    auto task = actionCall(actionRequest("POST", actionPath(id, "confirm")), QStringLiteral("确认销售行动"));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> apiSkipSalesAction(QString id, std::optional<QString> reason)
{
    HttpRequest r = actionRequest("POST", actionPath(id, "skip"));
    // Starts as an object, so that a skip without a reason still carries the JSON body {}.
    Json body = Json::object();
    if (reason)
        body["reason"] = json::toStd(*reason);
    r.setJsonBody(body);
    auto task = actionCall(std::move(r), QStringLiteral("跳过销售行动"));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> apiCompleteSalesAction(QString id)
{
    auto task = actionCall(actionRequest("POST", actionPath(id, "complete")), QStringLiteral("完成销售行动"));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> apiCreateSalesAction(SalesActionCreateRequest a)
{
    HttpRequest r = actionRequest("POST", actionsPath);
    Json body = Json::object();
    body["action_type"] = json::toStd(a.actionType);
    body["title"] = json::toStd(a.title);
    // None leaves the key out, while an empty text is sent as it is. The lambda refers to the
    // local body and is used only before the co_await below.
    auto optional = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            body[key] = json::toStd(*value);
    };
    optional("detail", a.detail);
    optional("client_id", a.clientId);
    // Sent in UTC: 09:30 in a UTC+8 zone goes out as 01:30. SalesAction::fromJson brings the
    // answer's times back to the device's zone.
    if (a.dueAt)
        body["due_at"] = json::toStd(a.dueAt->toUtc().toIso8601String());
    optional("priority", a.priority);
    if (a.estMinutes)
        body["est_minutes"] = *a.estMinutes;
    optional("location", a.location);
    // Fixed for actions created through this call. It has to be sent, because an action whose JSON
    // has no source reads as "manual".
    body["source"] = "agent_dialog";
    r.setJsonBody(body);
    auto task = actionCall(std::move(r), QStringLiteral("创建销售行动"));
    co_return co_await task;
}

QCoro::Task<std::optional<RescheduleResult>> apiRescheduleSalesAction(QString id, DateTime newDueAt,
                                                                      std::optional<QString> reason)
{
    HttpRequest r = actionRequest("POST", actionPath(id, "reschedule"));
    Json body = Json::object();
    body["new_due_at"] = json::toStd(newDueAt.toUtc().toIso8601String());
    if (reason)
        body["reason"] = json::toStd(*reason);
    r.setJsonBody(body);
    // Does not use actionCall, which would read the body as a SalesAction; this answer names the
    // old and the new action instead.
    std::optional<RescheduleResult> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // The shape is not tested here: for anything but an object fromJson throws, and the
        // handler below logs that and leaves none.
        if (rest::isSuccess(response))
            out = RescheduleResult::fromJson(response.data);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("改期销售行动"));
    }
    co_return out;
}

QCoro::Task<std::optional<std::vector<SalesAction>>> ApiSalesActionRepo::listDrafts()
{
    auto task = apiListAllSalesActions(QStringLiteral("draft"));
    co_return co_await task;
}

QCoro::Task<std::optional<std::vector<SalesAction>>> ApiSalesActionRepo::listActive()
{
    // Three states in one parameter. Drafts are among them, so this list overlaps that of
    // listDrafts, and code that joins the two has to expect the same id twice.
    auto task = apiListAllSalesActions(QStringLiteral("draft,scheduled,doing"));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> ApiSalesActionRepo::confirm(QString id)
{
    auto task = apiConfirmSalesAction(std::move(id));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> ApiSalesActionRepo::skip(QString id, std::optional<QString> reason)
{
    auto task = apiSkipSalesAction(std::move(id), std::move(reason));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> ApiSalesActionRepo::complete(QString id)
{
    auto task = apiCompleteSalesAction(std::move(id));
    co_return co_await task;
}

// The data mode and the current database are looked up at the time of the call. A repository made
// earlier keeps its kind when the mode changes, until a new one is created.
std::shared_ptr<SalesActionRepository> createSalesActionRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalSalesActionRepo>(LocalDatabase::current());
    return std::make_shared<ApiSalesActionRepo>();
}

std::shared_ptr<SalesActionRepository> salesActionRepository()
{
    // One holder for the process, made on the first call and given the factory, so that it can
    // create the repository itself.
    static RepositoryHolder<SalesActionRepository> holder(createSalesActionRepository);
    return holder.get();
}

} // namespace corvana
