#pragma once

namespace corvana {

class ShellRegistry;

// The MCP section and the "/mcp-settings" route; closes every MCP session at
// logout and at quit: no child outlives the program.
void registerMcpInto(ShellRegistry &registry);

} // namespace corvana
