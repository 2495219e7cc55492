#pragma once

namespace corvana {

class ShellRegistry;

// The client page: the "/client" route, the client list's open, open-by-id
// and import actions, and the import wizard's place until it exists.
void registerClientDetailInto(ShellRegistry &registry);

} // namespace corvana
