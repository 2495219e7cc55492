#pragma once

#include "app/agent/llm/clients/llm_client.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

// The direct-connection model the user selected, or none. The model store
// sits above this layer and installs its reader at start; until then no model
// is selected.
QCoro::Task<std::optional<LocalModelConfig>> selectedLocalModel();

using SelectedLocalModelReader = std::function<QCoro::Task<std::optional<LocalModelConfig>>()>;
// An empty reader restores the default (no model).
void installSelectedLocalModelReader(SelectedLocalModelReader reader);

} // namespace corvana
