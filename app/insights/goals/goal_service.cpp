/*
 * Builds the goal requests and sends them through the shared ApiClient. Requests start in
 * goalRequest; create and update add a JSON body and go through sendGoalWrite, while delete and
 * archive go through sendGoalCommand. Both senders catch and log failures and turn them into a
 * return value. Listing does not catch transport or status failures, so its caller must.
 */
#include "app/insights/goals/goal_service.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kGoalServiceTag = QStringLiteral("GoalService");
const QString kGoalsPath = QStringLiteral("/api/v1/goals");

// Adds device_id to the query when the client has one; a missing or empty id leaves the parameter
// out.
HttpRequest goalRequest(const QByteArray &method, const QString &path)
{
    HttpRequest r;
    r.method = method;
    r.path = path;
    const auto &device = ApiClient::instance().deviceId();
    if (device && !device->isEmpty())
        r.setQueryParameter(QStringLiteral("device_id"), *device);
    return r;
}

// For the segment "g7" this gives "/api/v1/goals/g7"; archiveGoal appends "/archive" to it.
QString goalPath(const QString &id)
{
    return kGoalsPath + u'/' + rest::pathSegment(id);
}

void logGoalFailure(const QString &text, std::exception_ptr error)
{
    Logger::error(text, kGoalServiceTag, describeException(error));
}

// Parse errors are caught here on purpose of the result: if one escaped, the catch in
// sendGoalWrite would report a write that the backend accepted as failed.
GoalWriteResult readWrittenGoal(const HttpResponse &response)
{
    GoalWriteResult result;
    if (!response.data.is_object())
        return result;
    try {
        result.goal = Goal::fromJson(response.data);
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("目标应答无法解析: ") + QString::fromUtf8(error.what()), kGoalServiceTag);
    }
    return result;
}

QCoro::Task<std::optional<GoalWriteResult>> sendGoalWrite(HttpRequest request, QString failure)
{
    try {
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        // Thrown inside the try so that a bad status, logged for example as "status 404", ends in
        // the same catch as a transport failure.
        if (!rest::isSuccess(response))
            throw FormatError("status " + std::to_string(response.status));
        co_return readWrittenGoal(response);
    } catch (...) {
        logGoalFailure(failure, std::current_exception());
    }
    co_return std::nullopt;
}

// The counterpart for calls where only success matters; the response body is not read.
QCoro::Task<bool> sendGoalCommand(HttpRequest request, QString failure)
{
    try {
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        if (!rest::isSuccess(response))
            throw FormatError("status " + std::to_string(response.status));
        co_return true;
    } catch (...) {
        logGoalFailure(failure, std::current_exception());
    }
    co_return false;
}

// With a clock at UTC+8, 08:00 on 1 March 2025 becomes "2025-03-01T00:00:00.000Z".
QString dueDateText(const DateTime &due)
{
    // Whole milliseconds, so the text always ends in ".mmmZ".
    return DateTime::fromMillisecondsSinceEpoch(due.millisecondsSinceEpoch(), true).toIso8601String();
}

} // namespace

// Optional values that are absent get no key, except the priority. The title " Run " with nothing
// else set gives {"title": "Run", "priority": "P2"}.
Json goalCreateBody(const GoalFields &fields)
{
    Json body = Json::object();
    body["title"] = fields.title.trimmed().toStdString();
    if (fields.description && !fields.description->isEmpty())
        body["description"] = fields.description->toStdString();
    // value_or covers an absent priority only; an empty text would be sent as it is, which is why
    // GoalListState::createGoal replaces it beforehand.
    body["priority"] = fields.priority.value_or(QStringLiteral("P2")).toStdString();
    if (fields.dueDate)
        body["due_date"] = dueDateText(*fields.dueDate).toStdString();
    return body;
}

// A key that is left out and a key set to null differ here. A description with text is sent, an
// empty one with clearDescription becomes null, and an empty one without it is omitted.
Json goalUpdateBody(const GoalFields &fields)
{
    Json body = Json::object();
    body["title"] = fields.title.trimmed().toStdString();
    if (fields.description && !fields.description->isEmpty())
        body["description"] = fields.description->toStdString();
    else if (fields.clearDescription)
        body["description"] = nullptr;
    // No default as in goalCreateBody: falling back to "P2" would overwrite the goal's priority
    // when the caller gave none.
    if (fields.priority)
        body["priority"] = fields.priority->toStdString();
    if (fields.dueDate)
        body["due_date"] = dueDateText(*fields.dueDate).toStdString();
    return body;
}

QCoro::Task<std::vector<Goal>> GoalService::listGoals(QString statusFilter)
{
    HttpRequest request = goalRequest("GET", kGoalsPath);
    // The empty filter stands for all goals and sends no status parameter.
    if (!statusFilter.isEmpty())
        request.setQueryParameter(QStringLiteral("status"), statusFilter);
    // One request asks for up to 100 goals from the start; no later page is fetched.
    request.setQueryParameter(QStringLiteral("limit"), QStringLiteral("100"));
    request.setQueryParameter(QStringLiteral("offset"), QStringLiteral("0"));
    auto sending = ApiClient::instance().fetch(std::move(request));
    const HttpResponse response = co_await sending;
    // GoalListState::loadGoals catches this and turns it into the page's error text.
    if (!rest::isSuccess(response))
        throw FormatError("status " + std::to_string(response.status));
    std::vector<Goal> goals;
    if (!response.data.is_object())
        co_return goals;
    const auto it = response.data.find("goals");
    if (it == response.data.end() || !it->is_array())
        co_return goals;
    // Counts skipped entries too, so the logged number is the zero-based position in the answer.
    // If the second of three entries cannot be read, the log names #1 and two goals are returned.
    int index = 0;
    for (const Json &item : *it) {
        // The try sits inside the loop so that one unreadable entry does not cost the others.
        try {
            goals.push_back(Goal::fromJson(item));
        } catch (const std::exception &error) {
            Logger::warning(QStringLiteral("跳过无法解析的目标 #") + QString::number(index) + QStringLiteral(": ")
                                + QString::fromUtf8(error.what()),
                            kGoalServiceTag);
        }
        ++index;
    }
    co_return goals;
}

QCoro::Task<std::optional<GoalWriteResult>> GoalService::createGoal(GoalFields fields)
{
    HttpRequest request = goalRequest("POST", kGoalsPath);
    // The body is complete before the first suspension, so fields is not needed while the request
    // runs.
    request.setJsonBody(goalCreateBody(fields));
    co_return co_await sendGoalWrite(std::move(request), QStringLiteral("创建目标失败"));
}

QCoro::Task<std::optional<GoalWriteResult>> GoalService::updateGoal(QString id, GoalFields fields)
{
    HttpRequest request = goalRequest("PATCH", goalPath(id));
    request.setJsonBody(goalUpdateBody(fields));
    co_return co_await sendGoalWrite(std::move(request), QStringLiteral("更新目标失败"));
}

QCoro::Task<bool> GoalService::deleteGoal(QString id)
{
    co_return co_await sendGoalCommand(goalRequest("DELETE", goalPath(id)), QStringLiteral("删除目标失败"));
}

QCoro::Task<bool> GoalService::archiveGoal(QString id)
{
    co_return co_await sendGoalCommand(goalRequest("PUT", goalPath(id) + QStringLiteral("/archive")),
                                       QStringLiteral("归档目标失败"));
}

} // namespace corvana
