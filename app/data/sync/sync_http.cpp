#include "app/data/sync/sync_http.h"

#include "app/core/http/http_client.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvana {

namespace {
SyncHttpLimits &limits()
{
    static SyncHttpLimits value;
    return value;
}
} // namespace

void setSyncHttpLimits(SyncHttpLimits value)
{
    limits() = value;
}

namespace {
// One plain client for every sync request, so the pages of a run share their
// connections instead of each opening its own; it has no interceptors.
HttpClient &plainClient()
{
    static QPointer<HttpClient> client;
    if (!client)
        client = new HttpClient(HttpClientOptions{}, QCoreApplication::instance());
    return *client;
}
} // namespace

QCoro::Task<HttpResponse> sendSyncRequest(HttpRequest request)
{
    QPointer<HttpClient> client(&plainClient());
    request.connectTimeout = limits().connect;
    request.receiveTimeout = limits().receive;
    request.responseType = ResponseType::bytes;
    std::optional<HttpResponse> answered;
    try {
        answered = co_await client->fetch(std::move(request));
    } catch (const HttpError &e) {
        // A status outside 2xx is still an answer the caller judges itself.
        if (e.kind() != HttpErrorKind::badResponse || !e.response())
            throw;
        answered = *e.response();
    }
    co_return std::move(*answered);
}

void setSyncBearer(HttpRequest &request, const QString &token)
{
    if (!token.isEmpty())
        request.headers.set("Authorization", "Bearer " + token.toUtf8());
}

} // namespace corvana
