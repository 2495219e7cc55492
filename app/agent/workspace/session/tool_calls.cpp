/*
 * Carries out the write a user confirmed on a card: a follow-up, an archiving of pending items or
 * a sales action. Each entry point reads its arguments from the card's Json, raises the busy
 * state, awaits the backend and reports through the sinks. A none result and an exception both end
 * in showError and leave the card in place; success goes through toolCallSucceeded. Once busy is
 * raised, control has to reach the last line that lowers it, so failures after that point are
 * handled without an early return.
 */
#include "app/agent/workspace/session/tool_calls.h"

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/crm/deals/sales_action_repository.h"

#include <QPointer>

#include <cmath>

namespace corvana {

namespace {

const QString kToolCallsTag = QStringLiteral("AgentWorkspace");

// A non-empty result proves that arguments is a map holding the key, which salesActionFromCard
// relies on later. The contains test must precede the lookup, since a const Json cannot add a
// missing key.
QString toolArgText(const Json &arguments, const char *key)
{
    if (!arguments.is_object() || !arguments.contains(key) || arguments[key].is_null())
        return {};
    return json::textOf(arguments[key]);
}

// Folds an empty text into none, so a blank field on the card is sent as not given.
std::optional<QString> toolArgOptional(const Json &arguments, const char *key)
{
    const QString text = toolArgText(arguments, key);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Busy and status change together; none as the status goes with lowering busy.
void toolCallsBusy(const ConfirmSinks &sinks, bool busy, const std::optional<QString> &status)
{
    if (sinks.setBusy)
        sinks.setBusy(busy);
    if (sinks.onStatus)
        sinks.onStatus(status);
}

void toolCallsError(const ConfirmSinks &sinks, const QString &text)
{
    if (sinks.showError)
        sinks.showError(text);
}

// The card leaves only after the backend took the write.
QCoro::Task<> toolCallSucceeded(ConfirmSinks sinks)
{
    // The refresh is awaited, so the callers lower busy only after it has finished.
    if (sinks.clearPendingConfirmCard)
        sinks.clearPendingConfirmCard();
    if (sinks.refreshAfterWrite)
        co_await sinks.refreshAfterWrite();
}

} // namespace

QCoro::Task<> saveFollowupFromCard(Json arguments, ConfirmSinks sinks)
{
    const QString clientId = toolArgText(arguments, "client_id");
    const QString summary = toolArgText(arguments, "summary");
    // Checked before busy is raised, which is why this early return has nothing to lower.
    if (clientId.isEmpty() || summary.isEmpty()) {
        toolCallsError(sinks, QStringLiteral("缺少必要参数"));
        co_return;
    }
    toolCallsBusy(sinks, true, QStringLiteral("写入跟进..."));
    try {
        const std::optional<Json> saved = co_await agent_api::saveFollowup(clientId, summary);
        if (!saved)
            toolCallsError(sinks, QStringLiteral("写入跟进失败"));
        else
            co_await toolCallSucceeded(sinks);
    } catch (...) {
        Logger::error(QStringLiteral("写入跟进失败"), kToolCallsTag, describeException(std::current_exception()));
        toolCallsError(sinks, QStringLiteral("写入跟进失败"));
    }
    toolCallsBusy(sinks, false, std::nullopt);
}

QCoro::Task<> archivePendingFromCard(Json arguments, ConfirmSinks sinks)
{
    const QString clientId = toolArgText(arguments, "client_id");
    QStringList ids;
    if (arguments.is_object() && arguments.contains("pending_ids")) {
        // Takes a list or one bare text: "p1" and ["p1"] both give one id. An empty text adds none
        // and ends in the missing-argument error below.
        const Json &given = arguments["pending_ids"];
        if (given.is_array()) {
            for (const Json &id : given)
                ids.append(json::textOf(id));
        } else if (given.is_string() && !given.get<std::string>().empty()) {
            ids.append(json::toQString(given.get<std::string>()));
        }
    }
    if (clientId.isEmpty() || ids.isEmpty()) {
        toolCallsError(sinks, QStringLiteral("缺少归档参数"));
        co_return;
    }
    toolCallsBusy(sinks, true, QStringLiteral("归档待确认..."));
    try {
        const std::optional<agent_api::ArchiveResult> archived = co_await agent_api::archivePending(clientId, ids);
        if (!archived)
            toolCallsError(sinks, QStringLiteral("归档失败"));
        else
            co_await toolCallSucceeded(sinks);
    } catch (...) {
        Logger::error(QStringLiteral("归档待确认失败"), kToolCallsTag, describeException(std::current_exception()));
        toolCallsError(sinks, QStringLiteral("归档待确认失败"));
    }
    toolCallsBusy(sinks, false, std::nullopt);
}

QCoro::Task<> salesActionFromCard(AgentWorkspace &workspace, Json arguments, ConfirmSinks sinks)
{
    // Taken before the first co_await, because the workspace may be gone when the backend answers
    // and the reference would then dangle.
    QPointer<AgentWorkspace> ws(&workspace);
    const QString mode = toolArgText(arguments, "mode");
    // Any mode other than these two, an absent one included, creates a new action. Both flags are
    // kept outside the try block because the catch picks its error text by them.
    const bool complete = mode == u"complete";
    const bool reschedule = mode == u"reschedule";
    toolCallsBusy(sinks, true,
                  complete     ? QStringLiteral("完成行动...")
                  : reschedule ? QStringLiteral("改期行动...")
                               : QStringLiteral("创建行动..."));
    // Set only when the backend returned a value, so a missing argument skips the success steps
    // yet still passes the line that lowers busy.
    bool succeeded = false;
    try {
        const QString actionId = toolArgText(arguments, "action_id");
        if (complete) {
            if (actionId.isEmpty()) {
                toolCallsError(sinks, QStringLiteral("缺少行动 ID"));
            } else {
                const std::optional<SalesAction> done = co_await apiCompleteSalesAction(actionId);
                if (!done)
                    toolCallsError(sinks, QStringLiteral("完成行动失败"));
                succeeded = done.has_value();
            }
        } else if (reschedule) {
            // A reschedule needs a readable time and reports an error without one; a new action
            // may go out with no due time.
            const std::optional<DateTime> due = tryParseDateTime(toolArgText(arguments, "due_at"));
            if (actionId.isEmpty()) {
                toolCallsError(sinks, QStringLiteral("缺少行动 ID"));
            } else if (!due) {
                toolCallsError(sinks, QStringLiteral("缺少新时间"));
            } else {
                // arguments is known to be a map here, as actionId is not empty. Only a text
                // counts as a reason, and an empty one is passed on as given, unlike fields read
                // through toolArgOptional.
                const std::optional<QString> reason =
                    arguments.contains("reason") && arguments["reason"].is_string()
                        ? std::optional<QString>(json::toQString(arguments["reason"].get<std::string>()))
                        : std::nullopt;
                const std::optional<RescheduleResult> moved =
                    co_await apiRescheduleSalesAction(actionId, *due, reason);
                if (!moved)
                    toolCallsError(sinks, QStringLiteral("改期失败（仅已排期行动可改期）"));
                succeeded = moved.has_value();
            }
        } else {
            SalesActionCreateRequest request;
            request.title = toolArgText(arguments, "title");
            if (request.title.isEmpty()) {
                toolCallsError(sinks, QStringLiteral("缺少行动标题"));
            } else {
                // A blank or absent type becomes "other", while the remaining optional fields stay
                // none.
                request.actionType = toolArgOptional(arguments, "action_type").value_or(QStringLiteral("other"));
                request.clientId = toolArgOptional(arguments, "client_id");
                request.detail = toolArgOptional(arguments, "detail");
                request.dueAt = tryParseDateTime(toolArgText(arguments, "due_at"));
                request.priority = toolArgOptional(arguments, "priority");
                request.location = toolArgOptional(arguments, "location");
                // Rounded to the nearest whole minute with halves away from zero, so 44.5 gives
                // 45.
                if (const auto minutes = json::numberAt(arguments, "est_minutes"))
                    request.estMinutes = std::llround(*minutes);
                const std::optional<SalesAction> created = co_await apiCreateSalesAction(std::move(request));
                if (!created)
                    toolCallsError(sinks, QStringLiteral("创建行动失败"));
                succeeded = created.has_value();
            }
        }
        if (succeeded) {
            // The revision is raised before the awaited refresh, and only if the workspace still
            // exists; the card is cleared and the refresh run either way.
            if (ws)
                ws->raiseSalesActionRevision();
            co_await toolCallSucceeded(sinks);
        }
    } catch (...) {
        Logger::error(QStringLiteral("确认行动失败"), kToolCallsTag, describeException(std::current_exception()));
        toolCallsError(sinks, complete     ? QStringLiteral("完成行动失败")
                              : reschedule ? QStringLiteral("改期行动失败")
                                           : QStringLiteral("创建行动失败"));
    }
    // Reached on every path, missing arguments included, because busy was raised before they were
    // checked.
    toolCallsBusy(sinks, false, std::nullopt);
}

} // namespace corvana
