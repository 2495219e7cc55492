#include "app/core/telemetry_queue.h"

#include "app/core/http/http_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/rest.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"

#include <limits>

namespace corvana {

namespace {

const QString kQueueKey = QStringLiteral("local_telemetry_queue");
const QString kLastFlushKey = QStringLiteral("local_telemetry_last_flush");
const QString kEnabledKey = QStringLiteral("settings_telemetry_enabled");
const QString kDefaultEngineVersion = QStringLiteral("1.5.21");
constexpr qint64 kDueAfterUs = 86'400'000'000;

bool flushing = false;

Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json();
}

template<typename T>
Json optionalValue(const std::optional<T> &value)
{
    return value ? Json(*value) : Json();
}

// The readers of fromJson: absent and null leave `out` empty and succeed; a
// value of another type fails.
const Json *presentValue(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

bool readQueuedText(const Json &json, const char *key, std::optional<QString> &out)
{
    const Json *value = presentValue(json, key);
    if (value && !value->is_string())
        return false;
    if (value)
        out = json::toQString(value->get<std::string>());
    return true;
}

bool readInteger(const Json &json, const char *key, std::optional<qint64> &out)
{
    const Json *value = presentValue(json, key);
    if (!value)
        return true;
    const bool fits = value->is_number_unsigned()
                          ? value->get<quint64>() <= quint64(std::numeric_limits<qint64>::max())
                          : value->is_number_integer();
    if (fits)
        out = value->get<qint64>();
    return fits;
}

bool readNumber(const Json &json, const char *key, std::optional<double> &out)
{
    const Json *value = presentValue(json, key);
    if (value && !value->is_number())
        return false;
    if (value)
        out = value->get<double>();
    return true;
}

std::unique_ptr<HttpClient> telemetryClient()
{
    // A connection of its own: no session interceptor, no device or tenant header.
    HttpClientOptions options;
    options.baseUrl = apiBaseUrl();
    options.connectTimeout = std::chrono::seconds(8);
    options.receiveTimeout = std::chrono::seconds(8);
    return std::make_unique<HttpClient>(std::move(options));
}

} // namespace

Json AgentRunTelemetry::toJson() const
{
    return Json{
        {"intent_id", optionalText(intentId)},
        {"confidence", optionalValue(confidence)},
        {"route", optionalText(route)},
        {"model_id", optionalText(modelId)},
        {"model_protocol", optionalText(modelProtocol)},
        {"duration_ms", optionalValue(durationMs)},
        {"iterations", optionalValue(iterations)},
        {"finish_reason", optionalText(finishReason)},
        {"error_code", optionalText(errorCode)},
        {"error_tier", optionalText(errorTier)},
        {"tool_calls", optionalValue(toolCalls)},
        {"engine_version", engineVersion.value_or(kDefaultEngineVersion).toStdString()},
        // Floors, so a time before the epoch does not round up into the next millisecond.
        {"created_at", createdAt ? Json(createdAt->millisecondsSinceEpoch()) : Json()},
    };
}

std::optional<AgentRunTelemetry> AgentRunTelemetry::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    AgentRunTelemetry r;
    std::optional<qint64> createdMs;
    const bool typed = readQueuedText(json, "intent_id", r.intentId) && readNumber(json, "confidence", r.confidence)
                       && readQueuedText(json, "route", r.route) && readQueuedText(json, "model_id", r.modelId)
                       && readQueuedText(json, "model_protocol", r.modelProtocol)
                       && readInteger(json, "duration_ms", r.durationMs)
                       && readInteger(json, "iterations", r.iterations)
                       && readQueuedText(json, "finish_reason", r.finishReason)
                       && readQueuedText(json, "error_code", r.errorCode) && readQueuedText(json, "error_tier", r.errorTier)
                       && readInteger(json, "tool_calls", r.toolCalls)
                       && readQueuedText(json, "engine_version", r.engineVersion)
                       && readInteger(json, "created_at", createdMs);
    if (!typed)
        return std::nullopt;
    r.createdAt = createdMs ? std::optional<DateTime>(DateTime::fromMillisecondsSinceEpoch(*createdMs)) : std::nullopt;
    return r;
}

bool TelemetryQueue::isEnabled()
{
    return PreferencesStore::instance().getBool(kEnabledKey).value_or(true);
}

bool TelemetryQueue::isFlushing()
{
    return flushing;
}

QList<Json> TelemetryQueue::load()
{
    auto &prefs = PreferencesStore::instance();
    const QString stored = prefs.getString(kQueueKey).value_or(QString());
    if (stored.isEmpty())
        return {};
    const auto parsed = json::parse(stored);
    if (!parsed || !parsed->is_array()) {
        prefs.remove(kQueueKey);
        Logger::debug(QStringLiteral("遥测队列解析失败，重置: ") + stored.left(80));
        return {};
    }
    QList<Json> records;
    for (const Json &item : *parsed)
        if (const auto record = AgentRunTelemetry::fromJson(item))
            records.append(record->toJson());
    return records;
}

void TelemetryQueue::save(const QList<Json> &records)
{
    Json array = Json::array();
    for (const Json &record : records)
        array.push_back(record);
    PreferencesStore::instance().setString(kQueueKey, json::dump(array));
}

void TelemetryQueue::clear()
{
    PreferencesStore::instance().remove(kQueueKey);
}

void TelemetryQueue::removeSent(const QList<Json> &sent)
{
    if (sent.isEmpty())
        return;
    QList<Json> records = load();
    for (const Json &record : sent) {
        const auto it = std::find(records.begin(), records.end(), record);
        if (it != records.end())
            records.erase(it);
    }
    if (records.isEmpty())
        clear();
    else
        save(records);
}

bool TelemetryQueue::isDue()
{
    const auto last = PreferencesStore::instance().getInt(kLastFlushKey);
    if (!last)
        return true;
    return DateTime::now().microsecondsSinceEpoch() - *last * 1000 >= kDueAfterUs;
}

void TelemetryQueue::markFlushed()
{
    PreferencesStore::instance().setInt(kLastFlushKey, DateTime::now().millisecondsSinceEpoch());
}

QCoro::Task<> TelemetryQueue::enqueue(const AgentRunTelemetry &record)
{
    if (!isEnabled())
        co_return;
    QList<Json> records = load();
    records.append(record.toJson());
    while (records.size() > maxRecords)
        records.removeFirst();
    save(records);
    if (records.size() >= sendThreshold || isDue())
        flush();
}

QCoro::Task<> TelemetryQueue::flush()
{
    if (flushing)
        co_return;
    flushing = true;
    struct Clear
    {
        ~Clear() { flushing = false; }
    } clearOnExit;

    const QList<Json> records = load();
    if (records.isEmpty())
        co_return;
    const QString token = (co_await readAuthToken()).value_or(QString());
    if (token.isEmpty())
        co_return;

    Json events = Json::array();
    for (const Json &record : records)
        events.push_back(record);
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/telemetry/batch");
    request.body = json::dumpBytes(Json{{"events", events}});
    request.headers.set("content-type", "application/json");
    request.headers.set("authorization", "Bearer " + token.toUtf8());
    const auto client = telemetryClient();
    try {
        const HttpResponse response = co_await client->fetch(std::move(request));
        if (rest::isSuccess(response)) {
            removeSent(records);
            markFlushed();
        }
    } catch (const std::exception &e) {
        Logger::debug(QStringLiteral("遥测上报失败（静默，队列保留待重试）: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace corvana
