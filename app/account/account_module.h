#pragma once

namespace corvana {

class ShellRegistry;

// The account area in the shell: the login screen, the "/auth" and
// "/space-selector" routes and the secure token store's start step.
void registerAccountInto(ShellRegistry &registry);

} // namespace corvana
