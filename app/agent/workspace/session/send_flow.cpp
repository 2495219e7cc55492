/*
 * Runs one user turn from the send to its end. sendUserTurn clears what the previous turn left,
 * prepares the images and tries the on-device agent; when that gives no reply, openCloudStream
 * takes the turn and waits for its stream to finish. Each send raises sendGeneration, and work of
 * an older turn compares its own number after a wait, so it cannot write into a newer turn. The
 * exits for a current turn go through endTurn, which releases the busy state and the callbacks
 * kept in the workspace.
 */
#include "app/agent/workspace/session/send_flow.h"

#include "app/agent/engine/tools/skill_suggestions.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/session/context_compression.h"
#include "app/agent/workspace/session/local_confirm.h"
#include "app/agent/workspace/session/local_turn_support.h"
#include "app/agent/workspace/session/plan_mode.h"
#include "app/agent/workspace/session/react_message_builder.h"
#include "app/agent/workspace/session/run_watchdog.h"
#include "app/agent/workspace/session/stream_recovery.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/first_start/first_start_import.h"

#include <QPointer>

namespace corvana {

namespace {

const QString kSendFlowTag = QStringLiteral("AgentWorkspace");

// A turn started as generation 4 stops being current when the next send makes it 5, or when the
// workspace is destroyed. Ask again after every co_await, since both can happen while the
// coroutine is suspended.
bool turnIsCurrent(const QPointer<AgentWorkspace> &workspace, int generation)
{
    return workspace && workspace->sendGeneration == generation;
}

// Copies the slots instead of keeping the turn. The result also ends up in the turn's own hooks,
// where a shared pointer back to the turn would form a cycle and keep it alive for good.
WatchdogCallbacks watchdogCallbacksOf(const std::shared_ptr<TurnContext> &turn)
{
    WatchdogCallbacks callbacks;
    callbacks.sendFailed = turn->callbacks.sendFailed;
    callbacks.onStatus = turn->callbacks.onStatus;
    callbacks.partnerId = turn->partnerId;
    return callbacks;
}

} // namespace

// Takes the stream over from the unique_ptr; from then on the subscription's cancel is what
// deletes it. The stream is the context of its own connections, so the shared sinks go when it
// goes.
StreamSubscription subscribeAgentStream(std::unique_ptr<AgentEventStream> opened, CloudStreamSinks sinks)
{
    AgentEventStream *stream = opened.release();
    auto delivered = std::make_shared<CloudStreamSinks>(std::move(sinks));
    QObject::connect(stream, &AgentEventStream::eventReceived, stream, [delivered](const SseEvent &event) {
        if (delivered->onEvent)
            delivered->onEvent(event);
    });
    // The error is wrapped as an exception pointer so that one sink type serves both an HTTP
    // failure and the null pointer openCloudStream passes when it has no opener.
    QObject::connect(stream, &AgentEventStream::failed, stream, [delivered](const HttpError &error) {
        if (delivered->onError)
            delivered->onError(std::make_exception_ptr(error));
    });
    QObject::connect(stream, &AgentEventStream::ended, stream, [delivered] {
        if (delivered->onEnd)
            delivered->onEnd();
    });
    StreamSubscription subscription;
    subscription.stream = stream;
    QPointer<AgentEventStream> held(stream);
    // The QPointer makes a cancel after the stream's deletion do nothing. deleteLater matters
    // because a cancel may come from inside one of the stream's own signals, where deleting it at
    // once would pull the object from under its emit.
    subscription.cancel = [held] {
        if (!held)
            return;
        held->cancel();
        held->deleteLater();
    };
    return subscription;
}

StreamSubscription openAgentApiStream(const CloudStreamRequest &request, CloudStreamSinks sinks)
{
    agent_api::StreamMessageRequest http;
    http.partnerId = request.partnerId;
    http.content = request.prompt;
    http.clientId = request.clientId;
    http.clientName = request.clientName;
    http.pendingId = request.pendingId;
    http.workspaceCard = request.pendingCard;
    http.images = request.images;
    http.quickCommand = request.quickCommand;
    return subscribeAgentStream(agent_api::streamMessage(http), std::move(sinks));
}

// One value for the whole process, shared by all workspaces, built at the first call and empty
// until a caller writes through the reference.
std::optional<LastSend> &lastSend()
{
    static std::optional<LastSend> last;
    return last;
}

// Starts with a line break, so the heading stays on its own line when the text is joined straight
// to a prompt. Replies are searched for a plan by extractPlanFromReply, so a change to the JSON
// shape asked for here has to be matched there.
QString planModeInstruction()
{
    return QStringLiteral("\n"
                          "## 当前模式：计划模式（Plan Mode）\n"
                          "\n"
                          "用户已激活计划模式。你的任务分两步：\n"
                          "\n"
                          "### 第一步：制定计划（本次回复）\n"
                          "不要直接执行任何工具调用。请用以下 JSON 格式输出详细计划：\n"
                          "\n"
                          "```json\n"
                          "{\n"
                          "  \"goal\": \"任务目标（一句话）\",\n"
                          "  \"steps\": [\n"
                          "    {\n"
                          "      \"title\": \"步骤标题（简短）\",\n"
                          "      \"description\": \"具体做什么、用什么工具、预期得到什么信息\",\n"
                          "      \"tool_hint\": \"预估使用的工具名（如 search_clients / save_followup）\"\n"
                          "    }\n"
                          "  ],\n"
                          "  \"summary\": \"计划摘要（为什么这样安排，1-2 句）\"\n"
                          "}\n"
                          "```\n"
                          "\n"
                          "### 计划制定规则：\n"
                          "1. 步骤数 2-6 步（太少不够详细，太多难跟踪）\n"
                          "2. 每步必须具体可执行（明确工具+参数方向）\n"
                          "3. 查询步骤在前，写入步骤在后\n"
                          "4. 写入操作必须标注「需确认」\n"
                          "5. 如果任务太简单（一步可完成），说明理由并直接执行\n"
                          "\n"
                          "### 第二步：等待用户确认\n"
                          "输出计划后停止。用户会看到计划卡片并可：\n"
                          "- ✅ 确认执行（逐步自动执行）\n"
                          "- ✏️ 修改后执行（调整步骤再执行）\n"
                          "- ❌ 取消计划\n");
}

// The instruction is kept whole and the user's words give way. With a limit of 100 and an
// instruction of 19 characters, the added line break makes it 20 and the words keep at most 80.
// Lengths are UTF-16 units, as QString counts them. An instruction that fills the limit by itself
// leaves no words, and `cut` tells the caller that some were lost.
CutPrompt cutPrompt(const QString &prompt, const QString &instruction)
{
    CutPrompt out;
    out.instruction = instruction.isEmpty() ? QString() : QStringLiteral("\n") + instruction;
    if (prompt.size() + out.instruction.size() <= maxPromptLength) {
        out.words = prompt;
        return out;
    }
    qsizetype keep = std::max<qsizetype>(0, maxPromptLength - out.instruction.size());
    // Never half a surrogate pair at the cut.
    if (keep > 0 && keep < prompt.size() && prompt.at(keep - 1).isHighSurrogate())
        --keep;
    out.words = prompt.left(keep);
    out.cut = true;
    return out;
}

void finishLocalRun(AgentWorkspace &workspace, const TurnContext &turn)
{
    finishLocalRun(workspace, turn.run);
}

// The flush is cancelled last: one still waiting would fire up to 64 ms later and write into a run
// that is already closed.
void finishLocalRun(AgentWorkspace &workspace, const RunCallbacks &run)
{
    ReactMessageBuilder builder(workspace.runState, run);
    builder.finishThinking();
    markRunningToolCalls(workspace.runState, ToolCallStatus::success, QStringLiteral("已完成"));
    workspace.runState.cancelFlush();
}

// Returns false and changes nothing when a newer send has taken over, since busy, status and
// callbacks then belong to that turn. Otherwise the run's rows are settled first, then afterRun
// and onFinish are called, and only then is the workspace released.
bool endTurn(AgentWorkspace &workspace, int generation, const TurnEnding &ending)
{
    if (workspace.sendGeneration != generation)
        return false;
    if (ending.localRun)
        finishLocalRun(workspace, *ending.localRun);
    if (ending.afterRun)
        ending.afterRun();
    // A turn that waits for a confirmation, or whose run is paused, is not finished: onFinish is
    // held back and the status line stays, though busy is still released.
    const bool waiting = ending.awaitsConfirmation || workspace.runState.paused;
    if (!waiting && ending.onFinish)
        ending.onFinish();
    workspace.busy = false;
    workspace.cancelWatchdog();
    // A signal not yet complete stays in the slot, where the next send finds and completes it;
    // dropping it here could leave its waiter suspended.
    if (workspace.streamDone && workspace.streamDone->isDone())
        workspace.streamDone.reset();
    workspace.onAnswerCredit = nullptr;
    workspace.onSuggestions = nullptr;
    workspace.onFinish = nullptr;
    workspace.currentTurn.reset();
    if (ending.setBusy)
        ending.setBusy(false);
    if (!waiting && ending.onStatus)
        ending.onStatus(std::nullopt);
    return true;
}

// Puts the final text into the row opened during the run. False means that no row was opened or
// none can be replaced, and the caller has to append the answer itself. The id is cleared
// afterwards, so nothing later replaces this row through it.
bool fillAnswerMessage(AgentWorkspace &workspace, const TurnContext &turn, const QString &text)
{
    const auto answerId = workspace.runState.answerId;
    if (!answerId || !turn.run.onReplace)
        return false;
    // The answer ends with the reply's own text, not the streamed deltas.
    ChatMessage answer(*answerId, ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
    answer.text = text;
    turn.run.onReplace(answer);
    workspace.runState.answerId.reset();
    return true;
}

// The two closures hold a guarded router and a copy of the append callback, not references to the
// workspace or the turn, so they stay valid if they are called later.
void emitSkillSuggestion(AgentWorkspace &workspace, const LocalAgentReply &reply, const TurnContext &turn)
{
    QPointer<AgentRouter> router(workspace.router());
    const auto reset = [router] {
        if (router)
            router->resetSkillMissCounts();
    };
    const auto append = turn.callbacks.onAppend;
    const auto emitCard = [append](const Json &card) {
        ChatMessage message(MessageIds::micros(QStringLiteral("card_")), ChatMessageType::card, DateTime::now(),
                            MessageStatus::sent);
        message.card = card;
        if (append)
            append(message);
    };
    showSkillSuggestion(reply.data, reset, emitCard);
}

// `handled` means the turn is over for the caller: it failed and was ended here, or it is stale.
// Not handled with a reply means the answer is still to be shown; not handled without one sends
// the turn to the cloud. The arguments are taken by value because the coroutine needs them after
// its caller's expressions are gone.
QCoro::Task<OnDeviceOutcome> tryOnDeviceTurn(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn,
                                             QStringList images, bool quickCommand,
                                             QList<ChatMessage> conversation, QString partnerId, QString prompt,
                                             QString instruction)
{
    QPointer<AgentWorkspace> ws(&workspace);
    const int generation = workspace.sendGeneration;
    if (AgentWorkspace::isLocalMode())
        workspace.onDeviceRunPartner = partnerId;

    AgentTurn agentTurn;
    agentTurn.text = prompt;
    agentTurn.partnerId = partnerId;
    agentTurn.quickCommand = quickCommand;
    agentTurn.images = images;
    agentTurn.history = buildModelHistory(conversation, true, prompt);
    agentTurn.instruction = instruction;
    // The workspace keeps the conversation (ChatHistoryStore): the router
    // writes no copy of its own, which would hold the prompt, not the words.
    agentTurn.persistHistory = false;
    // A plan block is no answer: it becomes the plan card when the run returns.
    const OnDeviceFeed feed = makeOnDeviceFeed(&workspace, turn->run,
                                               [](const QString &answer) { return extractPlanFromReply(answer).has_value(); });
    applyOnDeviceFeed(agentTurn, feed);
    // The engine's failed tool steps; the finish sweep settles the rest.
    if (AgentRouter *router = workspace.router())
        router->setObservationCallback(feed.onToolFailure);
    // Started before the route is awaited, so a model that stays silent from the beginning still
    // gets a status.
    startLocalProgressTicker(workspace, feed.isActive, turn->callbacks.onStatus);

    std::optional<LocalAgentReply> reply;
    // The failure is only stored in the handlers, so that both kinds of exception pass the same
    // checks below before the workspace is touched.
    std::exception_ptr failure;
    try {
        auto routing = workspace.runRoute(std::move(agentTurn));
        reply = co_await routing;
    } catch (const std::exception &e) {
        failure = std::current_exception();
        Logger::error(QStringLiteral("本地 Agent 执行失败"), kSendFlowTag, QString::fromUtf8(e.what()));
    } catch (...) {
        failure = std::current_exception();
        Logger::error(QStringLiteral("本地 Agent 执行失败"), kSendFlowTag);
    }
    if (!ws)
        co_return OnDeviceOutcome{true, std::nullopt};
    ws->onDeviceRunPartner.reset();
    ws->cancelLocalTicker();
    if (!turnIsCurrent(ws, generation))
        co_return OnDeviceOutcome{true, std::nullopt};
    if (failure) {
        // The ending carries the run, so open thinking and running tools are closed. The turn ends
        // before sendFailed is called, which then finds the workspace no longer busy.
        TurnEnding ending;
        ending.setBusy = turn->callbacks.setBusy;
        ending.localRun = turn->run;
        endTurn(*ws, generation, ending);
        if (turn->callbacks.sendFailed)
            turn->callbacks.sendFailed(QStringLiteral("本地智能模式暂不可用，请稍后重试"));
        co_return OnDeviceOutcome{true, std::nullopt};
    }
    co_return OnDeviceOutcome{false, reply};
}

// Opens the stream, then stays suspended until `done` completes, which can come from the stream's
// end, the watchdog's limit or a newer send. Only then is the turn ended.
QCoro::Task<> openCloudStream(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn,
                              CloudStreamRequest request, CloudStreamOpener opener)
{
    QPointer<AgentWorkspace> ws(&workspace);
    const int generation = workspace.sendGeneration;
    // The reference stays valid across the wait because the coroutine's frame holds `turn`.
    const TurnCallbacks &cb = turn->callbacks;
    TurnEnding ending;
    ending.setBusy = cb.setBusy;
    ending.onStatus = cb.onStatus;
    // Either limit refuses the send: too many images, however small, or too much data in total.
    // The size is the length of the image strings as sent, not of the decoded pictures. The check
    // comes before the placeholder, so a refused send leaves no row behind.
    if (!request.images.isEmpty()) {
        qint64 total = 0;
        for (const QString &url : std::as_const(request.images))
            total += url.size();
        if (request.images.size() > maxImageCount || total > maxImageDataChars) {
            endTurn(workspace, generation, ending);
            if (cb.sendFailed)
                cb.sendFailed(QStringLiteral("图片超过 4 张或总大小超过 20MB 上限，请减少图片后重试"));
            co_return;
        }
    }
    {
        ReactMessageBuilder builder(workspace.runState, turn->run);
        builder.openPlaceholder();
    }
    // Held here as well as in the workspace: a newer send empties the workspace's slot, and this
    // coroutine still needs its own signal to wake up.
    auto done = std::make_shared<CompletionSignal>();
    workspace.streamDone = done;

    CloudStreamSinks sinks;
    sinks.onEvent = [ws, turn, generation](const SseEvent &event) {
        if (!turnIsCurrent(ws, generation))
            return;
        handleStreamEvent(event, ws->runState, turn->run, turn->hooks);
    };
    // This sink does not complete `done` itself. The recovery is started but not awaited, as a
    // signal handler cannot wait.
    sinks.onError = [ws, turn, generation](std::exception_ptr error) {
        if (!turnIsCurrent(ws, generation))
            return;
        // Cancel on the first error; the recovery settles the turn.
        ws->messageStream.reset();
        auto recovering = handleStreamError(ws.data(), turn, error);
    };
    // `done` completes even for a stale turn, otherwise its coroutine would stay suspended. For
    // the current turn the open step is closed first, so endTurn meets a settled run.
    sinks.onEnd = [ws, turn, generation, done] {
        if (turnIsCurrent(ws, generation)) {
            ws->messageStream.reset();
            completeRunStream(*ws, turn->run);
        }
        done->complete();
    };
    // Without an opener the turn takes the same way as a stream that failed, with a null error.
    if (opener)
        workspace.messageStream = opener(request, std::move(sinks));
    else
        sinks.onError(nullptr);

    workspace.pausedSeconds = 0;
    workspace.runStartedAt = DateTime::now();
    // A sink may already have run while the opener was being called. Arming the watchdog for a
    // stream that has ended would leave a timer with nothing to watch.
    if (!done->isDone() && turnIsCurrent(ws, generation))
        startRunWatchdog(workspace, watchdogCallbacksOf(turn));

    co_await waitForCompletion(done);
    // Stopped meanwhile: busy, running, status and model belong to what came after.
    if (!ws)
        co_return;
    // Set only now, so the refusal for too many images above ends the turn without afterRun or
    // onFinish. endTurn compares the generation itself, so a stopped turn ends here without
    // effect.
    ending.afterRun = cb.afterRun;
    ending.onFinish = cb.onFinish;
    endTurn(*ws, generation, ending);
}

// An empty prompt or partner returns before anything is reset, so a run in progress is not
// disturbed. After that the order counts: old streams go, the generation moves, the run state is
// cleared, and only then are the new turn's callbacks installed.
QCoro::Task<> sendUserTurn(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn, UserTurnInput input)
{
    if (input.prompt.isEmpty() || input.partnerId.isEmpty())
        co_return;
    QPointer<AgentWorkspace> ws(&workspace);
    const TurnCallbacks &cb = turn->callbacks;
    if (cb.onCard)
        cb.onCard(Json{{"type", "__clear__"}});

    workspace.serverPlan.reset();
    workspace.notifyPlanChanged();
    if (workspace.planRun.status)
        workspace.planRun.clear();
    if (AgentRouter *router = workspace.router()) {
        router->clearUndo();
        router->resetSkillMissCounts();
    }
    if (cb.onSuggestions)
        cb.onSuggestions({});
    workspace.messageStream.reset();
    workspace.confirmStream.reset();
    // From here on the sinks, the feed and the coroutines of the previous turn see themselves as
    // stale.
    const int generation = ++workspace.sendGeneration;
    turn->generation = generation;
    workspace.cancelWatchdog();
    // An answer still revealing ends revealed, so the model history keeps it.
    workspace.revealTimers.settleAll();
    workspace.runState.resetWorkspaceRunState();
    workspace.setCreditCounter(0);
    // A stream done of a stopped turn must not keep its waiter.
    if (auto older = std::exchange(workspace.streamDone, nullptr))
        older->complete();

    // Kept in the workspace too, because the watchdog reads onFinish from there and not from the
    // turn.
    workspace.onAnswerCredit = cb.onAnswerCredit;
    workspace.onSuggestions = cb.onSuggestions;
    workspace.onFinish = cb.onFinish;
    workspace.busy = true;
    workspace.currentTurn = turn;
    if (cb.setBusy)
        cb.setBusy(true);

    turn->run.onStatus = cb.onStatus;
    turn->run.onAppend = cb.onAppend;
    turn->run.onReplace = cb.onReplace;
    turn->run.onCredit = [ws](int credit) {
        if (ws)
            ws->setCreditCounter(credit);
    };
    turn->run.onAnswerCredit = cb.onAnswerCredit;
    turn->run.onFinish = cb.onFinish;
    // cb is a reference, but the capture copies the callbacks. Capturing `turn` instead would make
    // the turn own itself through its hooks.
    turn->hooks.onUserMessage = [cb] {
        if (cb.onUserMessage)
            cb.onUserMessage(QString());
    };
    turn->hooks.onCard = cb.onCard;
    turn->hooks.onSuggestions = cb.onSuggestions;
    turn->hooks.planChanged = [ws] {
        if (ws)
            ws->notifyPlanChanged();
    };
    // Plain pointers into the workspace. They hold because the stream's event sink checks that the
    // workspace is alive and the turn current before it passes the hooks on.
    turn->hooks.serverPlan = &workspace.serverPlan;
    turn->hooks.setCreditCounter = turn->run.onCredit;
    turn->hooks.revealTimers = &workspace.revealTimers;
    bindWatchdogHooks(turn->hooks, &workspace, watchdogCallbacksOf(turn));

    QStringList images;
    if (!input.attachments.isEmpty()) {
        // Images that cannot be read are named in a notice and left out; the turn goes on with the
        // rest. The user may send again while they are being prepared, hence the check after the
        // wait.
        auto preparing = prepareImageAttachments(input.attachments);
        PreparedImages prepared = co_await preparing;
        if (!turnIsCurrent(ws, generation))
            co_return;
        images = prepared.dataUrls;
        if (!prepared.failedNames.isEmpty() && cb.notice)
            cb.notice(QStringLiteral("以下附件图片读取失败，已跳过：") + prepared.failedNames.join(QStringLiteral("、")));
    }

    auto trying = tryOnDeviceTurn(workspace, turn, images, input.quickCommand, input.conversation, input.partnerId,
                                  input.prompt, input.instruction);
    OnDeviceOutcome outcome = co_await trying;
    if (outcome.handled || !turnIsCurrent(ws, generation))
        co_return;
    // No reply and not handled: the cloud takes the turn. It gets prompt and instruction as one
    // text, while the on-device agent received them apart.
    if (!outcome.reply) {
        CloudStreamRequest request;
        request.partnerId = input.partnerId;
        request.prompt = input.prompt + input.instruction;
        request.clientId = input.parameters.clientId;
        request.clientName = input.parameters.clientName;
        request.images = images;
        // Asked for only now, after the waits, so the request carries the id as it stands when the
        // cloud stream is opened.
        request.pendingId = input.parameters.pendingId ? input.parameters.pendingId() : std::nullopt;
        request.quickCommand = input.quickCommand;
        request.pendingCard = input.pendingCard;
        auto streaming = openCloudStream(*ws, turn, std::move(request), std::move(input.openStream));
        co_await streaming;
        co_return;
    }

    const LocalAgentReply reply = *outcome.reply;
    // Released before the reply is shown, because the confirmation below may wait for long and the
    // workspace must not count as busy meanwhile.
    ws->busy = false;
    if (cb.setBusy)
        cb.setBusy(false);
    // Both the kind and the wording have to match, so a change to that text would stop the import
    // from being started again. The reply itself is still shown as the answer below.
    if (reply.kind == u"local_unavailable" && reply.text.contains(QStringLiteral("本地数据尚未就绪"))) {
        if (input.retryLocalDataImport)
            input.retryLocalDataImport();
        else
            retriggerFirstStartImport();
    }
    TurnEnding ending;
    ending.setBusy = cb.setBusy;
    ending.onStatus = cb.onStatus;
    // A proposed write is not carried out here: the card is shown and the turn ends as waiting,
    // which keeps the status line. The workspace may be gone after the wait, so it is tested
    // before endTurn.
    if (reply.kind == u"propose_write") {
        ReactMessageBuilder builder(ws->runState, turn->run);
        builder.clearAnswerId();
        co_await localConfirmCard(*ws, reply, cb.onStatus, cb.onCard, input.prompt);
        ending.awaitsConfirmation = true;
        if (ws)
            endTurn(*ws, generation, ending);
        co_return;
    }
    emitSkillSuggestion(*ws, reply, *turn);
    // Called directly and not through the ending, so that thinking and tool calls are closed
    // before the answer or plan card is added.
    finishLocalRun(*ws, *turn);
    // A plan is shown as a card in place of an answer, so the answer id is cleared. The card has
    // to be built before the draft is moved into the workspace, as the move empties `plan` of its
    // content.
    if (std::optional<PlanDraft> plan = extractPlanFromReply(reply.text)) {
        ReactMessageBuilder builder(ws->runState, turn->run);
        builder.clearAnswerId();
        Json card = plan->toCardMap();
        card["plan_id"] = json::toStd(MessageIds::micros(QStringLiteral("planmode_")));
        ws->planDraft = std::move(plan);
        ChatMessage message(MessageIds::micros(QStringLiteral("plan_")), ChatMessageType::card, DateTime::now(),
                            MessageStatus::sent);
        message.card = card;
        if (cb.onAppend)
            cb.onAppend(message);
    } else if (!fillAnswerMessage(*ws, *turn, reply.text) && cb.onAppend) {
        // Reached only when fillAnswerMessage had no row to replace, for example when the agent
        // returned its text without streaming an answer. The turn therefore shows one answer row,
        // not two.
        ChatMessage answer(MessageIds::micros(QStringLiteral("local_")), ChatMessageType::agentText, DateTime::now(),
                           MessageStatus::sent);
        answer.text = reply.text;
        cb.onAppend(answer);
    }
    ending.afterRun = cb.afterRun;
    endTurn(*ws, generation, ending);
    // The summary of the older turns is made between turns, never awaited.
    if (cb.isActive && cb.isActive() && cb.conversation)
        compressContextIfNeeded(*ws, *cb.conversation());
}

} // namespace corvana
