#pragma once

namespace corvana {

class ShellRegistry;

// The asset section's page, the client page's asset lists and tab, and the
// "/asset-library" route.
void registerAgentAssetsInto(ShellRegistry &registry);

} // namespace corvana
