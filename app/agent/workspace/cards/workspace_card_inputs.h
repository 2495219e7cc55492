#pragma once

#include "app/agent/workspace/cards/card_hosts.h"

namespace corvana {

class WorkspaceSession;
struct WorkspaceActions;

// The confirm bar's inputs: the session's current card, the cancel-sent and
// confirming flags, busy, the cautious-mode footnote and the confirm
// controller's decisions; answer and dismiss are the page's actions.
[[nodiscard]] ConfirmBarInputs confirmBarInputsFrom(WorkspaceSession &session, const WorkspaceActions &actions);
// The inputs of the area below the conversation: the session's state and the
// page's actions (its send carries the window's client and pending item, its
// targets open through the window's services).
[[nodiscard]] AgentOutputInputs agentOutputInputsFrom(WorkspaceSession &session, const WorkspaceActions &actions);

// The current card's category choice: the card leaves the model, then the
// page's retry runs it with the category.
void chooseCardCategory(WorkspaceSession &session, const std::function<void(QString, Json)> &retry,
                        const QString &category);

} // namespace corvana
