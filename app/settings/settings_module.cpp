#include "app/settings/settings_module.h"

#include "app/core/shell/shell_registry.h"
#include "app/settings/settings_page.h"

namespace corvana {

void registerSettingsInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::settings, [](const QString &) { return new SettingsPage; });
}

} // namespace corvana
