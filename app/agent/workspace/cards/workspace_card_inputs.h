#pragma once

#include "app/agent/workspace/cards/card_hosts.h"

namespace corvana {

class WorkspaceSession;

// A card's answer: the page's send of a plain text, which carries the client
// and pending item the window is on now, as every other send does.
using CardAnswer = std::function<void(const QString &text)>;

// The confirm bar's inputs from the session: its current card, the cancel-sent
// and confirming flags, busy, the cautious-mode footnote and the confirm
// controller's decisions; the skip clears the card.
[[nodiscard]] ConfirmBarInputs confirmBarInputsFrom(WorkspaceSession &session, CardAnswer answer);
// The inputs of the area below the conversation from the session.
[[nodiscard]] AgentOutputInputs agentOutputInputsFrom(WorkspaceSession &session, CardAnswer answer);

} // namespace corvana
