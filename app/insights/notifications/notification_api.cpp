/*
 * Fetches the server's notifications and tells it which were read, through requests made for this
 * device and sent by ApiClient. list() turns a failed request or an unusable body into nullopt, so
 * callers check one value. Both read marks build a PUT request and hand it to sendReadMark, which
 * awaits the answer without looking at its status. No state is kept between calls.
 */
#include "app/insights/notifications/notification_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kTag = QStringLiteral("NotificationApi");

// The read marks are a courtesy to the server; a failure is only noted.
QCoro::Task<> sendReadMark(HttpRequest request, QString warning)
{
    // Both parameters are taken by value, since the coroutine frame must own them while it is
    // suspended.
    try {
        auto sending = ApiClient::instance().fetch(std::move(request));
        co_await sending;
    } catch (...) {
        Logger::warning(warning + describeException(std::current_exception()), kTag);
    }
}

} // namespace

QCoro::Task<std::optional<std::vector<Json>>> NotificationApi::list()
{
    try {
        HttpRequest request = rest::deviceRequest("GET", QStringLiteral("/api/v1/notifications"));
        request.setQueryParameter(QStringLiteral("limit"), QStringLiteral("100"));
        request.setQueryParameter(QStringLiteral("unread_only"), QStringLiteral("false"));
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        if (!rest::isSuccess(response))
            co_return std::nullopt;
        // An array or a text as the body throws, so the catch below logs it; an empty body or a
        // missing list returns nullopt unlogged.
        if (!response.data.is_null() && !response.data.is_object())
            throw FormatError("notification answer is not an object");
        const auto it = response.data.is_object() ? response.data.find("notifications") : response.data.end();
        if (!response.data.is_object() || it == response.data.end() || !it->is_array())
            co_return std::nullopt;
        // An array of one object and one number gives one entry. An empty array gives an empty
        // vector, which is distinct from nullopt.
        std::vector<Json> out;
        for (const Json &item : *it) {
            if (item.is_object())
                out.push_back(item);
        }
        co_return out;
    } catch (...) {
        Logger::error(QStringLiteral("拉取服务端通知失败: ") + describeException(std::current_exception()), kTag);
    }
    co_return std::nullopt;
}

QCoro::Task<> NotificationApi::markRead(QString id)
{
    return sendReadMark(rest::deviceRequest("PUT", QStringLiteral("/api/v1/notifications/") + rest::pathSegment(id)
                                                 + QStringLiteral("/read")),
                        QStringLiteral("标记服务端通知已读失败（忽略）: "));
}

QCoro::Task<> NotificationApi::markAllRead()
{
    return sendReadMark(rest::deviceRequest("PUT", QStringLiteral("/api/v1/notifications/read-all")),
                        QStringLiteral("标记服务端通知全部已读失败（忽略）: "));
}

} // namespace corvana
