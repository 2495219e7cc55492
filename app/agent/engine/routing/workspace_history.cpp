#include "app/agent/engine/routing/workspace_history.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

QCoro::Task<> touchPartner(QString partnerId)
{
    if (partnerId == u"default")
        co_return;
    try {
        HttpRequest r = rest::deviceRequest("POST", QStringLiteral("/api/v1/agent/partners/") + rest::pathSegment(partnerId)
                                                        + QStringLiteral("/touch"));
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        if (!rest::isSuccess(response))
            Logger::debug(QStringLiteral("Partner 云端心跳失败（忽略）: HTTP ") + QString::number(response.status));
    } catch (...) {
        Logger::debug(QStringLiteral("Partner 云端心跳失败（忽略）: ") + describeException(std::current_exception()));
    }
}

QString partnerToolDeniedNotice(const QString &tool)
{
    return QStringLiteral("当前搭档没有使用工具「") + tool
           + QStringLiteral("」的权限（它不在这个搭档的工具集里）。不要重试调用这个工具，也不要改用别名或让子任务代为调用；"
                            "请只用你可用的工具继续完成任务，或直接告知用户：这个操作不在当前搭档的能力范围内。");
}

} // namespace corvana
