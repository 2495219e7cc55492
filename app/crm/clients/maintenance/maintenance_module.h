#pragma once

namespace corvana {

class ShellRegistry;

// The client list's delete actions, export, merge and recycle bin, and the
// bin's route "/client-recycle-bin".
void registerClientMaintenanceInto(ShellRegistry &registry);

} // namespace corvana
