#include "app/settings/scheduler_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"
#include "app/core/settings_service.h"

namespace corvana {

namespace {

const QString kConfigPath = QStringLiteral("/api/v1/scheduler/config");

quint64 &latestAskTurn()
{
    static quint64 turn = 0;
    return turn;
}

HttpRequest schedulerRequest(QByteArray method, const QString &path)
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = path;
    request.setQueryParameter(QStringLiteral("device_id"), ApiClient::instance().deviceId().value_or(QString()));
    return request;
}

// Exactly 200 for the reads; the update is a write and takes any 2xx.
QCoro::Task<std::optional<SchedulerConfig>> fetchConfig(HttpRequest request, bool anySuccessStatus, QString operation)
{
    auto call = [request = std::move(request), anySuccessStatus]() -> QCoro::Task<std::optional<SchedulerConfig>> {
        auto sending = ApiClient::instance().fetch(request);
        const HttpResponse response = co_await sending;
        const Json *answer = rest::successObject(response);
        if (!answer || (!anySuccessStatus && response.status != 200))
            co_return std::nullopt;
        co_return SchedulerConfig::fromJson(*answer);
    };
    auto guarded = guardApiCall(std::move(operation), call);
    auto config = co_await guarded;
    if (!config || !*config)
        co_return std::nullopt;
    co_return SchedulerConfig(**config);
}

} // namespace

SchedulerConfig SchedulerConfig::fromJson(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("scheduler config"));
    // Read only for their types: a mistyped one makes the answer unreadable.
    (void)r.optText("id");
    (void)r.optText("device_id");
    (void)r.optText("task_type");
    (void)r.optDateTime("created_at");
    (void)r.optDateTime("updated_at");
    SchedulerConfig config;
    config.enabled = r.boolOr("enabled", false);
    config.scheduleTime = r.textOr("schedule_time", QStringLiteral("09:00"));
    config.autoArchive = r.boolOr("auto_archive", false);
    config.lastRunAt = r.optDateTime("last_run_at");
    return config;
}

SchedulerRunResult SchedulerRunResult::fromJson(const Json &object)
{
    SchedulerRunResult result;
    if (object.is_object()) {
        if (const auto it = object.find("count"); it != object.end() && it->is_number_integer())
            result.count = it->get<qint64>();
        if (const auto it = object.find("message"); it != object.end() && it->is_string()) {
            const QString text = json::toQString(it->get<std::string>());
            if (!text.trimmed().isEmpty())
                result.message = text;
        }
        if (const auto it = object.find("last_run_at"); it != object.end() && it->is_string())
            result.lastRunAt = tryParseDateTime(json::toQString(it->get<std::string>()));
    }
    if (result.message.isEmpty())
        result.message = QStringLiteral("处理了 ") + QString::number(result.count) + QStringLiteral(" 条数据");
    return result;
}

std::optional<std::pair<int, int>> splitScheduleTime(const QString &time)
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].toInt(&hourOk);
    const int minute = parts[1].toInt(&minuteOk);
    return std::pair{hourOk ? hour : 9, minuteOk ? minute : 0};
}

QString joinScheduleTime(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QCoro::Task<std::optional<SchedulerConfig>> getSchedulerConfig()
{
    return fetchConfig(schedulerRequest("GET", kConfigPath), false, QStringLiteral("获取定时任务配置"));
}

QCoro::Task<std::optional<SchedulerConfig>> updateSchedulerConfig(std::optional<bool> enabled,
                                                                  std::optional<QString> scheduleTime,
                                                                  std::optional<bool> autoArchive)
{
    Json body = Json::object();
    if (enabled)
        body["enabled"] = *enabled;
    if (scheduleTime)
        body["schedule_time"] = json::toStd(*scheduleTime);
    if (autoArchive)
        body["auto_archive"] = *autoArchive;
    HttpRequest request = schedulerRequest("PUT", kConfigPath);
    request.setJsonBody(body);
    return fetchConfig(std::move(request), true, QStringLiteral("更新定时任务配置"));
}

QCoro::Task<std::optional<Json>> runSchedulerNow()
{
    auto call = []() -> QCoro::Task<std::optional<Json>> {
        auto sending = ApiClient::instance().fetch(schedulerRequest("POST", QStringLiteral("/api/v1/scheduler/run")));
        const HttpResponse response = co_await sending;
        const Json *answer = rest::successObject(response);
        if (!answer || response.status != 200)
            co_return std::nullopt;
        co_return Json(*answer);
    };
    auto guarded = guardApiCall(QStringLiteral("立即执行定时任务"), call);
    auto answer = co_await guarded;
    if (!answer || !*answer)
        co_return std::nullopt;
    co_return Json(**answer);
}

void mirrorSchedulerConfig(const SchedulerConfig &config)
{
    auto &settings = SettingsService::instance();
    settings.setSchedulerEnabled(config.enabled);
    settings.setScheduleTime(config.scheduleTime);
    settings.setAutoArchive(config.autoArchive);
}

SchedulerAsk SchedulerAsk::begin()
{
    SchedulerAsk ask;
    ask.m_turn = ++latestAskTurn();
    ask.m_tenantId = ApiClient::instance().session().tenantId;
    return ask;
}

bool SchedulerAsk::isNewest() const
{
    return m_turn == latestAskTurn();
}

bool SchedulerAsk::isCurrent() const
{
    // The tenant id, not the repository reset count: the start sequence resets
    // the repositories of the same space while the page's first load runs.
    return isNewest() && m_tenantId == ApiClient::instance().session().tenantId;
}

} // namespace corvana
