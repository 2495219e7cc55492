#pragma once

namespace corvana {

class ShellRegistry;

// The on-device agent engine: its logout step (chat histories and the undo list).
void registerAgentEngineInto(ShellRegistry &registry);

} // namespace corvana
