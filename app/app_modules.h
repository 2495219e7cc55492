#pragma once

namespace corvana {

class ShellRegistry;

// Every area's module, in the dependency order of the areas. A new area adds
// one line here.
void registerAppModules(ShellRegistry &registry);

} // namespace corvana
