#include "app/data/sync/sync_http.h"

#include "app/core/http/http_client.h"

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

QCoro::Task<HttpResponse> sendSyncRequest(HttpRequest request)
{
    HttpClientOptions options;
    options.connectTimeout = limits().connect;
    options.receiveTimeout = limits().receive;
    auto client = std::make_unique<HttpClient>(options);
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
