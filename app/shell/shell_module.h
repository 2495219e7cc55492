#pragma once

namespace corvana {

class ShellRegistry;

// The shell's own entries: the routes that move the main window and the tray.
void registerShellInto(ShellRegistry &registry);

} // namespace corvana
