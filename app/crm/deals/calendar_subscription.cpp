/*
 * Reads, enables and disables a calendar feed through three HTTP methods on one path, and builds
 * the full link from the stored one. The read and the enable call share one coroutine that parses
 * the answer, while the disable call needs only the status. Exceptions are logged under the
 * operation's name and become an empty or false result, so callers have nothing to catch.
 */
#include "app/crm/deals/calendar_subscription.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString subscriptionPath = QStringLiteral("/api/v1/agent/sales-actions/calendar/subscription");

// Both parameters are taken by value, so they live in the coroutine frame and outlast the
// suspension.
QCoro::Task<std::optional<CalendarSubscription>> subscriptionCall(HttpRequest request, QString operation)
{
    std::optional<CalendarSubscription> out;
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (const Json *body = rest::successObject(response))
            out = CalendarSubscription::fromJson(*body);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return out;
}

} // namespace

CalendarSubscription CalendarSubscription::fromJson(const Json &data)
{
    CalendarSubscription s;
    if (!data.is_object())
        return s;
    const auto enabled = data.find("enabled");
    // The type is tested before the conversion, so a number 1 or a text "true" reads as not
    // enabled instead of reaching get<bool>.
    s.enabled = enabled != data.end() && enabled->is_boolean() && enabled->get<bool>();
    const auto url = data.find("url");
    if (url != data.end() && url->is_string())
        s.url = QString::fromStdString(url->get<std::string>());
    return s;
}

QCoro::Task<std::optional<CalendarSubscription>> apiGetCalendarSubscription()
{
    return subscriptionCall(rest::deviceRequest("GET", subscriptionPath), QStringLiteral("查询日历订阅"));
}

QCoro::Task<std::optional<CalendarSubscription>> apiEnableCalendarSubscription()
{
    return subscriptionCall(rest::deviceRequest("POST", subscriptionPath), QStringLiteral("开启日历订阅"));
}

QCoro::Task<bool> apiDisableCalendarSubscription()
{
    bool ok = false;
    try {
        auto call = ApiClient::instance().fetch(rest::deviceRequest("DELETE", subscriptionPath));
        const HttpResponse response = co_await call;
        ok = rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("关闭日历订阅"));
    }
    co_return ok;
}

QString calendarSubscriptionUrl(const QString &link, const QString &baseUrl)
{
    if (link.startsWith(QLatin1String("http")))
        return link;
    // With base "b/" and link "/x", the chop leaves "b" and the result is "b/x"; the link "x"
    // gives the same.
    QString base = baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (link.startsWith(QLatin1Char('/')))
        return base + link;
    return base + QLatin1Char('/') + link;
}

} // namespace corvana
