#pragma once

namespace corvana {

class ShellRegistry;

// Fills the client list's add and edit slot with the company dialog and its save.
void registerCompanyDialogInto(ShellRegistry &registry);

} // namespace corvana
