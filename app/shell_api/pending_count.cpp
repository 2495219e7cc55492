/*
 * Answers load() from the first source that applies: the override, the local slot in local data
 * mode, or the HTTP request. The override is shared by load() and setOverride() for the whole
 * process, and an empty function means none is set.
 */
#include "app/shell_api/pending_count.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/rest.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

PendingCountSource::Source &overrideSource()
{
    static PendingCountSource::Source source;
    return source;
}

} // namespace

QCoro::Task<int> PendingCountSource::load()
{
    // Copies kept in the frame: a source outlives the task it starts.
    const Source replaced = overrideSource();
    if (replaced) {
        auto count = replaced();
        co_return co_await count;
    }
    // The mode is tested first because asking for an unset slot logs a line. If the slot is empty
    // in local mode, the cloud count is used.
    const Source local = isLocalDataMode() ? ShellRegistry::instance().slot<AreaSlot::localPendingCount>() : Source();
    if (local) {
        auto count = local();
        co_return co_await count;
    }
    auto count = cloudCount();
    co_return co_await count;
}

void PendingCountSource::setOverride(Source source)
{
    overrideSource() = std::move(source);
}

QCoro::Task<int> PendingCountSource::cloudCount()
{
    auto &api = ApiClient::instance();
    QList<QPair<QString, QString>> query;
    query.append({QStringLiteral("device_id"), api.deviceId().value_or(QString())});
    // The closure is a named local, so its captures stay alive while the request is suspended.
    auto call = [&api, query]() -> QCoro::Task<HttpResponse> {
        auto request = api.get(QStringLiteral("/api/v1/pending/count"), query);
        co_return co_await request;
    };
    auto guarded = guardApiCall(QStringLiteral("获取待确认数量"), call);
    const auto response = co_await guarded;
    if (!response || !rest::isSuccess(*response))
        co_return 0;
    co_return static_cast<int>(json::intAt(response->data, "count").value_or(0));
}

} // namespace corvana
