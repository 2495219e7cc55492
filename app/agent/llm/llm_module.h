#pragma once

namespace corvana {

class ShellRegistry;

// On-device retrieval: a deleted record's vectors leave the local index.
// Model calls: installs the sink of the "[LLM_DIAG]" lines.
void registerAgentLlmInto(ShellRegistry &registry);

} // namespace corvana
