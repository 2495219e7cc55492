/*
 * Runs the tasks of a spawn call as small model runs of their own and folds their answers back
 * into the calling run. Control goes from spawnSubAgents, which cleans the arguments and does the
 * parent's bookkeeping, through the injected runner to runSubAgents, which works in batches, and
 * on to runSubTaskOf, which drives one task through a configuration built for it. A SubRunAbort
 * shared by that task and its model calls turns a timeout or a stop into one recorded reason. The
 * engine pointer is read in turnOf, before the first suspension; later steps use the copy taken
 * there.
 */
#include "app/agent/engine/subagents/sub_agents.h"

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/run/partial_answers.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_types.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace corvana {

namespace {

// Caps the entries looked at, not the ones accepted; see subTasksOf.
constexpr std::size_t maxTasks = 8;
// A full list of eight runs as two batches of four.
constexpr std::size_t batchSize = 4;

const QString spawnTool = QStringLiteral("spawn_sub_agents");
const QString noTasksText = QStringLiteral("子任务列表为空或格式不正确");
const QString noRunnerText =
    QStringLiteral("子代理执行功能未启用（宿主未注入 runSubAgents），请直接在回复中处理。");

// Writes, cards and files belong to the parent run, which the user sees.
const QSet<QString> &withheldFromSubTasks()
{
    // spawn_sub_agents is not in this set: subAgentContextOf drops it by name, and a sub-run that
    // calls it anyway has no runner.
    static const QSet<QString> tools{QStringLiteral("propose_write"), QStringLiteral("clarify"),
                                     QStringLiteral("save_memory"), QStringLiteral("export_report_docx")};
    return tools;
}

// Whole seconds are shown in seconds, anything else in milliseconds: 120000 gives "120s", 1500
// gives "1500ms".
QString durationText(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    return ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral("s") : QString::number(ms) + QStringLiteral("ms");
}

// Ends one sub-run early: its overall limit, or a stop of the turn read from
// the parent's cancel probe. The request in flight is cancelled and every
// later one is refused before it is sent.
class SubRunAbort
{
public:
    // The overall limit starts counting here, so the object must be made right before the run.
    // Each timer is also the context of its own callback, which ties the callback's captured
    // `this` to a member that dies with the object.
    SubRunAbort(std::function<bool()> stopProbe, const SubAgentLimits &limits)
        : m_stopProbe(std::move(stopProbe))
        , m_overall(limits.overall)
    {
        m_limit.setSingleShot(true);
        m_limit.callOnTimeout(&m_limit, [this] { end(ModelCallError(timeoutText(), std::nullopt)); });
        m_limit.start(limits.overall);
        m_stopCheck.callOnTimeout(&m_stopCheck, [this] { checkStop(); });
        m_stopCheck.start(limits.stopCheck);
    }

    // The call's token, cancelled when the run ends early.
    void watch(const std::shared_ptr<CancelToken> &token) { m_token = token; }
    // Between two requests there is nothing to cancel; a reason recorded then still makes the next
    // abortableCall throw.
    void release() { m_token.reset(); }

    // The run returned: no more checks, but a stop seen now still counts.
    void finish()
    {
        // The probe is read at intervals, so a stop may have come since the last tick. This has to
        // run before the caller looks at reason().
        checkStop();
        m_limit.stop();
        m_stopCheck.stop();
    }

    [[nodiscard]] const std::optional<ModelCallError> &reason() const { return m_reason; }

private:
    QString timeoutText() const { return QStringLiteral("子任务执行超时（") + durationText(m_overall) + QStringLiteral("）"); }

    void checkStop()
    {
        // A recorded reason is kept, so a stop that follows a timeout does not replace it. An
        // empty probe means the run can end early by its limit alone.
        if (!m_reason && m_stopProbe && m_stopProbe())
            end(ModelCallError::conversationCancelled());
    }

    void end(ModelCallError reason)
    {
        if (m_reason)
            return;
        // Recorded before the cancel is posted: when the cancel resumes abortableCall, it must
        // find the reason there and throw it instead of the request's own error.
        m_reason.emplace(std::move(reason));
        m_limit.stop();
        m_stopCheck.stop();
        // Posted: a cancel resumes the run at once, and the run's end may
        // drop this object while its timer is still signalling.
        if (const std::shared_ptr<CancelToken> token = m_token)
            QMetaObject::invokeMethod(token.get(), [token] { token->cancel(); }, Qt::QueuedConnection);
    }

    std::function<bool()> m_stopProbe;
    std::chrono::milliseconds m_overall;
    QTimer m_limit;
    QTimer m_stopCheck;
    // Set while a request is in flight, null otherwise.
    std::shared_ptr<CancelToken> m_token;
    // Empty while the run may go on; set at most once.
    std::optional<ModelCallError> m_reason;
};

// Wraps one model call of a sub-run. The shared pointer is taken by value, so the abort object
// outlives the suspension even if the run lets go of it.
QCoro::Task<LlmChatResult> abortableCall(ModelCall inner, std::shared_ptr<SubRunAbort> abort, Json messages,
                                         ModelCallOptions options)
{
    if (abort->reason())
        throw *abort->reason();
    // A caller may pass no token, and without one the abort would have nothing to cancel.
    if (!options.cancelToken)
        options.cancelToken = std::make_shared<CancelToken>();
    // Must come before the options are moved into the inner call.
    abort->watch(options.cancelToken);
    std::optional<LlmChatResult> result;
    // The error is held rather than passed straight on, so that the token is released and the
    // abort reason checked first.
    std::exception_ptr failure;
    try {
        result = co_await inner(std::move(messages), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    abort->release();
    // The reason wins over both outcomes: a cancelled request's error is replaced by it, and an
    // answer that still arrived after the limit is dropped.
    if (abort->reason())
        throw *abort->reason();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

// What the sub-runs read of the parent's turn, taken when the spawn starts:
// the engine may be gone (a closed page, a space switch) while they run.
struct SubRunTurn
{
    ModelCallHooks hooks;
    std::shared_ptr<TenantScope> scope;
};

// Must be called before the first co_await of a run, while the engine pointer is still valid.
// Without an engine the hooks stay empty and the scope null, which the callers accept.
SubRunTurn turnOf(const SubAgentContext &context)
{
    SubRunTurn turn;
    if (context.engine) {
        // The getter is invoked at once, so the runs keep the hooks themselves and do not ask the
        // engine again.
        turn.hooks = engineHooksOf(context.engine)();
        turn.scope = context.engine->wiring.scope;
    }
    return turn;
}

QCoro::Task<Json> runSubTaskOf(std::shared_ptr<const SubAgentContext> context, SubRunTurn turn, Json task);

// Made outside the coroutine: GCC 12 mishandles capturing lambdas inside one.
ReactEngineConfig subRunConfig(const SubAgentContext &context, const SubRunTurn &turn,
                               const std::shared_ptr<SubRunAbort> &abort)
{
    // The hooks are copied into the getter, so the caller built here does not refer to the turn
    // object.
    const ModelCaller base = buildModelCaller([hooks = turn.hooks] { return hooks; }, context.client,
                                              ModelCallerUse::subTask);
    // Both the model and the critic caller go through this wrapper, so one abort and one overall
    // limit cover the requests of either.
    const ModelCall call = [inner = base.call(), abort](Json messages, ModelCallOptions options) {
        return abortableCall(inner, abort, std::move(messages), std::move(options));
    };
    ReactEngineConfig config;
    config.client = context.client;
    config.modelCaller = ModelCaller(call, {});
    config.criticCaller = ModelCaller(call, {});
    config.executorBinding = context.executorBinding;
    config.tools = context.tools;
    config.systemPrompt = context.systemPrompt;
    config.knownToolNames = context.knownToolNames;
    // A bare handler: no client-id resolver, no runner, no partner guard.
    config.toolHandler = PartnerToolGuard();
    // Separate from the overall limit: by default a request gets 60 seconds and the run 120, so
    // two requests that use their full time exhaust the run.
    config.modelCallTimeoutSeconds = context.limits.modelCallTimeoutSeconds;
    // These tools were already left out of the offered list; the set covers a model that names one
    // of them anyway.
    config.withheldTools = withheldFromSubTasks();
    return config;
}

// The fields shared by finished, failed and skipped tasks. The caller adds credit_used, success,
// and either content or error.
Json subTaskResult(const QString &taskId, qint64 durationMs)
{
    return Json{{"task_id", json::toStd(taskId)}, {"duration_ms", durationMs}};
}

Json subTasksOf(const Json &arguments)
{
    Json tasks = Json::array();
    const auto list = arguments.find("tasks");
    if (list == arguments.end() || !list->is_array())
        return tasks;
    // The cap applies before validation: of ten entries whose first two are unusable, six tasks
    // remain, and the ninth and tenth are not tried.
    const std::size_t considered = std::min(list->size(), maxTasks);
    for (std::size_t i = 0; i < considered; ++i) {
        const Json &entry = (*list)[i];
        if (!entry.is_object())
            continue;
        // A missing field reads as null. An entry without a usable id or description is dropped
        // without an error, and the task count reported later leaves it out.
        const Json id = entry.value("task_id", Json());
        const Json description = entry.value("description", Json());
        if (!isTruthy(id) || !isTruthy(description))
            continue;
        tasks.push_back(Json{{"task_id", json::toStd(json::textOf(id))},
                             {"description", json::toStd(json::textOf(description))}});
    }
    return tasks;
}

// The object check comes first, so an entry that is not an object reads like one without the key.
Json fieldOf(const Json &result, const char *key)
{
    return result.is_object() ? result.value(key, Json()) : Json();
}

double numberOr0(const Json &result, const char *key)
{
    return json::numberAt(result, key).value_or(0);
}

// A missing or non-boolean flag counts as a failure.
bool succeeded(const Json &result)
{
    return json::boolAt(result, "success").value_or(false);
}

} // namespace

QString subTaskPromptSuffix()
{
    // Starts with a blank line because it is appended to the parent's prompt. The three rounds are
    // a request in the text; what bounds the run is SubAgentLimits::maxIterations, so a change of
    // one needs the other.
    return QStringLiteral("\n\n【子任务模式】你是并行子任务执行器，只做只读分析（禁止写操作），用 ≤3 轮完成并直接给出结论。");
}

std::shared_ptr<const SubAgentContext> subAgentContextOf(const ReactEngine *engine, const ReactEngineConfig &parent,
                                                         SubAgentLimits limits)
{
    auto context = std::make_shared<SubAgentContext>();
    context->engine = engine;
    context->systemPrompt = parent.systemPrompt + subTaskPromptSuffix();
    for (const Json &definition : parent.tools) {
        const QString name = toolDefinitionName(definition);
        // Dropping the spawn tool keeps a sub-task from being offered sub-tasks of its own.
        if (name != spawnTool && !withheldFromSubTasks().contains(name))
            context->tools.push_back(definition);
    }
    // Passed on whole, unlike the tools above, so it may still hold withheld names.
    context->knownToolNames = parent.knownToolNames;
    context->client = parent.client;
    context->executorBinding = parent.executorBinding;
    context->limits = limits;
    return context;
}

std::function<QCoro::Task<Json>(Json)> subAgentRunner(std::shared_ptr<const SubAgentContext> context)
{
    // The runner shares ownership of the context, and a started run takes its own share.
    return [context = std::move(context)](Json tasks) { return runSubAgents(context, std::move(tasks)); };
}

// Writes one memory step and one trace record on each of its three paths: no tasks, no runner, and
// a finished spawn. Memory and trace are written after the awaits, so they must outlive this task.
QCoro::Task<EngineToolOutcome> spawnSubAgents(EngineToolCall call, std::function<QCoro::Task<Json>(Json)> runSubAgents)
{
    EngineToolOutcome outcome;
    outcome.handled = true;
    const Json tasks = subTasksOf(call.arguments);
    const int count = int(tasks.size());
    WorkingMemoryStep step;
    step.iteration = call.iteration;
    step.tool = spawnTool;
    Json record = *call.entry;
    if (count == 0) {
        // The arguments are kept as sent, to show what could not be read.
        step.args = call.arguments;
        step.error = noTasksText;
        call.memory->steps.push_back(std::move(step));
        call.trace->push_back(std::move(record));
        co_return outcome;
    }
    step.args = Json{{"task_count", count}};
    record["action"] = json::toStd(spawnTool);
    record["sub_task_count"] = count;
    if (!runSubAgents) {
        step.error = noRunnerText;
        record["sub_success_count"] = 0;
        call.memory->steps.push_back(std::move(step));
        call.trace->push_back(std::move(record));
        co_return outcome;
    }

    Json announced = Json::array({Json{{"tool", json::toStd(spawnTool)}, {"args", step.args}}});
    Json event{{"iteration", call.iteration}, {"tools", std::move(announced)}};
    // Sent after both checks, so a call that ends as an error step announces nothing.
    co_await emitRunEvent(call.sink, QString::fromLatin1(run_event::toolCall), std::move(event));
    QElapsedTimer wall;
    wall.start();
    auto running = runSubAgents(tasks);
    const Json results = co_await running;
    // The tasks run side by side: the run's tool time is the spawn's wall time.
    const qint64 wallMs = wall.elapsed();

    double credit = 0;
    int successes = 0;
    for (const Json &result : results) {
        credit += numberOr0(result, "credit_used");
        successes += succeeded(result) ? 1 : 0;
    }
    // Counted in the parent, so spawns share the run's credit cap.
    call.memory->creditUsed += int(credit);
    // Failed sub-tasks set no error on the step; they show up in the merged text and in the lower
    // success count.
    step.result = json::toStd(mergeSubTaskResults(results));
    step.durationMs = wallMs;
    step.credit = int(credit);
    call.memory->steps.push_back(std::move(step));
    record["sub_success_count"] = successes;
    call.trace->push_back(std::move(record));
    co_return outcome;
}

QCoro::Task<Json> runSubAgents(std::shared_ptr<const SubAgentContext> context, Json tasks)
{
    Json results = Json::array();
    if (!tasks.is_array())
        co_return results;
    // Taken before the first co_await and shared by all batches, so a later batch does not touch
    // the engine.
    const SubRunTurn turn = turnOf(*context);
    const std::size_t count = tasks.size();
    // Six tasks give the offsets 0 and 4: a batch of four, then one of two. The next batch waits
    // for the slowest task of the one before.
    for (std::size_t offset = 0; offset < count; offset += batchSize) {
        // After a stop no further batch starts: its tasks fail as stopped.
        if (offset > 0 && turn.hooks.cancelProbe && turn.hooks.cancelProbe()) {
            // Skipped tasks get entries of the same shape, so there is still one result per task.
            for (std::size_t i = offset; i < count; ++i) {
                Json skipped = subTaskResult(json::textOf(tasks[i].value("task_id", Json(""))), 0);
                skipped["credit_used"] = 0;
                skipped["success"] = false;
                skipped["error"] = json::toStd(ModelCallError::conversationCancelled().message());
                results.push_back(std::move(skipped));
            }
            break;
        }
        // Tasks start when made: the batch runs interleaved on the event loop.
        std::vector<QCoro::Task<Json>> batch;
        for (std::size_t i = offset; i < std::min(count, offset + batchSize); ++i)
            batch.push_back(runSubTaskOf(context, turn, tasks[i]));
        // Awaited in the order of the tasks, whichever finishes first. A failing run comes back as
        // a result, so it does not cut off its neighbours.
        for (QCoro::Task<Json> &running : batch) {
            Json result = co_await running;
            results.push_back(std::move(result));
        }
    }
    co_return results;
}

QCoro::Task<Json> runSubTask(std::shared_ptr<const SubAgentContext> context, Json task)
{
    // Read before the next line moves the context away.
    const SubRunTurn turn = turnOf(*context);
    auto running = runSubTaskOf(std::move(context), turn, std::move(task));
    Json result = co_await running;
    co_return result;
}

namespace {

QCoro::Task<Json> runSubTaskOf(std::shared_ptr<const SubAgentContext> context, SubRunTurn turn, Json task)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString taskId = json::textOf(task.value("task_id", Json("")));
    // Shared with the model calls made through the configuration below; its limit starts now.
    const auto abort = std::make_shared<SubRunAbort>(turn.hooks.cancelProbe, context->limits);
    // Its own configuration and, inside runLoop, its own working memory.
    const ReactEngineConfig config = subRunConfig(*context, turn, abort);
    LoopRunRequest request;
    request.text = json::textOf(task.value("description", Json("")));
    request.maxIterations = context->limits.maxIterations;
    request.scope = turn.scope;

    std::optional<LoopRunReply> reply;
    std::optional<QString> failure;
    try {
        auto running = config.runLoop(std::move(request));
        reply = co_await running;
    } catch (...) {
        // Errors of the loop become text here, so the batch goes on.
        failure = describeException(std::current_exception());
    }
    abort->finish();
    // An early end overrides even a finished reply: the task is reported as failed, but the reply
    // is still read for its credit.
    if (abort->reason())
        failure = abort->reason()->message();

    Json result = subTaskResult(taskId, stopwatch.elapsed());
    // What the run spent, also when it was cut short: the parent's cap counts it.
    const std::optional<double> credit =
        reply && reply->data ? json::numberAt(*reply->data, "creditUsed") : std::nullopt;
    // Cut to a whole number per task: 2.7 is reported as 2. A run that threw left no reply and
    // reports 0.
    result["credit_used"] = qint64(credit.value_or(0));
    if (failure || !reply) {
        result["success"] = false;
        result["error"] = json::toStd(failure.value_or(QStringLiteral("未知")));
        co_return result;
    }
    result["success"] = true;
    result["content"] = json::toStd(reply->text);
    co_return result;
}

} // namespace

// Builds the text the parent model reads: a section per task, then a line of totals.
QString mergeSubTaskResults(const Json &results)
{
    if (!results.is_array() || results.empty())
        return QStringLiteral("（无子任务结果）");
    QStringList sections;
    int successes = 0;
    double credit = 0;
    for (const Json &result : results) {
        const Json id = fieldOf(result, "task_id");
        const QString taskId = id.is_null() ? QString() : json::textOf(id);
        // Added before the success check, so failed tasks count towards the credit shown.
        credit += numberOr0(result, "credit_used");
        if (succeeded(result)) {
            ++successes;
            const Json content = fieldOf(result, "content");
            sections << QStringLiteral("### 子任务 ") + taskId + QStringLiteral("\n")
                            + (content.is_null() ? QString() : json::textOf(content));
        } else {
            const Json error = fieldOf(result, "error");
            sections << QStringLiteral("### 子任务 ") + taskId + QStringLiteral("（失败）\n错误: ")
                            + (isTruthy(error) ? json::textOf(error) : QStringLiteral("未知"));
        }
    }
    // One success with credit 2 and one failure with credit 1 end in "1/2 成功, credit=3".
    return sections.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n---\n子任务统计: ") + QString::number(successes)
           + QStringLiteral("/") + QString::number(results.size()) + QStringLiteral(" 成功, credit=")
           + QString::number(credit);
}

} // namespace corvana
