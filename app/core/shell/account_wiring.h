#pragma once

namespace corvana {

// Hands the account area to the shell: the login page of the start screen,
// the main window's session steps, the "/auth" and "/space-selector" routes
// and the logout's notification clear. Start-up calls it before the root view.
void installAccountIntoShell();

} // namespace corvana
