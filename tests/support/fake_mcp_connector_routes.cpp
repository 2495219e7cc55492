#include "tests/support/fake_mcp_connector_routes.h"

namespace corvana::test::mcp_connector_routes {

namespace {

const QString kPath = QStringLiteral("/api/v1/agent/mcp-connectors");

FakeReply jsonReply(const Json &body, int status)
{
    return FakeReply::json(json::dumpBytes(body), status);
}

} // namespace

void routeList(FakeBackend &backend, const Json &rows, int status)
{
    backend.route("GET", kPath, jsonReply(rows, status));
}

void routeCreate(FakeBackend &backend, int status)
{
    backend.route("POST", kPath, [status](const RecordedRequest &request) {
        Json body = json::parse(request.body).value_or(Json::object());
        body["id"] = "srv_1";
        return jsonReply(body, status);
    });
}

void routeCommands(FakeBackend &backend, const QString &id, int status)
{
    const QString path = kPath + QLatin1Char('/') + id;
    backend.route("PATCH", path, [status, id](const RecordedRequest &request) {
        Json body = json::parse(request.body).value_or(Json::object());
        body["id"] = json::toStd(id);
        return jsonReply(body, status);
    });
    FakeReply deleted = FakeReply::json("", status == 200 ? 204 : status);
    backend.route("DELETE", path, deleted);
    Json health = Json::object();
    health["status"] = "healthy";
    health["tool_count"] = 3;
    backend.route("POST", path + QStringLiteral("/health-check"), jsonReply(health, status));
    Json start = Json::object();
    start["authorization_url"] = "https://auth.example/authorize?state=s1";
    backend.route("POST", path + QStringLiteral("/oauth/start"), jsonReply(start, status));
    Json done = Json::object();
    done["ok"] = true;
    backend.route("POST", path + QStringLiteral("/oauth/callback"), jsonReply(done, status));
}

} // namespace corvana::test::mcp_connector_routes
