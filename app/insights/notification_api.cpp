#include "app/insights/notification_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include <QUrl>

namespace corvana {

namespace {
const QString kTag = QStringLiteral("NotificationApi");
} // namespace

QCoro::Task<> NotificationApi::markRead(QString id)
{
    try {
        HttpRequest request;
        request.method = "PUT";
        // The id is the server's; encoded so a stray "/" or "?" cannot change the route.
        request.path = QStringLiteral("/api/v1/notifications/") + QString::fromLatin1(QUrl::toPercentEncoding(id))
            + QStringLiteral("/read");
        auto &api = ApiClient::instance();
        if (const auto &device = api.deviceId())
            request.setQueryParameter(QStringLiteral("device_id"), *device);
        auto sending = api.fetch(std::move(request));
        co_await sending;
    } catch (...) {
        Logger::warning(QStringLiteral("标记服务端通知已读失败（忽略）: ") + describeException(std::current_exception()),
                        kTag);
    }
}

} // namespace corvana
