#pragma once

namespace corvana {

class ShellRegistry;

// The work-log section (its page and report view).
void registerWorkLogInto(ShellRegistry &registry);

} // namespace corvana
