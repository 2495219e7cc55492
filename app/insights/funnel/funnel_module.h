#pragma once

namespace corvana {

class ShellRegistry;

// The client hub's "销售漏斗" tab.
void registerFunnelInto(ShellRegistry &registry);

} // namespace corvana
