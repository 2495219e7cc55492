#pragma once

namespace corvana {

class ShellRegistry;

// The agent workspace: the AI 助理 section.
void registerAgentWorkspaceInto(ShellRegistry &registry);

} // namespace corvana
