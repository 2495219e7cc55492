#pragma once

#include "app/agent/workspace/session/confirm_sinks.h"
#include "app/core/json.h"

#include <qcoro/qcorotask.h>

namespace corvana {

class AgentWorkspace;

// The confirm cards whose write the workspace sends itself. A card missing
// what its call needs, or a refused call, keeps the card for another try.
QCoro::Task<> saveFollowupFromCard(Json arguments, ConfirmSinks sinks);
QCoro::Task<> archivePendingFromCard(Json arguments, ConfirmSinks sinks);
// Create (default), complete or reschedule; a success raises the
// controller's sales-action revision.
QCoro::Task<> salesActionFromCard(AgentWorkspace &workspace, Json arguments, ConfirmSinks sinks);

} // namespace corvana
