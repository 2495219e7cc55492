#pragma once

namespace corvana {

class ShellRegistry;

// The "/memory-settings" and "/profile-settings" routes.
void registerAgentMemoryInto(ShellRegistry &registry);

} // namespace corvana
