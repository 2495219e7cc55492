#pragma once

namespace corvana {

class ShellRegistry;

// Partners, autonomy settings and models of the agent: the device model
// reader of the LLM route and the agent section's page.
void registerAgentConfigInto(ShellRegistry &registry);

} // namespace corvana
