/*
 * Registers the logout step anew on each call, but hooks the application's quit signal at most
 * once per process.
 */
#include "app/agent/mcp/mcp_module.h"

#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/shell_api/shell_registry.h"

#include <QCoreApplication>

namespace corvana {

void registerMcpInto(ShellRegistry &registry)
{
    registry.setLogoutStep(LogoutStep::closeMcpSessions, []() -> QCoro::Task<> {
        McpToolRegistry::instance().resetMcpSessions();
        co_return;
    });
    // With no application object the quit hook is skipped and the flag stays false, so a later
    // call can still connect it.
    if (auto *app = QCoreApplication::instance()) {
        // Once per process, however often the modules are registered.
        static bool connected = false;
        if (!connected) {
            connected = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { McpToolRegistry::instance().closeAllAndWait(); });
        }
    }
}

} // namespace corvana
