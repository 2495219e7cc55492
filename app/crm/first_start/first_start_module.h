#pragma once

namespace corvana {

class ShellRegistry;

// The first-start import: each sign-in of a personal space copies its cloud
// records into the device's database.
void registerFirstStartInto(ShellRegistry &registry);

} // namespace corvana
