#pragma once

#include "app/agent/workspace/cards/card_hosts.h"

namespace corvana {

class WorkspaceSession;

// The confirm bar's inputs from the session: its current card, the cancel-sent
// and confirming flags, busy, the cautious-mode footnote and the confirm
// controller's decisions; the answer sends a message, the skip clears the card.
[[nodiscard]] ConfirmBarInputs confirmBarInputsFrom(WorkspaceSession &session);
// The inputs of the area below the conversation from the session.
[[nodiscard]] AgentOutputInputs agentOutputInputsFrom(WorkspaceSession &session);

} // namespace corvana
