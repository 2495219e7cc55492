#pragma once

#include "app/agent/mcp/mcp_client.h"
#include "app/agent/mcp/mcp_tools.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace corvana {

// What the last listing of a connector's tools found: how many, or why it failed.
struct McpLocalHealth
{
    std::optional<int> toolCount;
    QString failure;

    friend bool operator==(const McpLocalHealth &, const McpLocalHealth &) = default;
};

// The agent's MCP tools: one client, its tools and the fingerprint of the
// configuration it was made for, per enabled connector of the local store.
// build() reuses a client while its connector is unchanged; a connector whose
// listing fails or runs out of time is logged and left out. Process-wide.
class McpToolRegistry
{
public:
    [[nodiscard]] static McpToolRegistry &instance();

    // The function-tool objects of every enabled local connector, in stored order.
    QCoro::Task<QList<Json>> build();
    // The first tool whose function name matches; none when no tool has it.
    QCoro::Task<std::optional<McpCallOutcome>> call(QString functionName, Json arguments);

    // The outcome of the last listing (a turn's or a check's) of the connector
    // as it is configured now; none before the first.
    [[nodiscard]] std::optional<McpLocalHealth> health(const McpConnectorConfig &connector) const;
    // Lists each given enabled connector that has no outcome yet and none
    // under way, one after another, as a turn would (the sessions stay for the
    // next turn); each outcome is announced as McpOAuthChange::healthChecked.
    QCoro::Task<> checkHealth(QList<McpConnectorConfig> connectors);

    // Closes every client and forgets all three maps (after a change of the
    // local connectors, at logout). Waits for nothing.
    void resetMcpSessions();
    // At quit: no child outlives the program.
    void closeAllAndWait();

    [[nodiscard]] const QHash<QString, std::shared_ptr<McpClient>> &clients() const { return m_clients; }
    [[nodiscard]] const QHash<QString, QList<McpTool>> &tools() const { return m_tools; }

    // Tests: limits of the clients made from now on, and the listing time limits.
    void setClientLimits(McpClientLimits limits) { m_limits = limits; }
    void setListTimeouts(std::chrono::milliseconds stdio, std::chrono::milliseconds other);

private:
    struct Listing
    {
        std::optional<QList<McpTool>> tools;
        QString failure;
    };
    void forget(const QString &id);
    // One connector's tools through its client (made or reused), within the listing time limit.
    QCoro::Task<Listing> listConnector(McpConnectorConfig connector);

    QHash<QString, std::shared_ptr<McpClient>> m_clients;
    QHash<QString, QList<McpTool>> m_tools;
    QHash<QString, QString> m_fingerprints;
    QStringList m_order; // connector ids in stored order of the last build
    // Kept across session resets: an outcome belongs to a configuration, by its fingerprint.
    QHash<QString, std::pair<QString, McpLocalHealth>> m_health;
    QSet<QString> m_checking;
    McpClientLimits m_limits;
    std::chrono::milliseconds m_stdioListTimeout{90'000};
    std::chrono::milliseconds m_otherListTimeout{20'000};
};

} // namespace corvana
