#include "app/agent/automations/automations_module.h"

#include "app/agent/automations/automation_settings.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentAutomationsInto(ShellRegistry &registry)
{
    registry.addRoute({QStringLiteral("/automation-settings"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * { return buildAutomationSettingsPage(); }, false});
}

} // namespace corvana
