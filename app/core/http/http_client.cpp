#include "app/core/http/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

namespace corvana {

QCoro::Task<std::optional<HttpResponse>> HttpInterceptor::onError(const HttpError &)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpRequest>> HttpInterceptor::retryRequestFor(const HttpError &)
{
    co_return std::nullopt;
}

namespace {

int defaultPortOf(const QUrl &url)
{
    return url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// As many hops as Qt followed by itself.
constexpr int kMaxRedirects = 50;

bool isRedirect(const HttpResponse &response)
{
    const int s = response.status;
    return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && !response.headers.value("location").value_or(QByteArray()).isEmpty();
}

// The request a redirect answer asks for, made as Qt made it (307 and 308 keep
// the method and body; the others turn into a GET, a HEAD stays a HEAD), except
// that the session's headers never go to another origin than the first request's.
HttpRequest redirected(HttpRequest request, const HttpResponse &answer, const QUrl &origin)
{
    const QUrl from = request.url();
    QUrl target = from.resolved(QUrl(QString::fromUtf8(*answer.headers.value("location"))));
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw HttpError(HttpErrorKind::unknown, request, QStringLiteral("Unsupported redirect: ") + target.scheme());
    // Never from https down to http.
    if (scheme == QLatin1String("http") && from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0)
        throw HttpError(HttpErrorKind::unknown, request, QStringLiteral("Insecure redirect"));
    if (!isSameOrigin(target, origin)) {
        const auto headers = request.headers.entries();
        for (const auto &[name, value] : headers)
            if (isOriginBoundHeader(name))
                request.headers.remove(name);
        // A device id the backend handed on in the address stays behind as well.
        QUrlQuery items(target);
        if (items.hasQueryItem(QStringLiteral("device_id"))) {
            items.removeAllQueryItems(QStringLiteral("device_id"));
            target.setQuery(items);
        }
    }
    request.path = target.toString(QUrl::FullyEncoded);
    request.query.clear();
    if (answer.status != 307 && answer.status != 308) {
        if (request.method != "HEAD")
            request.method = "GET";
        request.body.clear();
        request.headers.remove("Content-Type");
        request.headers.remove("Content-Length");
    }
    return request;
}

} // namespace

Json decodeResponseBody(const QByteArray &body)
{
    if (body.isEmpty())
        return Json();
    if (auto parsed = json::parse(body))
        return *parsed;
    return Json(body.toStdString());
}

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    // Qt would copy every header, the session's too, onto whatever host a
    // redirect names: perform() follows redirects itself.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpResponse> HttpClient::get(const QString &path, QList<QPair<QString, QString>> query)
{
    HttpRequest request;
    request.method = "GET";
    request.path = path;
    request.query = std::move(query);
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::withBody(QByteArray method, const QString &path, const Json &body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = path;
    if (!body.is_null())
        request.setJsonBody(body);
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::post(const QString &path, const Json &body)
{
    return withBody("POST", path, body);
}

QCoro::Task<HttpResponse> HttpClient::put(const QString &path, const Json &body)
{
    return withBody("PUT", path, body);
}

QCoro::Task<HttpResponse> HttpClient::patch(const QString &path, const Json &body)
{
    return withBody("PATCH", path, body);
}

QCoro::Task<HttpResponse> HttpClient::del(const QString &path, const Json &body)
{
    return withBody("DELETE", path, body);
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty()
        && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPortOf(a)) == b.port(defaultPortOf(b));
}

bool isOriginBoundHeader(const QByteArray &name)
{
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 || name.compare("X-Device-ID", Qt::CaseInsensitive) == 0
        || name.compare("X-Tenant-ID", Qt::CaseInsensitive) == 0;
}

bool HttpClient::isOwnOrigin(const HttpRequest &request) const
{
    return isSameOrigin(request.url(), QUrl(m_options.baseUrl));
}

HttpRequest HttpClient::prepare(HttpRequest request) const
{
    if (request.baseUrl.isEmpty())
        request.baseUrl = m_options.baseUrl;
    // An absolute address elsewhere (an attachment, an image host) never gets the session.
    const bool own = isOwnOrigin(request);
    for (const auto &[name, value] : m_options.defaultHeaders.entries()) {
        if (own || !isOriginBoundHeader(name))
            request.headers.setIfAbsent(name, value);
    }
    if (request.connectTimeout.count() == 0)
        request.connectTimeout = m_options.connectTimeout;
    if (request.receiveTimeout.count() == 0)
        request.receiveTimeout = m_options.receiveTimeout;
    return request;
}

QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequest request)
{
    request = prepare(std::move(request));
    for (const auto &interceptor : m_interceptors)
        interceptor->onRequest(request);
    std::optional<HttpError> failure;
    try {
        co_return co_await perform(request, {}, {});
    } catch (const HttpError &error) {
        failure = error;
    }
    // Copy the list: an interceptor may send requests of its own meanwhile.
    const auto interceptors = m_interceptors;
    for (const auto &interceptor : interceptors) {
        auto resolved = co_await interceptor->onError(*failure);
        if (resolved)
            co_return std::move(*resolved);
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::download(const QString &path, const QString &savePath,
                                               ProgressCallback onProgress,
                                               std::shared_ptr<CancelToken> cancelToken)
{
    HttpRequest request;
    request.path = path;
    request.cancelToken = std::move(cancelToken);
    auto downloading = download(std::move(request), savePath, std::move(onProgress));
    co_return co_await downloading;
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, const QString &savePath,
                                               ProgressCallback onProgress)
{
    request.responseType = ResponseType::bytes;
    request = prepare(std::move(request));
    for (const auto &interceptor : m_interceptors)
        interceptor->onRequest(request);
    co_return co_await performOrStartOver(std::move(request), savePath, std::move(onProgress), nullptr);
}

QCoro::Task<HttpResponse> HttpClient::stream(HttpRequest request, ChunkCallback onChunk, HeadCallback onHead)
{
    request.responseType = ResponseType::bytes;
    request = prepare(std::move(request));
    for (const auto &interceptor : m_interceptors)
        interceptor->onRequest(request);
    const StreamSink sink{std::move(onHead), std::move(onChunk)};
    co_return co_await performOrStartOver(std::move(request), {}, {}, &sink);
}

QCoro::Task<HttpResponse> HttpClient::performOrStartOver(HttpRequest request, const QString &savePath,
                                                         ProgressCallback onProgress, const StreamSink *sink)
{
    std::optional<HttpError> failure;
    try {
        co_return co_await perform(request, savePath, onProgress, sink);
    } catch (const HttpError &error) {
        failure = error;
    }
    // Only a refusal: its body was buffered and none of it reached the sink or
    // the file, so the call can start over. A break mid-body is the caller's.
    if (failure->kind() != HttpErrorKind::badResponse)
        throw *failure;
    std::optional<HttpRequest> again;
    const auto interceptors = m_interceptors;
    for (const auto &interceptor : interceptors) {
        again = co_await interceptor->retryRequestFor(*failure);
        if (again)
            break;
    }
    if (!again)
        throw *failure;
    for (const auto &interceptor : m_interceptors)
        interceptor->onRequest(*again);
    co_return co_await perform(std::move(*again), savePath, std::move(onProgress), sink);
}

namespace {

HttpErrorKind kindForNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpErrorKind::connectionError;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::badCertificate;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpErrorKind::connectionTimeout;
    default:
        return HttpErrorKind::unknown;
    }
}

HttpHeaders headersOf(const QNetworkReply *reply)
{
    HttpHeaders headers;
    for (const auto &pair : reply->rawHeaderPairs())
        headers.set(pair.first.toLower(), pair.second);
    return headers;
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest request, const QString &savePath,
                                              ProgressCallback onProgress, const StreamSink *sink)
{
    const QUrl origin = request.url();
    for (int hop = 0;; ++hop) {
        auto exchanging = exchange(request, savePath, onProgress, hop < kMaxRedirects, sink);
        HttpResponse response = co_await exchanging;
        if (!isRedirect(response))
            co_return response;
        request = redirected(std::move(request), response, origin);
    }
}

QCoro::Task<HttpResponse> HttpClient::exchange(HttpRequest request, const QString &savePath,
                                               ProgressCallback onProgress, bool followsRedirect,
                                               const StreamSink *sink)
{
    QNetworkRequest nr(request.url());
    for (const auto &[name, value] : request.headers.entries())
        nr.setRawHeader(name, value);

    std::unique_ptr<QFile> file;
    if (!savePath.isEmpty()) {
        QDir().mkpath(QFileInfo(savePath).absolutePath());
        file = std::make_unique<QFile>(savePath);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw HttpError(HttpErrorKind::unknown, request, QStringLiteral("cannot write ") + savePath, {},
                            file->errorString());
    }

    // Without a body no upload device is passed: Qt sends an empty upload's
    // head without ever reporting it sent, so the connect limit would go on
    // timing the server's answer. The length stays on the wire as before.
    QNetworkReply *sent = nullptr;
    if (!request.body.isEmpty()) {
        sent = m_network->sendCustomRequest(nr, request.method, request.body);
    } else if (request.method == "GET") {
        sent = m_network->get(nr);
    } else {
        if (request.method != "HEAD" && !nr.hasRawHeader("Content-Length"))
            nr.setRawHeader("Content-Length", "0");
        sent = m_network->sendCustomRequest(nr, request.method);
    }
    std::unique_ptr<QNetworkReply> reply(sent);

    // Distinguish the phases: until the first byte goes out, a stall is a
    // connect time-out; while the body goes out, an upload standing still
    // longer than the send limit is a send time-out; after, silence longer
    // than the receive limit is a receive time-out.
    std::optional<HttpErrorKind> abortedAs;
    QTimer connectTimer;
    QTimer sendTimer;
    QTimer receiveTimer;
    connectTimer.setSingleShot(true);
    sendTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    QNetworkReply *raw = reply.get();
    auto abortAs = [&abortedAs, raw](HttpErrorKind kind) {
        if (!abortedAs)
            abortedAs = kind;
        raw->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, raw, [&] { abortAs(HttpErrorKind::connectionTimeout); });
    QObject::connect(&sendTimer, &QTimer::timeout, raw, [&] { abortAs(HttpErrorKind::sendTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, raw, [&] { abortAs(HttpErrorKind::receiveTimeout); });
    bool receiving = false;
    auto armReceive = [&] {
        receiving = true;
        connectTimer.stop();
        sendTimer.stop();
        if (request.receiveTimeout.count() > 0)
            receiveTimer.start(request.receiveTimeout);
    };
    // Streaming: pieces go to the sink once a 2xx head is known; a callback's
    // exception or its stop ends the transfer here and is settled after it.
    bool streaming = false;
    bool streamStopped = false;
    std::exception_ptr callbackFailure;
    // Not from inside the reply's own signal: the wait resumes on its end and frees it.
    auto abortLater = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    auto deliver = [&] {
        if (!streaming || streamStopped || callbackFailure)
            return;
        const QByteArray piece = raw->readAll();
        if (piece.isEmpty())
            return;
        try {
            if (!sink->onChunk(piece)) {
                streamStopped = true;
                abortLater();
            }
        } catch (...) {
            callbackFailure = std::current_exception();
            abortLater();
        }
    };
    auto onHead = [&] {
        armReceive();
        if (!sink || streaming || callbackFailure)
            return;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300)
            return;
        streaming = true;
        if (sink->onHead) {
            HttpResponse head;
            head.status = status;
            head.headers = headersOf(raw);
            head.request = request;
            try {
                sink->onHead(head);
            } catch (...) {
                callbackFailure = std::current_exception();
                abortLater();
            }
        }
    };
    // Qt reports the request sent once its head and a first piece of the body
    // are out. With a send limit the receive limit waits for the whole body
    // (or the server's answer); until then each step of the upload gives it
    // the send limit again, so only an upload standing still fails, however
    // long a large body takes to move. Bytes going out mean the connection stands.
    qint64 sentSoFar = 0;
    const bool limitsUpload = request.sendTimeout.count() > 0 && !request.body.isEmpty();
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [&] {
        if (limitsUpload && !receiving && sentSoFar < request.body.size()) {
            connectTimer.stop();
            sendTimer.start(request.sendTimeout);
            return;
        }
        armReceive();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, onHead);
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [&](qint64 sent, qint64) {
        if (sent <= sentSoFar)
            return;
        sentSoFar = sent;
        connectTimer.stop();
        if (!limitsUpload || receiving)
            return;
        if (sentSoFar >= request.body.size())
            armReceive();
        else
            sendTimer.start(request.sendTimeout);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        armReceive();
        if (file) {
            file->write(raw->readAll());
        } else if (sink) {
            if (!streaming)
                onHead();
            deliver();
        }
    });
    if (onProgress) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&](qint64 received, qint64) {
            const QByteArray encoding = raw->rawHeader("content-encoding").toLower();
            qint64 total = -1;
            if (encoding != "gzip" && encoding != "deflate" && encoding != "compress") {
                bool ok = false;
                const qint64 length = raw->rawHeader("content-length").toLongLong(&ok);
                total = ok ? length : -1;
            }
            onProgress(received, total);
        });
    }
    bool sslFailed = false;
    QObject::connect(raw, &QNetworkReply::sslErrors, raw, [&] { sslFailed = true; });
    if (request.cancelToken) {
        if (request.cancelToken->isCancelled())
            abortedAs = HttpErrorKind::cancelled;
        QObject::connect(request.cancelToken.get(), &CancelToken::cancelled, raw,
                         [&] { abortAs(HttpErrorKind::cancelled); });
    }
    if (request.connectTimeout.count() > 0)
        connectTimer.start(request.connectTimeout);

    if (abortedAs)
        raw->abort();
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    connectTimer.stop();
    sendTimer.stop();
    receiveTimer.stop();
    if (streaming && !abortedAs && !streamStopped)
        deliver(); // what arrived with the end
    if (callbackFailure)
        std::rethrow_exception(callbackFailure);
    if (streamStopped) {
        HttpResponse head;
        head.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        head.headers = headersOf(raw);
        head.request = request;
        co_return head;
    }

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A connection lost after the head (a cut body) is a transport failure,
    // not an answer; Qt's codes from 200 up only restate the HTTP status.
    const bool transportFailed = raw->error() != QNetworkReply::NoError && int(raw->error()) < 200;
    const bool hasStatus = statusAttr.isValid() && statusAttr.toInt() > 0 && !transportFailed;
    std::optional<HttpResponse> response;
    if (hasStatus && !abortedAs) {
        HttpResponse r;
        r.status = statusAttr.toInt();
        r.headers = headersOf(raw);
        if (file) {
            file->write(raw->readAll());
            file->close();
            // A refused download's file goes below: its small body (the
            // server's reason) stays with the error instead.
            if ((r.status < 200 || r.status >= 300) && file->size() <= kReadableErrorBodyLimit
                && file->open(QIODevice::ReadOnly)) {
                r.body = file->readAll();
                file->close();
            }
        } else {
            r.body = raw->readAll();
        }
        r.data = request.responseType == ResponseType::json ? decodeResponseBody(r.body) : Json();
        r.request = request;
        response = std::move(r);
    }

    if (abortedAs) {
        if (file)
            file->remove();
        const QString text = *abortedAs == HttpErrorKind::cancelled
            ? QStringLiteral("The request was cancelled.")
            : QStringLiteral("The request took longer than the time limit and was aborted.");
        throw HttpError(*abortedAs, request, text);
    }
    if (response) {
        if (followsRedirect && isRedirect(*response)) {
            if (file)
                file->remove();
            co_return std::move(*response);
        }
        if (response->status < 200 || response->status >= 300) {
            if (file)
                file->remove();
            const QString text = QStringLiteral("This exception was thrown because the response has a status code of ")
                + QString::number(response->status) + QStringLiteral(" outside 2xx.");
            throw HttpError(HttpErrorKind::badResponse, request, text, std::move(response));
        }
        co_return std::move(*response);
    }
    if (file)
        file->remove();
    const HttpErrorKind kind = sslFailed ? HttpErrorKind::badCertificate : kindForNetworkError(raw->error());
    throw HttpError(kind, request, raw->errorString(), std::nullopt,
                    kind == HttpErrorKind::unknown ? raw->errorString() : QString());
}

} // namespace corvana

#include "moc_http_client.cpp"
