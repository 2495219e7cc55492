#include "app/shell_api/pending_count.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

struct SourceState
{
    PendingCountSource::Source local;
    PendingCountSource::Source override;
};

SourceState &state()
{
    static SourceState s;
    return s;
}

} // namespace

QCoro::Task<int> PendingCountSource::load()
{
    if (state().override) {
        auto count = state().override();
        co_return co_await count;
    }
    if (isLocalDataMode() && state().local) {
        auto count = state().local();
        co_return co_await count;
    }
    auto count = cloudCount();
    co_return co_await count;
}

void PendingCountSource::setLocalSource(Source source)
{
    state().local = std::move(source);
}

void PendingCountSource::setOverride(Source source)
{
    state().override = std::move(source);
}

QCoro::Task<int> PendingCountSource::cloudCount()
{
    auto &api = ApiClient::instance();
    QList<QPair<QString, QString>> query;
    query.append({QStringLiteral("device_id"), api.deviceId().value_or(QString())});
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
