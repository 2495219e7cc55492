#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/session/confirm_sinks.h"
#include "app/agent/workspace/session/plan_draft.h"
#include "app/core/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class AgentWorkspace;

// The plan of a reply: the first fenced JSON block, else the text from the
// first "{" to the last "}". A step that is not an object makes the whole
// reply unreadable (logged as a warning).
[[nodiscard]] std::optional<PlanDraft> extractPlanFromReply(const QString &text);
// The plan a card holds; steps back to "pending", non-object steps skipped.
[[nodiscard]] std::optional<PlanDraft> planFromCard(const Json &card);

struct PlanCheck
{
    QString error; // empty when the plan may run
    std::optional<PlanDraft> plan;
};
// Without a card the controller's current plan is taken (and emptied).
[[nodiscard]] PlanCheck checkPlanForExecution(AgentWorkspace &workspace, const QString &planId,
                                              const std::optional<Json> &card);
// A copy of the newest "plan_mode" card with this plan id.
[[nodiscard]] std::optional<Json> findPlanCard(const QList<ChatMessage> &messages, const QString &planId);

// The numbered instruction the on-device agent executes.
[[nodiscard]] QString planInstruction(const PlanDraft &plan);

// Runs a confirmed plan on the on-device agent; completes when it ended or
// paused for a write confirmation.
QCoro::Task<> executePlan(AgentWorkspace &workspace, QString planId, QString partnerId, std::optional<Json> card,
                          ConfirmSinks sinks);

// Every step of the first card message with this plan id and a step list
// gets `status`; answers the changed message, none when there is none.
[[nodiscard]] std::optional<ChatMessage> planCardWithStatus(const QList<ChatMessage> &messages,
                                                            const QString &planId, const QString &status);

} // namespace corvana
