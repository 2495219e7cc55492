#include "app/agent/workspace/session/agent_api.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <qcoro/qcorotimer.h>

namespace corvana::agent_api {

namespace {

constexpr int kRatingAttempts = 3;

// One POST: the answer's status, also when the client raised it as an HTTP
// error; none for a failure without a status (logged).
QCoro::Task<std::optional<int>> postRatingOnce(QString traceId, int score)
{
    try {
        HttpRequest http = rest::deviceRequest("POST", QStringLiteral("/api/v1/agent/feedback"));
        http.setJsonBody(Json{{"trace_id", json::toStd(traceId)}, {"rating", score}});
        auto call = ApiClient::instance().fetch(std::move(http));
        const HttpResponse response = co_await call;
        co_return response.status;
    } catch (const HttpError &error) {
        // The client raises for a status outside 2xx; the status decides as an answer would.
        if (const auto status = error.status())
            co_return *status;
        logOperationError(std::current_exception(), QStringLiteral("Agent 反馈提交"));
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("Agent 反馈提交"));
    }
    co_return std::nullopt;
}

QCoro::Task<> waitOnTimer(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

} // namespace

QCoro::Task<bool> submitTraceRating(QString traceId, int score, RetryWait wait)
{
    const RetryWait pause = wait ? wait : RetryWait(waitOnTimer);
    for (int attempt = 1; attempt <= kRatingAttempts; ++attempt) {
        const std::optional<int> status = co_await postRatingOnce(traceId, score);
        if (!status)
            co_return false;
        if (rest::isSuccessStatus(*status))
            co_return true;
        if (*status == 404 && attempt < kRatingAttempts) {
            co_await pause(std::chrono::milliseconds(attempt * 300));
            continue;
        }
        Logger::warning(QStringLiteral("Agent 反馈 HTTP ") + QString::number(*status) + QStringLiteral(": traceId=")
                        + traceId + QStringLiteral(" attempt=") + QString::number(attempt));
        co_return false;
    }
    co_return false;
}

} // namespace corvana::agent_api
