/*
 * Builds the table of callbacks through which the views act on the session, the plan board and the
 * window's services. makeWorkspaceActions stores guarded pointers and copied getters, so callbacks
 * on the session or the plan board find their target when they run, and do nothing or return an
 * empty value once it is gone. Where a call returns a handle to work it started, the callback
 * drops it on return and the view gets no result from it. Only fetchPlan gives its task to the
 * caller.
 */
#include "app/agent/workspace/view/workspace_actions.h"

#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/plan_board.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>

namespace corvana {

QString quickActionText(const Json &quickAction)
{
    // The label is what the brief shows; sending it keeps the user's words and the turn's text one.
    if (const auto label = json::stringAt(quickAction, "label"); label && !label->isEmpty())
        return *label;
    // Also reached when the label is an empty string: {"label": "", "text": "Go"} gives "Go". With
    // neither field the result is empty, and runBriefQuickAction then sends nothing.
    return json::stringAt(quickAction, "text").value_or(QString());
}

WorkspaceActions makeWorkspaceActions(const WorkspaceActionOwners &owners)
{
    // Every lambda below copies one of these guards. Qt resets a QPointer when its object is
    // destroyed, so a callback kept by a view may run after that and still test it; a raw pointer
    // would dangle.
    QPointer<WorkspaceSession> s(owners.session);
    QPointer<PlanBoardActions> board(owners.planBoard);
    // Copied because `owners` is only a reference and may be gone when the callbacks run.
    const auto shell = owners.shell;
    WorkspaceActions a;
    a.selectPartner = [s](QString id) {
        if (s)
            auto switching = s->switchPartner(std::move(id));
    };
    a.createPartner = [s] {
        if (s)
            auto creating = s->createPartnerFromWorkspace();
    };
    a.toggleArchive = [s](QString id) {
        if (s)
            auto archiving = s->togglePartnerArchive(std::move(id));
    };
    a.deletePartner = [s](QString id) {
        if (s)
            auto deleting = s->deletePartnerFromWorkspace(std::move(id));
    };
    // In the getters, && and ?: settle the missing session first, so a view reads false, 0, null
    // or an empty list then.
    a.historyLoading = [s] { return s && s->model()->historyLoading(); };
    a.messageList = owners.messageList;
    a.composer = [s]() -> ComposerHandle * { return s ? s->composer() : nullptr; };
    // `quick` is second here but fourth in sendTurn. The unnamed third flag has no effect on the
    // call.
    a.send = [s](QString text, bool quick, bool, QList<ChatAttachment> attachments) {
        // The send flow itself empties only a composer that still holds the sent text.
        if (s)
            auto sending = s->sendTurn(std::move(text), std::move(attachments), false, quick);
    };
    a.sendQuickCommand = [s](QString text) {
        if (s)
            auto sending = s->sendTurn(std::move(text), {}, false, true);
    };
    a.stop = [s] {
        if (s)
            s->stopCurrentRun();
    };
    // Two tests are needed: calling an empty std::function throws, and a filled one may still
    // return null.
    a.openPendingItems = [shell] {
        if (ShellServices *services = shell ? shell() : nullptr)
            services->openPending();
    };
    a.navigateToTarget = [shell](QString target) {
        if (ShellServices *services = shell ? shell() : nullptr)
            services->navigateTo(target);
    };
    a.confirm = [s](QString planId, Json arguments) {
        if (s)
            auto confirming = s->confirmCards()->confirm(std::move(planId), std::move(arguments));
    };
    a.cancel = [s](QString planId) {
        if (s)
            auto cancelling = s->confirmCards()->cancel(std::move(planId));
    };
    a.modify = [s](QString planId, Json values) {
        if (s)
            auto modifying = s->confirmCards()->modify(std::move(planId), std::move(values));
    };
    // "  hi " is sent as "hi", and text of spaces alone starts no turn.
    a.sendPlainText = [s](QString text) {
        if (s && !text.trimmed().isEmpty())
            auto sending = s->sendTurn(text.trimmed());
    };
    a.undoAgentAction = [s](QString id) {
        if (s)
            auto undoing = s->confirmCards()->rollbackAgentAction(std::move(id));
    };
    // The captured guard is read only before the co_await. Captures live in the lambda object, not
    // in the coroutine frame, so after a suspension they last only as long as that object; planId
    // is a parameter and is kept in the frame.
    a.fetchPlan = [board](QString planId) -> QCoro::Task<std::optional<agent_api::PlanTrace>> {
        if (!board)
            co_return std::nullopt;
        auto fetching = board->fetchPlanTrace(std::move(planId));
        std::optional<agent_api::PlanTrace> trace = co_await fetching;
        co_return trace;
    };
    a.copyWarReport = [s](QString text) {
        if (s)
            s->copyWarReportText(text);
    };
    a.runBriefQuickAction = [s](Json quickAction) {
        const QString text = quickActionText(quickAction);
        if (s && !text.isEmpty())
            auto sending = s->sendTurn(text);
    };
    // The composer is tested apart from the session, which can be alive with no composer set.
    a.fillComposer = [s](QString text) {
        if (s && s->composer())
            s->composer()->setTextAndFocus(text);
    };
    a.saveSettings = [s](AgentSettings settings) {
        if (s)
            auto saving = s->model()->settingsFlow()->saveFromPanel(std::move(settings));
    };
    a.changeTrustChoice = [s](AgentPermissionMode mode) {
        if (s)
            auto changing = s->model()->settingsFlow()->changePermission(mode);
    };
    a.creditCounter = [s] { return s ? s->controller()->creditCounter() : 0; };
    a.switchToEnhancedPartner = [s](QString id, QString goal, QString summary) {
        if (s)
            auto switching = s->switchToEnhancedPartner(std::move(id), std::move(goal), std::move(summary));
    };
    a.runCancelling = [s] { return s && s->controller()->runState.cancelled; };
    a.confirmationRunning = [s] { return s && s->controller()->confirmRunning; };
    a.removeMessage = [s](QString id) {
        if (s)
            s->dismissCard(id);
    };
    a.retryFromErrorCard = [s](QString id, Json card) {
        if (s)
            auto retrying = s->retryFromErrorCard(std::move(id), std::move(card));
    };
    a.resendFailedMessage = [s](ChatMessage message) {
        if (s)
            auto resending = s->resendFailedMessage(std::move(message));
    };
    a.planBoard = [s] { return s ? s->model()->planBoard() : QList<Json>(); };
    a.planBoardLoading = [s] { return s && s->model()->planBoardLoading(); };
    a.planBoardError = [s] { return s && s->model()->planBoardError(); };
    // The plan board has its own guard, so these three depend on its lifetime and not on the
    // session's.
    a.togglePlanStep = [board](QString planId, QString seq, bool done) {
        if (board)
            auto toggling = board->togglePlanStep(std::move(planId), std::move(seq), done);
    };
    a.continuePlanGoal = [board](Json plan) {
        if (board)
            auto continuing = board->continuePlanGoal(std::move(plan));
    };
    a.loadPlanBoard = [board] {
        if (board)
            auto loading = board->loadPlanBoard();
    };
    return a;
}

} // namespace corvana
