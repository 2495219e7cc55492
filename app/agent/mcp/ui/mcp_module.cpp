#include "app/agent/mcp/ui/mcp_module.h"

#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/ui/mcp_settings.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/page_frame.h"

#include <QCoreApplication>

namespace corvana {

void registerMcpInto(ShellRegistry &registry)
{
    registry.setSectionBuilder(SectionId::mcp, [](const QString &) -> SectionPage * { return new McpSettings(true); });
    registry.addRoute({QStringLiteral("/mcp-settings"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * {
                           return new PageFrame(QStringLiteral("MCP 插件"), new McpSettings(false), true, [] {
                               if (Navigator *navigator = AppRouter::navigator())
                                   navigator->pop();
                           });
                       },
                       false});
    registry.setLogoutStep(LogoutStep::closeMcpSessions, []() -> QCoro::Task<> {
        McpToolRegistry::instance().resetMcpSessions();
        co_return;
    });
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
