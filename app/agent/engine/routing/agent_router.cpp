/*
 * Decides how a local turn is answered and keeps its state from outliving it. route sets up the
 * turn, lets handleMessage pick a path and then clears what the turn left on the router and
 * engine. handleMessage tries a prepared secondary run, an image run, a quick command, the model's
 * classification with its keyword fallback, and last the full loop. The router may be deleted or
 * its tenant switched during any wait, so coroutines hold a QPointer to it and test that before
 * touching members, while a shared Turn keeps the engine objects alive.
 */
#include "app/agent/engine/routing/agent_router.h"

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/routing/intent_answer.h"
#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/engine/tools/skill_suggestions.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/shared_vector_store.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/http/http_types.h"
#include "app/core/logger.h"
#include "app/core/telemetry_queue.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/seed_flag.h"
#include "app/data/local_db/tenant_scope.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <chrono>

namespace corvana {

namespace {

const QString notReadyText =
    QStringLiteral("本地数据尚未就绪：首次导入未完成或失败。请稍后重试，或退出后重新登录触发数据导入。");
const QString unsupportedText = QStringLiteral("该请求暂不支持本地执行，请换一种问法试试。");
const QString initFailedText = QStringLiteral("本地引擎初始化失败，请稍后重试。");
const QString noDirectModelText =
    QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。");
const QString unavailablePrefix = QStringLiteral("本地智能模式暂不可用：");
const QString unavailableRetryText = QStringLiteral("本地智能模式暂不可用，请稍后重试。");
const QString authFailedText = QStringLiteral("本地直连模型鉴权失败（401）：请到「模型设置 → 我的模型」检查 API Key。");
// Limits only the preview, which runs beside the turn, so the reply never waits for it.
constexpr std::chrono::milliseconds planPreviewLimit{8000};

QString errorText(std::exception_ptr error)
{
    const QString text = describeException(error);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// The turn does wait for its classification, so this bounds the delay before the loop starts. A
// timeout leads to the loop and not to the keyword fallback.
constexpr std::chrono::milliseconds classifyLimit{4000};

// A one-shot call that may answer after its time limit; the late answer is dropped.
class RawCallRace : public QObject
{
    Q_OBJECT
public:
    std::optional<ChatRawResult> result;

    // The result must be stored before the signal goes out, because the waiting coroutine reads it
    // as soon as it resumes.
    void finish(ChatRawResult answer)
    {
        result = std::move(answer);
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

// Takes its arguments by value, so the coroutine owns them and a late answer still finds a living
// race object. It relies on chatRawDetailed turning errors into a result: an exception would skip
// finish and leave the waiter to its time limit.
QCoro::Task<> askInto(QPointer<AgentRouter> router, QString prompt, int maxTokens,
                      std::shared_ptr<CancelToken> cancel, std::shared_ptr<RawCallRace> race)
{
    ChatRawResult answer{ChatRawFailure::noModelConfig, std::nullopt, std::nullopt};
    if (router) {
        auto asking = router->chatRawDetailed(std::move(prompt), maxTokens, std::move(cancel));
        answer = co_await asking;
    }
    race->finish(std::move(answer));
}

} // namespace

// Races one model call against `limit`. The call runs in askInto and reports through the race
// object, so this coroutine can return while the call is still unwinding.
QCoro::Task<ChatRawResult> chatRawWithin(QPointer<AgentRouter> router, QString prompt, int maxTokens,
                                         std::chrono::milliseconds limit, std::shared_ptr<CancelToken> stop)
{
    auto race = std::make_shared<RawCallRace>();
    // The call gets a token of its own, so a timeout cancels this call without stopping the turn.
    // The connection below carries a stop of the turn over to it.
    auto cancel = std::make_shared<CancelToken>();
    const QMetaObject::Connection following = cancelWith(stop, cancel);
    auto asking = askInto(router, std::move(prompt), maxTokens, cancel, race);
    // QCoro runs a task at once up to its first suspension, so the answer may already be here. The
    // signal would then have fired with nobody listening, and the wait would last the full limit.
    if (!race->result) {
        auto waiting = qCoro(race.get(), &RawCallRace::done, limit);
        co_await waiting;
    }
    QObject::disconnect(following);
    // The stored result decides, not how the wait ended, so an answer that arrived at the last
    // moment is still used.
    if (race->result)
        co_return *race->result;
    cancel->cancel();
    co_return ChatRawResult{ChatRawFailure::timeout, std::nullopt, std::nullopt};
}

namespace {

// Shows the plan only when the answer holds the marker the prompt asks for. A failure, a timeout
// or an answer without the marker ends silently, since the preview is an extra beside the real
// reply.
QCoro::Task<> runPlanPreview(QPointer<AgentRouter> router, QString prompt, std::function<void(const QString &)> onThinking,
                             std::shared_ptr<CancelToken> stop)
{
    auto asking = chatRawWithin(router, std::move(prompt), 200, planPreviewLimit, std::move(stop));
    const ChatRawResult answer = co_await asking;
    if (!answer.text || !answer.text->contains(QStringLiteral("【任务计划】")))
        co_return;
    onThinking(*answer.text);
}

// True once the turn must not go on: its router is gone, its caller moved on,
// or the space it started in is no longer the current one.
std::function<bool()> turnStopProbe(QPointer<AgentRouter> router, std::function<bool()> isStale,
                                    std::shared_ptr<TenantScope> scope)
{
    // An unset isStale or a null scope means that its condition cannot stop the turn. The lambda
    // holds the router weakly, so the probe may be called after the router is gone and then
    // returns true.
    return [router, isStale = std::move(isStale), scope = std::move(scope)] {
        return !router || (isStale && isStale()) || (scope && !scope->isCurrent());
    };
}

// A key that is missing or holds another type gives the fallback: an intent_id of 5 is read as if
// it were not there.
QString stringOr(const Json &map, const char *key, const QString &fallback)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? json::toQString(it->get<std::string>()) : fallback;
}

// The record is taken by value, so it lives in this coroutine's frame for as long as the queue's
// task is awaited.
QCoro::Task<> enqueueTelemetry(AgentRunTelemetry record)
{
    co_await TelemetryQueue::enqueue(record);
}

} // namespace

// The state of one route call, passed between its coroutines as a shared pointer so that it
// survives the router's deletion.
struct AgentRouter::Turn
{
    AgentTurn in;
    QElapsedTimer stopwatch;
    std::optional<PartnerConfig> config;
    // Fired when the router is deleted while the turn runs: the model call in
    // flight is cancelled and the turn ends on its cancellation path.
    std::shared_ptr<CancelToken> stop = std::make_shared<CancelToken>();
    // What the turn runs on, kept until it has unwound.
    std::shared_ptr<FastPathExecutor> fastPath;
    // The runner holds raw pointers to the executor and the engine, so the three are kept
    // together. Members are destroyed in reverse order, which lets the runner go first.
    std::shared_ptr<ReactEngine> engine;
    std::shared_ptr<LocalAgentRunner> runner;

    // A turn without the callback never counts as stale.
    [[nodiscard]] bool stale() const { return in.isStale && in.isStale(); }
};

// The image list is created once and shared with the engine that makeEngine builds. A turn must
// therefore change the list's content and not replace the pointer, or the engine would go on
// reading the old list.
AgentRouter::AgentRouter(bool traceUploader, PartnerConfigLoader partnerConfigLoader, QObject *parent)
    : QObject(parent)
    , m_images(std::make_shared<QStringList>())
    , m_traced(traceUploader)
    , m_partnerConfigLoader(std::move(partnerConfigLoader))
{
}

// The weak pointer gives a token only while a turn still holds it. The token is also the timer's
// context object, so Qt drops the queued call if the token is destroyed first, and the raw pointer
// is not used after its end.
AgentRouter::~AgentRouter()
{
    // Queued: the cancellation resumes the turn's awaits, which must not run
    // inside this destructor or the one of the widget that owns the router.
    if (const std::shared_ptr<CancelToken> stop = m_turnStop.lock())
        QTimer::singleShot(0, stop.get(), [raw = stop.get()] { raw->cancel(); });
}

// Made at the first call, without trace upload and without a partner loader, so loadPartnerConfig
// finds no configuration for any partner here.
AgentRouter &AgentRouter::instance()
{
    static AgentRouter router(false, {});
    return router;
}

// Only stores the request; the next route call runs it in place of the normal routing. The slot
// holds one request, so a later prepare call replaces an earlier one.
void AgentRouter::prepareResumeAfterConfirm(QString userTask, Json result, QString tool)
{
    m_pendingSecondary = SecondaryRunRequest{QStringLiteral("react_loop"),
                                             ResumeState{std::move(tool), std::move(result), std::move(userTask)}};
}

// Uses the same slot as prepareResumeAfterConfirm but without a resume state, so the engine starts
// a fresh run on the turn's text.
void AgentRouter::preparePlanExecution()
{
    m_pendingSecondary = SecondaryRunRequest{QStringLiteral("plan_exec"), std::nullopt};
}

// Holds for one turn: route clears the callback when it ends, so it has to be set again before the
// next one.
void AgentRouter::setObservationCallback(std::function<void(const QString &, const QString &)> callback)
{
    m_observationCallback = std::move(callback);
}

QCoro::Task<std::optional<LocalAgentReply>> AgentRouter::route(AgentTurn input)
{
    QPointer<AgentRouter> self(this);
    auto turn = std::make_shared<Turn>();
    turn->in = std::move(input);
    // The router keeps only a weak reference, so the token lives as long as its turn and the
    // destructor can tell whether one is still running.
    m_turnStop = turn->stop;
    *m_images = turn->in.images;
    // The space is not captured yet, hence the null scope. armEngine replaces this probe with one
    // that also checks the space.
    if (m_engine)
        m_engine->cancelProbe = turnStopProbe(self, turn->in.isStale, nullptr);
    if (!turn->in.partnerId)
        turn->in.partnerId = QStringLiteral("default");

    std::optional<LocalAgentReply> reply;
    // The exception is held back so that the cleanup below runs for a failed turn as well, and is
    // rethrown after it.
    std::exception_ptr failure;
    try {
        auto handling = handleMessage(turn);
        reply = co_await handling;
    } catch (...) {
        failure = std::current_exception();
    }
    // A turn whose router went or whose space was switched leaves nothing
    // behind. Per-turn state never outlives its turn, also after a failure.
    bool stopped = !self;
    if (self) {
        // Must be read before m_scope is reset below, or a switched space would go unnoticed and
        // the reply would be written to the history.
        stopped = m_scope && !m_scope->isCurrent();
        m_images->clear();
        if (m_engine)
            m_engine->cancelProbe = {};
        m_observationCallback = {};
        // Dropped even when the turn ended before it reached the request, for example because
        // local data was not ready. A prepared run thus cannot slip into a later, unrelated turn.
        m_pendingSecondary.reset();
        m_scope.reset();
        if (m_fastPath)
            m_fastPath->setScope(nullptr);
        if (m_engine) {
            m_engine->wiring.scope.reset();
            m_engine->wiring.stop.reset();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    // From here on only the turn and local values are used, no members, because the router may be
    // deleted while the history is being written.
    if (reply && !stopped && !turn->stale()) {
        const QString partnerId = *turn->in.partnerId;
        if (turn->in.persistHistory)
            co_await appendLocalChatHistory(partnerId, turn->in.text, reply->text);
        auto touching = touchPartner(partnerId); // not awaited: a heartbeat never holds up the reply
    }
    co_return reply;
}

// Tries the paths from the most specific to the most general, and the first that applies gives the
// reply. An empty optional means that there is no local answer: local mode is off, or the router
// was deleted on the way.
QCoro::Task<std::optional<LocalAgentReply>> AgentRouter::handleMessage(std::shared_ptr<Turn> turn)
{
    QPointer<AgentRouter> self(this);
    if (!isLocalAgentMode())
        co_return std::nullopt;
    // Has to come before the scope is captured and anything is built, so that no engine of the
    // former tenant serves this turn.
    resetOnTenantSwitch();
    turn->stopwatch.start();
    // The turn's tool calls belong to the space it started in.
    auto capturing = TenantScope::capture();
    std::optional<TenantScope> scope = co_await capturing;
    if (!self)
        co_return std::nullopt;
    if (scope)
        m_scope = std::make_shared<TenantScope>(*scope);

    // Without a scope the database is null, and hasLocalClients then asks the current one.
    std::shared_ptr<LocalDatabase> database = m_scope ? m_scope->database() : nullptr;
    const bool ready = co_await hasLocalClients(std::move(database));
    if (!self)
        co_return std::nullopt;
    if (!ready)
        co_return LocalAgentReply::unavailable(notReadyText);

    // Loaded ahead of the branches, because the route policy, the fast-path executor and the
    // engine wiring all read turn->config.
    auto loading = loadPartnerConfig(*turn->in.partnerId);
    turn->config = co_await loading;
    if (!self)
        co_return std::nullopt;

    // Checked before images and quick commands: a confirmed write or an approved plan must go on
    // even when the new text would match another route.
    if (m_pendingSecondary) {
        const SecondaryRunRequest request = *m_pendingSecondary;
        auto running = runSecondary(turn, request);
        const LocalAgentReply secondary = co_await running;
        co_return secondary;
    }
    // An image turn skips the quick commands and the classification, since both look at the text
    // alone.
    if (!m_images->isEmpty()) {
        auto running = visionDirectRun(turn);
        const LocalAgentReply vision = co_await running;
        co_return vision;
    }

    // The executor is made apart from the engine, so a quick command can be answered without
    // building one.
    if (!m_fastPath)
        m_fastPath = makeFastPathExecutor(toolExecutor());
    // The executor outlives the turn, so partner and space are set anew each time. Without this,
    // it would go on working with the values of the turn before.
    m_fastPath->setPartnerConfig(turn->config);
    m_fastPath->setScope(m_scope);
    armEngine(*turn);

    // A matched quick command ends here either way: when its tool is unsupported, the turn is
    // refused and does not go on to the model. Text that matches no phrase, or whose route the
    // policy rejects, continues below.
    if (turn->in.quickCommand) {
        const std::optional<FastPathRoute> quick = applyPartnerPolicy(quickCommandRoute(turn->in.text), turn->config);
        if (quick) {
            try {
                auto running = runFastPath(turn, *quick, QStringLiteral("local_fast_path"), QStringLiteral("fast_path"),
                                           QStringLiteral("fast_path"));
                const LocalAgentReply fast = co_await running;
                co_return fast;
            } catch (const FastPathUnsupported &) {
                Logger::debug(QStringLiteral("AgentRouter: 本地 Fast Path 工具不支持: ") + quick->tool);
            }
            co_return LocalAgentReply::unavailable(unsupportedText);
        }
    }

    try {
        auto initialising = initEngine();
        co_await initialising;
    } catch (...) {
        Logger::debug(QStringLiteral("AgentRouter: 本地引擎初始化失败: ") + errorText(std::current_exception()));
        co_return LocalAgentReply::unavailable(initFailedText);
    }
    if (!self)
        co_return std::nullopt;
    // The engine made on this turn gets the stop probe too.
    armEngine(*turn);

    // A plan is the model's work: no fast path or preview answers it.
    if (!turn->in.instruction.isEmpty()) {
        wireEngine(*turn, true, true);
        auto planning = runMain(turn);
        const LocalAgentReply planned = co_await planning;
        co_return planned;
    }

    auto classifying = classifyIntent(turn->in.text);
    const IntentClassifyResult classified = co_await classifying;
    if (!self)
        co_return std::nullopt;

    // True only when there was no model to ask or it could not be reached. A timeout, an HTTP
    // error or unreadable output leaves it false, and such a turn goes to the loop rather than to
    // the keywords.
    const bool noClassifier = !classified.map
                              && (!classified.failure || *classified.failure == ChatRawFailure::noModelConfig
                                  || *classified.failure == ChatRawFailure::connectionFailed);
    if (noClassifier) {
        const std::optional<FastPathRoute> fallback =
            applyPartnerPolicy(keywordFallbackRoute(turn->in.text), turn->config);
        if (fallback) {
            bool unsupported = false;
            try {
                auto running = runFastPath(turn, *fallback, QStringLiteral("local_fast_path"),
                                           QStringLiteral("fast_path"), QStringLiteral("fast_path"));
                const LocalAgentReply fast = co_await running;
                co_return fast;
            } catch (const FastPathUnsupported &) {
                unsupported = true;
            }
            if (unsupported)
                co_return LocalAgentReply::unavailable(unsupportedText);
        }
    }

    QString intent;
    if (classified.map) {
        const auto intentIt = classified.map->find("intent");
        if (intentIt != classified.map->end() && intentIt->is_string())
            intent = json::toQString(intentIt->get<std::string>());
    }
    // The size counts UTF-16 units, so a complex request of 9 characters gets no preview and one
    // of 10 does. It is started without waiting, and the turn goes on at once.
    if ((!classified.map || intent == u"complex") && turn->in.text.size() >= 10)
        startPlanPreview(*turn);

    if (classified.map) {
        const Json &map = *classified.map;
        const auto confidenceIt = map.find("confidence");
        // A confidence that is missing or not a number counts as 0.0, which keeps the semantic
        // route out.
        const double confidence =
            confidenceIt != map.end() && confidenceIt->is_number() ? confidenceIt->get<double>() : 0.0;
        const auto extractIt = map.find("extract");
        const Json extract = extractIt != map.end() && extractIt->is_object() ? *extractIt : Json::object();
        const std::optional<FastPathRoute> semantic = applyPartnerPolicy(semanticRoute(intent, extract), turn->config);
        // The bound is inclusive: client_list at 0.6 runs its tool directly, at 0.55 it goes to
        // the loop. Unlike a quick command, an unsupported tool here is only logged and the loop
        // takes over.
        if (semantic && confidence >= 0.6) {
            try {
                auto running = runFastPath(turn, *semantic, QStringLiteral("local_semantic_route"), std::nullopt,
                                           QStringLiteral("semantic_route"));
                const LocalAgentReply routed = co_await running;
                co_return routed;
            } catch (const FastPathUnsupported &) {
                Logger::debug(QStringLiteral("AgentRouter: 语义路由工具本地不支持: ") + semantic->tool);
            }
        }
    }
    if (!self)
        co_return std::nullopt;

    // Done right before the run, since the loop takes its callbacks from the wiring when it
    // starts.
    wireEngine(*turn, true, true);
    auto running = runMain(turn);
    const LocalAgentReply main = co_await running;
    co_return main;
}

// FastPathUnsupported leaves at the first wait, before the record is made, so a refused tool adds
// no telemetry and the caller is free to choose another path.
QCoro::Task<LocalAgentReply> AgentRouter::runFastPath(std::shared_ptr<Turn> turn, FastPathRoute route,
                                                      QString telemetryRoute, std::optional<QString> finishReason,
                                                      QString kind)
{
    auto running = m_fastPath->run(route.tool, route.args);
    const FastPathResult result = co_await running;
    AgentRunTelemetry record;
    record.durationMs = turn->stopwatch.elapsed();
    record.intentId = route.intentLabel;
    record.route = telemetryRoute;
    record.finishReason = finishReason;
    co_await enqueueTelemetry(std::move(record));
    co_return LocalAgentReply{result.text, kind, std::nullopt};
}

// Runs the turn through the run layer, at most twice. Every outcome but FastPathUnsupported
// returns within its own attempt.
QCoro::Task<LocalAgentReply> AgentRouter::runMain(std::shared_ptr<Turn> turn)
{
    QPointer<AgentRouter> self(this);
    logLoopInput(turn->in.text);
    bool skip = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<RunnerView> result;
        bool unsupported = false;
        std::optional<QString> llmMessage;
        try {
            auto running = m_runner->run(turn->in.text, QStringLiteral("local-agent"), turn->in.history,
                                         turn->in.quickCommand, skip, turn->in.instruction);
            result = (co_await running).routerView();
        } catch (const FastPathUnsupported &) {
            unsupported = true;
        } catch (const LlmException &e) {
            llmMessage = e.message();
        }
        // Must precede the branches below, which read m_engine and other members of a router that
        // may have been deleted during the run.
        if (!self)
            co_return LocalAgentReply::unavailable(unavailableRetryText);
        if (llmMessage) {
            Logger::debug(QStringLiteral("AgentRouter: 本地 LLM 不可用: ") + *llmMessage);
            co_return LocalAgentReply::unavailable(unavailablePrefix + *llmMessage);
        }
        if (unsupported) {
            skip = true; // the second run leaves out its keyword fast path
            continue;
        }
        // runReact turns a failed build into a degraded answer instead of an exception, so the
        // flags are the only sign of it here. They are read before the reply, to replace its
        // general text with the actual cause.
        if (m_engine->lastBuildFailed)
            co_return LocalAgentReply::unavailable(noDirectModelText);
        if (m_engine->lastBuildBroken)
            co_return LocalAgentReply::unavailable(initFailedText);
        const QString intent = result->intent.value_or(result->source);
        co_await enqueueRunTelemetry(*turn, intent, result->iterations, result->status);
        co_return replyFor(result->status, result->text, result->data, true);
    }
    // Reached only when both attempts reported an unsupported tool.
    co_return LocalAgentReply::unavailable(unsupportedText);
}

// Runs the engine directly, past the run layer, for image and secondary turns. The result holds
// either an outcome or a refusal, so a caller that finds no refusal may dereference the outcome.
QCoro::Task<AgentRouter::EngineTurn> AgentRouter::runEngineTurn(std::shared_ptr<Turn> turn, EngineRunRequest request,
                                                                 QString what, bool withAnswer)
{
    QPointer<AgentRouter> self(this);
    EngineTurn result;
    // These turns branch off before handleMessage builds the engine, so it is built here if
    // needed.
    try {
        auto initialising = initEngine();
        co_await initialising;
    } catch (...) {
        Logger::debug(QStringLiteral("AgentRouter: 本地引擎初始化失败: ") + errorText(std::current_exception()));
        result.refusal = LocalAgentReply::unavailable(initFailedText);
        co_return result;
    }
    if (!self) {
        result.refusal = LocalAgentReply::unavailable(unavailableRetryText);
        co_return result;
    }
    // The engine made on this turn gets the stop probe too.
    armEngine(*turn);
    // The observation callback goes along also on an image turn: its tool rows
    // mark their failures like any other.
    wireEngine(*turn, true, withAnswer);

    // The two kinds of failure are kept apart, because only the message of an LlmException is
    // shown to the user; other errors go to the log alone.
    std::optional<QString> llmMessage;
    QString otherError;
    try {
        auto running = m_engine->runTurn(std::move(request));
        result.outcome = co_await running;
    } catch (const LlmException &e) {
        llmMessage = e.message();
    } catch (...) {
        otherError = errorText(std::current_exception());
    }
    // The order matters. A deleted router comes first, as the other branches read m_engine. A
    // broken build comes before the general model error, so an LlmException thrown by it is
    // reported as a failed start and not as an unavailable model.
    if (!self) {
        result.outcome.reset();
        result.refusal = LocalAgentReply::unavailable(unavailableRetryText);
    } else if (llmMessage && m_engine->lastBuildFailed) {
        result.refusal = LocalAgentReply::unavailable(noDirectModelText);
    } else if (!result.outcome && m_engine->lastBuildBroken) {
        Logger::debug(QStringLiteral("AgentRouter: ") + what + QStringLiteral(" 本地引擎初始化失败: ")
                      + llmMessage.value_or(otherError));
        result.refusal = LocalAgentReply::unavailable(initFailedText);
    } else if (llmMessage) {
        Logger::debug(QStringLiteral("AgentRouter: ") + what + QStringLiteral(" ReAct LLM 不可用: ") + *llmMessage);
        result.refusal = LocalAgentReply::unavailable(unavailablePrefix + *llmMessage);
    } else if (!result.outcome) {
        Logger::debug(QStringLiteral("AgentRouter: ") + what + QStringLiteral(" ReAct 异常: ") + otherError);
        result.refusal = LocalAgentReply::unavailable(unavailableRetryText);
    }
    co_return result;
}

// Sends the turn straight to the engine, which reads the images from the shared list and not from
// this request. The reply carries no skill suggestions.
QCoro::Task<LocalAgentReply> AgentRouter::visionDirectRun(std::shared_ptr<Turn> turn)
{
    EngineRunRequest request;
    // An image sent without words still needs a user message, so a fixed note stands in for blank
    // text.
    request.text = turn->in.text.trimmed().isEmpty() ? QStringLiteral("[用户发送了图片]") : turn->in.text;
    request.sessionId = QStringLiteral("local-agent");
    request.history = turn->in.history;
    request.maxIterations = 8;
    auto running = runEngineTurn(turn, std::move(request), QStringLiteral("带图直达"), true);
    const EngineTurn result = co_await running;
    if (result.refusal)
        co_return *result.refusal;
    const QString intent = stringOr(result.outcome->data, "intent_id", QStringLiteral("vision_direct"));
    co_await enqueueRunTelemetry(*turn, intent, result.outcome->iterations, result.outcome->status);
    co_return replyFor(result.outcome->status, result.outcome->text, result.outcome->data, false);
}

// Continues after a confirmed write or runs an approved plan, depending on whether a resume state
// is present. The answer callback is left out, so the text arrives only with the reply.
QCoro::Task<LocalAgentReply> AgentRouter::runSecondary(std::shared_ptr<Turn> turn, SecondaryRunRequest secondary)
{
    EngineRunRequest request;
    request.text = turn->in.text;
    request.sessionId = QStringLiteral("local-agent");
    request.history = turn->in.history;
    request.maxIterations = 8;
    request.resumeState = secondary.resumeState;
    auto running = runEngineTurn(turn, std::move(request), QStringLiteral("次级本地运行"), false);
    const EngineTurn result = co_await running;
    if (result.refusal)
        co_return *result.refusal;
    // A stopped turn leaves no trace, as in the run layer.
    const bool stopped = turn->engine && turn->engine->cancelProbe && turn->engine->cancelProbe();
    // An engine run started here does not pass through runReact, so its trace has to be uploaded
    // at this point.
    if (m_traced && !stopped)
        startRunTraceUpload(secondary.source, turn->in.text, *result.outcome);
    const QString intent = stringOr(result.outcome->data, "intent_id", secondary.source);
    co_await enqueueRunTelemetry(*turn, intent, result.outcome->iterations, result.outcome->status);
    co_return replyFor(result.outcome->status, result.outcome->text, result.outcome->data, true);
}

// Reads route, model and protocol from m_engine, so the caller must know that the router still
// lives. The record is complete before the wait, and `turn` is not used after it.
QCoro::Task<> AgentRouter::enqueueRunTelemetry(const Turn &turn, std::optional<QString> intent, qint64 iterations,
                                               QString finishReason)
{
    AgentRunTelemetry record;
    record.durationMs = turn.stopwatch.elapsed();
    record.intentId = std::move(intent);
    record.route = m_engine->route;
    record.modelId = m_engine->modelId;
    record.modelProtocol = m_engine->protocol;
    record.iterations = iterations;
    record.finishReason = std::move(finishReason);
    co_await enqueueTelemetry(std::move(record));
}

// Separates answers from model errors. A status of "failed" counts as an error only with a
// statusCode in the data; without one the text is shown as a normal reply that keeps its status.
LocalAgentReply AgentRouter::replyFor(const QString &status, const QString &text, const std::optional<Json> &data,
                                      bool withSuggestions)
{
    const bool withCode = data && data->is_object() && data->contains("statusCode");
    if (status != u"llm_error" && (status != u"failed" || !withCode)) {
        if (!withSuggestions)
            return LocalAgentReply{text, status, data};
        // Suggestions go into a copy, so the run's own data stays unchanged. Data that is still
        // empty after this is returned as none, so an empty object coming in does not come out as
        // one.
        Json copy = data && data->is_object() ? *data : Json::object();
        const Json suggestions = skillSuggestions();
        if (suggestions.is_array() && !suggestions.empty())
            copy["skill_suggestions"] = suggestions;
        return LocalAgentReply{text, status, copy.empty() ? std::nullopt : std::optional<Json>(copy)};
    }
    if (withCode) {
        const Json &code = data->at("statusCode");
        // Only the integer 401 gives the hint about the key; a string "401" or any other code
        // falls through to the run's own text.
        if (code.is_number_integer() && code.get<qint64>() == 401)
            return LocalAgentReply::unavailable(authFailedText);
    }
    return LocalAgentReply::unavailable(text);
}

// Needs an existing engine, so initEngine has to run first. Every field is overwritten, null ones
// included, so that no callback of an earlier turn survives.
void AgentRouter::wireEngine(const Turn &turn, bool withObservation, bool withAnswer)
{
    EngineTurnWiring &w = m_engine->wiring;
    w.onThinking = turn.in.onThinking;
    w.onThinkingDelta = turn.in.onThinkingDelta;
    w.onToolCall = turn.in.onToolCall;
    w.onObservation = withObservation ? m_observationCallback : nullptr;
    w.onAnswer = withAnswer ? turn.in.onAnswer : nullptr;
    w.partnerConfig = turn.config;
    w.scope = m_scope;
    w.stop = turn.stop;
}

// Called again after the engine is built, since the first call of a new tenant finds no engine or
// runner yet. The copies keep the objects alive if a tenant switch resets the router's members
// during the turn.
void AgentRouter::armEngine(Turn &turn)
{
    turn.fastPath = m_fastPath;
    turn.engine = m_engine;
    turn.runner = m_runner;
    if (m_engine)
        m_engine->cancelProbe = turnStopProbe(QPointer<AgentRouter>(this), turn.in.isStale, m_scope);
}

void AgentRouter::startPlanPreview(const Turn &turn)
{
    // Nobody to show it to: the answer would be thrown away after its request.
    if (!turn.in.onThinking)
        return;
    const QString prompt = QStringLiteral("用户任务：\"") + turn.in.text
                           + QStringLiteral("\"\n用 3-5 行给出执行计划，每行一步（做什么+用什么工具），不要编号外的任何解释。"
                                            "第一行以【任务计划】开头。");
    // Not awaited: the preview runs beside the loop and takes copies of the prompt and the
    // callback. The turn's stop token cancels its model call when the router goes.
    auto previewing = runPlanPreview(QPointer<AgentRouter>(this), prompt, turn.in.onThinking, turn.stop);
}

// No loader, an empty id and "default" all mean that there is no configuration. A loader that
// throws is logged and treated the same way, so a broken partner does not end the turn.
QCoro::Task<std::optional<PartnerConfig>> AgentRouter::loadPartnerConfig(QString partnerId)
{
    if (!m_partnerConfigLoader || partnerId.isEmpty() || partnerId == u"default")
        co_return std::nullopt;
    try {
        auto loading = m_partnerConfigLoader(partnerId);
        std::optional<PartnerConfig> config = co_await loading;
        co_return config;
    } catch (...) {
        Json data = Json::object();
        data["partner_id"] = json::toStd(partnerId);
        data["error"] = json::toStd(errorText(std::current_exception()));
        Logger::warning(QStringLiteral("搭档配置解析失败，按未配置处理（同云端 Partner load failed 语义）"),
                        QStringLiteral("LocalAgent"), data);
    }
    co_return std::nullopt;
}

// Returns the refusal text, so an empty optional means that the tool is allowed. That is also the
// result for a partner without a configuration.
QCoro::Task<std::optional<QString>> AgentRouter::isToolAllowedForPartner(QString partnerId, QString tool)
{
    auto loading = loadPartnerConfig(partnerId);
    const std::optional<PartnerConfig> config = co_await loading;
    if (config && !isToolAllowed(*config, tool))
        co_return partnerToolDeniedNotice(tool);
    co_return std::nullopt;
}

QCoro::Task<QString> AgentRouter::undoLastWrite()
{
    co_return co_await toolExecutor()->undoLast();
}

void AgentRouter::clearUndo()
{
    toolExecutor()->clearUndo();
}

void AgentRouter::resetOnTenantSwitch()
{
    QString key = LocalDatabase::currentTenantKey();
    if (key.isEmpty())
        key = QStringLiteral("default");
    // m_tenantKey is unset before the first turn, so that turn passes this test as well and resets
    // members that are still empty.
    if (m_tenantKey == key)
        return;
    const QString old = m_tenantKey.value_or(QStringLiteral("null"));
    m_tenantKey = key;
    // The runner goes first because it points at the other two without owning them. A turn still
    // running holds its own shared pointers and finishes on the old objects.
    m_runner.reset();
    m_engine.reset();
    m_fastPath.reset();
    // Only the cached pointer is dropped, as the router does not own the executor; toolExecutor
    // fetches it again when needed.
    m_toolExecutor = nullptr;
    Logger::debug(QStringLiteral("AgentRouter: 租户上下文切换 ") + old + QStringLiteral(" → ") + key);
}

// Builds what is missing and may be called any number of times. If a step throws, the parts made
// so far are kept and the next call goes on from there, since the runner is set last.
QCoro::Task<LocalAgentRunner *> AgentRouter::initEngine()
{
    if (m_runner)
        co_return m_runner.get();
    // Image and secondary turns arrive here before handleMessage has made an executor.
    if (!m_fastPath)
        m_fastPath = makeFastPathExecutor(toolExecutor());
    if (!m_engine)
        m_engine = makeEngine();
    m_runner = makeRunner(m_fastPath.get(), m_engine.get());
    co_return m_runner.get();
}

QString chatRawFailureText(ChatRawFailure failure)
{
    // The switch has no default, so a compiler can warn when a new enumerator is not handled. A
    // value outside the enumeration also ends at the unknown text.
    switch (failure) {
    case ChatRawFailure::noModelConfig: return QStringLiteral("ChatRawFailure.noModelConfig");
    case ChatRawFailure::connectionFailed: return QStringLiteral("ChatRawFailure.connectionFailed");
    case ChatRawFailure::timeout: return QStringLiteral("ChatRawFailure.timeout");
    case ChatRawFailure::httpError: return QStringLiteral("ChatRawFailure.httpError");
    case ChatRawFailure::emptyResponse: return QStringLiteral("ChatRawFailure.emptyResponse");
    case ChatRawFailure::invalidOutput: return QStringLiteral("ChatRawFailure.invalidOutput");
    case ChatRawFailure::unknown: break;
    }
    return QStringLiteral("ChatRawFailure.unknown");
}

// The keys asked for here are the ones handleMessage reads: intent, confidence and extract. The
// rule that an unsure answer stays at or below 0.5 works with the 0.6 bound there, so such a turn
// goes to the loop. A change to one needs a look at the other.
QString intentClassificationPrompt(const QString &text)
{
    const QStringList lines{
        QStringLiteral("可用意图（intent 取值）："),
        QStringLiteral("- search_clients：按名称/公司名搜索特定客户。需 extract：{\"query\":\"搜索词\"}；若按行业筛选则 "
                       "{\"industry\":\"行业\"}（行业枚举：制造业/互联网/零售/医疗/金融/教育/地产/物流/电商）"),
        QStringLiteral("- client_list：列出全部客户（无特定搜索目标）"),
        QStringLiteral("- followup_reminders：待跟进/逾期跟进提醒清单"),
        QStringLiteral("- followup_list：查看跟进记录列表"),
        QStringLiteral("- sales_stats：销售统计/漏斗/业绩数据查询"),
        QStringLiteral("- complex：复杂分析、多步任务、组合请求、写操作（记录跟进/改阶段/建客户）、或需要推理的任务"),
        QStringLiteral("- chitchat：与销售工作无关的闲聊/域外问题"),
        QString(),
        QStringLiteral("用户输入：\"") + text + u'"',
        QString(),
        QStringLiteral("请只输出一行 JSON，不要解释："),
        QStringLiteral("{\"intent\":\"...\",\"confidence\":0.0,\"extract\":{}}"),
        QStringLiteral("规则：仅 search_clients 填 extract（query 与 industry 二选一）；无法确定时 intent 填 complex 且 "
                       "confidence ≤ 0.5。"),
    };
    return lines.join(u'\n');
}

// Returns the cached client while its key still holds, else resolves a new one. A null result
// covers no engine, a failed resolution and a client without a key, and chatRawDetailed reports
// all of these as noModelConfig.
QCoro::Task<std::shared_ptr<LlmClient>> AgentRouter::resolveChatClient()
{
    QPointer<AgentRouter> self(this);
    // Held: a tenant switch or the router's end may drop the engine during the call.
    const std::shared_ptr<ReactEngine> engine = m_engine;
    if (!engine)
        co_return std::shared_ptr<LlmClient>();
    auto keying = engine->currentClientKey();
    // Taken before the resolution, so if the settings change meanwhile, the client is stored under
    // the older key and the next call resolves again.
    const ChatClientKey key = co_await keying;
    // A saved setting since (a model change) or a login coming or going
    // resolves anew, so the turn's classification goes to the model its loop uses.
    if (engine->client && engine->clientKey == key) {
        std::shared_ptr<LlmClient> cached = engine->client;
        co_return cached;
    }
    LlmRoute route = engine->llmRoute;
    LlmRouteFacts facts;
    std::shared_ptr<LlmClient> client;
    try {
        auto resolving = route.resolveClient(facts);
        client = co_await resolving;
    } catch (...) {
        co_return std::shared_ptr<LlmClient>();
    }
    if (!client || client->config().apiKey.isEmpty())
        co_return std::shared_ptr<LlmClient>();
    // After a tenant switch or the router's end the result is not stored, but the caller still
    // gets the client for its one call.
    if (self && m_engine == engine) {
        // These three are what enqueueRunTelemetry later reports for the turn.
        engine->route = facts.routeKind;
        engine->modelId = facts.model;
        engine->protocol = facts.protocol;
        engine->client = client;
        engine->clientKey = key;
    }
    co_return client;
}

// Sets either a failure or a text, never both, and lets no exception from the resolution or the
// call through. chatRawWithin depends on that, because its wait ends early only when a result
// arrives.
QCoro::Task<ChatRawResult> AgentRouter::chatRawDetailed(QString prompt, int maxTokens,
                                                        std::shared_ptr<CancelToken> cancel)
{
    try {
        auto resolving = resolveChatClient();
        const std::shared_ptr<LlmClient> client = co_await resolving;
        if (!client)
            co_return ChatRawResult{ChatRawFailure::noModelConfig, std::nullopt, std::nullopt};
        Json messages = Json::array({{{"role", "user"}, {"content", json::toStd(prompt)}}});
        LlmChatRequest request(maxTokens, std::move(messages));
        request.temperature = 0.3;
        request.cancelToken = std::move(cancel);
        auto chatting = client->chat(std::move(request));
        const LlmChatResult answer = co_await chatting;
        // Trimmed first, so an answer of nothing but blanks counts as empty and not as text.
        const QString content = answer.content.value_or(QString()).trimmed();
        if (content.isEmpty())
            co_return ChatRawResult{ChatRawFailure::emptyResponse, std::nullopt, std::nullopt};
        co_return ChatRawResult{std::nullopt, std::nullopt, content};
    } catch (const LlmException &e) {
        // retryable is tested first, so a retryable 408 becomes connectionFailed and not timeout.
        // The difference shows in handleMessage, where connectionFailed opens the keyword fallback
        // and timeout does not.
        const ChatRawFailure failure = e.retryable()             ? ChatRawFailure::connectionFailed
                                       : e.statusCode() == 408 ? ChatRawFailure::timeout
                                                               : ChatRawFailure::httpError;
        co_return ChatRawResult{failure, e.statusCode(), std::nullopt};
    } catch (const HttpError &e) {
        switch (e.kind()) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
            co_return ChatRawResult{ChatRawFailure::timeout, std::nullopt, std::nullopt};
        case HttpErrorKind::connectionError:
            Logger::debug(QStringLiteral("chatRaw 连接失败: ") + e.toString());
            co_return ChatRawResult{ChatRawFailure::connectionFailed, std::nullopt, std::nullopt};
        // Other kinds leave the switch and end at the unknown result below.
        default:
            Logger::debug(QStringLiteral("chatRaw 调用失败: ") + e.toString());
            break;
        }
    } catch (...) {
        Logger::debug(QStringLiteral("chatRaw 调用失败: ") + errorText(std::current_exception()));
    }
    co_return ChatRawResult{ChatRawFailure::unknown, std::nullopt, std::nullopt};
}

// Drops the reason: a caller that must tell a timeout from a missing model needs chatRawDetailed.
QCoro::Task<std::optional<QString>> AgentRouter::chatRaw(QString prompt, int maxTokens)
{
    auto asking = chatRawDetailed(std::move(prompt), maxTokens);
    const ChatRawResult result = co_await asking;
    co_return result.text;
}

// Sets either the map or the failure, which handleMessage uses to choose between semantic route,
// keyword fallback and loop. The turn's token is passed along, so the router's end cancels the
// request.
QCoro::Task<IntentClassifyResult> AgentRouter::classifyIntent(QString text)
{
    auto asking = chatRawWithin(QPointer<AgentRouter>(this), intentClassificationPrompt(text), 60, classifyLimit,
                                m_turnStop.lock());
    const ChatRawResult raw = co_await asking;
    if (!raw.text)
        co_return IntentClassifyResult{std::nullopt, raw.failure.value_or(ChatRawFailure::unknown)};
    std::optional<Json> map = parseIntentAnswer(*raw.text);
    // The model did answer, so this is invalidOutput and the turn goes to the loop, not to the
    // keyword fallback.
    if (!map)
        co_return IntentClassifyResult{std::nullopt, ChatRawFailure::invalidOutput};
    co_return IntentClassifyResult{std::move(map), std::nullopt};
}

std::optional<FastPathRoute> AgentRouter::quickCommandRoute(const QString &text)
{
    return matchQuickCommandPhrase(text);
}

std::optional<FastPathRoute> AgentRouter::keywordFallbackRoute(const QString &text)
{
    return matchKeywordFallback(text);
}

std::optional<FastPathRoute> AgentRouter::semanticRoute(const QString &intent, const Json &extract)
{
    return resolveSemanticRoute(intent, extract);
}

std::unique_ptr<FastPathExecutor> AgentRouter::makeFastPathExecutor(LocalToolExecutor *executor)
{
    return std::make_unique<FastPathExecutor>(executor);
}

// Passes the router's own image list, so the images route fills in for a turn reach the engine
// without another call.
std::unique_ptr<ReactEngine> AgentRouter::makeEngine()
{
    return std::make_unique<ReactEngine>(&sharedVectorStore, m_images, toolExecutor());
}

// The runner gets plain pointers, so both objects must outlive it; the router and each turn hold
// shared ownership of all three.
std::unique_ptr<LocalAgentRunner> AgentRouter::makeRunner(FastPathExecutor *fastPath, ReactEngine *engine)
{
    return std::make_unique<LocalAgentRunner>(fastPath, engine, m_traced);
}

Json AgentRouter::skillSuggestions()
{
    return skillSuggestionLookup(*toolExecutor());
}

void AgentRouter::resetSkillMissCounts()
{
    toolExecutor()->resetSkillMissCounts();
}

// Looked up at first use and again after a tenant switch, which clears the pointer.
LocalToolExecutor *AgentRouter::toolExecutor()
{
    if (!m_toolExecutor)
        m_toolExecutor = &LocalToolExecutor::instance();
    return m_toolExecutor;
}

// Tells whether the local data can serve a turn. One client is enough; with none, or when the
// count fails, the import flag decides, so a space that was imported but has no clients yet is
// still ready.
QCoro::Task<bool> hasLocalClients(std::shared_ptr<LocalDatabase> db)
{
    // Asked on every turn: a count, not a page of clients with their contacts.
    try {
        const auto database = db ? std::move(db) : LocalDatabase::current();
        auto counting = database->count(LocalClientsTable::def);
        const qint64 clients = co_await counting;
        if (clients >= 1)
            co_return true;
    } catch (...) {
        Logger::debug(QStringLiteral("AgentRouter: 本地客户读取失败: ") + errorText(std::current_exception()));
    }
    co_return isLocalSeedDone();
}

} // namespace corvana

#include "agent_router.moc"

#include "moc_agent_router.cpp"
