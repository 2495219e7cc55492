#pragma once

namespace corvana {

class ShellRegistry;

// The on-device agent engine: the local assistant's entry on the agent page and
// the engine's logout step (chat histories and the undo list).
void registerAgentEngineInto(ShellRegistry &registry);

} // namespace corvana
