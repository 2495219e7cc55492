#pragma once

namespace corvana {

class ShellRegistry;

// The contacts area: the follow-up store's hooks under the client data. The
// contacts column and its flows sit on the client page.
void registerContactsInto(ShellRegistry &registry);

} // namespace corvana
