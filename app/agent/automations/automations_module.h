#pragma once

namespace corvana {

class ShellRegistry;

// The "/automation-settings" route.
void registerAgentAutomationsInto(ShellRegistry &registry);

} // namespace corvana
