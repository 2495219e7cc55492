#pragma once

namespace corvana {

class ShellRegistry;

// The contracts area: the hub's "合同" tab, the client page's contracts (its
// loader and block) and the contract creation after a won deal, all through
// the repository of the current data mode.
void registerContractsInto(ShellRegistry &registry);

} // namespace corvana
