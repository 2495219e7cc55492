/*
 * Decides whether an edited cloud connector can be changed by an update call and, if so, which
 * fields that call has to carry. planInPlaceUpdate looks for a blocking difference first and lists
 * changes only when there is none, so a caller checks `block` before it reads the other members.
 * mcpKeyToSend settles what part of an entry's auth config is worth sending, and the plan uses it
 * for a replacement that brings a key.
 */
#include "app/agent/mcp/mcp_cloud_update.h"

namespace corvana {

namespace {

// Absent and non-string values both read as empty, so a numeric key counts as no key here.
QString cloudKeyText(const Json &authConfig, const char *key)
{
    const auto it = authConfig.find(key);
    if (it == authConfig.end() || !it->is_string())
        return {};
    return json::toQString(it->get<std::string>()).trimmed();
}

// "api_key", or when that is absent "key", as non-empty trimmed text.
bool cloudCarriesKey(const McpServerEntry &entry)
{
    if (!entry.authConfig.is_object())
        return false;
    // A present "api_key" decides alone: {"api_key": "", "key": "k"} carries no key.
    if (entry.authConfig.contains("api_key"))
        return !cloudKeyText(entry.authConfig, "api_key").isEmpty();
    return !cloudKeyText(entry.authConfig, "key").isEmpty();
}

} // namespace

QString mcpInPlaceBlockText(McpInPlaceBlock block)
{
    switch (block) {
    case McpInPlaceBlock::stdio: return QStringLiteral("云端 stdio 连接器的启动配置");
    case McpInPlaceBlock::transport: return QStringLiteral("传输类型");
    case McpInPlaceBlock::headers: return QStringLiteral("请求头");
    case McpInPlaceBlock::authType: return QStringLiteral("鉴权类型");
    case McpInPlaceBlock::ambiguousReplacement: return QStringLiteral("多台服务器且原连接器被改名");
    }
    return {};
}

McpInPlacePlan planInPlaceUpdate(bool ambiguous, const McpEditedConnector &connector,
                                 const McpServerEntry &replacement)
{
    McpInPlacePlan plan;
    // The first matching reason wins, so a stdio connector reports `stdio` even when its transport
    // differs too.
    if (connector.transport == u"stdio")
        plan.block = McpInPlaceBlock::stdio;
    else if (ambiguous)
        plan.block = McpInPlaceBlock::ambiguousReplacement;
    else if (replacement.transport != connector.transport)
        plan.block = McpInPlaceBlock::transport;
    else if (replacement.headers.is_object() && !replacement.headers.empty())
        plan.block = McpInPlaceBlock::headers;
    else if (replacement.authType != connector.authType)
        plan.block = McpInPlaceBlock::authType;
    if (plan.block)
        return plan;
    // Both sides are trimmed, so added spaces around an address or a name are no change and leave
    // the field unset.
    if (replacement.url.trimmed() != connector.url.trimmed())
        plan.newUrl = replacement.url.trimmed();
    if (replacement.name.trimmed() != connector.name.trimmed())
        plan.newName = replacement.name.trimmed();
    if (replacement.authType == u"api_key" && cloudCarriesKey(replacement))
        plan.authConfig = mcpKeyToSend(replacement);
    return plan;
}

std::optional<Json> mcpKeyToSend(const McpServerEntry &entry)
{
    // For stdio the config holds the launch settings, so it goes out whatever it contains.
    if (entry.transport == u"stdio")
        return entry.authConfig;
    if (!entry.authConfig.is_object() || entry.authConfig.empty())
        return std::nullopt;
    if (entry.authType != u"api_key" || cloudCarriesKey(entry))
        return entry.authConfig;
    if (cloudKeyText(entry.authConfig, "api_key").isEmpty())
        return std::nullopt;
    return entry.authConfig;
}

} // namespace corvana
