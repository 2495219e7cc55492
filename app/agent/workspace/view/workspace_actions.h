#pragma once

#include "app/agent/partners/agent_settings.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class ComposerHandle;
class MessageList;
class PlanBoardActions;
class ShellServices;
class WorkspaceSession;

// The page's actions as the views get them, in the page's order; values the
// views read are getters, so a view never holds a stale copy.
struct WorkspaceActions
{
    std::function<void(QString)> selectPartner;
    std::function<void()> createPartner;
    std::function<void(QString)> toggleArchive;
    std::function<void(QString)> deletePartner;
    std::function<bool()> historyLoading;
    std::function<MessageList *()> messageList;
    std::function<ComposerHandle *()> composer;
    std::function<void(QString text, bool quickCommand, bool keepComposerText, QList<ChatAttachment>)> send;
    std::function<void(QString)> sendQuickCommand;
    std::function<void()> stop;
    std::function<void()> openPendingItems;
    std::function<void(QString)> navigateToTarget;
    std::function<void(QString planId, Json arguments)> confirm;
    std::function<void(QString planId)> cancel;
    std::function<void(QString planId, Json values)> modify;
    std::function<void(QString)> sendPlainText;
    std::function<void(QString actionId)> undoAgentAction;
    std::function<QCoro::Task<std::optional<agent_api::PlanTrace>>(QString planId)> fetchPlan;
    std::function<void(QString)> copyWarReport;
    std::function<void(Json quickAction)> runBriefQuickAction;
    std::function<void(QString)> fillComposer;
    std::function<void(AgentSettings)> saveSettings;
    std::function<void(AgentPermissionMode)> changeTrustChoice;
    std::function<int()> creditCounter;
    std::function<void(QString partnerId, QString goal, QString observationSummary)> switchToEnhancedPartner;
    std::function<bool()> runCancelling;
    std::function<bool()> confirmationRunning;
    std::function<void(QString)> removeMessage;
    std::function<void(QString messageId, Json card)> retryFromErrorCard;
    std::function<void(ChatMessage)> resendFailedMessage;
    std::function<QList<Json>()> planBoard;
    std::function<bool()> planBoardLoading;
    std::function<bool()> planBoardError;
    std::function<void(QString planId, QString seq, bool done)> togglePlanStep;
    std::function<void(Json plan)> continuePlanGoal;
    std::function<void()> loadPlanBoard;
};

// What the actions reach beyond the session: the window's services and the
// screen's own views, asked for when an action runs (they come and go).
struct WorkspaceActionOwners
{
    WorkspaceSession *session = nullptr;
    PlanBoardActions *planBoard = nullptr;
    std::function<ShellServices *()> shell;
    std::function<MessageList *()> messageList;
};

[[nodiscard]] WorkspaceActions makeWorkspaceActions(const WorkspaceActionOwners &owners);

// The text a brief's quick action sends: its label ("label", else "text").
[[nodiscard]] QString quickActionText(const Json &quickAction);

} // namespace corvana
