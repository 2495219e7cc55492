#include "app/agent/workspace/workspace_module.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentWorkspaceInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::agent, [](const QString &) { return new AgentWorkspacePage; });
    registry.setLogoutStep(LogoutStep::clearChatHistories, []() -> QCoro::Task<> {
        // The next account must not undo this one's writes, even when a
        // history could not be removed.
        LocalToolExecutor::instance().clearUndo();
        ChatHistoryStore::clearAll();
        co_return;
    });
}

} // namespace corvana
