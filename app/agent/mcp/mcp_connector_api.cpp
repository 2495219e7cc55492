/*
 * Sends connector requests to the backend and reports each outcome as a result or an empty
 * optional. A function builds its JSON body, wraps the fetch in a callable and hands it to a guard
 * that awaits it. Create, update and delete go through guardMcpWrite, which also keeps why a write
 * failed. The list, health and OAuth calls go through guardApiCall and yield only a value or none.
 * No state is held between calls.
 */
#include "app/agent/mcp/mcp_connector_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kConnectorsPath = QStringLiteral("/api/v1/agent/mcp-connectors");

QString connectorPath(const QString &id, const QString &suffix = {})
{
    // The id passes through rest::pathSegment, while the suffix is appended as it stands, so its
    // slashes remain separators.
    return kConnectorsPath + QLatin1Char('/') + rest::pathSegment(id) + suffix;
}

HttpRequest withBody(HttpRequest request, const Json &body)
{
    request.setJsonBody(body);
    return request;
}

// Any 2xx whose body reads as an object.
QCoro::Task<std::optional<Json>> fetchObject(HttpRequest request)
{
    auto call = ApiClient::instance().fetch(std::move(request));
    const HttpResponse response = co_await call;
    const Json *object = rest::successObject(response);
    if (!object)
        throw FormatError("answer is not a JSON object");
    // The object is copied out, since the response ends with this coroutine.
    co_return *object;
}

QCoro::Task<std::optional<Json>> guardedObject(QString operation, HttpRequest request)
{
    auto call = [request]() { return fetchObject(request); };
    auto guarded = co_await guardApiCall(operation, std::move(call));
    // The guard puts its own optional around the one fetchObject returns; both empty cases become
    // a plain none.
    co_return guarded ? *guarded : std::nullopt;
}

} // namespace

McpWriteFailure classifyMcpWriteFailure(const HttpError &error)
{
    // A status means the server answered, so it decides before the error kind is looked at: 404
    // gives rejected, 503 gives server.
    if (const auto status = error.status())
        return *status < 500 ? McpWriteFailure::rejected : McpWriteFailure::server;
    switch (error.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
    case HttpErrorKind::connectionError: return McpWriteFailure::network;
    default: return McpWriteFailure::unknown;
    }
}

// The callable is held by value, so its captures live in this coroutine's frame until the awaited
// call ends. The lambda of deleteMcpConnector needs that: it is itself a coroutine and reads its
// captured request through the closure.
QCoro::Task<McpWriteResult> guardMcpWrite(QString operation, std::function<QCoro::Task<std::optional<Json>>()> call)
{
    McpWriteResult result;
    try {
        result.value = co_await call();
    } catch (const HttpError &error) {
        logApiError(error, operation);
        result.failure = classifyMcpWriteFailure(error);
        result.error = error;
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        result.failure = McpWriteFailure::unknown;
    }
    co_return result;
}

QCoro::Task<std::optional<QList<Json>>> listMcpConnectors()
{
    auto call = []() -> QCoro::Task<QList<Json>> {
        auto fetching = ApiClient::instance().fetch(rest::deviceRequest("GET", kConnectorsPath));
        const HttpResponse response = co_await fetching;
        if (!response.data.is_array())
            throw FormatError("connector list is not a JSON list");
        QList<Json> rows;
        // Rows that are not objects are dropped singly, so one odd row does not cost the whole
        // list. An empty list is a valid answer, distinct from none.
        for (const Json &row : response.data)
            if (row.is_object())
                rows.append(row);
        co_return rows;
    };
    co_return co_await guardApiCall(QStringLiteral("获取 MCP 列表"), std::move(call));
}

QCoro::Task<McpWriteResult> createMcpConnector(QString authType, QString name, QString transport, QString url,
                                               std::optional<Json> authConfig, std::optional<Json> headers)
{
    Json body = Json::object();
    body["name"] = json::toStd(name);
    body["url"] = json::toStd(url);
    body["transport"] = json::toStd(transport);
    body["auth_type"] = json::toStd(authType);
    if (authConfig)
        body["auth_config"] = *authConfig;
    // An empty header object is left out like a missing one, whereas an auth config that is
    // present is sent even when empty.
    if (headers && !headers->empty())
        body["headers"] = *headers;
    const HttpRequest request = withBody(rest::deviceRequest("POST", kConnectorsPath), body);
    auto call = [request]() { return fetchObject(request); };
    co_return co_await guardMcpWrite(QStringLiteral("创建 MCP Connector"), std::move(call));
}

QCoro::Task<McpWriteResult> updateMcpConnector(QString id, bool enabled, std::optional<QString> url,
                                               std::optional<Json> authConfig, std::optional<QString> name)
{
    Json body = Json::object();
    // The enabled flag is part of each PATCH; the other keys appear only when given, and an empty
    // string counts as given.
    body["enabled"] = enabled;
    if (authConfig)
        body["auth_config"] = *authConfig;
    if (url)
        body["url"] = json::toStd(*url);
    if (name)
        body["name"] = json::toStd(*name);
    const HttpRequest request = withBody(rest::deviceRequest("PATCH", connectorPath(id)), body);
    auto call = [request]() { return fetchObject(request); };
    co_return co_await guardMcpWrite(QStringLiteral("更新 MCP Connector"), std::move(call));
}

QCoro::Task<std::optional<Json>> updateMcpConnectorAuth(QString id, Json authConfig, bool enabled)
{
    // Name and url stay out of the PATCH. The failure kind is dropped, so the caller sees only
    // none.
    const McpWriteResult result = co_await updateMcpConnector(id, enabled, std::nullopt, authConfig);
    co_return result.value;
}

// A successful delete carries no value either, so callers must test the failure field, not the
// value.
QCoro::Task<McpWriteResult> deleteMcpConnector(QString id)
{
    const HttpRequest request = rest::deviceRequest("DELETE", connectorPath(id));
    // Any 2xx is a done delete, whatever its body.
    auto call = [request]() -> QCoro::Task<std::optional<Json>> {
        auto fetching = ApiClient::instance().fetch(request);
        co_await fetching;
        co_return std::nullopt;
    };
    co_return co_await guardMcpWrite(QStringLiteral("删除 MCP Connector"), std::move(call));
}

QCoro::Task<std::optional<Json>> checkMcpConnectorHealth(QString id)
{
    co_return co_await guardedObject(QStringLiteral("MCP 健康检查"),
                                     rest::deviceRequest("POST", connectorPath(id, QStringLiteral("/health-check"))));
}

QCoro::Task<std::optional<Json>> startMcpOAuth(QString id, QString redirectUri)
{
    Json body = Json::object();
    body["redirect_uri"] = json::toStd(redirectUri);
    co_return co_await guardedObject(
        QStringLiteral("启动 MCP OAuth"),
        withBody(rest::deviceRequest("POST", connectorPath(id, QStringLiteral("/oauth/start"))), body));
}

QCoro::Task<std::optional<Json>> completeMcpOAuth(QString code, QString id, QString redirectUri, QString state)
{
    // OAuth expects the redirect_uri here to equal the one sent by startMcpOAuth, and the state to
    // be the value that came back with the code.
    Json body = Json::object();
    body["code"] = json::toStd(code);
    body["state"] = json::toStd(state);
    body["redirect_uri"] = json::toStd(redirectUri);
    co_return co_await guardedObject(
        QStringLiteral("完成 MCP OAuth"),
        withBody(rest::deviceRequest("POST", connectorPath(id, QStringLiteral("/oauth/callback"))), body));
}

} // namespace corvana
