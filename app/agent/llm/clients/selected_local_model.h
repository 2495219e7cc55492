#pragma once

#include "app/agent/llm/clients/llm_client.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The direct-connection model the user selected, or none. Until the model
// settings keep their "local_llm_*" entries, no model is ever selected.
QCoro::Task<std::optional<LocalModelConfig>> selectedLocalModel();

} // namespace corvana
