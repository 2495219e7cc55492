/*
 * Builds the parts of an HTTP request and words its failures. Query parameters and form fields
 * share one percent-encoder: the first go through it when url() joins base, path and query, the
 * second when the form body is set. Setting a JSON or form body also replaces Content-Type, so
 * header and body stay in step.
 */
#include "app/core/http/http_types.h"

namespace corvana {

namespace {

QByteArray encodePairs(const QList<QPair<QString, QString>> &pairs)
{
    QByteArray out;
    for (const auto &pair : pairs) {
        // Each pair writes at least its '=', so out is empty only before the first. Separators
        // inside a value are encoded: ("a", "1&2") and ("b", "") give a=1%262&b=.
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(pair.first) + '=' + QUrl::toPercentEncoding(pair.second);
    }
    return out;
}

} // namespace

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The entry keeps its place and the spelling it was first added with.
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

void HttpHeaders::setIfAbsent(const QByteArray &name, const QByteArray &value)
{
    if (!contains(name))
        m_entries.append({name, value});
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_entries.removeIf([&](const auto &e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QByteArray &name) const
{
    // A header holding an empty value still counts as present.
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const
{
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return std::nullopt;
}

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    // Set before the signal, so a slot already sees isCancelled() as true and a nested cancel()
    // returns above. Nothing here resets it: a token signals once.
    m_cancelled = true;
    Q_EMIT cancelled();
}

void HttpRequest::setQueryParameter(const QString &name, const QString &value)
{
    // Unlike header names, these compare with case.
    for (auto &item : query) {
        if (item.first == name) {
            item.second = value;
            return;
        }
    }
    query.append({name, value});
}

void HttpRequest::setJsonBody(const Json &value)
{
    body = json::dumpBytes(value);
    headers.set("Content-Type", "application/json; charset=utf-8");
}

void HttpRequest::setFormBody(const QList<QPair<QString, QString>> &fields)
{
    body = encodePairs(fields);
    headers.set("Content-Type", "application/x-www-form-urlencoded");
}

QUrl HttpRequest::url() const
{
    QUrl url;
    if (path.startsWith(QStringLiteral("http://")) || path.startsWith(QStringLiteral("https://"))) {
        url = QUrl(path);
    } else {
        QString base = baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url = QUrl(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    }
    if (!query.isEmpty()) {
        // The path may bring its own query, which stays in front: "/s?a=1" with b = "x y" ends as
        // a=1&b=x%20y.
        QByteArray q = url.query(QUrl::FullyEncoded).toLatin1();
        if (!q.isEmpty())
            q += '&';
        q += encodePairs(query);
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    return url;
}

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("connection timeout");
    case HttpErrorKind::sendTimeout: return QStringLiteral("send timeout");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("receive timeout");
    case HttpErrorKind::badCertificate: return QStringLiteral("bad certificate");
    case HttpErrorKind::badResponse: return QStringLiteral("bad response");
    case HttpErrorKind::cancelled: return QStringLiteral("request cancelled");
    case HttpErrorKind::connectionError: return QStringLiteral("connection error");
    case HttpErrorKind::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

HttpError::HttpError(HttpErrorKind kind, HttpRequest request, QString message,
                     std::optional<HttpResponse> response, QString underlying)
    : m_kind(kind)
    , m_request(std::move(request))
    , m_message(std::move(message))
    , m_response(std::move(response))
    , m_underlying(std::move(underlying))
{
    // what() hands out a pointer into this buffer, so the text must live as long as the error.
    // toString() reads members initialised above.
    m_what = toString().toUtf8();
}

std::optional<int> HttpError::status() const
{
    if (!m_response)
        return std::nullopt;
    return m_response->status;
}

QString HttpError::toString() const
{
    QString text = QStringLiteral("HttpError [") + httpErrorKindName(m_kind) + QStringLiteral("]: ") + m_message;
    if (!m_underlying.isEmpty())
        text += QStringLiteral("\nError: ") + m_underlying;
    return text;
}

} // namespace corvana

#include "moc_http_types.cpp"
