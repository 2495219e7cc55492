#pragma once

#include "app/agent/mcp/mcp_connector_api.h"
#include "app/core/command_lookup.h"
#include "app/core/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvana {

// What the plugins page derives from one connector row (backend rows and
// McpConnectorRow::fromConfig rows alike). Pure; never throws.

// "auth_type" "api_key" and no usable key: "api_key" / "key", or a non-empty
// *KEY / *TOKEN environment entry; backend rows answer through "has_api_key".
[[nodiscard]] bool mcpApiKeyMissing(const Json &row);
// The card's warning line, first match wins: delisted, cloud stdio, missing
// local command, unhealthy, no tools. `lookups` is the page's command check.
[[nodiscard]] std::optional<QString> mcpConnectorWarning(const Json &row,
                                                         const QHash<QString, McpCommandLookup> &lookups);
// The delisted reason of a trimmed address, else none.
[[nodiscard]] std::optional<QString> mcpDelistedReason(const QString &url);
// The row's name or else its address holds the trimmed, lower-cased query
// (an empty query matches every row).
[[nodiscard]] bool mcpConnectorMatches(const Json &row, const QString &searchText);
// Rows whose name or else address holds the trimmed, lower-cased query.
[[nodiscard]] QList<Json> mcpVisibleConnectors(const QList<Json> &rows, const QString &searchText);

enum class McpPillDot { neutral, success, warning };
struct McpStatusPillState
{
    QString text;
    McpPillDot dot = McpPillDot::neutral;
};
[[nodiscard]] McpStatusPillState mcpStatusPill(bool localMode, bool loading, bool hasError, const QList<Json> &rows);

// "请稍后重试" without an HTTP-layer error, else its user text.
[[nodiscard]] QString mcpWriteFailureText(const McpWriteResult &result);

enum class McpBadgeTone { plain, success };
struct McpBadge
{
    QString text;
    McpBadgeTone tone = McpBadgeTone::plain;
    bool operator==(const McpBadge &) const = default;
};

// The fields of one installed card.
struct McpCardModel
{
    QString id;
    QString name;
    QString subtitle;
    bool enabled = false;
    bool connected = false;
    bool local = false;
    QString transportLabel;
    std::optional<qint64> toolCount;
    bool oauth = false;
    bool builtIn = false;
    bool needsAuthorisation = false;
    bool keyMissing = false;
    std::optional<QString> warning;
    QString icon;

    [[nodiscard]] static McpCardModel fromRow(const Json &row, const QHash<QString, McpCommandLookup> &lookups);
    // In the card's order: state, "已禁用", transport, "未配置 Key", "内置".
    [[nodiscard]] QList<McpBadge> badges() const;
    // "—" for an empty subtitle.
    [[nodiscard]] QString shownSubtitle() const;
    // "N 个工具" when the count is above 0, else empty.
    [[nodiscard]] QString toolsLine() const;
};

} // namespace corvana
