#include "app/agent/engine/engine_module.h"

#include "app/agent/engine/local_tool_executor.h"
#include "app/agent/engine/workspace_history.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentEngineInto(ShellRegistry &registry)
{
    registry.setLogoutStep(LogoutStep::clearChatHistories, []() -> QCoro::Task<> {
        clearLocalChatHistories();
        // The next account must not undo this one's writes.
        LocalToolExecutor::instance().clearUndo();
        co_return;
    });
}

} // namespace corvana
