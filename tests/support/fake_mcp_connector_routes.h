#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QString>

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
} // namespace corvana::test
