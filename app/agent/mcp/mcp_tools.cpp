/*
 * Turns the tools an MCP server lists into function-tool objects for the model, and gives each a
 * function name that fits the allowed form. The same naming code serves the way back: a called
 * name is matched by computing each tool's name again, so no table of names is kept. It also
 * builds the fingerprint that tells whether a connector's settings have changed.
 */
#include "app/agent/mcp/mcp_tools.h"

namespace corvana {

namespace {

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Accepts 1 to 64 characters out of ASCII letters, digits, "_" and "-".
bool isPlainFunctionName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
        if (!isAsciiAlnum(c) && c != u'_' && c != u'-')
            return false;
    return true;
}

} // namespace

// A missing name or description becomes empty, and an "inputSchema" that is not an object is
// ignored.
McpTool McpTool::fromJson(const Json &object, const QString &connectorName)
{
    McpTool tool;
    tool.connector = connectorName;
    tool.name = json::stringAt(object, "name").value_or(QString());
    tool.description = json::stringAt(object, "description").value_or(QString());
    if (const auto it = object.find("inputSchema"); it != object.end() && it->is_object())
        tool.inputSchema = *it;
    return tool;
}

// Each run of other characters, underscores included, becomes one "_", and none is left at either
// end: "a--b__c." gives "a_b_c". Text without ASCII letters or digits gives an empty result.
QString sanitizeToolNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isAsciiAlnum(c))
            out.append(c);
        else if (!out.endsWith(u'_'))
            out.append(u'_');
    }
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    while (out.endsWith(u'_'))
        out.chop(1);
    return out;
}

// Mixes in whole UTF-16 units, not bytes. The product wraps at 32 bits by design, and the result
// has at most 7 base-36 digits.
QString fnv1a32Base36(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return QString::number(hash, 36);
}

// The name must come out the same each time, since calls are matched by it. A plain name is used
// as it is; otherwise the hash of the unaltered text keeps apart names that look alike once
// cleaned or cut.
QString mcpFunctionToolName(const McpTool &tool)
{
    const QString plain = QStringLiteral("mcp_") + tool.connector + u'_' + tool.name;
    if (isPlainFunctionName(plain))
        return plain;
    const QString base = tool.connector + u'_' + tool.name;
    const QString hash = fnv1a32Base36(base);
    // "mcp_" and the "_" before the hash take 5 of the 64 characters. A 7-digit hash leaves room
    // for 52, and 4 + 52 + 1 + 7 = 64.
    const qsizetype room = 59 - hash.size();
    const QString kept = sanitizeToolNamePart(base).left(room);
    return QStringLiteral("mcp_") + kept + u'_' + hash;
}

Json mcpFunctionToolJson(const McpTool &tool)
{
    Json function = Json::object();
    function["name"] = json::toStd(mcpFunctionToolName(tool));
    const QString what = tool.description.isEmpty() ? tool.name : tool.description;
    function["description"] = json::toStd(what + QStringLiteral("（来自 MCP 连接器「") + tool.connector + QStringLiteral("」）"));
    // A tool without a usable schema is declared as taking no arguments, so "parameters" is always
    // present.
    if (tool.inputSchema.is_object() && !tool.inputSchema.empty()) {
        function["parameters"] = tool.inputSchema;
    } else {
        Json schema = Json::object();
        schema["type"] = "object";
        schema["properties"] = Json::object();
        schema["additionalProperties"] = false;
        function["parameters"] = schema;
    }
    Json out = Json::object();
    out["type"] = "function";
    out["function"] = function;
    return out;
}

std::function<bool(const McpTool &)> mcpToolNameMatches(const QString &functionName)
{
    return [functionName](const McpTool &tool) { return mcpFunctionToolName(tool) == functionName; };
}

// A change in any of these fields makes the registry drop the client and disregard the stored
// health. A field left out here would let a client go on with old settings.
QString mcpConnectorFingerprint(const McpConnectorConfig &connector)
{
    Json object = Json::object();
    object["id"] = json::toStd(connector.id);
    object["url"] = json::toStd(connector.url);
    object["transport"] = json::toStd(mcpTransportName(connector.transport));
    object["authType"] = json::toStd(connector.authType);
    object["enabled"] = connector.enabled;
    object["headers"] = connector.headers;
    object["authConfig"] = connector.authConfig;
    return json::dump(object);
}

} // namespace corvana
