/*
 * Turns one run's trace into a JSON request body and posts it to the backend, and builds the trace
 * entry of a keyword fast-path answer. uploadExecutionTrace checks the session and device ids
 * first, then has localRunRecord build the body with the consent setting read at that moment. A
 * failure while building or sending ends as a logged warning, so the awaiting code needs no
 * handler of its own. fastPathTraceEntry is separate from the upload and only shapes data.
 */
#include "app/agent/engine/run/execution_trace.h"

#include "app/agent/engine/engine_text.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/core/trace_consent.h"

#include <QStringList>

#include <chrono>

namespace corvana {

namespace {

constexpr qsizetype kUserInputLimit = 2000;
constexpr qsizetype kSummaryLimit = 200;

// A value as the trace's readers expect a map printed: texts bare, maps as
// "{key: value, ...}", lists as "[a, b]".
QString textForm(const Json &value)
{
    // Texts are neither quoted nor escaped, at any depth: {"q": "a b"} becomes "{q: a b}". The
    // form is for reading and cannot be parsed back, since a comma inside a text looks like a
    // separator.
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts.append(json::toQString(it.key()) + QStringLiteral(": ") + textForm(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList parts;
        for (const Json &item : value)
            parts.append(textForm(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Only numbers, booleans and null get here, and they print as in JSON.
    return json::dump(value);
}

} // namespace

Json localRunRecord(const ExecutionTrace &trace, bool consent)
{
    Json record = Json::object();
    record["routingSource"] = json::toStd(trace.routingSource);
    record["sessionId"] = json::toStd(trace.sessionId);
    // The key stays, with an empty text, when consent is missing, so the body has the same fields
    // either way.
    record["userInput"] = consent ? json::toStd(engine::leftUnits(trace.userInput, kUserInputLimit)) : std::string();
    // A trace that is not an array is replaced by an empty one, so this field is an array in every
    // case.
    record["executionTrace"] = consent && trace.executionTrace.is_array() ? trace.executionTrace : Json::array();
    record["planStatus"] = json::toStd(trace.planStatus);
    record["totalCredit"] = trace.totalCredit;
    record["totalIterations"] = trace.totalIterations;
    record["consentGranted"] = consent;
    return record;
}

// The trace is taken by value because the coroutine may outlive the caller's own object while the
// request is under way.
QCoro::Task<> uploadExecutionTrace(ExecutionTrace trace)
{
    if (trace.sessionId.isEmpty())
        co_return;
    const std::optional<QString> device = ApiClient::instance().deviceId();
    if (!device || device->isEmpty())
        co_return;
    try {
        HttpRequest request = rest::deviceRequest("POST", QStringLiteral("/api/v1/agent/traces"));
        request.setJsonBody(localRunRecord(trace, traceConsentEnabled()));
        request.connectTimeout = std::chrono::seconds(3);
        request.receiveTimeout = std::chrono::seconds(5);
        // Throws for a client not set up yet and for any status outside 2xx.
        auto sending = ApiClient::instance().fetch(std::move(request));
        co_await sending;
    } catch (...) {
        QString error = describeException(std::current_exception());
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
        Logger::warning(QStringLiteral("本地执行轨迹上报失败: ") + error);
    }
}

Json fastPathTraceEntry(const QString &tool, const Json &args, const QString &answer)
{
    Json call = Json::object();
    call["name"] = json::toStd(tool);
    // Arguments that are not an object, null included, are written as "{}".
    call["args"] = json::toStd(textForm(args.is_object() ? args : Json::object()));
    Json entry = Json::object();
    entry["action"] = "fast_path_hit";
    entry["routing_source"] = "keyword";
    entry["tool_calls"] = Json::array({call});
    entry["observation_summary"] = json::toStd(engine::leftUnits(answer, kSummaryLimit));
    return entry;
}

} // namespace corvana
