/*
 * Matches a tool name to one handler and awaits its reply text; a nullopt hands the name back to
 * the caller's next step. The web handlers first check that they are configured and only then pass
 * the arguments on, while MCP names go to the registry, whose tool lists are searched afterwards
 * only to word a failure. Web and MCP texts are wrapped in an envelope here, but the report tool's
 * text is passed on as it comes.
 */
#include "app/agent/engine/tools/extension_tools.h"

#include "app/agent/engine/tools/report_docx_tool.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/mcp_tools.h"
#include "app/core/logger.h"

namespace corvana {

namespace {

QString statusData(const char *status, const QString &data)
{
    Json reply = Json::object();
    reply["status"] = status;
    reply["data"] = json::toStd(data);
    return toolJson(reply);
}

// A failed load leaves the list empty, so the answer is false and not an exception. Only the
// enabled flag counts, not whether the connector has a live client.
QCoro::Task<bool> anyConnectorEnabled()
{
    QList<McpConnectorConfig> connectors;
    try {
        auto loading = McpConnectorStore::instance().load();
        connectors = co_await loading;
    } catch (const std::exception &e) {
        // No connector list: web_fetch then depends on the search key alone.
        Logger::warning(QStringLiteral("读取 MCP 连接器失败: ") + QString::fromUtf8(e.what()),
                        QStringLiteral("LocalToolExecutor"));
    }
    for (const McpConnectorConfig &connector : connectors)
        if (connector.enabled)
            co_return true;
    co_return false;
}

QCoro::Task<QString> webSearch(Json args)
{
    auto finding = webSearchClient();
    const std::shared_ptr<WebSearchTool> client = co_await finding;
    // Without a client the notice goes out in a success envelope, whereas webFetch answers an
    // error envelope when it is not enabled.
    if (!client)
        co_return toolSuccess(QStringLiteral("联网搜索功能未启用（未配置 Tavily API key）。"));
    auto searching = client->call(std::move(args));
    const QString data = co_await searching;
    co_return toolSuccess(data);
}

QCoro::Task<QString> webFetch(Json args, WebFetchOptions fetchOptions)
{
    auto asking = isWebSearchConfigured();
    bool allowed = co_await asking;
    if (!allowed) {
        // The connector store is read only when no search key is configured.
        auto looking = anyConnectorEnabled();
        allowed = co_await looking;
    }
    if (!allowed)
        co_return toolError(
            QStringLiteral("web_fetch 未启用：请先在插件设置配置 Tavily API Key或启用 MCP 连接器。"));
    WebFetchTool tool(std::move(fetchOptions));
    auto fetching = tool.call(std::move(args));
    const QString data = co_await fetching;
    co_return toolSuccess(data);
}

} // namespace

QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json args)
{
    // Not a coroutine itself: it returns the other overload's task, whose by-value parameters own
    // the moved arguments.
    return runExtensionTool(std::move(name), std::move(args), WebFetchOptions());
}

QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json args, WebFetchOptions fetchOptions)
{
    if (name == u"web_search")
        co_return co_await webSearch(std::move(args));
    if (name == u"web_fetch")
        co_return co_await webFetch(std::move(args), std::move(fetchOptions));
    if (name == u"export_report_docx") {
        ReportDocxTool tool;
        co_return co_await tool.call(std::move(args));
    }
    // The prefix claims the name for good: callMcpTool answers even an unknown "mcp_" name with an
    // error text, so such a name never yields nullopt.
    if (name.startsWith(u"mcp_"))
        co_return co_await callMcpTool(std::move(name), std::move(args));
    co_return std::nullopt;
}

QCoro::Task<QString> callMcpTool(QString name, Json args)
{
    McpToolRegistry &registry = McpToolRegistry::instance();
    // The name is copied, not moved, because the lookup and the messages below still need it.
    auto calling = registry.call(name, std::move(args));
    const std::optional<McpCallOutcome> answer = co_await calling;
    // A failed call is an error envelope: neither the model nor a confirmation may take it for done.
    if (answer)
        co_return statusData(answer->failed ? "error" : "success", answer->text);
    // The registry calls only tools whose connector still has a client; a
    // listed tool without one means its connector went away before a rebuild.
    const auto matches = mcpToolNameMatches(name);
    const auto &lists = registry.tools();
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        for (const McpTool &tool : it.value()) {
            if (matches(tool))
                co_return statusData("error", QStringLiteral("MCP 连接器 ") + it.key() + QStringLiteral(" 未初始化"));
        }
    }
    co_return statusData("error", QStringLiteral("未找到 MCP 工具: ") + name);
}

} // namespace corvana
