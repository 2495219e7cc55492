#pragma once

namespace corvana {

class ShellRegistry;

// The settings section and the two password pages ("/forgot-password",
// "/reset-password").
void registerSettingsInto(ShellRegistry &registry);

} // namespace corvana
