#pragma once

namespace corvana {

class ShellRegistry;

// The "/goals" page, opened from the settings' "目标管理".
void registerGoalsInto(ShellRegistry &registry);

} // namespace corvana
