#pragma once

namespace corvana {

class ShellRegistry;

// On-device retrieval: the index run at the end of the first-start import,
// and deleted records' documents leaving the index.
// Model calls: installs the sink of the "[LLM_DIAG]" lines.
void registerAgentLlmInto(ShellRegistry &registry);

} // namespace corvana
