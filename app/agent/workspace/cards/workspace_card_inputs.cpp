/*
 * Gathers what the card widgets need from one workspace session into two input structs: values
 * read once at the call, and lambdas that reach back into the session when the user acts. The
 * values are a snapshot, so a struct has to be built again after the model changes. The lambdas
 * hold plain pointers to the session or its confirm controller, both of which must outlive the
 * structs.
 */
#include "app/agent/workspace/cards/workspace_card_inputs.h"

#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"

namespace corvana {

namespace {

void fillDecisions(ConfirmCardController *cards, CardDecision &confirm, CardDecision &modify, CardCancel &cancel)
{
    // The controller pointer is captured by value, so these callbacks may outlive this call but
    // not the controller.
    confirm = [cards](QString planId, Json values) { return cards->confirm(planId, values); };
    modify = [cards](QString planId, Json values) { return cards->modify(planId, values); };
    cancel = [cards](QString planId) { return cards->cancel(planId); };
}

} // namespace

ConfirmBarInputs confirmBarInputsFrom(WorkspaceSession &session, CardAnswer answer)
{
    const AgentWorkspaceModel &model = *session.model();
    const AgentWorkspace *controller = session.controller();
    ConfirmBarInputs bar;
    // With no pending card the bar receives a default-constructed Json, not an absent value.
    bar.card = model.pendingCard().value_or(Json());
    bar.cancelled = controller->runState.cancelled;
    bar.confirming = controller->confirmRunning;
    bar.busy = model.running();
    bar.footnote = confirmBarFootnote(model.settingsFlow()->settings().auto_mode);
    fillDecisions(session.confirmCards(), bar.confirm, bar.modify, bar.cancel);
    WorkspaceSession *s = &session;
    bar.answer = std::move(answer);
    bar.dismiss = [s] { s->dismissCard(QStringLiteral("__strip__")); };
    return bar;
}

AgentOutputInputs agentOutputInputsFrom(WorkspaceSession &session, CardAnswer answer)
{
    const AgentWorkspaceModel &model = *session.model();
    WorkspaceSession *s = &session;
    AgentOutputInputs out;
    out.busy = model.running();
    fillDecisions(session.confirmCards(), out.confirm, out.modify, out.cancel);
    out.answer = std::move(answer);
    out.dismiss = [s] { s->dismissCard(QStringLiteral("__strip__")); };
    out.chooseCategory = [s](const QString &category) {
        const std::optional<Json> card = s->model()->pendingCard();
        // The card is looked up at the click, not when the inputs were built; if it has gone by
        // then, nothing happens.
        if (!card)
            return;
        // The card is copied and given its category before the dismissal, so the retry does not
        // depend on the model still holding it.
        const Json retried = CardMap(*card).with("category", json::toStd(category));
        s->dismissCard(QStringLiteral("__strip__"));
        auto retrying = s->retryFromErrorCard(QStringLiteral("__strip__"), retried);
    };
    out.copyReport = [s](const QString &text) { s->copyWarReportText(text); };
    out.openTarget = &openCardTarget;
    out.openPending = [] { openCardTarget(QStringLiteral("pending")); };
    out.undoAction = [s](QString actionId) { return s->confirmCards()->rollbackAgentAction(actionId); };
    out.actionRecords = model.agentActionRecords();
    out.fetchPlan = [](QString planId) { return agent_api::fetchPlanTrace(std::move(planId)); };
    for (const Partner &p : model.partners()) {
        // The selected partner supplies the kind even when it is archived; being archived only
        // keeps a partner out of the enhanced list.
        if (model.selectedPartnerId() && p.id == *model.selectedPartnerId())
            out.partnerKind = p.partner_kind;
        if (p.isEnhanced() && !p.is_archived)
            out.enhancedPartners.push_back(p);
    }
    out.deepen = [s](const QString &partnerId, const QString &goal, const QString &observation) {
        auto switching = s->switchToEnhancedPartner(partnerId, goal, observation);
    };
    return out;
}

} // namespace corvana
