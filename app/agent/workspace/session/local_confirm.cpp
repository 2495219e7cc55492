/*
 * Takes an on-device write from the proposal to its result and on to the rest of the task.
 * localConfirmCard records the pending write in the workspace and shows its card; runLocalConfirm
 * matches the plan id, executes the tool and reports the outcome. After a success
 * resumeAfterLocalWrite hands the original task back to the router, which may propose another
 * write and so begin the cycle again. The workspace carries pendingLocalConfirmation and
 * resumeTurnText between these steps, and a changed sendGeneration shows that a stop or newer send
 * has overtaken them.
 */
#include "app/agent/workspace/session/local_confirm.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/local_turn_support.h"
#include "app/agent/workspace/session/run_watchdog.h"
#include "app/agent/workspace/session/send_flow.h"
#include "app/agent/workspace/session/stream_answers.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include <QPointer>

namespace corvana {

namespace {

const QString kLocalConfirmTag = QStringLiteral("AgentWorkspace");

// Unset data, data that is no object and a missing key all give an empty string.
QString localDataText(const std::optional<Json> &data, const char *key)
{
    if (!data || !data->is_object())
        return {};
    return json::stringAt(*data, key).value_or(QString());
}

ChatMessage localWriteMessage(const QString &prefix, const QString &text)
{
    ChatMessage message(MessageIds::micros(prefix), ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
    message.text = text;
    return message;
}

void localAppend(const ConfirmSinks &sinks, const QString &prefix, const QString &text)
{
    if (sinks.onAppend)
        sinks.onAppend(localWriteMessage(prefix, text));
}

// Accepts null, because callers pass a QPointer's value that may have been cleared during a wait.
// Without a plan id there is no plan to mark.
void localPlanFailed(AgentWorkspace *workspace)
{
    if (workspace && workspace->planRun.planId)
        workspace->planRun.markFailed();
}

} // namespace

// A saved client is named only when the result holds one: {"client":{"name":"Li"}} adds 「Li」,
// otherwise the quotes are left out too. Tools not listed here get the general text at the end.
QString localWriteSuccessText(const QString &tool, const Json &result)
{
    if (tool == u"save_client") {
        QString name;
        if (result.contains("client") && result["client"].is_object())
            name = json::stringAt(result["client"], "name").value_or(QString());
        return QStringLiteral("已保存客户") + (name.isEmpty() ? QString() : QStringLiteral("「") + name + QStringLiteral("」"))
            + QStringLiteral("（本地，同步后可在云端查看）");
    }
    if (tool == u"update_client")
        return QStringLiteral("客户信息已更新（本地，同步后可在云端查看）");
    if (tool == u"save_followup")
        return QStringLiteral("已保存跟进记录（本地，同步后可在云端查看）");
    if (tool == u"save_war_report") {
        // The tool's own message is preferred; a null one counts as missing.
        if (result.contains("message") && !result["message"].is_null())
            return json::textOf(result["message"]);
        return QStringLiteral("战报已保存（本地）");
    }
    return QStringLiteral("操作已完成（本地）");
}

// Tells the model that the write has succeeded and must not be repeated, as the original task text
// alone would ask for it again.
QString localResumeHint(const QString &tool, const QString &taskText)
{
    return QStringLiteral("[系统提示] 用户已确认执行写操作 ") + tool
        + QStringLiteral("（执行成功）。请继续完成用户的原任务（不要重复已完成的写操作），全部完成后给出最终回复。\n用户原任务：")
        + taskText;
}

// The parameters are held by value because the coroutine outlives its caller; after the wait the
// workspace is reached only through the QPointer. Write arguments that are missing or no object
// become an empty object.
QCoro::Task<> localConfirmCard(AgentWorkspace &workspace, LocalAgentReply reply,
                               std::function<void(const std::optional<QString> &)> onStatus,
                               std::function<void(const Json &)> onCard, QString taskText)
{
    QPointer<AgentWorkspace> ws(&workspace);
    const QString planId = MessageIds::micros(QStringLiteral("local_"));
    Json args = Json::object();
    if (reply.data && reply.data->is_object() && reply.data->contains("write_args")
        && (*reply.data)["write_args"].is_object())
        args = (*reply.data)["write_args"];
    const QString tool = localDataText(reply.data, "write_tool");
    // The card's text comes from the first of these that is not empty: the reply, the "preview" in
    // its data, or a text built from the tool and its arguments.
    QString preview = reply.text;
    if (preview.isEmpty())
        preview = localDataText(reply.data, "preview");
    if (preview.isEmpty())
        preview = localWritePreviewText(tool, args);
    // Read before the wait. If the number has changed afterwards, the proposal belongs to an old
    // turn, and neither a pending write nor a card is left behind.
    const int generation = workspace.sendGeneration;
    const Json snapshot = co_await LocalToolExecutor::instance().snapshotBeforeWrite(tool, args);
    if (!ws || ws->sendGeneration != generation)
        co_return;
    // Recorded before the card is shown, since runLocalConfirm refuses a plan id that does not
    // match this entry.
    Json pending = Json::object();
    pending["plan_id"] = json::toStd(planId);
    pending["args"] = args;
    pending["tool"] = json::toStd(tool);
    ws->pendingLocalConfirmation = pending;
    ws->resumeTurnText = taskText;
    if (onStatus)
        onStatus(QStringLiteral("等待确认..."));
    Json card = Json::object();
    card["type"] = "plan_confirm";
    card["plan_id"] = json::toStd(planId);
    card["tool"] = json::toStd(tool);
    card["args"] = args;
    card["preview"] = json::toStd(preview);
    if (!snapshot.is_null() && !snapshot.empty())
        card["before"] = snapshot;
    if (onCard)
        onCard(card);
}

// Returns the function that undoes the mark. It restores the previous partner only while the mark
// is still this one: if B was marked here and a newer run has marked C since, C stays. Outside
// local mode nothing is marked and the returned function does nothing, so callers need no check.
std::function<void()> markActiveLocalRun(AgentWorkspace &workspace, const QString &partnerId)
{
    if (!AgentWorkspace::isLocalMode())
        return [] {};
    const std::optional<QString> previous = workspace.onDeviceRunPartner;
    workspace.onDeviceRunPartner = partnerId;
    QPointer<AgentWorkspace> ws(&workspace);
    return [ws, previous, partnerId] {
        if (ws && ws->onDeviceRunPartner == partnerId)
            ws->onDeviceRunPartner = previous;
    };
}

QCoro::Task<> runLocalConfirm(AgentWorkspace &workspace, Json arguments, QString partnerId, ConfirmSinks sinks,
                              QString planId)
{
    QPointer<AgentWorkspace> ws(&workspace);
    const std::optional<Json> pending = workspace.pendingLocalConfirmation;
    // Checked before the busy flag is set, so a card whose write is no longer pending leaves the
    // page's state alone apart from the error.
    if (!pending || json::stringAt(*pending, "plan_id") != planId) {
        if (sinks.showError)
            sinks.showError(QStringLiteral("本地确认上下文已失效，请重新发起"));
        co_return;
    }
    // The tool is taken from the pending entry, but the arguments are the caller's, not those
    // stored with the proposal.
    const QString tool = json::stringAt(*pending, "tool").value_or(QString());
    const int generation = workspace.sendGeneration;
    if (sinks.setBusy)
        sinks.setBusy(true);
    if (sinks.onStatus)
        sinks.onStatus(QStringLiteral("执行确认操作..."));
    // The shared handle keeps the router alive across the wait, even if the workspace lets go of
    // it.
    const std::shared_ptr<AgentRouter> router = workspace.routerHandle();
    bool resumed = false;
    try {
        std::optional<QString> notice;
        if (router)
            notice = co_await router->isToolAllowedForPartner(partnerId, tool);
        QString resultText;
        if (!notice) {
            resultText = co_await LocalToolExecutor::instance().execute(tool, arguments);
        } else {
            // A refusal is given the shape of a failed tool result, so the branch below reports
            // both in the same way and the tool is not executed.
            Json denied = Json::object();
            denied["status"] = "error";
            denied["message"] = json::toStd(*notice);
            resultText = json::dump(denied);
        }
        // A stop or a new send meanwhile: the write is done and is reported;
        // only the router is not resumed.
        const bool stale = !ws || ws->sendGeneration != generation;
        // Text that does not parse or is no object becomes an empty object. Its status is then
        // empty and the write is reported as failed.
        Json result = json::parse(resultText).value_or(Json::object());
        if (!result.is_object())
            result = Json::object();
        const QString status = json::stringAt(result, "status").value_or(QString());
        if (status == u"success" || status == u"done") {
            localAppend(sinks, QStringLiteral("local_write_"), localWriteSuccessText(tool, result));
            if (sinks.showUndoBanner)
                sinks.showUndoBanner();
            if (!stale) {
                auto isStale = [ws, generation] { return !ws || ws->sendGeneration != generation; };
                resumed = co_await resumeAfterLocalWrite(*ws, tool, isStale, partnerId, sinks, result);
            }
            // With no further write waiting, the plan ends here; after a resume that proposed one,
            // it is left running.
            if (!resumed && ws && ws->planRun.planId) {
                ws->planRun.status = QStringLiteral("done");
                ws->planRun.running = false;
            }
        } else {
            // The MCP tools carry their error text as "data".
            const char *key = result.contains("message") ? "message" : "data";
            QString message = result.contains(key) && !result[key].is_null() ? json::textOf(result[key]) : QString();
            if (message.isEmpty())
                message = QStringLiteral("写入失败，请重试");
            localAppend(sinks, QStringLiteral("local_write_err_"), QStringLiteral("本地写入失败：") + message);
            if (sinks.showError)
                sinks.showError(message);
            localPlanFailed(ws.data());
        }
        // After a resume that proposed a write, the new card is already on show and a clear would
        // take it away.
        if (!resumed && sinks.onCard)
            sinks.onCard(Json{{"type", "__clear__"}});
    } catch (...) {
        Logger::error(QStringLiteral("本地写操作执行失败"), kLocalConfirmTag, describeException(std::current_exception()));
        localAppend(sinks, QStringLiteral("local_write_err_"), QStringLiteral("本地写入失败，请重试"));
        if (sinks.showError)
            sinks.showError(QStringLiteral("本地写入失败，请重试"));
        localPlanFailed(ws.data());
        if (sinks.onCard)
            sinks.onCard(Json{{"type", "__clear__"}});
    }
    if (!ws)
        co_return;
    // This write is settled; a pending write of a newer turn (or of the
    // resumed run) stays, like that turn's steps, busy flag and status.
    if (ws->pendingLocalConfirmation && json::stringAt(*ws->pendingLocalConfirmation, "plan_id") == planId)
        ws->pendingLocalConfirmation.reset();
    TurnEnding ending;
    ending.setBusy = sinks.setBusy;
    ending.onStatus = sinks.onStatus;
    ending.onFinish = sinks.onFinish;
    // When another card is waiting, the turn pauses instead of ending, so the run callbacks are
    // left out.
    ending.awaitsConfirmation = resumed;
    if (!resumed)
        ending.localRun = sinks.runCallbacks(ws.data());
    // Passes the generation read before the write, not the current one, so that a newer turn can
    // be told apart.
    endTurn(*ws, generation, ending);
}

// The result says whether a further write was proposed; runLocalConfirm then keeps the card and
// treats the turn as paused. A blank task, a stale run, a plain answer or a failure gives false.
QCoro::Task<bool> resumeAfterLocalWrite(AgentWorkspace &workspace, QString tool, std::function<bool()> isStale,
                                        QString partnerId, ConfirmSinks sinks, Json result)
{
    QPointer<AgentWorkspace> ws(&workspace);
    // Taken out of the workspace so the same task is not resumed twice. localConfirmCard stores it
    // again if the resumed run proposes another write.
    const QString task = workspace.resumeTurnText.value_or(QString());
    workspace.resumeTurnText.reset();
    if (task.trimmed().isEmpty())
        co_return false;
    if (sinks.onStatus)
        sinks.onStatus(QStringLiteral("继续处理..."));
    const RunCallbacks run = sinks.runCallbacks(&workspace);
    const std::function<void()> unmark = markActiveLocalRun(workspace, partnerId);
    const OnDeviceFeed feed = makeOnDeviceFeed(&workspace, run);
    startLocalProgressTicker(workspace, feed.isActive, sinks.onStatus);
    bool proposed = false;
    try {
        // The router gets the task, the tool and its result before the route starts, so the
        // resumed run can build on the finished write.
        if (AgentRouter *router = workspace.router())
            router->prepareResumeAfterConfirm(task, result, tool);
        AgentTurn turn;
        turn.text = localResumeHint(tool, task);
        turn.partnerId = partnerId;
        applyOnDeviceFeed(turn, feed);
        // The final text is taken from the reply below, so the feed's own answer callback is
        // switched off.
        turn.onAnswer = nullptr;
        turn.isStale = isStale;
        turn.persistHistory = false;
        std::optional<LocalAgentReply> reply = co_await workspace.runRoute(std::move(turn));
        const bool stale = !ws || (isStale && isStale());
        if (!stale && reply && reply->kind == u"propose_write") {
            co_await localConfirmCard(*ws, *reply, sinks.onStatus, sinks.onCard, task);
            proposed = ws && ws->pendingLocalConfirmation.has_value();
        } else if (!stale && reply && !reply->text.isEmpty()) {
            TurnContext answer;
            answer.run = run;
            answer.callbacks.onAppend = sinks.onAppend;
            // When no existing message could be filled, the answer gets one of its own, and the
            // workspace keeps the timer of its reveal under the same id.
            if (!fillAnswerMessage(*ws, answer, reply->text)) {
                const QString id = MessageIds::micros(QStringLiteral("local_resume_"));
                ws->revealTimers.add(id, appendAnswerMessage(id, reply->text, sinks.onAppend, sinks.onReplace));
            }
            emitSkillSuggestion(*ws, *reply, answer);
        }
    } catch (...) {
        // Swallowed on purpose: if it reached runLocalConfirm, its catch would report a write that
        // succeeded as failed.
        Logger::warning(QStringLiteral("确认后恢复失败（非致命，写入已完成）: ")
                            + describeException(std::current_exception()),
                        kLocalConfirmTag);
    }
    if (!ws)
        co_return false;
    // Reached after a failure as well, so neither the progress ticker nor the partner's mark
    // outlives the resumed run.
    ws->cancelLocalTicker();
    unmark();
    // The confirmation that resumed ends the turn (runLocalConfirm).
    co_return proposed;
}

} // namespace corvana
