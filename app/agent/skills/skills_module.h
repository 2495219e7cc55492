#pragma once

namespace corvana {

class ShellRegistry;

// The skills section.
void registerAgentSkillsInto(ShellRegistry &registry);

} // namespace corvana
