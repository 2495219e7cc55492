#include "app/agent/workspace/session/agent_api.h"

#include "app/agent/workspace/session/agent_stream.h"
#include "app/core/rest.h"

namespace corvana::agent_api {

QString streamMessagePath(const QString &partnerId)
{
    return QStringLiteral("/api/v1/agent/partners/") + rest::pathSegment(partnerId) + QStringLiteral("/messages/stream");
}

Json streamMessageBody(const StreamMessageRequest &request)
{
    Json body = Json::object();
    body["content"] = json::toStd(request.content);
    if (request.clientId)
        body["client_id"] = json::toStd(*request.clientId);
    if (request.clientName)
        body["client_name"] = json::toStd(*request.clientName);
    if (request.pendingId)
        body["pending_id"] = json::toStd(*request.pendingId);
    if (request.workspaceCard)
        body["workspace_card"] = *request.workspaceCard;
    if (!request.images.isEmpty())
        body["images"] = json::fromStringList(request.images);
    if (request.quickCommand)
        body["quick_command"] = true;
    return body;
}

HttpRequest streamMessageHttpRequest(const StreamMessageRequest &request)
{
    // Token, device and tenant headers come from the shared client's interceptors.
    HttpRequest http = rest::deviceRequest("POST", streamMessagePath(request.partnerId));
    http.setJsonBody(streamMessageBody(request));
    http.headers.set("Accept", "text/event-stream");
    http.receiveTimeout = kStreamReceiveTimeout;
    http.sendTimeout = kStreamSendTimeout;
    return http;
}

std::unique_ptr<AgentEventStream> streamMessage(const StreamMessageRequest &request)
{
    return std::make_unique<AgentEventStream>(streamMessageHttpRequest(request));
}

} // namespace corvana::agent_api
