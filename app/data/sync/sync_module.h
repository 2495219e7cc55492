#pragma once

namespace corvana {

class ShellRegistry;

// The sync area in the shell: a sync run at every sign-in and, until the
// settings screen exists, the settings section with the sync cards.
void registerSyncInto(ShellRegistry &registry);

} // namespace corvana
