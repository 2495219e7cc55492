#pragma once

#include "app/agent/mcp/mcp_connector.h"
#include "app/agent/mcp/mcp_waiter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

inline const QString kMcpConnectorsKey = QStringLiteral("agent_mcp_connectors_v1");
inline const QString kMcpConnectorsBackupKey = QStringLiteral("agent_mcp_connectors_v1_corrupt_backup");
// What a secret slot of the stored list holds: the value is in the keychain item.
inline const QString kMcpKeychainMarker = QStringLiteral("keychain:v1");

[[nodiscard]] QString mcpSecretsItemKey(const QString &connectorId);

// The connectors kept on the device: one JSON list in the preferences, the
// secrets of each connector in one keychain item ("mcp_connector_secrets_" +
// id) through TokenStore::current(). An element that fails to read is
// skipped and written back unchanged at its place; a text that is no list is
// backed up before a save replaces it. Writes run one after another, each
// answering its own outcome (false: logged, nothing half-written in the list).
class McpConnectorStore
{
public:
    [[nodiscard]] static McpConnectorStore &instance();

    QCoro::Task<QList<McpConnectorConfig>> load();
    QCoro::Task<bool> save(QList<McpConnectorConfig> list);
    QCoro::Task<bool> upsert(McpConnectorConfig record);
    // Each record replaces the one of its id or is appended, in one write:
    // all of them are stored, or none.
    QCoro::Task<bool> upsertAll(QList<McpConnectorConfig> records);
    QCoro::Task<bool> remove(QString id);

    QCoro::Task<bool> enqueueWrite(std::function<QCoro::Task<bool>()> action);

private:
    QCoro::Task<bool> write(QList<McpConnectorConfig> list, QStringList removedIds);

    McpWakeups m_turns;
    int m_nextTicket = 0;
    int m_serving = 0;
};

} // namespace corvana
