#include "app/agent/config/skills/skills_module.h"

#include "app/agent/config/skills/skills_page.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentSkillsInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::skills,
                               [](const QString &identity) -> SectionPage * { return new SkillsPage(identity); });
}

} // namespace corvana
