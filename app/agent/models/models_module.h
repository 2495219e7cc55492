#pragma once

namespace corvana {

class ShellRegistry;

// The agent's models: the device model reader of the LLM route and the
// "/model-settings" route.
void registerAgentModelsInto(ShellRegistry &registry);

} // namespace corvana
