#pragma once

#include "app/core/http/http_types.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace corvana {

class HttpClient;

// A hook around every request of a client: adjust it before it leaves, and
// look at its failure. onError answers a response to resolve the call, nullopt
// to pass the error on, or throws another HttpError in its place.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequest &) {}
    virtual QCoro::Task<std::optional<HttpResponse>> onError(const HttpError &);
    // For a call another response cannot stand in for (a stream, a download),
    // refused before any of its body was taken: the request to send once more
    // in its place, nullopt to pass the error on.
    virtual QCoro::Task<std::optional<HttpRequest>> retryRequestFor(const HttpError &);
};

struct HttpClientOptions
{
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds receiveTimeout{30'000};
    HttpHeaders defaultHeaders;
};

// The shared REST transport: base URL, default headers, time-outs and
// interceptors over one QNetworkAccessManager. Every failure is thrown as
// HttpError; a status outside 2xx is a badResponse carrying the response.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options, QObject *parent = nullptr);
    ~HttpClient() override;

    [[nodiscard]] QString baseUrl() const { return m_options.baseUrl; }
    void setBaseUrl(const QString &url) { m_options.baseUrl = url; }
    [[nodiscard]] HttpHeaders &defaultHeaders() { return m_options.defaultHeaders; }
    [[nodiscard]] const HttpClientOptions &options() const { return m_options; }
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    // Same scheme, host and port as the base URL: only such requests carry the
    // session's headers (Authorization, X-Device-ID, X-Tenant-ID).
    [[nodiscard]] bool isOwnOrigin(const HttpRequest &request) const;

    QCoro::Task<HttpResponse> get(const QString &path, QList<QPair<QString, QString>> query = {});
    QCoro::Task<HttpResponse> post(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> put(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> patch(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> del(const QString &path, const Json &body = Json());
    // Sends a prepared request through all interceptors (also used for retries).
    QCoro::Task<HttpResponse> fetch(HttpRequest request);

    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;
    // Streams the body into savePath (parents created). total is -1 when the
    // body is compressed or has no content-length.
    QCoro::Task<HttpResponse> download(const QString &path, const QString &savePath,
                                       ProgressCallback onProgress = {},
                                       std::shared_ptr<CancelToken> cancelToken = {});
    // The same for a prepared request (its query, time-outs and cancel token).
    QCoro::Task<HttpResponse> download(HttpRequest request, const QString &savePath, ProgressCallback onProgress = {});

    // Head first (2xx only), then each piece of the body as it arrives. onChunk
    // answers false to stop reading: the call then ends as if the body had.
    // Errors, time-outs (the receive limit bounds the silence between pieces)
    // and the cancel token are those of fetch(); a status outside 2xx is
    // buffered whole and thrown as badResponse, with no piece delivered.
    // An exception from a callback aborts the request and is rethrown.
    using HeadCallback = std::function<void(const HttpResponse &head)>;
    using ChunkCallback = std::function<bool(const QByteArray &chunk)>;
    QCoro::Task<HttpResponse> stream(HttpRequest request, ChunkCallback onChunk, HeadCallback onHead = {});

    [[nodiscard]] QNetworkAccessManager *network() const { return m_network; }

private:
    struct StreamSink
    {
        HeadCallback onHead;
        ChunkCallback onChunk;
    };

    HttpRequest prepare(HttpRequest request) const;
    // Follows redirects; the session's headers stay behind when one leaves the origin.
    QCoro::Task<HttpResponse> perform(HttpRequest request, const QString &savePath,
                                      ProgressCallback onProgress, const StreamSink *sink = nullptr);
    // One request and its answer; a redirect it may follow is answered, not thrown.
    QCoro::Task<HttpResponse> exchange(HttpRequest request, const QString &savePath,
                                       ProgressCallback onProgress, bool followsRedirect,
                                       const StreamSink *sink);
    QCoro::Task<HttpResponse> withBody(QByteArray method, const QString &path, const Json &body);
    // perform(), sent once more when an interceptor answers a refusal with a
    // request to send in its place (a renewed token).
    QCoro::Task<HttpResponse> performOrStartOver(HttpRequest request, const QString &savePath,
                                                 ProgressCallback onProgress, const StreamSink *sink);

    HttpClientOptions m_options;
    QNetworkAccessManager *m_network;
    std::vector<std::shared_ptr<HttpInterceptor>> m_interceptors;
};

// Same scheme, host and port (a missing port is the scheme's own).
[[nodiscard]] bool isSameOrigin(const QUrl &a, const QUrl &b);

// Authorization, X-Device-ID and X-Tenant-ID: sent to the backend's own origin only.
[[nodiscard]] bool isOriginBoundHeader(const QByteArray &name);

// Decodes a response body the way the client does for ResponseType::json.
[[nodiscard]] Json decodeResponseBody(const QByteArray &body);

// The largest error body a raw-bytes answer keeps readable: a refusal's
// reason is a short JSON body, a file sent with an error status is not read.
inline constexpr qsizetype kReadableErrorBodyLimit = 64 * 1024;

} // namespace corvana
