#include "app/agent/workspace/workspace_module.h"

#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/workspace_standin_page.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentWorkspaceInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::agent, [](const QString &) { return new WorkspaceStandinPage; });
}

} // namespace corvana
