/*
 * Sends the partner requests and turns their outcomes into optionals or booleans, so callers see
 * no exception from a failed request. Calls that need the returned partner go through
 * partnerCall() into guardApiCall(), with fetchPartner() throwing on an unusable answer. Calls
 * that need only the status go through statusCall(). listPartners() does its own handling because
 * its body is an array.
 */
#include "app/agent/partners/partner_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

#include <functional>

namespace corvana {

namespace {

const QString partnersPath = QStringLiteral("/api/v1/agent/partners");

QString partnerPath(const QString &id)
{
    return partnersPath + QLatin1Char('/') + rest::pathSegment(id);
}

// The request is taken by value so that the coroutine frame owns it across the await. An answer
// without a partner object leaves as an exception for the caller's guard.
QCoro::Task<Partner> fetchPartner(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    const Json *body = rest::successObject(response);
    if (!body)
        throw JsonReadError(QString(), QStringLiteral("no partner object in a %1 answer").arg(response.status));
    co_return Partner::fromJson(*body);
}

// Built outside the coroutines: GCC miscompiles lambdas capturing inside a coroutine body.
std::function<QCoro::Task<Partner>()> partnerCall(HttpRequest r)
{
    // The lambda is not mutable, so its request is const and fetchPartner() gets a copy; the
    // function can therefore be called repeatedly.
    return [r = std::move(r)] { return fetchPartner(r); };
}

// A call whose body is not read: true on 2xx, false (logged) otherwise.
QCoro::Task<bool> statusCall(HttpRequest r, QString operation)
{
    // A bad status and a thrown error are logged on separate paths, and both then reach the same
    // false.
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        if (rest::isSuccess(response))
            co_return true;
        Logger::error(operation + QStringLiteral(" 失败: HTTP ") + QString::number(response.status));
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return false;
}

} // namespace

QCoro::Task<std::optional<std::vector<Partner>>> listPartners()
{
    try {
        HttpRequest r = rest::deviceRequest("GET", partnersPath);
        // Archived partners come in the same list, so callers that want only active ones must
        // check is_archived.
        r.setQueryParameter(QStringLiteral("include_archived"), QStringLiteral("true"));
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // Thrown into this function's own catch, so a bad status is logged in the same place as a
        // transport or read failure.
        if (!rest::isSuccess(response))
            throw JsonReadError(QString(), QStringLiteral("partner list answered %1").arg(response.status));
        co_return readPartnerList(response.data);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取 Partner 列表"));
    }
    // None means the call failed; a server with no partners gives an engaged, empty vector.
    co_return std::nullopt;
}

QCoro::Task<std::optional<Partner>> fetchPartnerDetail(QString partnerId)
{
    co_return co_await guardApiCall(QStringLiteral("获取 Partner 详情"),
                                    partnerCall(rest::deviceRequest("GET", partnerPath(partnerId))));
}

// Sends the same GET as fetchPartnerDetail(), but only the status counts, so an unreadable body
// still gives true.
QCoro::Task<bool> activatePartner(QString partnerId)
{
    co_return co_await statusCall(rest::deviceRequest("GET", partnerPath(partnerId)),
                                  QStringLiteral("激活 Agent Partner"));
}

QCoro::Task<std::optional<Partner>> updatePartnerName(QString partnerId, QString name)
{
    HttpRequest r = rest::deviceRequest("PATCH", partnerPath(partnerId));
    Json body = Json::object();
    // Only the changed field goes into the PATCH body; the name is sent as given, without
    // trimming.
    body["display_name"] = json::toStd(name);
    r.setJsonBody(body);
    co_return co_await guardApiCall(QStringLiteral("更新 Partner"), partnerCall(std::move(r)));
}

QCoro::Task<std::optional<Partner>> archivePartner(QString partnerId)
{
    co_return co_await guardApiCall(QStringLiteral("归档 Partner"),
                                    partnerCall(rest::deviceRequest("POST", partnerPath(partnerId) + QStringLiteral("/archive"))));
}

QCoro::Task<std::optional<Partner>> unarchivePartner(QString partnerId)
{
    co_return co_await guardApiCall(
        QStringLiteral("取消归档 Partner"),
        partnerCall(rest::deviceRequest("POST", partnerPath(partnerId) + QStringLiteral("/unarchive"))));
}

QCoro::Task<bool> deletePartner(QString partnerId)
{
    co_return co_await statusCall(rest::deviceRequest("DELETE", partnerPath(partnerId)),
                                  QStringLiteral("删除 Partner"));
}

} // namespace corvana
