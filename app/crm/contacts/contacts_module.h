#pragma once

namespace corvana {

class ShellRegistry;

// The contacts area: the client page ("/client", the contacts column until the
// full client page exists) and the client list's open action.
void registerContactsInto(ShellRegistry &registry);

} // namespace corvana
