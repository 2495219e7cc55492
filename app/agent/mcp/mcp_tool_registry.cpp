/*
 * Keeps one MCP client per connector, lists its tools for the agent and routes a function call
 * back to the client that owns the tool. build() and checkHealth() both go through
 * listConnector(), which makes or reuses the client, waits for a limited time and records tools
 * and health. call() works on what those listings left in the maps. The maps are keyed by
 * connector id, and a fingerprint of the configuration tells when an entry is out of date.
 */
#include "app/agent/mcp/mcp_tool_registry.h"

#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_oauth.h"
#include "app/core/command_lookup.h"
#include "app/core/logger.h"

#include <qcoro/qcorosignal.h>

namespace corvana {

namespace {

const QString kRegistryTag = QStringLiteral("McpToolRegistry");

// Runs the listing apart so that build() can stop waiting for it.
QCoro::Task<> listInto(std::shared_ptr<McpClient> client, std::shared_ptr<McpWaiter> waiter,
                       std::shared_ptr<QList<McpTool>> out)
{
    try {
        *out = co_await client->listTools();
        waiter->resolve(Json());
    } catch (...) {
        waiter->fail(std::current_exception());
    }
}

// The reason a card shows; the log keeps the client's own words.
QString mcpHealthFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const McpCommandNotFound &e) {
        return e.message();
    } catch (const McpError &e) {
        switch (e.kind()) {
        case McpErrorKind::http: return QStringLiteral("无法连接服务");
        case McpErrorKind::timeout: return QStringLiteral("服务响应超时");
        case McpErrorKind::format: return QStringLiteral("服务的应答不是 MCP 格式");
        case McpErrorKind::remote: return QStringLiteral("服务返回了错误");
        case McpErrorKind::state:
        case McpErrorKind::argument: break;
        }
    } catch (...) {
    }
    return QStringLiteral("连接失败");
}

} // namespace

McpToolRegistry &McpToolRegistry::instance()
{
    static McpToolRegistry registry;
    return registry;
}

// listConnector() reads the limit for each listing, so a wait already under way keeps its old one.
void McpToolRegistry::setListTimeouts(std::chrono::milliseconds stdio, std::chrono::milliseconds other)
{
    m_stdioListTimeout = stdio;
    m_otherListTimeout = other;
}

// Leaves m_health and m_order alone: the outcome is still worth showing, and call() skips ids that
// have no client.
void McpToolRegistry::forget(const QString &id)
{
    if (const auto client = m_clients.take(id))
        client->close();
    m_tools.remove(id);
    m_fingerprints.remove(id);
}

QCoro::Task<McpToolRegistry::Listing> McpToolRegistry::listConnector(McpConnectorConfig connector)
{
    const QString fingerprint = mcpConnectorFingerprint(connector);
    // A client made for other settings is closed and dropped here, so the lookup below finds none
    // and makes a new one.
    if (m_fingerprints.contains(connector.id) && m_fingerprints.value(connector.id) != fingerprint)
        forget(connector.id);
    std::shared_ptr<McpClient> client = m_clients.value(connector.id);
    if (!client) {
        client = std::make_shared<McpClient>(connector, m_limits);
        m_clients.insert(connector.id, client);
    }
    m_fingerprints.insert(connector.id, fingerprint);

    const auto waiter = std::make_shared<McpWaiter>();
    const auto listed = std::make_shared<QList<McpTool>>();
    auto listing = listInto(client, waiter, listed);
    Q_UNUSED(listing); // left running when it runs out of time; close() ends it
    const auto limit = connector.transport == McpTransport::stdio ? m_stdioListTimeout : m_otherListTimeout;
    Listing result;
    // The listing starts running at the call above and may already be over. Waiting for done()
    // then would miss the signal and run into the time limit.
    if (!waiter->isDone()) {
        const auto finished = co_await qCoro(waiter.get(), &McpWaiter::done, limit);
        if (!finished) {
            Logger::warning(client->logPrefix() + QStringLiteral(" 工具列表超时，已跳过"), kRegistryTag);
            // Closing the client ends the listing still running and makes the next attempt start
            // with a new one. The health entry is written after it, under the fingerprint of this
            // attempt.
            forget(connector.id);
            result.failure = QStringLiteral("获取工具列表超时");
            m_health.insert(connector.id, {fingerprint, McpLocalHealth{std::nullopt, result.failure}});
            co_return result;
        }
    }
    try {
        (void)waiter->value();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Logger::warning(client->logPrefix() + QStringLiteral(" 工具列表获取失败，已跳过: ") + mcpErrorText(error),
                        kRegistryTag);
        result.failure = mcpHealthFailureText(error);
        // Only the tools go. The client and its fingerprint stay, so the next listing of the
        // unchanged connector uses the same client again.
        m_tools.remove(connector.id);
        m_health.insert(connector.id, {fingerprint, McpLocalHealth{std::nullopt, result.failure}});
        co_return result;
    }
    m_tools.insert(connector.id, *listed);
    // An empty list is a success too: the count is 0, the failure text is empty and `tools` holds
    // an empty list rather than none.
    m_health.insert(connector.id, {fingerprint, McpLocalHealth{int(listed->size()), QString()}});
    result.tools = *listed;
    co_return result;
}

// Connectors are listed one after another, so their waits add up: two stdio connectors that both
// hit the default 90 s limit hold the build for about 180 s.
QCoro::Task<QList<Json>> McpToolRegistry::build()
{
    const QList<McpConnectorConfig> connectors = co_await McpConnectorStore::instance().load();
    QList<Json> out;
    m_order.clear();
    for (const McpConnectorConfig &connector : connectors) {
        if (!connector.enabled)
            continue;
        const Listing listing = co_await listConnector(connector);
        if (!listing.tools)
            continue;
        m_order.append(connector.id);
        for (const McpTool &tool : *listing.tools)
            out.append(mcpFunctionToolJson(tool));
    }
    co_return out;
}

// An outcome counts only for the configuration it came from. After a change of URL, for example,
// the fingerprints differ, the answer is none, and checkHealth() will list the connector again.
std::optional<McpLocalHealth> McpToolRegistry::health(const McpConnectorConfig &connector) const
{
    const auto it = m_health.constFind(connector.id);
    if (it == m_health.constEnd() || it->first != mcpConnectorFingerprint(connector))
        return std::nullopt;
    return it->second;
}

QCoro::Task<> McpToolRegistry::checkHealth(QList<McpConnectorConfig> connectors)
{
    for (const McpConnectorConfig &connector : connectors) {
        if (!connector.enabled || health(connector) || m_checking.contains(connector.id))
            continue;
        // Marked before the await, so that a second check running meanwhile skips this connector.
        m_checking.insert(connector.id);
        const Listing listing = co_await listConnector(connector);
        Q_UNUSED(listing);
        m_checking.remove(connector.id);
        // Announced once the outcome is stored and the mark is gone, so a listener that asks
        // health() finds the new state.
        notifyMcpOAuthChange(McpOAuthChange::healthChecked);
    }
}

// Names are compared in the form the model was given, not the server's own. If two tools share a
// function name, the first in this order is called. None means that no held tool matched, which
// differs from a call that failed.
QCoro::Task<std::optional<McpCallOutcome>> McpToolRegistry::call(QString functionName, Json arguments)
{
    // Connectors of the last build first, in stored order, then any other still held.
    QStringList ids = m_order;
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it)
        if (!ids.contains(it.key()))
            ids.append(it.key());
    const auto matches = mcpToolNameMatches(functionName);
    for (const QString &id : ids) {
        const std::shared_ptr<McpClient> client = m_clients.value(id);
        if (!client)
            continue;
        for (const McpTool &tool : m_tools.value(id)) {
            if (!matches(tool))
                continue;
            // Every failure comes back as the outcome's text.
            auto calling = client->callTool(tool.name, arguments);
            McpCallOutcome outcome = co_await calling;
            co_return outcome;
        }
    }
    co_return std::nullopt;
}

void McpToolRegistry::resetMcpSessions()
{
    // The map is emptied before the first close(), so the registry no longer offers a client that
    // is being closed. m_health stays, so unchanged connectors are not checked again.
    const auto clients = std::exchange(m_clients, {});
    for (const auto &client : clients)
        client->close();
    m_tools.clear();
    m_fingerprints.clear();
    m_order.clear();
}

void McpToolRegistry::closeAllAndWait()
{
    const auto clients = std::exchange(m_clients, {});
    for (const auto &client : clients)
        client->close();
    // Comes after every client was told to close, so the children can shut down side by side
    // within the grace period.
    reapMcpChildren(m_limits.terminateGrace);
    m_tools.clear();
    m_fingerprints.clear();
    m_order.clear();
}

} // namespace corvana
