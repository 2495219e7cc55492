#pragma once

#include "app/agent/partners/partner.h"

#include <QString>

#include <optional>

namespace corvana {

struct FastPathRoute;

// The partner's tool rule of the fast paths, the router's confirm check and
// the engine's tool filter: a partner's config, compared with its tool ids as
// a set.
using ReactToolPolicy = PartnerConfig;

// The engine's own tools, which every partner may use: propose_write,
// clarify and spawn_sub_agents.
[[nodiscard]] bool isAlwaysAllowed(const QString &tool);

// No list, an engine tool, a listed tool, a tool a listed one grants (the
// alias table), or an alias that runs a listed tool.
[[nodiscard]] bool isToolAllowed(const ReactToolPolicy &policy, const QString &tool);

// The route, or none when the partner may not use its tool.
[[nodiscard]] std::optional<FastPathRoute> applyPartnerPolicy(std::optional<FastPathRoute> route,
                                                              const std::optional<ReactToolPolicy> &policy);

} // namespace corvana
