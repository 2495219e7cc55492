/*
 * Talks to the backend's automation endpoints and follows a started run to its end. Listing,
 * switching, deleting and run queries go through guardApiCall and report failure by their return
 * value, while the creating and saving calls log the technical cause and throw an exception whose
 * text is ready for the screen. A manual run goes through steps: triggerAutomationRun yields an
 * answer, automationPollInterval and automationWaitBudget read timings from such an answer,
 * waitForAutomationRun polls with the caller's query, and automationResultToast words the final
 * record. The fingerprint and notice helpers work on plain JSON records and keep no state of their
 * own; the one shared object is the notifier behind automationsChanged.
 */
#include "app/agent/automations/automation_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

const QString kAutomationsPath = QStringLiteral("/api/v1/agent/automations");

// The id is escaped here, but tail is appended unchanged, so a caller must pass variable parts of
// it through rest::pathSegment itself, as getAutomationRun does with runId.
QString automationPath(const QString &id, const QString &tail = {})
{
    return kAutomationsPath + QLatin1Char('/') + rest::pathSegment(id) + tail;
}

// D18: an element that is not an object is skipped, with one line for the list.
QList<Json> automationObjects(const Json &array, const QString &what)
{
    QList<Json> out;
    int skipped = 0;
    // Callers check is_array first; on an object this loop would walk the member values instead.
    // The order of the kept elements is the server's.
    for (const Json &item : array) {
        if (item.is_object())
            out.append(item);
        else
            ++skipped;
    }
    if (skipped > 0)
        Logger::warning(QStringLiteral("%1: 跳过 %2 个无法读取的元素").arg(what).arg(skipped), QStringLiteral("AutomationApi"));
    return out;
}

// The kinds where the network, not an answer of the backend, explains the failure;
// writeFailureText words these through apiErrorMessage.
bool isConnectionFailure(HttpErrorKind kind)
{
    return kind == HttpErrorKind::connectionTimeout || kind == HttpErrorKind::sendTimeout
        || kind == HttpErrorKind::receiveTimeout || kind == HttpErrorKind::connectionError;
}

// The text of a failed write: the backend's reason for a 4xx, the network's
// for a time-out or a lost connection, else the generic one.
QString writeFailureText(const HttpError &error, const QString &prefix, const QString &generic)
{
    // An error without a status counts as 0 and so skips the 4xx branch. A 4xx without a usable
    // detail falls through to the tests below: a 422 with a detail gives prefix plus detail, a 503
    // gives the generic text unless its kind is a connection failure.
    const int status = error.status().value_or(0);
    if (status >= 400 && status < 500) {
        if (const auto detail = serverErrorDetail(error); detail && !detail->isEmpty())
            return prefix + *detail;
    }
    if (isConnectionFailure(error.kind()))
        return prefix + apiErrorMessage(error, QStringLiteral("请稍后重试"));
    return generic;
}

// Shared by both ways of creating. Each failure of the request leaves as
// AutomationCreateException, so callers need one catch. The parameters are taken by value because
// the coroutine still uses them after it has been suspended.
QCoro::Task<Json> createWith(HttpRequest request, QString operation)
{
    const QString generic = QStringLiteral("创建失败，请稍后重试");
    try {
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        // D1: any 2xx with an object is the new record.
        const Json *object = rest::successObject(response);
        if (!object) {
            if (!rest::isSuccess(response))
                throw AutomationCreateException(generic);
            // A success without an object is an unexpected format, not a refusal: this lands in
            // the catch-all below, which logs it, and the user then gets the generic text.
            throw FormatError("automation: not an object");
        }
        Json record = *object;
        co_return record;
    } catch (const AutomationCreateException &) {
        // Must stand before the catch-all, which would otherwise log an exception that already
        // carries its final text.
        throw;
    } catch (const HttpError &error) {
        logApiError(error, operation);
        throw AutomationCreateException(writeFailureText(error, QStringLiteral("创建失败："), generic));
    } catch (...) {
        Logger::error(operation + QStringLiteral(": ") + describeException(std::current_exception()),
                      QStringLiteral("AutomationApi"));
    }
    throw AutomationCreateException(generic);
}

// Reads a whole number of seconds from an answer. A missing key, a value that is not a number or
// an answer that is not an object gives the fallback; the result lies within low and high in each
// case.
int clampedSeconds(const Json &answer, const char *key, int fallback, int low, int high)
{
    int value = fallback;
    const auto it = answer.is_object() ? answer.find(key) : answer.end();
    if (answer.is_object() && it != answer.end() && it->is_number()) {
        const double number = it->get<double>();
        // The clamp happens while the value is still a double, because converting one that int
        // cannot hold is undefined. The bounds are one wider than the range, and the last clamp
        // settles the rest: with 1 to 30, 1e12 becomes 31 and then 30, and 0.5 is truncated to 0
        // and then raised to 1.
        if (std::isfinite(number))
            value = int(std::clamp(std::trunc(number), double(low) - 1, double(high) + 1));
    }
    return std::clamp(value, low, high);
}

QString fingerprintPart(const Json &automation, const char *key)
{
    const auto it = automation.find(key);
    // Absent and null share one mark, so a field that changes between the two does not count as a
    // change of the automation.
    if (it == automation.end() || it->is_null())
        return QStringLiteral("∅");
    return json::textOf(*it);
}

QString clippedDetail(const Json &run, const char *key)
{
    const QString text = json::stringAt(run, key).value_or(QString()).trimmed();
    // The limit counts UTF-16 units after trimming; a text of exactly 200 stays whole, one of 201
    // is cut to 200 plus the ellipsis.
    if (text.size() > 200)
        return text.left(200) + QStringLiteral("…");
    return text;
}

} // namespace

namespace AutomationApi {

QCoro::Task<std::optional<QList<Json>>> listAutomations()
{
    auto call = []() -> QCoro::Task<QList<Json>> {
        auto fetching = ApiClient::instance().fetch(rest::deviceRequest("GET", kAutomationsPath));
        const HttpResponse response = co_await fetching;
        if (response.status != 200)
            co_return QList<Json>();
        // Throwing here keeps a malformed answer apart from an empty list: it takes the failure
        // path of guardApiCall.
        if (!response.data.is_array())
            throw FormatError("automations: not a list");
        co_return automationObjects(response.data, QStringLiteral("自动化任务列表"));
    };
    auto guarded = guardApiCall(QStringLiteral("获取自动化任务列表"), call);
    co_return co_await guarded;
}

QCoro::Task<std::optional<Json>> setAutomationEnabled(QString id, bool enabled)
{
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // closure has to outlast the await. As a local of the enclosing coroutine it does; the same
    // holds for the other calls here that capture an id.
    auto call = [id, enabled]() -> QCoro::Task<Json> {
        HttpRequest request = rest::deviceRequest("PUT", automationPath(id));
        Json body = Json::object();
        // Only this field is sent, so the switch does not write back a name or prompt that the
        // screen may hold in an older state.
        body["enabled"] = enabled;
        request.setJsonBody(body);
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        const Json *object = rest::successObject(response);
        if (!object)
            throw FormatError("automation: not an object");
        Json record = *object;
        co_return record;
    };
    auto guarded = guardApiCall(QStringLiteral("更新自动化任务"), call);
    co_return co_await guarded;
}

QCoro::Task<bool> deleteAutomation(QString id)
{
    auto call = [id]() -> QCoro::Task<bool> {
        auto sending = ApiClient::instance().fetch(rest::deviceRequest("DELETE", automationPath(id)));
        const HttpResponse response = co_await sending;
        co_return rest::isSuccess(response);
    };
    auto guarded = guardApiCall(QStringLiteral("删除自动化任务"), call);
    const std::optional<bool> done = co_await guarded;
    // A refused deletion and a failed request look the same to the caller: both give false.
    co_return done.value_or(false);
}

QCoro::Task<std::optional<QList<Json>>> listAutomationRuns(QString id)
{
    auto call = [id]() -> QCoro::Task<QList<Json>> {
        HttpRequest request = rest::deviceRequest("GET", automationPath(id, QStringLiteral("/runs")));
        request.setQueryParameter(QStringLiteral("limit"), QStringLiteral("20"));
        auto fetching = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await fetching;
        if (response.status != 200)
            co_return QList<Json>();
        if (!response.data.is_array())
            throw FormatError("automation runs: not a list");
        QList<Json> runs = automationObjects(response.data, QStringLiteral("自动化任务运行记录"));
        // The limit in the query is only a request, so the list is cut here as well. Unreadable
        // elements are dropped before the cut: of 25 elements with 2 unreadable, 23 remain and the
        // first 20 are returned.
        if (runs.size() > 20)
            runs.resize(20);
        co_return runs;
    };
    auto guarded = guardApiCall(QStringLiteral("获取自动化任务运行记录"), call);
    co_return co_await guarded;
}

QCoro::Task<std::optional<Json>> runAutomationNow(QString id)
{
    auto call = [id]() -> QCoro::Task<Json> {
        auto sending = ApiClient::instance().fetch(rest::deviceRequest("POST", automationPath(id, QStringLiteral("/run"))));
        const HttpResponse response = co_await sending;
        // Both a finished answer and an acceptance pass, and the object is handed on
        // uninterpreted. triggerAutomationRun is the variant that tells the two apart.
        if ((response.status != 200 && response.status != 202) || !response.data.is_object())
            throw FormatError("automation run: not an object");
        Json answer = response.data;
        co_return answer;
    };
    auto guarded = guardApiCall(QStringLiteral("立即执行自动化任务"), call);
    co_return co_await guarded;
}

QCoro::Task<std::optional<Json>> getAutomationRun(QString id, QString runId)
{
    auto call = [id, runId]() -> QCoro::Task<Json> {
        auto fetching = ApiClient::instance().fetch(
            rest::deviceRequest("GET", automationPath(id, QStringLiteral("/runs/") + rest::pathSegment(runId))));
        const HttpResponse response = co_await fetching;
        if (response.status != 200 || !response.data.is_object())
            throw FormatError("automation run: not an object");
        Json run = response.data;
        co_return run;
    };
    auto guarded = guardApiCall(QStringLiteral("查询自动化执行状态"), call);
    co_return co_await guarded;
}

QCoro::Task<Json> createAutomation(QString name, QString prompt, QString scheduleType, std::optional<QString> cron,
                                   std::optional<DateTime> runAt)
{
    Json body = Json::object();
    body["name"] = json::toStd(name);
    body["prompt"] = json::toStd(prompt);
    body["schedule_type"] = json::toStd(scheduleType);
    // cron and runAt are independent of scheduleType here: whichever is given is sent, and one
    // that is absent leaves its key out instead of sending null. Matching them to the type is up
    // to the caller.
    if (cron)
        body["cron_expression"] = json::toStd(*cron);
    if (runAt)
        body["run_at"] = json::toStd(runAt->toUtc().toIso8601String());
    // D11: the editors show the device's local times, so the device's zone goes out.
    body["timezone"] = json::toStd(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    body["enabled"] = true;
    body["timeout_seconds"] = 60;
    body["max_retries"] = 1;
    HttpRequest request = rest::deviceRequest("POST", kAutomationsPath);
    request.setJsonBody(body);
    auto creating = createWith(std::move(request), QStringLiteral("创建自动化任务"));
    co_return co_await creating;
}

// The request carries no body; the preset is named by the path alone.
QCoro::Task<Json> createAutomationFromPreset(QString presetKey)
{
    HttpRequest request =
        rest::deviceRequest("POST", kAutomationsPath + QStringLiteral("/presets/") + rest::pathSegment(presetKey));
    auto creating = createWith(std::move(request), QStringLiteral("从预设创建自动化任务"));
    co_return co_await creating;
}

QCoro::Task<Json> updateAutomation(QString id, std::optional<QString> name, std::optional<QString> description,
                                   std::optional<QString> prompt)
{
    const QString generic = QStringLiteral("保存失败，请稍后重试");
    const QString operation = QStringLiteral("更新自动化任务");
    try {
        Json body = Json::object();
        // Absent and empty differ: an absent field is left out of the body, while an empty string
        // is sent as the new value.
        if (name)
            body["name"] = json::toStd(*name);
        if (description)
            body["description"] = json::toStd(*description);
        if (prompt)
            body["prompt"] = json::toStd(*prompt);
        HttpRequest request = rest::deviceRequest("PUT", automationPath(id));
        request.setJsonBody(body);
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        const Json *object = rest::successObject(response);
        if (!object)
            throw AutomationSaveException(generic);
        // The object is copied out of the response, which is a local of this coroutine and ends
        // with it.
        Json record = *object;
        co_return record;
    } catch (const AutomationSaveException &) {
        throw;
    } catch (const HttpError &error) {
        logApiError(error, operation);
        throw AutomationSaveException(writeFailureText(error, QStringLiteral("保存失败："), generic));
    } catch (...) {
        Logger::error(operation + QStringLiteral(": ") + describeException(std::current_exception()),
                      QStringLiteral("AutomationApi"));
    }
    throw AutomationSaveException(generic);
}

QCoro::Task<AutomationRunOutcome> triggerAutomationRun(QString id)
{
    const QString operation = QStringLiteral("立即执行自动化任务");
    // The outcome starts as failed without a text, so the error paths below only fill in what they
    // know better.
    AutomationRunOutcome outcome;
    try {
        HttpRequest request = rest::deviceRequest("POST", automationPath(id, QStringLiteral("/run")));
        request.headers.set("Prefer", "respond-async");
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        const Json &body = response.data;
        const auto accepted = body.is_object() ? json::boolAt(body, "accepted") : std::nullopt;
        const auto runId = body.is_object() ? json::stringAt(body, "run_id") : std::nullopt;
        // An acceptance needs both the flag and a run id, since waiting means querying that id. A
        // 202 with accepted true but no run_id is therefore reported as legacy, without an answer
        // to poll with.
        if (accepted.value_or(false) && runId && !runId->isEmpty()) {
            outcome.kind = AutomationRunTriggerKind::accepted;
            outcome.answer = body;
        } else if (response.status == 200 || response.status == 202) {
            outcome.kind = AutomationRunTriggerKind::legacy;
        }
    } catch (const HttpError &error) {
        logApiError(error, operation);
        const auto status = error.status();
        // An error without a status compares unequal to 409 and goes to the other branch, where it
        // counts as 0 and gets the text of apiErrorMessage. A conflict carries no text, only its
        // kind.
        if (status == 409) {
            outcome.kind = AutomationRunTriggerKind::conflict;
        } else {
            outcome.errorText = status.value_or(0) >= 500 ? QStringLiteral("服务器错误，请稍后重试")
                                                          : apiErrorMessage(error);
        }
    } catch (...) {
        Logger::error(operation + QStringLiteral(": ") + describeException(std::current_exception()),
                      QStringLiteral("AutomationApi"));
    }
    co_return outcome;
}

} // namespace AutomationApi

RevisionNotifier &automationsChanged()
{
    // Allocated once and never deleted, so no destructor runs at exit and references to it stay
    // valid while other statics are torn down.
    static RevisionNotifier *notifier = new RevisionNotifier;
    return *notifier;
}

std::chrono::seconds automationPollInterval(const Json &answer)
{
    return std::chrono::seconds(clampedSeconds(answer, "poll_after_seconds", 2, 1, 30));
}

std::chrono::seconds automationWaitBudget(const Json &answer)
{
    return std::chrono::seconds(clampedSeconds(answer, "max_wait_seconds", 360, 10, 900));
}

// Polls until the run leaves "running", the budget is used up, too many queries fail in a row or
// the caller cancels. It sleeps before each query, so a budget of zero times out without asking
// once.
QCoro::Task<AutomationRunWaitOutcome> waitForAutomationRun(AutomationRunPoller poller, QString id,
                                                           std::function<bool()> cancelled,
                                                           std::chrono::seconds budget, QString runId)
{
    // Sums the planned sleeps, not the clock, so time spent in queries does not count. With the
    // default intervals and a budget of 360 there are 30 steps of 2 seconds and then 60 of 5, at
    // most 90 queries. The intervals must be above zero, or the sum would never reach the budget.
    std::chrono::seconds elapsed{0};
    int failed = 0;
    AutomationRunWaitOutcome outcome;
    while (true) {
        if (cancelled()) {
            outcome.result = AutomationRunWaitResult::cancelled;
            co_return outcome;
        }
        if (elapsed >= budget) {
            outcome.result = AutomationRunWaitResult::timedOut;
            co_return outcome;
        }
        const std::chrono::seconds step = elapsed >= poller.slowAfter ? poller.slowInterval : poller.baseInterval;
        auto sleeping = poller.sleep(step);
        co_await sleeping;
        elapsed += step;
        // Asked again because the caller may have cancelled during the sleep; this spares a query
        // whose answer nobody wants.
        if (cancelled()) {
            outcome.result = AutomationRunWaitResult::cancelled;
            co_return outcome;
        }
        auto querying = poller.query(id, runId);
        const std::optional<Json> run = co_await querying;
        if (!run) {
            // With the default limit of 3, the third null answer in a row ends the wait; a
            // "running" answer in between starts the count again.
            if (++failed >= poller.failuresToStop) {
                outcome.result = AutomationRunWaitResult::unreachable;
                co_return outcome;
            }
            continue;
        }
        const QString status = json::stringAt(*run, "status").value_or(QString());
        if (status.isEmpty()) {
            // A record without a status shows that the server answers, so earlier failures are
            // forgotten, but it still counts as one itself: with a limit of 3, two null answers
            // right after it end the wait.
            failed = 1;
            continue;
        }
        if (status == QStringLiteral("running")) {
            failed = 0;
            continue;
        }
        // Any non-empty status other than "running" ends the wait, including one this code does
        // not know; automationResultToast has a fallback for those.
        outcome.result = AutomationRunWaitResult::finished;
        outcome.run = *run;
        co_return outcome;
    }
}

QString automationFingerprint(const Json &automation)
{
    if (!automation.is_object())
        return {};
    return fingerprintPart(automation, "last_run_at") + QLatin1Char('|') + fingerprintPart(automation, "next_run_at")
        + QLatin1Char('|') + fingerprintPart(automation, "enabled");
}

QString automationId(const Json &automation)
{
    if (!automation.is_object())
        return {};
    const auto it = automation.find("id");
    if (it == automation.end() || it->is_null())
        return {};
    return json::textOf(*it);
}

// The first match wins. Records without an id read as empty, so an empty id finds the first of
// those instead of giving -1.
int automationIndex(const QList<Json> &automations, const QString &id)
{
    for (int i = 0; i < automations.size(); ++i) {
        if (automationId(automations.at(i)) == id)
            return i;
    }
    return -1;
}

bool automationEnabled(const Json &automation)
{
    return json::boolAt(automation, "enabled").value_or(true);
}

void pruneAutomationNotices(QHash<QString, AutomationRunNotice> &notices, const QList<Json> &automations)
{
    if (notices.isEmpty())
        return;
    // Prints are gathered once per call, so each notice needs a single lookup rather than a search
    // through the list. If an id occurs twice, the later record's print is the one compared.
    QHash<QString, QString> prints;
    for (const Json &automation : automations)
        prints.insert(automationId(automation), automationFingerprint(automation));
    for (auto it = notices.begin(); it != notices.end();) {
        const auto now = prints.constFind(it.key());
        // A notice without a fingerprint is tied only to its automation's existence and stays
        // while the id is listed. Otherwise a new last or next run time, or a flipped switch,
        // drops it.
        const bool keep = now != prints.constEnd() && (it->fingerprint.isEmpty() || it->fingerprint == *now);
        // erase already returns the following entry, so the loop header must not advance the
        // iterator too.
        it = keep ? std::next(it) : notices.erase(it);
    }
}

AutomationResultToast automationResultToast(const Json &run)
{
    const QString status = json::stringAt(run, "status").value_or(QString());
    if (status == QStringLiteral("success"))
        return {CorvanaToastType::success, QStringLiteral("执行成功"), clippedDetail(run, "result_summary")};
    if (status == QStringLiteral("failed"))
        return {CorvanaToastType::error, QStringLiteral("执行失败"), clippedDetail(run, "error_message")};
    if (status == QStringLiteral("timeout"))
        return {CorvanaToastType::error, QStringLiteral("执行失败"), QStringLiteral("执行超时，超过任务设定的时限")};
    if (status == QStringLiteral("skipped"))
        return {CorvanaToastType::warning, QStringLiteral("已跳过本次执行"), clippedDetail(run, "result_summary")};
    // An unknown status is shown as the server sent it, in a neutral toast, so a new kind of
    // ending is reported neither as success nor as failure.
    return {CorvanaToastType::info, QStringLiteral("执行已结束"), QStringLiteral("状态：") + status};
}

} // namespace corvana
