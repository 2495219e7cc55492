#pragma once

namespace corvana {

class ShellRegistry;

// The clients area: the "客户" section's hub.
void registerClientsInto(ShellRegistry &registry);

} // namespace corvana
