#pragma once

namespace corvana {

class ShellRegistry;

// The contracts area: one client's contracts on the client page, read through
// the repository of the current data mode.
void registerContractsInto(ShellRegistry &registry);

} // namespace corvana
