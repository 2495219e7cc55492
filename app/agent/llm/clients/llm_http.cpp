/*
 * Prepares JSON posts to model providers and interprets their failures, sorting HTTP errors into
 * the few kinds callers act on.
 */
#include "app/agent/llm/clients/llm_http.h"

#include "app/core/http/http_client.h"

namespace corvana::llm {

FailureKind failureKind(const HttpError &error)
{
    // No default label, so a compiler can warn when a new error kind is missing here; the return
    // after the switch covers values outside the enum.
    switch (error.kind()) {
    // A connection not made within its limit counts as a lost one.
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::connectionError:
    case HttpErrorKind::badCertificate:
        return FailureKind::socket;
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
        return FailureKind::timeout;
    case HttpErrorKind::cancelled:
        return FailureKind::cancelled;
    case HttpErrorKind::badResponse:
    case HttpErrorKind::unknown:
        return FailureKind::other;
    }
    return FailureKind::other;
}

QString socketFailureText(const HttpError &error)
{
    return QStringLiteral("网络连接失败：") + error.message();
}

HttpRequest jsonPost(const QString &url, const QByteArray &body, const LlmCallLimits &limits,
                     std::shared_ptr<CancelToken> cancelToken)
{
    HttpRequest request;
    request.method = "POST";
    // The path carries the whole URL because the provider client has no base to add.
    request.path = url;
    request.body = body;
    request.headers.set("Content-Type", "application/json; charset=utf-8");
    // Counts encoded bytes, not characters: "é" adds two.
    request.headers.set("Content-Length", QByteArray::number(body.size()));
    request.connectTimeout = limits.connect;
    request.receiveTimeout = limits.idle;
    // The answer stays raw bytes; refusalText decodes a refusal as UTF-8.
    request.responseType = ResponseType::bytes;
    request.cancelToken = std::move(cancelToken);
    return request;
}

std::unique_ptr<HttpClient> makeProviderHttpClient()
{
    HttpClientOptions options;
    // The client starts with the default limits, while jsonPost sets each request's own.
    options.connectTimeout = LlmCallLimits().connect;
    options.receiveTimeout = LlmCallLimits().idle;
    return std::make_unique<HttpClient>(std::move(options));
}

QString refusalText(const HttpError &error)
{
    // A failure without an answer, such as a lost connection, has no text.
    if (!error.response())
        return {};
    return QString::fromUtf8(error.response()->body);
}

QString hostOf(const QString &url)
{
    return QUrl(url).host();
}

} // namespace corvana::llm
