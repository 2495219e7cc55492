#pragma once

#include "app/agent/mcp/mcp_connector.h"
#include "app/core/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// One ready-made server of the "发现更多" tab. Constant; the name is what marks
// it as installed.
struct McpMarketPreset
{
    QString id;
    QString name;
    QString description;
    QStringList categories;
    McpTransport transport = McpTransport::stdio;
    QString url;
    std::optional<QString> command;
    QStringList args;
    QMap<QString, QString> env; // empty values are placeholders for secrets
    QString authType = QStringLiteral("none");
    bool needsKey = false;
    std::optional<QString> keyHint;
    QString icon;

    // The backend's create body: name, url, transport, auth_type and, for a
    // command or a key, auth_config.
    [[nodiscard]] static Json toCreateBody(const McpMarketPreset &preset);
    // The auth config with the key in "api_key" (api_key presets) and in every
    // empty *KEY / *TOKEN environment entry; a blank key adds nothing.
    [[nodiscard]] static Json authConfigWithKey(const McpMarketPreset &preset, const QString &key);
    // The local record "mkt_" + id, enabled.
    [[nodiscard]] static McpConnectorConfig toLocalConfig(const McpMarketPreset &preset);
};

enum class McpRuntime { none, node, pythonUv };

// "推荐", "全部", "浏览器", … in tab order.
[[nodiscard]] const QStringList &mcpMarketCategories();
// The eleven presets in catalogue order.
[[nodiscard]] const QList<McpMarketPreset> &mcpMarketPresets();

// The presets of `category` whose name or else description holds the trimmed,
// lower-cased query; catalogue order.
[[nodiscard]] QList<McpMarketPreset> filterMcpPresets(const QString &category, const QString &searchText);
// Some row's "name" equals the preset's name exactly (ids are not compared).
[[nodiscard]] bool isMcpPresetInstalled(const QList<Json> &rows, const McpMarketPreset &preset);

[[nodiscard]] McpRuntime mcpRuntimeOfCommand(const std::optional<QString> &command);
[[nodiscard]] McpRuntime mcpPresetRuntime(const McpMarketPreset &preset);
[[nodiscard]] std::optional<QString> mcpRuntimeBadgeText(const McpMarketPreset &preset);
[[nodiscard]] std::optional<QString> mcpRuntimeNotice(const McpMarketPreset &preset);
// The runtime's label in the missing-command note ("Node.js", "Python uv").
[[nodiscard]] std::optional<QString> mcpRuntimeLabel(McpRuntime runtime);

// The warning text for a stdio preset outside local mode, else none.
[[nodiscard]] std::optional<QString> mcpStdioInstallRefusal(const McpMarketPreset &preset, bool localMode);

// The command line the install dialogs show: command and arguments as they
// will be started (home folder resolved), or the address of a remote preset.
[[nodiscard]] QString mcpPresetCommandLine(const McpMarketPreset &preset);

// Columns of the discover grid at width W: floor(W / 380) within 1..4.
[[nodiscard]] int mcpMarketColumns(int width);
// Width over height of one grid cell for that many columns.
[[nodiscard]] double mcpMarketCellRatio(int columns);

} // namespace corvana
