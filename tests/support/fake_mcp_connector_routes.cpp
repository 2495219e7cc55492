/*
 * Fakes the MCP connector routes of the backend in two ways. The free functions register fixed
 * replies that remember nothing between requests. McpConnectorSet keeps its rows in a shared State
 * that the handlers read and change, so a later list shows what earlier writes did; the setters
 * change that same State and take effect from the next request. Handlers hold the State weakly and
 * lock it for each request, so they answer with an error once the set is gone.
 */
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
        // A body that does not parse counts as an empty object. The id is set last and replaces
        // one sent by the client; repeated creates all get "srv_1".
        Json body = json::parse(request.body).value_or(Json::object());
        body["id"] = "srv_1";
        return jsonReply(body, status);
    });
}

void routeCommands(FakeBackend &backend, const QString &id, int status)
{
    const QString path = kPath + QLatin1Char('/') + id;
    backend.route("PATCH", path, [status, id](const RecordedRequest &request) {
        // Only the fields of this request come back, not a full row; McpConnectorSet answers with
        // the merged row instead.
        Json body = json::parse(request.body).value_or(Json::object());
        body["id"] = json::toStd(id);
        return jsonReply(body, status);
    });
    // The default 200 becomes 204 with an empty body, while another status, such as 500, is passed
    // on as it is.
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

namespace corvana::test {

namespace {

const QString kSetPath = QStringLiteral("/api/v1/agent/mcp-connectors");

FakeReply setReply(const Json &body, int status)
{
    return FakeReply::json(json::dumpBytes(body), status);
}

FakeReply setDetail(const char *detail, int status)
{
    Json body = Json::object();
    body["detail"] = detail;
    return setReply(body, status);
}

} // namespace

McpConnectorSet::McpConnectorSet(FakeBackend &backend, const Json &rows)
    : m_backend(backend)
    , m_state(std::make_shared<State>())
{
    m_state->rows = rows.is_array() ? rows : Json::array();
    // A shared_ptr in the handlers would keep the State alive for as long as the backend has the
    // routes. The weak one leaves m_state as the owner.
    std::weak_ptr<State> weak = m_state;
    backend.route("GET", kSetPath, [weak](const RecordedRequest &) {
        const auto state = weak.lock();
        return state ? setReply(state->rows, 200) : setDetail("gone", 500);
    });
    // this is needed for routeId(). The lock is tested first, so once the State is gone the
    // handler returns before it gets to this.
    backend.route("POST", kSetPath, [this, weak](const RecordedRequest &request) {
        const auto state = weak.lock();
        if (!state)
            return setDetail("gone", 500);
        Json body = json::parse(request.body).value_or(Json::object());
        const QString name = json::stringAt(body, "name").value_or(QString());
        // A configured failure comes before the duplicate check, so it wins over 409. Neither
        // refusal stores a row or uses up an id.
        if (const auto it = state->failingCreates.constFind(name); it != state->failingCreates.constEnd())
            return setDetail("create refused", *it);
        // A missing name was turned into "", so a second create without a name is a duplicate of
        // the first. Rows that have no name field at all do not match it.
        for (const Json &row : state->rows)
            if (json::stringAt(row, "name") == std::optional<QString>(name))
                return setDetail("duplicate name", 409);
        // The counter only goes up: after "srv_1" is deleted, the next create still gets "srv_2".
        const QString id = QStringLiteral("srv_") + QString::number(state->nextId++);
        Json row = Json::object();
        row["id"] = json::toStd(id);
        row["name"] = json::toStd(name);
        // The defaults are passed as Json so that value() hands back whatever type the client sent
        // instead of converting it.
        row["url"] = body.value("url", Json(""));
        row["transport"] = body.value("transport", Json("http"));
        row["auth_type"] = body.value("auth_type", Json("none"));
        row["enabled"] = true;
        row["health_status"] = "unknown";
        const Json auth = body.value("auth_config", Json::object());
        // The row keeps flags, not the credentials. An auth_config of {"api_key":"k"} sets both
        // flags, {"client_id":"x"} sets only has_auth_config, and null or an empty object sets
        // neither.
        row["has_api_key"] = auth.is_object() && !json::stringAt(auth, "api_key").value_or(QString()).isEmpty();
        row["has_auth_config"] = auth.is_object() && !auth.empty();
        if (body.contains("headers"))
            row["headers_count"] = body["headers"].size();
        state->rows.push_back(row);
        // The commands of a connector are routed per id, so a new row needs its own routes before
        // the client can update, delete or check it.
        routeId(id);
        return setReply(row, 201);
    });
    // Seed rows without a string id are listed but get no command routes.
    for (const Json &row : m_state->rows)
        if (const auto id = json::stringAt(row, "id"))
            routeId(*id);
}

Json McpConnectorSet::rows() const
{
    return m_state->rows;
}

// Returns a copy, or a null Json when no row has this id.
Json McpConnectorSet::row(const QString &id) const
{
    for (const Json &row : m_state->rows)
        if (json::stringAt(row, "id") == std::optional<QString>(id))
            return row;
    return Json();
}

void McpConnectorSet::setIgnoresUrlAndName(bool ignores)
{
    m_state->ignoresUrlAndName = ignores;
}

void McpConnectorSet::failCreateOf(const QString &name, int status)
{
    m_state->failingCreates.insert(name, status);
}

void McpConnectorSet::setPatchStatus(int status)
{
    m_state->patchStatus = status;
}

void McpConnectorSet::setDeleteStatus(int status)
{
    m_state->deleteStatus = status;
}

void McpConnectorSet::setAuthorizationUrl(const QString &address)
{
    m_state->authorizationUrl = address;
}

void McpConnectorSet::routeId(const QString &id)
{
    const QString path = kSetPath + QLatin1Char('/') + id;
    std::weak_ptr<State> weak = m_state;
    // Looks the row up anew for each request, because a pointer into rows does not survive a
    // create or delete. The routes stay registered after a delete, and null then leads to 404.
    auto find = [id](State &state) -> Json * {
        for (Json &row : state.rows)
            if (json::stringAt(row, "id") == std::optional<QString>(id))
                return &row;
        return nullptr;
    };
    m_backend.route("PATCH", path, [weak, find](const RecordedRequest &request) {
        const auto state = weak.lock();
        Json *row = state ? find(*state) : nullptr;
        if (!row)
            return setDetail("not found", 404);
        // A status of 300 or more refuses before anything is changed; a lower one applies the
        // patch and is also the status of the answer.
        if (state->patchStatus >= 300)
            return setDetail("update refused", state->patchStatus);
        const Json body = json::parse(request.body).value_or(Json::object());
        for (auto it = body.begin(); it != body.end(); ++it) {
            // Ignored fields do not cause an error: the client gets the success status and can
            // only tell from the returned row that they kept their old values.
            if (state->ignoresUrlAndName && (it.key() == "url" || it.key() == "name"))
                continue;
            // The credentials are not copied into the row; only has_api_key follows them, so
            // {"api_key":""} turns it false.
            if (it.key() == "auth_config") {
                (*row)["has_api_key"] = !json::stringAt(*it, "api_key").value_or(QString()).isEmpty();
                continue;
            }
            (*row)[it.key()] = *it;
        }
        return setReply(*row, state->patchStatus);
    });
    m_backend.route("DELETE", path, [weak, id](const RecordedRequest &) {
        const auto state = weak.lock();
        if (!state)
            return setDetail("gone", 500);
        if (state->deleteStatus >= 300)
            return setDetail("delete refused", state->deleteStatus);
        // The remaining rows are collected aside and replace the old ones only if the id was
        // found, so a second delete of the same id gives 404.
        Json kept = Json::array();
        bool found = false;
        for (const Json &row : state->rows) {
            if (json::stringAt(row, "id") == std::optional<QString>(id))
                found = true;
            else
                kept.push_back(row);
        }
        if (!found)
            return setDetail("not found", 404);
        state->rows = kept;
        return FakeReply::json("", state->deleteStatus);
    });
    m_backend.route("POST", path + QStringLiteral("/health-check"), [weak, find](const RecordedRequest &) {
        const auto state = weak.lock();
        Json *row = state ? find(*state) : nullptr;
        // The result is also stored in the row, so the next list shows the connector as healthy
        // with 3 tools.
        if (!row)
            return setDetail("not found", 404);
        (*row)["health_status"] = "healthy";
        (*row)["tool_count"] = 3;
        Json answer = Json::object();
        answer["status"] = "healthy";
        answer["tool_count"] = 3;
        return setReply(answer, 200);
    });
    m_backend.route("POST", path + QStringLiteral("/oauth/start"), [weak, find](const RecordedRequest &request) {
        const auto state = weak.lock();
        if (!state || !find(*state))
            return setDetail("not found", 404);
        const Json body = json::parse(request.body).value_or(Json::object());
        if (json::stringAt(body, "redirect_uri").value_or(QString()).isEmpty())
            return setDetail("redirect_uri missing", 422);
        Json answer = Json::object();
        // Works on a copy, so the template keeps its placeholder for the next start:
        // "state={state}" goes out as "state=st-1" by default.
        QString address = state->authorizationUrl;
        address.replace(QStringLiteral("{state}"), state->stateGiven);
        answer["authorization_url"] = json::toStd(address);
        return setReply(answer, 200);
    });
    m_backend.route("POST", path + QStringLiteral("/oauth/callback"), [weak, find](const RecordedRequest &request) {
        const auto state = weak.lock();
        Json *row = state ? find(*state) : nullptr;
        if (!row)
            return setDetail("not found", 404);
        // Counted before the check, so refused attempts count too: a wrong code followed by the
        // right one makes exchanges() 2. Requests for an unknown connector are not counted.
        ++state->exchanges;
        const Json body = json::parse(request.body).value_or(Json::object());
        // A missing field compares unequal to the expected value and is refused like a wrong one.
        if (json::stringAt(body, "code") != std::optional<QString>(state->acceptedCode)
            || json::stringAt(body, "state") != std::optional<QString>(state->stateGiven))
            return setDetail("invalid code or state", 400);
        (*row)["health_status"] = "unknown";
        Json answer = Json::object();
        answer["ok"] = true;
        return setReply(answer, 200);
    });
}

} // namespace corvana::test
