#pragma once

namespace corvana {

class ShellRegistry;

// The sync area in the shell: a sync run at every sign-in. Its two cards sit
// in the settings page's data section.
void registerSyncInto(ShellRegistry &registry);

} // namespace corvana
