#pragma once

namespace corvana {

class ShellRegistry;

// The client import: "/import-wizard" and "/import-history".
void registerClientImportInto(ShellRegistry &registry);

} // namespace corvana
