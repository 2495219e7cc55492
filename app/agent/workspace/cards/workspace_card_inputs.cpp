#include "app/agent/workspace/cards/workspace_card_inputs.h"

#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/workspace_actions.h"

namespace corvana {

namespace {

// The decisions are awaited by the cards' busy state: the controller's tasks, not the page's fire-and-forget actions.
void fillDecisions(ConfirmCardController *cards, CardDecision &confirm, CardDecision &modify, CardCancel &cancel)
{
    confirm = [cards](QString planId, Json values) { return cards->confirm(planId, values); };
    modify = [cards](QString planId, Json values) { return cards->modify(planId, values); };
    cancel = [cards](QString planId) { return cards->cancel(planId); };
}

std::function<void()> pendingCardDismiss(const WorkspaceActions &actions)
{
    return [remove = actions.removeMessage] {
        if (remove)
            remove(QStringLiteral("__strip__"));
    };
}

} // namespace

void chooseCardCategory(WorkspaceSession &session, const std::function<void(QString, Json)> &retry,
                        const QString &category)
{
    // The card is taken first, so a second tap finds none to retry.
    AgentWorkspaceModel *model = session.model();
    const std::optional<Json> taken = model->pendingCard();
    model->setPendingCard(std::nullopt);
    if (!taken)
        return;
    Json card = *taken;
    card["category"] = category.toStdString();
    if (retry)
        retry(QStringLiteral("__strip__"), card);
}

ConfirmBarInputs confirmBarInputsFrom(WorkspaceSession &session, const WorkspaceActions &actions)
{
    const AgentWorkspaceModel &model = *session.model();
    const AgentWorkspace *controller = session.controller();
    ConfirmBarInputs bar;
    bar.card = model.pendingCard().value_or(Json());
    bar.cancelled = controller->runState.cancelled;
    bar.confirming = controller->confirmRunning;
    bar.busy = model.running();
    bar.footnote = confirmBarFootnote(model.settingsFlow()->settings().auto_mode);
    fillDecisions(session.confirmCards(), bar.confirm, bar.modify, bar.cancel);
    bar.answer = actions.sendPlainText;
    bar.dismiss = pendingCardDismiss(actions);
    return bar;
}

AgentOutputInputs agentOutputInputsFrom(WorkspaceSession &session, const WorkspaceActions &actions)
{
    const AgentWorkspaceModel &model = *session.model();
    WorkspaceSession *s = &session;
    AgentOutputInputs out;
    out.busy = model.running();
    fillDecisions(session.confirmCards(), out.confirm, out.modify, out.cancel);
    out.answer = actions.sendPlainText;
    out.dismiss = pendingCardDismiss(actions);
    out.chooseCategory = [s, retry = actions.retryFromErrorCard](const QString &category) {
        chooseCardCategory(*s, retry, category);
    };
    out.copyReport = actions.copyWarReport;
    out.openTarget = actions.navigateToTarget;
    out.openPending = actions.openPendingItems;
    out.undoAction = [s](QString actionId) { return s->confirmCards()->rollbackAgentAction(actionId); };
    out.actionRecords = model.agentActionRecords();
    out.fetchPlan = actions.fetchPlan;
    if (const Partner *selected = model.selectedPartner())
        out.partnerKind = selected->partner_kind;
    out.enhancedPartners = model.enhancedPartners();
    out.deepen = actions.switchToEnhancedPartner;
    return out;
}

} // namespace corvana
