/*
 * Carries one turn of the local agent through two layers. LocalAgentRunner::run tries a blank-text
 * reply, the keyword fast path and the client question in that order, and hands what is left to
 * runReact. That one tries a split into sub-goals, then calls ReactEngine::runTurn, which builds a
 * configuration, runs the loop and reads the reply into an EngineRunOutcome. The outcome becomes a
 * LocalRunResult, and routerView narrows it for the router. Both layers share the engine's build
 * flags, which tell the router why a degraded answer came back.
 */
#include "app/agent/engine/react_engine.h"

#include "app/agent/engine/goals/decomposition.h"
#include "app/agent/engine/goals/goal_decomposer.h"
#include "app/agent/engine/routing/fast_path.h"
#include "app/agent/engine/routing/intent_classifier.h"
#include "app/agent/engine/routing/keyword_fast_path.h"
#include "app/agent/engine/run/client_precheck.h"
#include "app/agent/engine/run/execution_trace.h"
#include "app/agent/engine/run/partial_answers.h"
#include "app/agent/engine/run/step_request.h"
#include "app/core/logger.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace corvana {

// A null list is replaced by an empty one, because runTurn dereferences images without a check.
// Otherwise the list stays shared with the caller, so images put into it later are seen by the
// next turn.
ReactEngine::ReactEngine(VectorStoreProvider vectorStore, std::shared_ptr<QStringList> images,
                         LocalToolExecutor *executor, LlmRoute llmRoute)
    : images(images ? std::move(images) : std::make_shared<QStringList>())
    , executor(executor)
    , vectorStore(std::move(vectorStore))
    , llmRoute(std::move(llmRoute))
{
}

namespace {

// The turn's callbacks as the loop run takes them. Made outside the
// coroutine: GCC 12 mishandles capturing lambdas inside one.
RunEventCallbacks turnCallbacksOf(const EngineTurnWiring &wiring)
{
    RunEventCallbacks callbacks;
    callbacks.onThinking = wiring.onThinking;
    callbacks.onToolCall = wiring.onToolCall;
    // The callback is copied into the lambda, so it stays callable when the wiring is overwritten
    // or cleared during the run. A missing summary reaches it as an empty string, and an unset
    // callback leaves onObservation unset.
    if (const auto observe = wiring.onObservation) {
        callbacks.onObservation = [observe](const QString &tool, bool, const std::optional<QString> &summary) {
            observe(tool, summary.value_or(QString()));
        };
    }
    return callbacks;
}

// The outcome of a turn that never reached the loop: trace and credit keep their empty defaults,
// and the plan status is failed whatever `status` says.
EngineRunOutcome failedOutcome(QString text, QString status, qint64 iterations, Json data = Json::object())
{
    EngineRunOutcome outcome;
    outcome.text = std::move(text);
    outcome.status = std::move(status);
    outcome.planStatus = QStringLiteral("failed");
    outcome.iterations = iterations;
    outcome.data = std::move(data);
    return outcome;
}

// The reply's figures read back from its data: the credit when it is a
// number, the plan status when it is given. A stopped turn (the cancel
// probe's 499) is interrupted, and a reply of the guard has no plan status
// but failed: read as done, a goal plan would run its next part.
EngineRunOutcome outcomeOf(LoopRunReply reply)
{
    EngineRunOutcome outcome;
    outcome.text = std::move(reply.text);
    outcome.status = std::move(reply.status);
    outcome.iterations = reply.iterations;
    outcome.trace = std::move(reply.trace);
    // Data that is missing or no object becomes an empty object, so the lookups below and the
    // readers of the outcome can rely on one.
    outcome.data = reply.data && reply.data->is_object() ? std::move(*reply.data) : Json::object();
    const auto credit = outcome.data.find("creditUsed");
    outcome.creditUsed = credit != outcome.data.end() && credit->is_number() ? credit->get<qint64>() : 0;
    const auto plan = outcome.data.find("planStatus");
    outcome.planStatus = plan != outcome.data.end() && !plan->is_null() ? json::textOf(*plan) : QStringLiteral("done");
    // Tested last, so it overrides what the data claims: data with planStatus "done" and
    // statusCode 499 ends as interrupted, even when the status is "error".
    if (json::intAt(outcome.data, "statusCode") == 499)
        outcome.planStatus = QStringLiteral("interrupted");
    else if (outcome.status == u"timeout" || outcome.status == u"llm_error" || outcome.status == u"error")
        outcome.planStatus = QStringLiteral("failed");
    return outcome;
}

} // namespace

QCoro::Task<EngineRunOutcome> ReactEngine::runTurn(EngineRunRequest request)
{
    // Cleared before the build, so that after it the flags speak of this turn alone.
    lastBuildFailed = false;
    lastBuildBroken = false;
    std::shared_ptr<const ReactEngineConfig> config;
    std::exception_ptr failure;
    try {
        auto building = buildRunConfig();
        config = co_await building;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failed build sets exactly one flag. buildRunConfig marks an unreachable model itself,
        // so whatever else was thrown counts as broken.
        lastBuildBroken = !lastBuildFailed;
        std::rethrow_exception(failure);
    }
    // Only the gateway limits the images' size; a direct model takes them as they are.
    if (isGatewayRoute) {
        if (const std::optional<QString> refusal = checkImagePayload(*images))
            co_return failedOutcome(*refusal, QStringLiteral("llm_error"), 0, Json{{"statusCode", 413}});
    }

    LoopRunRequest loop;
    loop.text = request.text;
    loop.maxIterations = request.maxIterations;
    loop.history = std::move(request.history);
    loop.callbacks = turnCallbacksOf(wiring);
    loop.resumeState = std::move(request.resumeState);
    loop.scope = wiring.scope;
    loop.stopProbe = cancelProbe;
    // The local shared pointer keeps this configuration alive for the whole loop, even if
    // cachedConfig is replaced while it runs.
    auto running = config->runLoop(std::move(loop));
    LoopRunReply reply = co_await running;
    co_return outcomeOf(std::move(reply));
}

// Starts from zero iterations and the result's own data, then adjusts both by source. A degraded
// or keyword answer therefore passes its data through unchanged and reports no iterations.
RunnerView LocalRunResult::routerView() const
{
    RunnerView view{text, intent, source, 0, status, data};
    if (source == u"clarify_precheck") {
        view.data = Json{{"type", "clarify"}};
    } else if (source == u"react_loop") {
        view.iterations = iterations;
        // Defaults go in first and the run's data over them, so the data wins on a shared key.
        // With creditUsed 5 and data {"planStatus":"budget_exceeded"} the view holds that plan
        // status, an empty card list and credit 5.
        Json merged = Json::object();
        merged["planStatus"] = "done";
        merged["cards"] = Json::array();
        merged["creditUsed"] = creditUsed;
        if (data && data->is_object()) {
            for (auto it = data->begin(); it != data->end(); ++it)
                merged[it.key()] = it.value();
        }
        view.data = std::move(merged);
    }
    return view;
}

// Each digit is one draw from 0 to 15, as bounded(16) excludes 16. Twelve of them give 48 random
// bits, which makes a repeat unlikely but does not rule it out.
QString newTraceId()
{
    static const char digits[] = "0123456789abcdef";
    QString id;
    id.reserve(12);
    for (int i = 0; i < 12; ++i)
        id.append(QLatin1Char(digits[QRandomGenerator::global()->bounded(16)]));
    return id;
}

namespace {

// Builds the answers that need no engine outcome. Intent and data stay unset and credit and
// iterations stay 0, so a caller that knows an intent sets it afterwards.
LocalRunResult plainResult(QString text, QString source, QString status, QString traceId, bool degraded = false)
{
    LocalRunResult result;
    result.text = std::move(text);
    result.source = std::move(source);
    result.status = std::move(status);
    result.traceId = std::move(traceId);
    result.degraded = degraded;
    return result;
}

} // namespace

QCoro::Task<LocalRunResult> LocalAgentRunner::run(QString text, QString sessionId, Json history, bool quickCommand,
                                                  bool skipKeywordFastPath, QString instruction)
{
    const QString trimmed = text.trimmed();
    const QString traceId = newTraceId();
    // A turn the engine never builds for (blank, fast path, the client
    // question) must not read an earlier turn's failed build.
    if (m_engine) {
        m_engine->lastBuildFailed = false;
        m_engine->lastBuildBroken = false;
    }
    if (trimmed.isEmpty()) {
        co_return plainResult(QStringLiteral("请输入你想做的事，例如：生成今日战报、待确认有几条。"),
                              QStringLiteral("keyword"), QStringLiteral("empty"), traceId);
    }
    // FastPathUnsupported is not caught here. It passes to the caller, which can run the same turn
    // again with skipKeywordFastPath set. When no keyword matches, the turn simply goes on below.
    if (quickCommand && !skipKeywordFastPath) {
        auto running = runKeywordFastPath(trimmed, sessionId, traceId);
        std::optional<LocalRunResult> fast = co_await running;
        if (fast)
            co_return std::move(*fast);
    }
    // A request bound to one client that names none is asked about before
    // any model runs.
    const ClientReferenceCheck check = clientReferencePrecheck(trimmed);
    if (check.needsClient) {
        co_return plainResult(check.message, QStringLiteral("clarify_precheck"), QStringLiteral("clarify"), traceId);
    }
    // runReact uses the engine without a null check, so this test must stay ahead of that call.
    // The session id is only tested for being empty and is not passed on.
    if (sessionId.isEmpty() || !m_engine) {
        LocalRunResult unknown = plainResult(
            QStringLiteral("暂未理解该指令。你可以试试：「我有多少客户」「生成今日战报」「待确认有几条」「这条识别是什么」"
                           "「打开识别列表」「澜序科技最近跟进」「帮助」。"),
            QStringLiteral("degraded"), QStringLiteral("degraded"), traceId, true);
        unknown.intent = QStringLiteral("unknown");
        co_return unknown;
    }
    auto reacting = runReact(trimmed, std::move(history), traceId, std::move(instruction));
    LocalRunResult result = co_await reacting;
    co_return result;
}

// Needs a non-null m_engine. Exceptions from the split pass to the caller, while those of the run
// itself are caught below if they derive from std::exception.
QCoro::Task<LocalRunResult> LocalAgentRunner::runReact(QString text, Json history, QString traceId, QString instruction)
{
    // Read before the first wait: the runner holds no state of the turn.
    ReactEngine *const engine = m_engine;
    const bool traced = m_traced;
    // An instruction asks for one answer over the whole request (a plan);
    // its own lines are no goals either.
    if (instruction.isEmpty()) {
        // Text and history are passed without a move, because the single run below still needs
        // both when the split yields nothing.
        auto decomposing = GoalDecomposer::tryDecompose(engine, traced, text, history, traceId);
        std::optional<LocalRunResult> decomposed = co_await decomposing;
        if (decomposed)
            co_return std::move(*decomposed);
    }

    EngineRunRequest request;
    // The two are joined without a separator, so an instruction has to bring its own line break.
    // The trace upload below gets the text alone.
    request.text = text + instruction;
    request.sessionId = QStringLiteral("local-agent");
    request.history = std::move(history);
    std::optional<EngineRunOutcome> outcome;
    try {
        auto running = engine->runTurn(std::move(request));
        outcome = co_await running;
    } catch (const std::exception &) {
        // The router tells a missing model and a broken build apart by the engine's flags.
    }
    // Reached without an outcome when runTurn threw. The answer is degraded but still a normal
    // return, so the router must look at the build flags before it shows this text.
    if (!outcome) {
        co_return plainResult(QStringLiteral("智能编排遇到错误，请稍后重试或改用快捷指令。"),
                              QStringLiteral("react_loop"), QStringLiteral("degraded"), traceId, true);
    }
    // A stopped turn leaves no trace: its router may be gone, or its space
    // (whose data the trace carries) switched. The engine outlives the router
    // while the turn runs.
    if (traced && !(engine->cancelProbe && engine->cancelProbe()))
        startRunTraceUpload(QStringLiteral("react_loop"), text, *outcome);
    LocalRunResult result;
    result.text = outcome->text;
    // The intent stays unset unless the data names one as a string; the router then falls back to
    // the source.
    if (const auto it = outcome->data.find("intent_id"); it != outcome->data.end() && it->is_string())
        result.intent = json::textOf(*it);
    result.source = QStringLiteral("react_loop");
    result.degraded = outcome->planStatus == u"degraded" || outcome->planStatus == u"budget_exceeded";
    result.creditUsed = outcome->creditUsed;
    result.traceId = traceId;
    result.status = outcome->status;
    result.iterations = outcome->iterations;
    result.data = outcome->data;
    co_return result;
}

// Matches, runs the tool and returns its answer as a finished result. An empty optional means that
// no keyword matched and nothing was run.
QCoro::Task<std::optional<LocalRunResult>> LocalAgentRunner::runKeywordFastPath(QString text, QString sessionId,
                                                                                QString traceId)
{
    const std::optional<FastPathKeywordMatch> match = matchFastPathKeyword(text);
    if (!match)
        co_return std::nullopt;
    auto running = m_fastPath->run(match->tool, match->args);
    const FastPathResult result = co_await running;
    // When there is no tail to strip, the full text is kept. The trace and the user get the same
    // stripped answer.
    QString answer = stripWriteConfirmTail(result.text).value_or(result.text);
    // This upload is awaited, unlike the one of an engine run, so the answer is returned only
    // after it has ended.
    if (m_traced && !sessionId.isEmpty()) {
        ExecutionTrace trace;
        trace.routingSource = QStringLiteral("fast_path");
        trace.sessionId = sessionId;
        trace.userInput = text;
        trace.executionTrace = Json::array({fastPathTraceEntry(match->tool, match->args, answer)});
        trace.planStatus = QStringLiteral("done");
        auto uploading = uploadExecutionTrace(std::move(trace));
        co_await uploading;
    }
    LocalRunResult fast = plainResult(std::move(answer), QStringLiteral("keyword"), QStringLiteral("fast_path"), traceId);
    fast.intent = match->tool;
    co_return fast;
}

// The trace holds copies of all it needs, so the caller may drop its outcome as soon as this
// returns. QCoro starts a task at once and lets it run on after its handle is gone.
void startRunTraceUpload(const QString &routingSource, const QString &userInput, const EngineRunOutcome &outcome)
{
    ExecutionTrace trace;
    trace.routingSource = routingSource;
    trace.sessionId = QStringLiteral("local-agent");
    trace.userInput = userInput;
    trace.executionTrace = outcome.trace;
    trace.planStatus = outcome.planStatus;
    trace.totalCredit = outcome.creditUsed;
    trace.totalIterations = outcome.iterations;
    auto uploading = uploadExecutionTrace(std::move(trace)); // not awaited
}

// Runs the rule classifier and the split for the log line alone: nothing is returned, so neither
// affects how the turn is routed. The confidence is printed with two decimals, 0.6 as 0.60.
void logLoopInput(const QString &text)
{
    const IntentClassification intent = RuleIntentClassifier::classify(text);
    const DecompositionPlan plan = planDecomposition(text);
    Logger::info(QStringLiteral("本地运行输入: intent=%1 confidence=%2 sub_goals=%3")
                     .arg(intent.intentId)
                     .arg(intent.confidence, 0, 'f', 2)
                     .arg(plan.subGoals.size()),
                 QStringLiteral("LocalAgent"));
}

} // namespace corvana
