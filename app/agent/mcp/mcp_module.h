#pragma once

namespace corvana {

class ShellRegistry;

// Closes every MCP session at logout and at quit: no child outlives the program.
void registerMcpInto(ShellRegistry &registry);

} // namespace corvana
