#pragma once

namespace corvana {

class ShellRegistry;

// The deal panel: the client page ("/client") gets the deal column beside its
// contacts, with the follow-up timeline and editor.
void registerDealsPanelInto(ShellRegistry &registry);

} // namespace corvana
