/*
 * Limits how long a cloud run may take, and feeds on-device runs into the same run state the cloud
 * stream uses. A cloud run has a timer in the workspace's watchdog slot: it first shows the
 * seconds, and at the limit drops the stream, stops the backend and completes stream done, on
 * which the turn waits. A pause banks the elapsed seconds and a resume counts on from them. An
 * on-device run has no limit here; its ticker compares signatures of the run state and writes a
 * status only while nothing moves. Timers and feeds reach the workspace through a QPointer, as
 * their callbacks may come after it is gone.
 */
#include "app/agent/workspace/session/run_watchdog.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/core/logger.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace corvana {

namespace {

const QString kWatchdogTag = QStringLiteral("AgentWorkspace");
const QString kRunTooLongText = QStringLiteral("思考时间过长（超过2分钟），已自动停止，请简化请求后重试");
const QString kWorkingText = QStringLiteral("正在处理...");

// Truncates, so 59.9 s counts as 59 and a status due from 60 s waits for a later tick.
qint64 watchdogWholeSeconds(const DateTime &from, const DateTime &to)
{
    return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 1'000'000;
}

// The tick may run inside the timer's own timeout: the timer goes later.
void dropRunWatchdog(AgentWorkspace &workspace)
{
    if (!workspace.watchdog)
        return;
    // Stopped first, because deleteLater frees the timer only once control is back in the event
    // loop, and it could time out again before that. After release() the slot is empty and can
    // take the next timer.
    workspace.watchdog->stop();
    workspace.watchdog.release()->deleteLater();
}

using WatchdogTick = void (*)(AgentWorkspace &, const WatchdogCallbacks &);

// The older timer is dropped first, or two would tick on one run. The workspace is the
// connection's context object, so Qt cuts the connection when the workspace dies. `tick` picks the
// wording and callback order of a fresh or a resumed run.
void armRunWatchdog(AgentWorkspace &workspace, WatchdogCallbacks callbacks, WatchdogTick tick)
{
    dropRunWatchdog(workspace);
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(kRunWatchdogIntervalMs);
    QPointer<AgentWorkspace> guard(&workspace);
    QObject::connect(timer.get(), &QTimer::timeout, &workspace, [guard, callbacks = std::move(callbacks), tick] {
        if (guard)
            tick(*guard, callbacks);
    });
    timer->start();
    workspace.watchdog = std::move(timer);
}

// The signal is missing when no cloud stream was opened, and may be complete already when the
// stream ended by itself; both are left alone.
void completeRunStreamDone(AgentWorkspace &workspace)
{
    if (workspace.streamDone && !workspace.streamDone->isDone())
        workspace.streamDone->complete();
}

// The subscription only drops the stream; the backend's run would go on and
// may still write, so it is told to stop too.
void tellBackendToStop(const QString &partnerId)
{
    if (partnerId.isEmpty())
        return;
    auto telling = agent_api::interruptRemoteRun(nullptr, partnerId); // not awaited
}

void runWatchdogTick(AgentWorkspace &workspace, const WatchdogCallbacks &callbacks, bool afterResume)
{
    // The run ended while its timer was still armed, so the tick clears the slot itself.
    if (!workspace.busy) {
        dropRunWatchdog(workspace);
        return;
    }
    // The limit strikes at the first tick at or past 120 s: a run found at 119 s goes on until the
    // next tick, about 124 s.
    const int elapsed = runElapsedSeconds(workspace);
    if (elapsed >= kRunLimitSeconds) {
        Logger::warning(afterResume ? QStringLiteral("P0-1: Agent 思考超时 120s（恢复后），强制终止")
                                    : QStringLiteral("P0-1: Agent 思考超时 120s，强制终止"),
                        kWatchdogTag);
        QPointer<AgentWorkspace> guard(&workspace);
        const WatchdogCallbacks kept = callbacks; // the callbacks may reset the slot that holds them
        dropRunWatchdog(workspace);
        // Dropped before the callbacks below run, so they act on a run that no longer has a stream
        // in its slot.
        workspace.messageStream.reset();
        tellBackendToStop(kept.partnerId);
        // Copied because endTurn clears this slot, and in the fresh-run order sendFailed runs
        // before the copy is used.
        const auto finish = workspace.onFinish;
        if (afterResume && finish)
            finish();
        if (kept.sendFailed)
            kept.sendFailed(kRunTooLongText);
        if (!afterResume && finish)
            finish();
        // Comes last, as it lets openCloudStream go on to endTurn. The guard is tested again
        // because the callbacks above may have destroyed the workspace.
        if (guard)
            completeRunStreamDone(*guard);
        return;
    }
    if (elapsed >= kRunStatusFromSeconds && callbacks.onStatus)
        callbacks.onStatus(QStringLiteral("思考中 ") + QString::number(elapsed) + QStringLiteral("s…"));
}

QString progressSignaturePart(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

ChatMessage onDeviceAnswer(const QString &id, const QString &text)
{
    ChatMessage answer(id, ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
    answer.text = text;
    answer.typewriter = false;
    return answer;
}

// The on-device feed has no iteration callback, so the first tool call or thinking text raises the
// count to 1. This also changes the progress signature and so restarts the ticker's stall clock.
void startOnDeviceStep(ReactStreamState &state, const RunCallbacks &callbacks)
{
    if (callbacks.onStatus)
        callbacks.onStatus(kWorkingText);
    if (state.iteration == 0)
        state.iteration = 1;
}

} // namespace

// Clears the seconds banked by an earlier run, which would otherwise count against this run's
// limit.
void startRunWatchdog(AgentWorkspace &workspace, WatchdogCallbacks callbacks)
{
    workspace.pausedSeconds = 0;
    workspace.pausedAt.reset();
    workspace.runStartedAt = DateTime::now();
    armRunWatchdog(workspace, std::move(callbacks), &cloudWatchdogTick);
}

// Banks the stretch that just ran: paused after 30.9 s, the run has 30 s on its account. No timer
// exists until the resume, so the pause itself can last any time without reaching the limit.
void pauseRunWatchdog(AgentWorkspace &workspace)
{
    const DateTime now = DateTime::now();
    workspace.pausedSeconds += int(watchdogWholeSeconds(workspace.runStartedAt.value_or(now), now));
    workspace.pausedAt = now;
    dropRunWatchdog(workspace);
}

// Restarts the clock but keeps pausedSeconds, so the limit covers all stretches together: with 30
// s banked, it is reached 90 s after the resume.
void resumeRunWatchdog(AgentWorkspace &workspace, WatchdogCallbacks callbacks)
{
    workspace.runStartedAt = DateTime::now();
    workspace.pausedAt.reset();
    armRunWatchdog(workspace, std::move(callbacks), &afterResumeWatchdogTick);
}

// The resume hook keeps its own copy of the callbacks: a pause drops the timer that held the
// previous copy, and every resume has to arm a new timer with them.
void bindWatchdogHooks(StreamHooks &hooks, AgentWorkspace *workspace, WatchdogCallbacks callbacks)
{
    QPointer<AgentWorkspace> guard(workspace);
    hooks.pauseWatchdog = [guard] {
        if (guard)
            pauseRunWatchdog(*guard);
    };
    hooks.resumeWatchdog = [guard, callbacks = std::move(callbacks)] {
        if (guard)
            resumeRunWatchdog(*guard, callbacks);
    };
}

// Without a start time the current stretch is 0 and only the banked seconds count.
int runElapsedSeconds(const AgentWorkspace &workspace)
{
    const DateTime now = DateTime::now();
    return int(watchdogWholeSeconds(workspace.runStartedAt.value_or(now), now)) + workspace.pausedSeconds;
}

void cloudWatchdogTick(AgentWorkspace &workspace, const WatchdogCallbacks &callbacks)
{
    runWatchdogTick(workspace, callbacks, false);
}

void afterResumeWatchdogTick(AgentWorkspace &workspace, const WatchdogCallbacks &callbacks)
{
    runWatchdogTick(workspace, callbacks, true);
}

// A paused run keeps its step open, since its work is not over. For the others the step is closed
// with the credit and finish slots left unset, so closing it cannot report either; endTurn calls
// onFinish later. The step is closed before the signal completes, so the waiting turn finds it
// settled.
void completeRunStream(AgentWorkspace &workspace, const RunCallbacks &callbacks)
{
    dropRunWatchdog(workspace);
    if (!workspace.runState.paused) {
        RunCallbacks closing;
        closing.onStatus = callbacks.onStatus;
        closing.onAppend = callbacks.onAppend;
        closing.onReplace = callbacks.onReplace;
        ReactMessageBuilder(workspace.runState, std::move(closing)).endStep();
    }
    completeRunStreamDone(workspace);
}

// Iteration 1, thinking id "a", no answer, 12 pending characters, no thinking state and two tools
// give "1|a|null|12|null|2". "null" keeps an unset value apart from an empty one, which gives 0
// for a list. Texts enter by length only, so the signature stays short however long they grow.
QString progressSignature(const ReactStreamState &state)
{
    const QStringList parts{
        QString::number(state.iteration),
        progressSignaturePart(state.thinkingId),
        progressSignaturePart(state.answerId),
        QString::number(state.pendingDelta.size()),
        state.thinking ? QString::number(state.thinking->text().size()) : QStringLiteral("null"),
        state.activeTools ? QString::number(state.activeTools->size()) : QStringLiteral("null"),
    };
    return parts.join(u'|');
}

// Two clocks are used: the time since the last change chooses the message, the time since the
// start is the number shown. A run started 50 s ago and still for 20 s shows "思考中 50s…". A tick
// that sees a change has a stall of 0 and writes nothing, so the run's own status stays.
bool LocalProgressTicker::tick(const ReactStreamState &state)
{
    if (!isActive || !isActive())
        return false;
    const DateTime now = DateTime::now();
    const QString current = progressSignature(state);
    if (current != signature) {
        signature = current;
        lastChange = now;
    }
    const qint64 stall = watchdogWholeSeconds(lastChange, now);
    const qint64 shown = watchdogWholeSeconds(startedAt, now);
    if (!onStatus)
        return true;
    if (stall >= kLocalSlowModelSeconds)
        onStatus(QStringLiteral("模型响应较慢（已等待 ") + QString::number(shown) + QStringLiteral("s），仍在处理，可点击停止"));
    else if (stall >= kLocalStallStatusSeconds)
        onStatus(QStringLiteral("思考中 ") + QString::number(shown) + QStringLiteral("s…"));
    return true;
}

// The ticker object is shared with the timer's lambda and lives as long as that connection. Its
// signature is taken from the state at the start, so only later changes count as progress. A
// ticker already in the slot is cancelled first.
QTimer *startLocalProgressTicker(AgentWorkspace &workspace, std::function<bool()> isActive,
                                 std::function<void(const std::optional<QString> &text)> onStatus)
{
    workspace.cancelLocalTicker();
    auto ticker = std::make_shared<LocalProgressTicker>();
    ticker->startedAt = ticker->lastChange = DateTime::now();
    ticker->signature = progressSignature(workspace.runState);
    ticker->isActive = std::move(isActive);
    ticker->onStatus = std::move(onStatus);
    workspace.localTickerStartedAt = ticker->startedAt;
    workspace.localTickerSignature = ticker->signature;

    auto timer = std::make_unique<QTimer>();
    timer->setInterval(kRunWatchdogIntervalMs);
    QTimer *raw = timer.get();
    QPointer<AgentWorkspace> guard(&workspace);
    QObject::connect(raw, &QTimer::timeout, &workspace, [guard, ticker, raw] {
        if (!guard)
            return;
        const bool goesOn = ticker->tick(guard->runState);
        guard->localTickerSignature = ticker->signature;
        if (goesOn)
            return;
        raw->stop();
        // Only this run's ticker: a newer run may hold the slot by now.
        if (guard->localTicker.get() == raw)
            guard->localTicker.release()->deleteLater();
    });
    timer->start();
    workspace.localTicker = std::move(timer);
    return raw;
}

// The send generation is fixed when the feed is made: made at 4, every callback turns idle once a
// new send makes it 5. The callbacks share one copy of `run`. A null workspace gives a feed that
// is never active.
OnDeviceFeed makeOnDeviceFeed(AgentWorkspace *workspace, RunCallbacks callbacks,
                              std::function<bool(const QString &answer)> holdsPlan)
{
    QPointer<AgentWorkspace> guard(workspace);
    const int generation = workspace ? workspace->sendGeneration : -1;
    auto current = [guard, generation] { return guard && guard->sendGeneration == generation; };
    auto run = std::make_shared<RunCallbacks>(std::move(callbacks));

    OnDeviceFeed feed;
    feed.isActive = current;
    feed.isCancelled = [current] { return !current(); };
    // The builder takes tool calls as a "tools" array, so the single call is wrapped into an array
    // of one.
    feed.onToolCall = [guard, current, run](const QString &name, const Json &args) {
        if (!current())
            return;
        startOnDeviceStep(guard->runState, *run);
        Json tool = Json::object();
        tool["tool"] = json::toStd(name);
        tool["args"] = args;
        Json data = Json::object();
        data["tools"] = Json::array({tool});
        ReactMessageBuilder(guard->runState, *run).onToolCall(data);
    };
    feed.onThinkingDelta = [guard, current, run](const QString &text) {
        if (!current())
            return;
        startOnDeviceStep(guard->runState, *run);
        ReactMessageBuilder(guard->runState, *run).onThinkingDelta(text);
    };
    feed.onThinking = [guard, current, run](const QString &text) {
        if (!current())
            return;
        startOnDeviceStep(guard->runState, *run);
        ReactMessageBuilder(guard->runState, *run).onThinking(text);
    };
    feed.onToolFailure = [guard, current, run](const QString &name, const QString &text) {
        if (!current())
            return;
        ReactMessageBuilder(guard->runState, *run).onObservation(text, std::nullopt, true, name);
    };
    // A plan block returns before anything is touched, so it opens no row. For other answers the
    // thinking is finished first, which puts the answer after a closed step.
    feed.onAnswer = [guard, current, run, holdsPlan = std::move(holdsPlan)](const QString &text) {
        if (!current() || (holdsPlan && holdsPlan(text)))
            return;
        ReactStreamState &state = guard->runState;
        ReactMessageBuilder(state, *run).finishThinking();
        if (!state.answerId) {
            // Its own id: a later answer replacing by id must find this turn's row only.
            state.answerId = MessageIds::micros(QStringLiteral("local_"));
            if (run->onAppend)
                run->onAppend(onDeviceAnswer(*state.answerId, text));
        } else if (run->onReplace) {
            run->onReplace(onDeviceAnswer(*state.answerId, text));
        }
    };
    return feed;
}

// onToolFailure is not handed over here, as tool failures reach the feed through the router's
// observation callback, set in tryOnDeviceTurn.
void applyOnDeviceFeed(AgentTurn &turn, const OnDeviceFeed &feed)
{
    turn.onToolCall = feed.onToolCall;
    turn.onThinking = feed.onThinking;
    turn.onThinkingDelta = feed.onThinkingDelta;
    turn.onAnswer = feed.onAnswer;
    turn.isStale = feed.isCancelled;
}

} // namespace corvana
