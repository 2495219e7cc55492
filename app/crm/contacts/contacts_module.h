#pragma once

namespace corvana {

class ShellRegistry;

// The contacts area: the follow-up store's attachment clean-up behind the
// client delete. The contacts column and its flows sit on the client page.
void registerContactsInto(ShellRegistry &registry);

} // namespace corvana
