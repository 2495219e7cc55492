#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace corvana {

// Header names compare without case; order of first insertion is kept.
class HttpHeaders
{
public:
    void set(const QByteArray &name, const QByteArray &value);
    void setIfAbsent(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);
    [[nodiscard]] bool contains(const QByteArray &name) const;
    [[nodiscard]] std::optional<QByteArray> value(const QByteArray &name) const;
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>> &entries() const { return m_entries; }

private:
    QList<QPair<QByteArray, QByteArray>> m_entries;
};

// Aborts every request that carries it.
class CancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

enum class ResponseType { json, bytes };

// One request, fully buffered so that the session interceptor can send it again.
struct HttpRequest
{
    QByteArray method = "GET";
    QString baseUrl; // filled from the client when empty
    QString path;    // absolute URL, or appended to baseUrl
    QList<QPair<QString, QString>> query;
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds connectTimeout{0}; // 0: the client's value
    std::chrono::milliseconds receiveTimeout{0};
    // 0: none. Otherwise an upload that moves no byte this long fails as
    // sendTimeout; a large body on a slow link is not cut while it moves.
    std::chrono::milliseconds sendTimeout{0};
    ResponseType responseType = ResponseType::json;
    bool isRetry = false; // sent again after a token refresh; never refreshed twice
    std::shared_ptr<CancelToken> cancelToken;

    void setQueryParameter(const QString &name, const QString &value);
    void setJsonBody(const Json &value);
    void setFormBody(const QList<QPair<QString, QString>> &fields);
    [[nodiscard]] QUrl url() const;
};

struct HttpResponse
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    Json data; // decoded JSON, the body as a JSON string when it is not JSON, null when empty
    HttpRequest request;
};

// Failure kinds of the client, in the order the error texts list them.
enum class HttpErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancelled,
    connectionError,
    unknown,
};

[[nodiscard]] QString httpErrorKindName(HttpErrorKind kind);

// The HTTP-layer error every request raises on failure.
class HttpError : public std::exception
{
public:
    HttpError(HttpErrorKind kind, HttpRequest request, QString message = {},
              std::optional<HttpResponse> response = std::nullopt, QString underlying = {});

    [[nodiscard]] HttpErrorKind kind() const { return m_kind; }
    [[nodiscard]] const HttpRequest &request() const { return m_request; }
    [[nodiscard]] const std::optional<HttpResponse> &response() const { return m_response; }
    [[nodiscard]] std::optional<int> status() const;
    [[nodiscard]] const QString &message() const { return m_message; }
    // The lower-level error's text; empty when there is none.
    [[nodiscard]] const QString &underlying() const { return m_underlying; }
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    HttpErrorKind m_kind;
    HttpRequest m_request;
    QString m_message;
    std::optional<HttpResponse> m_response;
    QString m_underlying;
    QByteArray m_what;
};

} // namespace corvana
