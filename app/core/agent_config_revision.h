#pragma once

namespace corvana {

// One process-wide counter of saved configuration the on-device agent uses
// (connectors, the web-search key, models, skills, memories). The agent keeps
// its built tools and prompt with the value it saw and rebuilds when it moved.
[[nodiscard]] int agentConfigRevision();
void raiseAgentConfigRevision();

} // namespace corvana
