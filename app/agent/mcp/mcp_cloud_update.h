#pragma once

#include "app/agent/mcp/mcp_config_json.h"

#include <QString>

#include <optional>

namespace corvana {

// Why an edit of a cloud connector cannot go through the update call, which
// carries only "enabled", "auth_config", "url" and "name".
enum class McpInPlaceBlock { stdio, transport, headers, authType, ambiguousReplacement };
[[nodiscard]] QString mcpInPlaceBlockText(McpInPlaceBlock block);

struct McpInPlacePlan
{
    std::optional<McpInPlaceBlock> block;
    std::optional<QString> newUrl;
    std::optional<QString> newName;
    std::optional<Json> authConfig;
};

// `ambiguous`: several servers pasted and none keeps the connector's name.
[[nodiscard]] McpInPlacePlan planInPlaceUpdate(bool ambiguous, const McpEditedConnector &connector,
                                               const McpServerEntry &replacement);
// The auth config an update or create sends for the entry, none for nothing to send.
[[nodiscard]] std::optional<Json> mcpKeyToSend(const McpServerEntry &entry);

} // namespace corvana
