#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QHash>
#include <QString>

#include <memory>

namespace corvana::test {

// The backend's MCP connector routes, answering with the statuses the service uses.
namespace mcp_connector_routes {

// GET /api/v1/agent/mcp-connectors: the rows as given.
void routeList(FakeBackend &backend, const Json &rows, int status = 200);
// POST /api/v1/agent/mcp-connectors: 201 and the body with an "id" of its own.
void routeCreate(FakeBackend &backend, int status = 201);
// PATCH (the body merged into {"id": …}), DELETE (204), POST …/health-check,
// …/oauth/start and …/oauth/callback of one connector; `path` is the id as the
// server sees it, decoded.
void routeCommands(FakeBackend &backend, const QString &id, int status = 200);

} // namespace mcp_connector_routes

// A backend's connectors that follow its writes: the list answers what the
// creates, updates and deletes left; ids "srv_1", "srv_2", … for new ones.
class McpConnectorSet
{
public:
    McpConnectorSet(FakeBackend &backend, const Json &rows = Json::array());

    [[nodiscard]] Json rows() const;
    [[nodiscard]] Json row(const QString &id) const;
    // PATCH leaves "url" and "name" as they were, like an older server.
    void setIgnoresUrlAndName(bool ignores);
    // Creates of this name answer `status`.
    void failCreateOf(const QString &name, int status = 500);
    void setPatchStatus(int status);
    void setDeleteStatus(int status);
    // OAuth start answers this address (with "{state}" replaced by the state
    // it hands out); by default an https address carrying the state.
    void setAuthorizationUrl(const QString &address);
    // The code the callback accepts (with the state handed out).
    void setAcceptedCode(const QString &code) { m_state->acceptedCode = code; }
    [[nodiscard]] QString stateGiven() const { return m_state->stateGiven; }
    [[nodiscard]] int exchanges() const { return m_state->exchanges; }

private:
    struct State
    {
        Json rows = Json::array();
        bool ignoresUrlAndName = false;
        QHash<QString, int> failingCreates;
        int patchStatus = 200;
        int deleteStatus = 204;
        QString authorizationUrl = QStringLiteral("https://auth.example/authorize?client_id=c&state={state}");
        QString stateGiven = QStringLiteral("st-1");
        QString acceptedCode = QStringLiteral("good-code");
        int exchanges = 0;
        int nextId = 1;
    };
    void routeId(const QString &id);

    FakeBackend &m_backend;
    std::shared_ptr<State> m_state;
};
} // namespace corvana::test
