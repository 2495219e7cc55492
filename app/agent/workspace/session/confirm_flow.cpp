/*
 * Carries the user's answer to a pending write card (confirm, modify, cancel or roll back) to the
 * code that performs it. The controller builds sinks bound to the partner selected at that moment,
 * and confirmPendingWrite chooses the handler by the prefix of the plan id, with the cloud stream
 * as the fallback. On that path events are folded into the workspace's shared run state while the
 * coroutine waits on a completion signal. Workspace, session and controller can go away during a
 * co_await, so they are held through QPointer and tested again afterwards. Generation numbers and
 * the identity of the signal tell an older run that it no longer owns busy and status.
 */
#include "app/agent/workspace/session/confirm_flow.h"

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/local_confirm.h"
#include "app/agent/workspace/session/plan_mode.h"
#include "app/agent/workspace/session/stream_answers.h"
#include "app/agent/workspace/session/tool_calls.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/local_write_undo_banner.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/toast.h"

#include <QWidget>

namespace corvana {

namespace {

const QString kConfirmTag = QStringLiteral("AgentWorkspace");

// Gives an empty string for a payload that is no object, a missing key and a null value alike, so
// callers need only test isEmpty().
QString confirmText(const Json &data, const char *key)
{
    if (!data.is_object() || !data.contains(key) || data[key].is_null())
        return {};
    return json::textOf(data[key]);
}

// Packs what cloudConfirm stored before opening its stream, so that a retry from the error card
// can repeat the same plan, action and modifications.
ErrorCardRetry lastConfirmRetry(const AgentWorkspace &workspace)
{
    ErrorCardRetry retry;
    retry.planId = workspace.lastConfirmPlanId;
    retry.args = workspace.lastConfirmArgs;
    retry.userAction = workspace.lastConfirmUserAction;
    retry.userModifications = workspace.lastConfirmModifications;
    return retry;
}

// One event of the confirmation stream: the message stream's folding except
// where the confirmation differs (no watchdog pause, no credit card, no
// fallback notice, its own "done" and "error").
void foldConfirmEvent(AgentWorkspace &workspace, const SseEvent &event, const RunCallbacks &run,
                      const StreamHooks &hooks, const ConfirmSinks &sinks)
{
    // Dropped before a builder is made, so these types leave the run state as it is.
    static const QStringList ignored{QStringLiteral("structured_output"), QStringLiteral("user_message"),
                                     QStringLiteral("assistant_message"), QStringLiteral("thinking_delta"),
                                     QStringLiteral("routing"), QStringLiteral("plan"), QStringLiteral("plan_step"),
                                     QStringLiteral("skill_suggestion")};
    // These types go to handleStreamEvent unchanged. A type that is in neither list and has no
    // branch of its own below falls through without effect.
    static const QStringList folded{
        QStringLiteral("iteration"),      QStringLiteral("tool_call"),        QStringLiteral("observation"),
        QStringLiteral("loop_paused"),    QStringLiteral("loop_resumed"),     QStringLiteral("critic"),
        QStringLiteral("decomposition"),  QStringLiteral("sub_goal_start"),   QStringLiteral("sub_goal_complete"),
        QStringLiteral("sub_goal_error"), QStringLiteral("synthesis"),        QStringLiteral("decomposition_truncated")};
    const QString &type = event.type;
    const Json &data = event.data;
    if (ignored.contains(type))
        return;
    ReactStreamState &state = workspace.runState;
    ReactMessageBuilder builder(state, run);
    // A payload of an unexpected shape costs only the rest of this one event: the JSON exceptions
    // are swallowed below, what was already applied stays, and the stream goes on.
    try {
        if (type == u"thinking") {
            if (run.onStatus)
                run.onStatus(QStringLiteral("正在处理..."));
            builder.onThinking(json::stringAt(data, "text"));
        } else if (type == u"budget_exceeded") {
            // Calls still running are settled as degraded here, because the run goes on to a
            // partial result without them.
            markRunningToolCalls(state, ToolCallStatus::degraded, QStringLiteral("已达积分上限"));
            if (run.onStatus)
                run.onStatus(QStringLiteral("积分不足，已基于可用数据生成部分结果"));
        } else if (type == u"decomposition_fallback") {
            builder.clearSubGoals();
            workspace.notifyActivity();
        } else if (type == u"done") {
            const QString status = confirmText(data, "status");
            const QString content = confirmText(data, "content");
            // credit_consumed wins, credit_used is read only when the first gives no number, and
            // with neither the credit stays 0. For example, a payload with just credit_used = 3
            // reports 3.
            int credit = 0;
            if (const auto consumed = json::intAt(data, "credit_consumed"))
                credit = int(*consumed);
            else if (const auto used = json::intAt(data, "credit_used"))
                credit = int(*used);
            const std::optional<QString> traceId = json::stringAt(data, "execution_trace_id");
            // In these three states the run waits for the user, so its step and sub-goals stay
            // open. Any other status, including a missing one that reads as an empty string,
            // closes them.
            const bool awaiting = status == u"awaiting_confirm" || status == u"clarifying" || status == u"paused";
            if (!awaiting) {
                builder.endStep();
                builder.clearSubGoals();
                workspace.notifyActivity();
            }
            // The answer text is handed over before the cards and suggestions. Empty content adds
            // no message at all, while cards may still follow.
            if (!content.isEmpty())
                appendRevealedAnswer(hooks, MessageIds::micros(QStringLiteral("confirm_")), content, run.onAppend,
                                     run.onReplace, std::nullopt, traceId);
            if (data.contains("cards") && data["cards"].is_array() && !data["cards"].empty())
                foldReplyCards(data["cards"], sinks.onCard, run.onAppend);
            if (data.contains("suggested_replies") && data["suggested_replies"].is_array() && sinks.onSuggestions)
                sinks.onSuggestions(json::toStringList(data["suggested_replies"]));
            builder.reportCredit(credit);
            workspace.setCreditCounter(credit);
        } else if (type == u"error") {
            QString text = confirmText(data, "message");
            if (text.isEmpty())
                text = QStringLiteral("操作失败");
            const QString category = confirmText(data, "category");
            // The text is searched as well as the category because the category may be missing:
            // "积分不足" without a category still marks the running calls as degraded.
            if (text.contains(QStringLiteral("credit")) || text.contains(QStringLiteral("积分")) || category == u"credit")
                markRunningToolCalls(state, ToolCallStatus::degraded, QStringLiteral("已达积分上限"));
            QString hint = confirmText(data, "retry_hint");
            if (hint.isEmpty())
                hint = QStringLiteral("可点击重试重新确认写入");
            const QString detail = confirmText(data, "detail");
            // A category sent with the event wins; only an empty one is inferred from the text. An
            // empty detail is passed as no detail.
            const Json card = errorBoundaryCard(text, hint, QStringLiteral("confirm"),
                                                detail.isEmpty() ? std::nullopt : std::optional<QString>(detail),
                                                category.isEmpty() ? inferErrorCategory(text) : category,
                                                lastConfirmRetry(workspace));
            if (sinks.onCard)
                sinks.onCard(card);
        } else if (folded.contains(type)) {
            handleStreamEvent(event, state, run, hooks);
        }
    } catch (const JsonReadError &) {
    } catch (const Json::exception &) {
    }
}

// Runs one confirmation over the cloud stream and returns only after the wait has ended and the
// refresh has run. The wait ends when the stream ends or fails, the watchdog fires, no opener is
// set, or a newer confirmation takes over. Apart from the workspace reference the parameters are
// taken by value, since the coroutine can outlive the caller's arguments.
QCoro::Task<> cloudConfirm(AgentWorkspace &workspace, ConfirmSinks sinks, QString planId, Json arguments,
                           QString userAction, std::optional<Json> modifications, ConfirmStreamOpener opener)
{
    // The reference may dangle after the first suspension, so from the co_await on, and in the
    // callbacks, only this pointer is used.
    QPointer<AgentWorkspace> ws(&workspace);
    ReactStreamState &state = workspace.runState;
    // Fields of the previous run are cleared so that new events don't attach to its messages or
    // tools. The cancelled flag is included because an earlier cancel can leave it set until the
    // cleanup timer fires.
    state.thinkingId.reset();
    state.thinking.reset();
    state.answerId.reset();
    state.activeTools.reset();
    state.iteration = 0;
    state.paused = false;
    state.cancelled = false;
    workspace.notifyActivity();

    // Must be stored before the opener runs, otherwise an early error would build its retry from
    // the previous confirmation. The arguments are kept for the retry only; the opener receives
    // just the modifications.
    workspace.lastConfirmPlanId = planId;
    workspace.lastConfirmArgs = arguments;
    workspace.lastConfirmUserAction = userAction;
    workspace.lastConfirmModifications = modifications;

    // An earlier run's stream and timer go first, because this run reuses both slots:
    // confirmStream for its subscription and watchdog for its ticker.
    workspace.confirmStream.reset();
    workspace.cancelWatchdog();
    const bool modified = userAction == u"modified";
    const QString base = modified ? QStringLiteral("执行修改后确认") : QStringLiteral("执行确认操作");
    workspace.busy = true;
    if (sinks.setBusy)
        sinks.setBusy(true);
    if (sinks.onStatus)
        sinks.onStatus(base + QStringLiteral("..."));
    // Kept on the workspace so that code holding only the workspace can reach them; the timeout
    // handler below calls onFinish this way.
    workspace.onAnswerCredit = sinks.onAnswerCredit;
    workspace.onSuggestions = sinks.onSuggestions;
    workspace.onFinish = sinks.onFinish;

    // Timers compare their own copy of this number with the current one. If this run is 4 and a
    // later confirm or cancel raises it to 5, a late timeout of run 4 returns without acting.
    const int generation = ++workspace.confirmGeneration;
    const int sendGeneration = workspace.sendGeneration;
    // The new signal is put in place before the older one completes. The older coroutine then
    // finds a signal that isn't its own in confirmDone and leaves busy and status alone.
    auto done = std::make_shared<CompletionSignal>();
    // A newer confirmation ends the wait of the one before.
    if (auto older = std::exchange(workspace.confirmDone, done))
        older->complete();

    const DateTime started = DateTime::now();
    auto ticker = std::make_unique<QTimer>();
    ticker->setInterval(kConfirmTickerMs);
    QTimer *tickerRaw = ticker.get();
    const auto onStatus = sinks.onStatus;
    // Elapsed time is computed from the start rather than by counting ticks, so late ticks don't
    // add up to an error. Whole seconds are shown: 7400 ms gives "7s".
    QObject::connect(tickerRaw, &QTimer::timeout, &workspace, [ws, generation, done, base, started, onStatus] {
        if (!ws || ws->confirmGeneration != generation || done->isDone())
            return;
        const qint64 seconds = (DateTime::now().millisecondsSinceEpoch() - started.millisecondsSinceEpoch()) / 1000;
        if (onStatus)
            onStatus(base + QStringLiteral("… ") + QString::number(seconds) + QStringLiteral("s"));
    });
    ticker->start();
    workspace.watchdog = std::move(ticker);
    // The slot may already hold another run's timer, so only this run's ticker is cancelled.
    // tickerRaw is compared and never dereferenced here, as its timer may be gone by then.
    auto stopTicker = [ws, tickerRaw] {
        if (ws && ws->watchdog.get() == tickerRaw)
            ws->cancelWatchdog();
    };

    // Unlike the ticker, which stops at the first event, this timer covers the whole wait and
    // isn't restarted by events. The workspace is its parent and may delete it first, hence the
    // QPointer.
    QPointer<QTimer> watchdog = new QTimer(&workspace);
    watchdog->setSingleShot(true);
    watchdog->setInterval(kConfirmWatchdogMs);
    watchdog->setObjectName(QStringLiteral("confirmWatchdog"));
    const auto showError = sinks.showError;
    QObject::connect(watchdog.data(), &QTimer::timeout, &workspace, [ws, generation, done, showError] {
        if (!ws || ws->confirmGeneration != generation || done->isDone())
            return;
        Logger::warning(QStringLiteral("确认 ReAct 写操作超时（watchdog）"), kConfirmTag);
        ws->confirmStream.reset();
        // With paused false, the code after the wait treats the run as over and clears the pending
        // card.
        ws->runState.paused = false;
        if (ws->onFinish)
            ws->onFinish();
        if (showError)
            showError(QStringLiteral("确认操作耗时过长，请稍后刷新查看结果"));
        // Completed last, so that the stream is dropped and the error reported before the waiting
        // coroutine is released.
        done->complete();
    });
    watchdog->start();

    const RunCallbacks run = sinks.runCallbacks(&workspace);
    StreamHooks hooks;
    hooks.onCard = sinks.onCard;
    hooks.onSuggestions = sinks.onSuggestions;
    hooks.redraw = [ws] {
        if (ws)
            ws->notifyActivity();
    };
    hooks.setCreditCounter = run.onCredit;
    // Points into the workspace, so the hooks may be used only while it lives; onEvent tests ws
    // before folding.
    hooks.revealTimers = &workspace.revealTimers;

    CloudStreamSinks streamSinks;
    streamSinks.onEvent = [ws, run, hooks, sinks, stopTicker](const SseEvent &event) {
        // From the first event on, statuses come from the stream, and the seconds text must not
        // overwrite them. Later calls do nothing once the slot no longer holds this ticker.
        stopTicker();
        if (ws)
            foldConfirmEvent(*ws, event, run, hooks, sinks);
    };
    // Handles a failure of the stream itself, which ends the wait. An "error" event inside the
    // stream only shows a card, and the wait goes on.
    streamSinks.onError = [ws, done, sinks](std::exception_ptr error) {
        if (!ws)
            return;
        ws->confirmStream.reset();
        Logger::error(QStringLiteral("确认 ReAct 写操作失败"), kConfirmTag, describeException(error));
        const QString text = agent_api::agentHttpErrorText(error, QStringLiteral("确认操作失败"));
        const Json card = errorBoundaryCard(text, QStringLiteral("可点击重试重新确认写入"), QStringLiteral("confirm"),
                                            std::nullopt, inferErrorCategory(text), lastConfirmRetry(*ws));
        if (sinks.onCard)
            sinks.onCard(card);
        done->complete();
    };
    streamSinks.onEnd = [ws, done, run] {
        if (ws) {
            ws->confirmStream.reset();
            // A paused run still expects an answer from the user, so its step and sub-goals are
            // left open.
            if (!ws->runState.paused) {
                ReactMessageBuilder builder(ws->runState, run);
                builder.endStep();
                builder.clearSubGoals();
                ws->notifyActivity();
            }
        }
        // Completed even when the workspace is gone, so that the coroutine can resume and finish.
        done->complete();
    };
    // Without an opener the signal completes at once; the wait below returns and the usual ending
    // still runs.
    if (opener)
        workspace.confirmStream = opener(planId, userAction, modifications, std::move(streamSinks));
    else
        done->complete();

    co_await waitForCompletion(done);
    if (ws) {
        // Read before the refresh, which can suspend and let the state change. A paused run keeps
        // its confirm card for the next answer.
        const bool paused = ws->runState.paused;
        if (!paused && sinks.clearPendingConfirmCard)
            sinks.clearPendingConfirmCard();
        // Runs however the wait ended, because a write may have gone through even after a timeout
        // or an error.
        if (sinks.refreshAfterWrite)
            co_await sinks.refreshAfterWrite();
    }
    // Done before the early returns below, so that a superseded run also removes its own timer.
    if (watchdog) {
        watchdog->stop();
        watchdog->deleteLater();
    }
    if (!ws)
        co_return;
    stopTicker();
    // A stop takes the wait and a newer confirmation puts its own in: either
    // way busy and status are no longer this one's.
    if (ws->confirmDone != done)
        co_return;
    // Reached only while this run's signal is still installed, so busy and status are its own to
    // settle. endTurn gets the send generation read at the start, not the current one.
    ws->confirmDone.reset();
    TurnEnding ending;
    ending.setBusy = sinks.setBusy;
    ending.onStatus = sinks.onStatus;
    endTurn(*ws, sendGeneration, ending);
}

// Takes the pointer by value so that it lives in this coroutine's frame. The sink that calls it
// can therefore be a plain lambda, with no captures that must outlive it.
QCoro::Task<> refreshThrough(QPointer<ConfirmCardController> controller)
{
    if (controller)
        co_await controller->refreshAfterWrite();
}

// No stream will end a run that waits on the device, so a cancel has to finish it here: run state
// first, then a redraw, then onFinish.
void cancelSettleLocal(AgentWorkspace &workspace, const ConfirmSinks &sinks)
{
    finishLocalRun(workspace, sinks.runCallbacks(&workspace));
    workspace.notifyActivity();
    if (sinks.onFinish)
        sinks.onFinish();
}

} // namespace

RunCallbacks ConfirmSinks::runCallbacks(AgentWorkspace *workspace) const
{
    RunCallbacks run;
    run.onStatus = onStatus;
    run.onAppend = onAppend;
    run.onReplace = onReplace;
    QPointer<AgentWorkspace> ws(workspace);
    // Holds the workspace weakly, because stream callbacks and timers may keep a copy of these
    // callbacks after it is gone.
    run.onCredit = [ws](int credit) {
        if (ws)
            ws->setCreditCounter(credit);
    };
    run.onAnswerCredit = onAnswerCredit;
    run.onFinish = onFinish;
    return run;
}

// The default opener. The caller owns the returned subscription; cloudConfirm keeps it in
// workspace.confirmStream.
StreamSubscription openConfirmApiStream(const QString &planId, const QString &userAction,
                                        const std::optional<Json> &modifications, CloudStreamSinks sinks)
{
    return subscribeAgentStream(agent_api::confirmStream(planId, userAction, modifications), std::move(sinks));
}

QCoro::Task<> confirmPendingWrite(AgentWorkspace &workspace, ConfirmSinks sinks, Json arguments, QString partnerId,
                                  QString planId, QString userAction, std::optional<Json> modifications,
                                  std::optional<Json> planCard, ConfirmStreamOpener opener)
{
    // Modifications replace the arguments as a whole and are not merged: {a: 1, b: 2} modified
    // with {a: 5} gives {a: 5}.
    const Json used = modifications ? *modifications : arguments;
    // The longer draft prefixes must be tested before plain "draft_", which matches them too. With
    // the order reversed, "draft_archive_7" would be saved as a follow-up instead of archived.
    if (planId.startsWith(QStringLiteral("draft_action_"))) {
        co_await salesActionFromCard(workspace, used, sinks);
    } else if (planId.startsWith(QStringLiteral("planmode_"))) {
        co_await executePlan(workspace, planId, partnerId, planCard, sinks);
    } else if (planId.startsWith(QStringLiteral("draft_archive_"))) {
        co_await archivePendingFromCard(used, sinks);
    } else if (planId.startsWith(QStringLiteral("draft_"))) {
        co_await saveFollowupFromCard(used, sinks);
    } else if (planId.startsWith(QStringLiteral("local_"))) {
        workspace.confirmRunning = true;
        co_await runLocalConfirm(workspace, used, partnerId, sinks, planId);
    } else {
        workspace.confirmRunning = true;
        workspace.confirmPartner = partnerId;
        co_await cloudConfirm(workspace, sinks, planId, used, userAction, modifications, opener);
    }
}

// Drafts, plans and local writes are cancelled on the device alone; other ids need the server's
// consent. Each path ends in either onCancelled or onError, not both.
QCoro::Task<> cancelPendingWrite(AgentWorkspace &workspace, QString planId, std::function<void()> onCancelled,
                                 std::function<void(const QString &)> onError, ConfirmSinks sinks)
{
    QPointer<AgentWorkspace> ws(&workspace);
    // Capturing by reference works across the co_await because sinks is a by-value parameter and
    // lives in the coroutine frame.
    auto clearStatus = [&sinks] {
        if (sinks.onStatus)
            sinks.onStatus(std::nullopt);
    };
    // One test is enough here, as it also covers "draft_action_" and "draft_archive_".
    if (planId.startsWith(QStringLiteral("draft_"))) {
        workspace.runState.cancelled = true;
        if (onCancelled)
            onCancelled();
        clearStatus();
        co_return;
    }
    const bool plan = planId.startsWith(QStringLiteral("planmode_"));
    if (plan || planId.startsWith(QStringLiteral("local_"))) {
        // Both only drop what waits on the device; nothing is sent.
        if (plan) {
            workspace.planDraft.reset();
            workspace.planRun.clear();
        } else {
            workspace.pendingLocalConfirmation.reset();
            workspace.resumeTurnText.reset();
            // A plan id still recorded means a plan run is under way, and it is dropped together
            // with the local write.
            if (workspace.planRun.planId)
                workspace.planRun.clear();
        }
        workspace.runState.cancelled = true;
        if (onCancelled)
            onCancelled();
        cancelSettleLocal(workspace, sinks);
        clearStatus();
        co_return;
    }
    workspace.runState.paused = false;
    workspace.runState.cancelled = true;
    // Makes the ticker and watchdog of a confirmation still in progress return without acting from
    // now on.
    ++workspace.confirmGeneration;
    // Stays false both when the server refuses and when the call throws, so the two share the
    // error path below.
    bool cancelled = false;
    try {
        cancelled = co_await agent_api::cancelConfirm(planId);
    } catch (...) {
        Logger::error(QStringLiteral("取消写操作失败"), kConfirmTag, describeException(std::current_exception()));
    }
    if (cancelled) {
        if (onCancelled)
            onCancelled();
        clearStatus();
        co_return;
    }
    // The cancel didn't take effect, so the flag is taken back. After a success it stays set until
    // the controller's cleanup timer clears it.
    if (ws)
        ws->runState.cancelled = false;
    if (onError)
        onError(QStringLiteral("取消操作失败"));
}

ConfirmCardController::ConfirmCardController(WorkspaceSession *session)
    : QObject(session), m_session(session), m_opener(&openConfirmApiStream)
{
    // A cancelled card stays visible for kCancelCleanupMs; then the card and the cancelled flag
    // are cleared together.
    m_cleanup.setSingleShot(true);
    m_cleanup.setInterval(kCancelCleanupMs);
    connect(&m_cleanup, &QTimer::timeout, this, [this] {
        if (!m_session)
            return;
        m_session->model()->setPendingCard(std::nullopt);
        m_session->controller()->runState.cancelled = false;
    });
}

QString ConfirmCardController::traceLabel(const std::optional<Json> &pendingCard)
{
    const std::optional<Json> card = pendingConfirmCardType(pendingCard);
    return card ? toolPreviewText(*card) : QString();
}

// Tested before toasts and banners, which need an open session with a live context.
bool ConfirmCardController::mounted() const
{
    return m_session && !m_session->isClosed() && m_session->context();
}

// Must run before the confirmation or cancel starts, because the label comes from the pending card
// and that card is cleared along the way.
void ConfirmCardController::appendTrace(const QString &action)
{
    if (!m_session)
        return;
    ChatMessage trace(MessageIds::micros(QStringLiteral("trace_")), ChatMessageType::card, DateTime::now(),
                      MessageStatus::sent);
    Json card = Json::object();
    card["type"] = "confirm_trace";
    card["action"] = json::toStd(action);
    card["label"] = json::toStd(traceLabel(m_session->model()->pendingCard()));
    trace.card = card;
    m_session->model()->addMessage(trace);
}

QCoro::Task<> ConfirmCardController::confirm(QString planId, Json values)
{
    appendTrace(QStringLiteral("confirmed"));
    co_await onConfirmCard(planId, values, QStringLiteral("confirmed"), std::nullopt);
}

QCoro::Task<> ConfirmCardController::modify(QString planId, Json values)
{
    appendTrace(QStringLiteral("modified"));
    // The values go in twice: as arguments, and as modifications, which are what the cloud opener
    // receives.
    co_await onConfirmCard(planId, values, QStringLiteral("modified"), values);
}

QCoro::Task<> ConfirmCardController::cancel(QString planId)
{
    // Added before the outcome is known; if the cancel fails, cancelEntry removes it again.
    appendTrace(QStringLiteral("cancelled"));
    co_await cancelEntry(planId);
}

// Binds the sinks to one partner, so that late results don't show up in another conversation. The
// flags are shared pointers because the sinks may be called after the caller's frame is gone.
ConfirmSinks ConfirmCardController::sinksFor(const QString &partnerId, std::shared_ptr<bool> failed,
                                             std::shared_ptr<bool> errorCardShown)
{
    const TurnCallbacks cb = m_session->callbacksFor(partnerId);
    QPointer<WorkspaceSession> session(m_session);
    QPointer<AgentWorkspace> ws(m_session->controller());
    ConfirmSinks sinks;
    sinks.onAppend = cb.onAppend;
    sinks.onReplace = cb.onReplace;
    sinks.onStatus = cb.onStatus;
    sinks.onCard = [session, partnerId, failed, errorCardShown](const Json &card) {
        if (!session || session->model()->selectedPartnerId() != partnerId || session->isClosed())
            return;
        const QString type = json::stringAt(card, "type").value_or(QString());
        if (type == u"error_boundary") {
            *failed = true;
            *errorCardShown = true;
        }
        session->handleCard(card);
        if (type != u"__clear__" && type != u"error_boundary")
            session->model()->requestScrollToEnd();
    };
    sinks.clearPendingConfirmCard = [session, partnerId] {
        if (session && session->model()->selectedPartnerId() == partnerId)
            session->model()->setPendingCard(std::nullopt);
    };
    sinks.showError = [session, failed, errorCardShown](const QString &text) {
        *failed = true;
        // The failure is recorded in any case, but the text is shown only when no error card has
        // already reported it.
        if (session && !*errorCardShown)
            session->showError(text);
    };
    sinks.setBusy = [ws, cb](bool busy) {
        if (ws)
            ws->busy = busy;
        if (cb.setBusy)
            cb.setBusy(busy);
    };
    QPointer<ConfirmCardController> self(this);
    sinks.refreshAfterWrite = [self] { return refreshThrough(self); };
    sinks.onAnswerCredit = cb.onAnswerCredit;
    sinks.onSuggestions = cb.onSuggestions;
    sinks.onFinish = cb.onFinish;
    return sinks;
}

// Runs the confirmation, then settles what is visible: the plan card's status, the history of a
// conversation in the background, and the success message.
QCoro::Task<> ConfirmCardController::onConfirmCard(QString planId, Json arguments, QString userAction,
                                                   std::optional<Json> modifications)
{
    // A cleanup left over from an earlier cancel would otherwise remove the pending card of this
    // confirmation.
    m_cleanup.stop();
    if (!m_session)
        co_return;
    QPointer<ConfirmCardController> self(this);
    const std::optional<QString> selected = m_session->model()->selectedPartnerId();
    const QString partnerId = selected.value_or(QString());
    const QString doneText = userAction == u"modified" ? QStringLiteral("已按修改执行") : QStringLiteral("已确认执行");
    const bool local = planId.startsWith(QStringLiteral("local_"));
    // Looked up before the wait, while the selected conversation is still the one the card belongs
    // to.
    const std::optional<Json> planCard = findPlanCard(m_session->model()->messages(), planId);
    auto failed = std::make_shared<bool>(false);
    auto errorCardShown = std::make_shared<bool>(false);
    auto bannerShown = std::make_shared<bool>(false);
    ConfirmSinks sinks = sinksFor(partnerId, failed, errorCardShown);
    if (local && mounted()) {
        QPointer<WorkspaceSession> session(m_session);
        // The run may show the banner as soon as it has written. bannerShown keeps it to one,
        // since the end of onConfirmCard shows it only if that hasn't happened.
        sinks.showUndoBanner = [session, partnerId, doneText, bannerShown] {
            if (!session || session->isClosed() || session->model()->selectedPartnerId() != partnerId
                || *bannerShown)
                return;
            *bannerShown = true;
            showUndoBanner(session->context(), doneText);
        };
    }
    AgentWorkspace *ws = m_session->controller();
    co_await confirmPendingWrite(*ws, sinks, arguments, partnerId, planId, userAction, modifications, planCard,
                                 m_opener);
    if (!self || !m_session)
        co_return;
    WorkspaceSession *session = m_session;
    AgentWorkspace *controller = session->controller();
    // The user may have switched partner during the wait. Results then go to the kept conversation
    // instead of the model, and no success message appears.
    const bool foreground = session->model()->selectedPartnerId() == partnerId;
    if (controller->planRun.planId && controller->planRun.status
        && (*controller->planRun.status == u"done" || *controller->planRun.status == u"failed")) {
        const QString runPlan = *controller->planRun.planId;
        const QString status = *controller->planRun.status;
        if (foreground) {
            if (const auto changed = planCardWithStatus(session->model()->messages(), runPlan, status))
                session->model()->replaceMessage(*changed);
        } else if (session->hasKeptConversation(partnerId)) {
            const TurnCallbacks cb = session->callbacksFor(partnerId);
            if (const auto changed = planCardWithStatus(*cb.conversation(), runPlan, status))
                cb.onReplace(*changed);
        }
        // Cleared once it is on the card, so that a later confirmation doesn't apply the same
        // outcome again.
        controller->planRun.clearOutcome();
    }
    // Comes after the plan card update, so that the saved history already holds the final status.
    if (!foreground && session->hasKeptConversation(partnerId) && saveHistory)
        saveHistory(partnerId, session->keptConversation(partnerId));
    if (mounted() && !*failed && foreground) {
        if (local) {
            if (!*bannerShown)
                showUndoBanner(session->context(), doneText);
        } else {
            showSuccessToast(session->context(), doneText);
            Q_EMIT session->toastShown(doneText);
        }
    }
}

void ConfirmCardController::markPlanCardCancelled(const QString &planId)
{
    if (!m_session)
        return;
    for (const ChatMessage &m : m_session->model()->messages()) {
        if (m.type != ChatMessageType::card || !m.card || json::stringAt(*m.card, "type") != u"plan_mode"
            || json::stringAt(*m.card, "plan_id") != planId)
            continue;
        ChatMessage changed = m;
        Json card = *m.card;
        card["cancelled"] = true;
        changed.card = card;
        m_session->model()->replaceMessage(changed);
        // Leaves at the first match. The loop must not go on, because replacing a message changes
        // the list it walks.
        return;
    }
}

// Looks only at the newest trace. With "confirmed" then "cancelled" the last one is removed; with
// "cancelled" then "confirmed" nothing is.
void ConfirmCardController::removeCancelledTrace()
{
    if (!m_session)
        return;
    const QList<ChatMessage> &messages = m_session->model()->messages();
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->type != ChatMessageType::card || !it->card || json::stringAt(*it->card, "type") != u"confirm_trace")
            continue;
        if (json::stringAt(*it->card, "action") == u"cancelled") {
            // The id is copied first because removing messages can invalidate the iterator.
            const QString id = it->id;
            m_session->model()->removeMessagesWhere([id](const ChatMessage &m) { return m.id == id; });
        }
        return;
    }
}

QCoro::Task<> ConfirmCardController::cancelEntry(QString planId)
{
    if (!m_session)
        co_return;
    QPointer<ConfirmCardController> self(this);
    auto errored = std::make_shared<bool>(false);
    const QString partnerId = m_session->model()->selectedPartnerId().value_or(QString());
    // The two flags are placeholders here; a failed cancel is tracked through errored instead.
    ConfirmSinks sinks = sinksFor(partnerId, std::make_shared<bool>(false), std::make_shared<bool>(false));
    std::function<void()> onCancelled = [self, planId] {
        if (!self)
            return;
        self->markPlanCardCancelled(planId);
        self->m_cleanup.start();
    };
    std::function<void(const QString &)> onError = [self, errored](const QString &text) {
        *errored = true;
        if (!self || !self->m_session)
            return;
        self->m_session->showError(text);
        self->removeCancelledTrace();
    };
    co_await cancelPendingWrite(*m_session->controller(), planId, onCancelled, onError, sinks);
    if (!self || *errored || !mounted())
        co_return;
    showSuccessToast(m_session->context(), QStringLiteral("已取消执行"));
    Q_EMIT m_session->toastShown(QStringLiteral("已取消执行"));
}

// Both answers are awaited before the model is touched, so a failed listing leaves the old brief
// in place too. Errors are only logged, so a failed refresh doesn't turn a finished write into a
// failure.
QCoro::Task<> ConfirmCardController::refreshAfterWrite()
{
    if (!m_session)
        co_return;
    QPointer<ConfirmCardController> self(this);
    try {
        auto briefing = m_session->services().fetchBrief();
        std::optional<Json> brief = co_await briefing;
        if (!self || !m_session)
            co_return;
        auto listing = m_session->services().listActions();
        Json actions = co_await listing;
        if (!self || !mounted())
            co_return;
        m_session->model()->setAgentBrief(brief);
        // Anything but an array leaves the action records as they were.
        if (actions.is_array())
            m_session->model()->setAgentActionRecords(actions);
        DesktopShellBridge &bridge = DesktopShellBridge::instance();
        if (bridge.reloadPendingView)
            bridge.reloadPendingView();
        if (bridge.refreshPendingCount)
            bridge.refreshPendingCount();
    } catch (...) {
        Logger::error(QStringLiteral("刷新写操作后状态失败"), kConfirmTag, describeException(std::current_exception()));
    }
}

// A refusal by the server and an exception give the user the same message, and errored then
// suppresses the success toast.
QCoro::Task<> ConfirmCardController::rollbackAgentAction(QString actionId)
{
    QPointer<ConfirmCardController> self(this);
    bool errored = false;
    try {
        const bool rolled = co_await agent_api::rollbackAction(actionId);
        if (!self || !m_session)
            co_return;
        if (!rolled) {
            errored = true;
            m_session->showError(QStringLiteral("撤销操作失败"));
        } else {
            co_await refreshAfterWrite();
        }
    } catch (...) {
        Logger::error(QStringLiteral("撤销操作失败"), kConfirmTag, describeException(std::current_exception()));
        errored = true;
        if (self && m_session)
            m_session->showError(QStringLiteral("撤销操作失败"));
    }
    // Tested again because the refresh above suspends too, and the session may have closed
    // meanwhile.
    if (!self || errored || !mounted())
        co_return;
    showSuccessToast(m_session->context(), QStringLiteral("已撤销操作"));
    Q_EMIT m_session->toastShown(QStringLiteral("已撤销操作"));
}

} // namespace corvana

#include "moc_confirm_flow.cpp"
