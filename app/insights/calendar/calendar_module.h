#pragma once

namespace corvana {

class ShellRegistry;

// The "日程" section and the "/schedule" page.
void registerCalendarInto(ShellRegistry &registry);

} // namespace corvana
