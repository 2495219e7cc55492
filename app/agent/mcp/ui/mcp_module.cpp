/*
 * Plugs the MCP feature into the shell by handing the registry a section builder, two page routes,
 * an OAuth handler and a logout step. These are callbacks that the shell runs later, so
 * registering creates no page and opens no session. The only thing hooked up directly is the
 * application's quit signal.
 */
#include "app/agent/mcp/ui/mcp_module.h"

#include "app/agent/mcp/mcp_oauth.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/ui/mcp_oauth_result_page.h"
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
    registry.addRoute({QStringLiteral("/mcp-oauth-callback"), RouteGroup::page,
                       [](const PageRequest &request, QString *) -> QWidget * {
                           // A request without "uri" yields an empty QUrl; the page is still built
                           // and has to deal with it.
                           const QUrl uri(request.arguments.value(QStringLiteral("uri")).toString());
                           auto *page = new McpOAuthResultPage(uri);
                           // The frame's callback holds `page` as a plain pointer, so it may run
                           // only while the page exists.
                           return new PageFrame(QStringLiteral("MCP OAuth"), page, true,
                                                [page] { page->returnToMcpSettings(); });
                       },
                       false});
    // Every outcome but `completed` is folded into false; the message is what still tells them
    // apart.
    registry.setMcpOAuthHandler([](QUrl url) -> QCoro::Task<McpOAuthOutcome> {
        auto handling = McpOAuthDeepLink::handle(std::move(url));
        const McpOAuthDeepLinkOutcome outcome = co_await handling;
        McpOAuthOutcome answer;
        answer.completed = outcome == McpOAuthDeepLinkOutcome::completed;
        answer.message = mcpOAuthOutcomeMessage(outcome);
        co_return answer;
    });
    registry.setLogoutStep(LogoutStep::closeMcpSessions, []() -> QCoro::Task<> {
        McpToolRegistry::instance().resetMcpSessions();
        co_return;
    });
    // Without an application object the flag stays false, so a later registration can still
    // connect.
    if (auto *app = QCoreApplication::instance()) {
        // Once per process, however often the modules are registered.
        static bool connected = false;
        if (!connected) {
            connected = true;
            // Sender and receiver are the same object, so the slot runs directly and quitting goes
            // on only after closeAllAndWait() returns.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { McpToolRegistry::instance().closeAllAndWait(); });
        }
    }
}

} // namespace corvana
