#include "app/insights/notification_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {
const QString kTag = QStringLiteral("NotificationApi");
} // namespace

// A failure is only a warning: the local read mark stands either way.
QCoro::Task<> NotificationApi::markRead(QString id)
{
    try {
        HttpRequest request;
        request.method = "PUT";
        request.path = QStringLiteral("/api/v1/notifications/") + rest::pathSegment(id) + QStringLiteral("/read");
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
