#pragma once

namespace corvana {

class ShellRegistry;

// On-device retrieval: a deleted record's vectors leave the local index.
void registerAgentLlmInto(ShellRegistry &registry);

} // namespace corvana
