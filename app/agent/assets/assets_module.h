#pragma once

namespace corvana {

class ShellRegistry;

// The asset section's stand-in page, the client page's asset lists and tab,
// and the "/profile-settings" route.
void registerAgentAssetsInto(ShellRegistry &registry);

} // namespace corvana
