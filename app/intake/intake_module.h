#pragma once

namespace corvana {

class ShellRegistry;

// The screenshot channel's start step and the local pending count.
void registerIntakeInto(ShellRegistry &registry);

} // namespace corvana
