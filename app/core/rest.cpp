#include "app/core/rest.h"

#include "app/core/api_client.h"
#include "app/core/http/http_client.h"

#include <QUrl>

namespace corvana::rest {

HttpRequest deviceRequest(const QByteArray &method, const QString &path)
{
    HttpRequest r;
    r.method = method;
    r.path = path;
    if (const auto &device = ApiClient::instance().deviceId())
        r.setQueryParameter(QStringLiteral("device_id"), *device);
    return r;
}

HttpError withReadableErrorBody(const HttpError &error)
{
    const std::optional<HttpResponse> &response = error.response();
    if (!response || isSuccess(*response) || !response->data.is_null() || response->body.isEmpty()
        || response->body.size() > kReadableErrorBodyLimit)
        return error;
    HttpResponse decoded = *response;
    decoded.data = decodeResponseBody(decoded.body);
    return HttpError(error.kind(), error.request(), error.message(), std::move(decoded), error.underlying());
}

const Json *successObject(const HttpResponse &response)
{
    if (!isSuccess(response) || !response.data.is_object())
        return nullptr;
    return &response.data;
}

QString pathSegment(const QString &id)
{
    // Only unreserved characters stay as they are; "/", "?", "#", "%" and "."
    // segments cannot change which path the server sees.
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id));
    if (encoded == u"." || encoded == u"..")
        encoded.replace(u'.', QStringLiteral("%2E"));
    return encoded;
}

} // namespace corvana::rest
