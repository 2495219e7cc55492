#pragma once

#include "app/agent/mcp/mcp_connector.h"
#include "app/core/json.h"

#include <QString>

#include <functional>

namespace corvana {

// One tool a server listed, with the name of the connector that listed it.
struct McpTool
{
    QString connector;
    QString name;
    QString description;
    Json inputSchema = Json::object();

    [[nodiscard]] static McpTool fromJson(const Json &object, const QString &connectorName);
};

// Runs of characters other than ASCII letters and digits become one "_", no "_" at either end.
[[nodiscard]] QString sanitizeToolNamePart(const QString &text);
// FNV-1a (32 bits) over the UTF-16 code units, written in base 36.
[[nodiscard]] QString fnv1a32Base36(const QString &text);
// "mcp_<connector>_<tool>" when valid for every provider, else a sanitised,
// hashed form; at most 64 characters either way.
[[nodiscard]] QString mcpFunctionToolName(const McpTool &tool);
// The OpenAI function-tool object the agent offers the model.
[[nodiscard]] Json mcpFunctionToolJson(const McpTool &tool);
[[nodiscard]] std::function<bool(const McpTool &)> mcpToolNameMatches(const QString &functionName);
// Everything that needs a new client when it changes; the name is only a label.
[[nodiscard]] QString mcpConnectorFingerprint(const McpConnectorConfig &connector);

} // namespace corvana
