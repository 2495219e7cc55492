#pragma once

namespace corvana {

class ShellRegistry;

// Updates, feedback and the legal pages: the feedback opener, "/agreement"
// and the updater's sign-in steps.
void registerInstallationInto(ShellRegistry &registry);

// Tests: the automatic check may run again for the same main window.
void resetStartupUpdateCheckForTests();

} // namespace corvana
