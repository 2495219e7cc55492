/*
 * Registers the memory and profile settings pages with the shell, each built by its own function
 * when the route is opened.
 */
#include "app/agent/memory/memory_module.h"

#include "app/agent/memory/memory_settings.h"
#include "app/agent/memory/profile_settings.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentMemoryInto(ShellRegistry &registry)
{
    registry.addRoute({QStringLiteral("/memory-settings"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * { return buildMemorySettingsPage(); }, false});
    // The memory panel pushes this path by name, so a rename has to be made there as well.
    registry.addRoute({QStringLiteral("/profile-settings"), RouteGroup::page,
                       [](const PageRequest &request, QString *) -> QWidget * {
                           return buildProfileSettingsPage(request.topStrip);
                       },
                       false});
}

} // namespace corvana
