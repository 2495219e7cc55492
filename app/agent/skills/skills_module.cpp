/*
 * Plugs the skills page into the shell twice, as the skills section and as the "/skill-settings"
 * route, each builder creating a new SkillSettingsPage with its own flag.
 */
#include "app/agent/skills/skills_module.h"

#include "app/agent/skills/skill_settings_page.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/page_frame.h"

namespace corvana {

void registerAgentSkillsInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::skills,
                               [](const QString &) -> SectionPage * { return new SkillSettingsPage(true); });
    registry.addRoute({QStringLiteral("/skill-settings"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * {
                           return new PageFrame(QStringLiteral("Skills 技能"), new SkillSettingsPage(false), true, [] {
                               // The navigator is looked up when the callback runs, not at
                               // registration; if there is none, the callback does nothing.
                               if (Navigator *navigator = AppRouter::navigator())
                                   navigator->pop();
                           });
                       },
                       false});
}

} // namespace corvana
