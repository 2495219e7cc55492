#include "app/agent/engine/routing/workspace_history.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/rest.h"

namespace corvana {

Json historyEntryMap(const QString &typeName, const QString &text, const DateTime &time)
{
    Json entry = Json::object();
    entry["id"] = json::toStd(typeName.left(1) + QString::number(time.microsecondsSinceEpoch()));
    entry["type"] = json::toStd(typeName);
    entry["text"] = json::toStd(text);
    entry["ts"] = json::toStd(time.toLocal().toIso8601String());
    return entry;
}

QCoro::Task<> appendLocalChatHistory(QString partnerId, QString userText, QString agentText)
{
    if (partnerId.isEmpty())
        co_return;
    try {
        auto &prefs = PreferencesStore::instance();
        const QString key = localChatHistoryPrefix + partnerId;
        Json list = Json::array();
        if (const auto stored = prefs.getString(key)) {
            if (auto parsed = json::parse(*stored); parsed && parsed->is_array())
                list = std::move(*parsed);
        }
        const DateTime now = DateTime::now();
        list.push_back(historyEntryMap(QStringLiteral("userText"), userText, now));
        list.push_back(historyEntryMap(QStringLiteral("agentText"), agentText, now));
        if (list.size() > static_cast<std::size_t>(localChatHistoryLimit))
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - localChatHistoryLimit));
        prefs.setString(key, json::dump(list));
    } catch (...) {
        // The history is a convenience; a failed write never fails the turn.
    }
}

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
