/*
 * Fetches a web page for the agent and returns its title, final URL and plain text, or a sentence
 * saying why it failed. A call looks in the shared cache first, then resolves the host, checks its
 * addresses and connects straight to one of those checked. Each redirect goes through the same
 * steps on a new connection. Within one exchange the order is fixed: connect, read the head, read
 * the body, with unread bytes carried from one step to the next. Low-level failures travel as
 * exceptions up to the page fetch, which turns them into text.
 */
#include "app/agent/llm/web/web_fetch_tool.h"

#include "app/agent/llm/web/recent_results.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace corvana {

namespace {

constexpr qsizetype maxHeadBytes = 65'536;
// Socket waits are sliced so a closed connection ends the wait at once.
constexpr std::chrono::milliseconds waitSlice{100};

// One cache for all tool instances, created at its first use.
RecentResults &cache()
{
    static RecentResults results;
    return results;
}

// The time ran out before the response head was complete. A body that runs out of time does not
// throw; what has arrived is used.
class FetchTimeout : public std::exception
{
};

// The connection could not be made or ended too early. A type of its own, so that fetchPage can
// report a network error.
class SocketFailure : public std::runtime_error
{
public:
    explicit SocketFailure(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The server answered, but with something this client cannot use, such as an unreadable status
// line or an invalid chunk size.
class FetchFailure : public std::runtime_error
{
public:
    explicit FetchFailure(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Takes four bytes in network order and refuses private, loopback, link-local, shared,
// benchmarking, multicast and reserved ranges. For example, first octets 172 and 20 are blocked
// because 20 lies within 16 to 31, while 172 and 32 pass.
bool blockedIpv4(const uchar *b)
{
    const int a = b[0];
    const int c2 = b[1];
    return a == 0 || a == 10 || a == 127 || (a == 100 && c2 >= 64 && c2 <= 127) || (a == 169 && c2 == 254)
           || (a == 172 && c2 >= 16 && c2 <= 31) || (a == 192 && c2 == 0 && b[2] == 0) || (a == 192 && c2 == 168)
           || (a == 198 && (c2 == 18 || c2 == 19)) || a >= 224;
}

// Both ends are included: 0 to 14 tests fifteen bytes.
bool allZero(const uchar *b, int from, int to)
{
    for (int i = from; i <= to; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

struct Head
{
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // Names are stored in lower case and compared exactly, so the argument must be lower case too.
    // A header sent several times gives several values.
    [[nodiscard]] QList<QByteArray> values(const QByteArray &name) const
    {
        QList<QByteArray> out;
        for (const auto &[key, value] : headers)
            if (key == name)
                out.append(value);
        return out;
    }
};

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
}

quint16 portOf(const QUrl &url)
{
    // A port written in the URL wins over the scheme's default.
    return quint16(url.port(isHttps(url) ? 443 : 80));
}

QByteArray requestText(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // The URL returns an IPv6 host without brackets, but the Host header needs them to tell the
    // address from the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is -1 unless the URL names one, so a default port is left out.
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    // Identity encoding is asked for because the body is read without decompression. With
    // "Connection: close" the end of the stream can mark the end of a body that has no stated
    // length.
    return "GET " + target + " HTTP/1.1\r\nHost: " + host
           + "\r\nuser-agent: CorvanaAgent/1.0 (web_fetch)\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

// One request on its own connection: made, answered and closed within the fetch.
class Exchange
{
public:
    explicit Exchange(const WebFetchOptions &options)
        : m_options(options)
    {
    }
    ~Exchange()
    {
        // Drops the connection at once, also when the fetch ends early by an exception or a
        // redirect.
        if (m_socket)
            m_socket->abort();
    }
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    // Tries the vetted addresses in order, each for at most the address time-out.
    QCoro::Task<> connectToVetted(QUrl url, QList<QHostAddress> addresses)
    {
        // Without this check the loop would not run and the error below would carry an empty
        // message.
        if (addresses.isEmpty())
            throw SocketFailure(QStringLiteral("没有可连接的地址（共 0 个）"));
        const bool https = isHttps(url);
        const quint16 port = portOf(url);
        const QString host = url.host();
        QString last;
        for (const QHostAddress &address : addresses) {
            std::unique_ptr<QTcpSocket> socket;
            if (https) {
                auto ssl = std::make_unique<QSslSocket>();
                // The certificate is checked against the host name, the connection goes to the vetted address.
                ssl->connectToHostEncrypted(address.toString(), port, host);
                socket = std::move(ssl);
            } else {
                socket = std::make_unique<QTcpSocket>();
                socket->connectToHost(address, port);
            }
            // The limit applies to each address anew, so several unreachable ones add up. For
            // https the handshake may take a further step time-out.
            const bool connected = co_await qCoro(socket.get()).waitForConnected(m_options.addressTimeout);
            if (connected && https) {
                auto *ssl = static_cast<QSslSocket *>(socket.get());
                // The handshake may already be complete here; waiting for its signal then would
                // last until the time-out. The result of the wait is not needed, since the socket
                // is asked again afterwards.
                if (!ssl->isEncrypted()) {
                    const auto handshake = co_await qCoro(ssl, &QSslSocket::encrypted, m_options.stepTimeout);
                    (void)handshake;
                }
                if (ssl->isEncrypted()) {
                    m_socket = std::move(socket);
                    co_return;
                }
            } else if (connected) {
                m_socket = std::move(socket);
                co_return;
            }
            // Only the error of the last address tried reaches the caller.
            last = socket->errorString();
            socket->abort();
        }
        throw SocketFailure(last);
    }

    QCoro::Task<Head> sendAndReadHead(QUrl url)
    {
        m_socket->write(requestText(url));
        QElapsedTimer clock;
        // Started once for the whole head, so a server that sends a few bytes at a time cannot
        // renew the limit.
        clock.start();
        qsizetype end = -1;
        while ((end = m_pending.indexOf("\r\n\r\n")) < 0) {
            if (m_pending.size() > maxHeadBytes)
                throw FetchFailure(QStringLiteral("响应头过长"));
            const bool more = co_await readMore(clock, m_options.stepTimeout, true);
            if (!more)
                throw SocketFailure(QStringLiteral("连接在响应头之前关闭"));
        }
        const QList<QByteArray> lines = m_pending.left(end).split('\n');
        // Removes the head and its four-byte blank line. Body bytes that came with it stay in
        // m_pending for readBody.
        m_pending.remove(0, end + 4);
        Head head;
        // "HTTP/1.1 200 OK" gives status 200. value() returns an empty item where a part is
        // absent, so a short line fails the check below instead of reading out of range.
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        head.status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/") || !ok)
            throw FetchFailure(QStringLiteral("无法识别的响应状态行"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or with nothing before it, are skipped rather than failing
            // the response.
            if (colon <= 0)
                continue;
            head.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        co_return head;
    }

    // At most maxBodyBytes of the body; the rest of the stream is dropped.
    QCoro::Task<QByteArray> readBody(Head head)
    {
        // Chunked coding takes precedence over a content length. Repeated headers are joined
        // first, so the word is found in any of them.
        const bool chunked = head.values("transfer-encoding").join(',').toLower().contains("chunked");
        // -1 means the length is unknown: reading then goes on until the peer closes, the size
        // limit is passed or the time is up.
        qint64 length = -1;
        if (!chunked && !head.values("content-length").isEmpty())
            length = head.values("content-length").constFirst().toLongLong();
        QByteArray body;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            bool finished = false;
            if (chunked) {
                finished = takeChunks(body);
            } else {
                body += m_pending;
                m_pending.clear();
                finished = length >= 0 && body.size() >= length;
            }
            if (finished || body.size() > WebFetchTool::maxBodyBytes)
                break;
            const bool more = co_await readMore(clock, m_options.bodyTimeout, false);
            // A closed connection or an expired limit is no failure here; the part received so far
            // is returned.
            if (!more)
                break;
        }
        // The last read may bring more than the stated length.
        if (length >= 0 && body.size() > length)
            body.truncate(length);
        body.truncate(WebFetchTool::maxBodyBytes);
        co_return body;
    }

private:
    // False when the peer closed the connection, or (a body) when the time is up.
    QCoro::Task<bool> readMore(const QElapsedTimer &clock, std::chrono::milliseconds limit, bool timeoutFails)
    {
        // The clock belongs to the caller and runs across calls, so the limit covers the whole
        // head or body and not a single read.
        for (;;) {
            // Buffered data is taken before the state is looked at, so bytes that arrived just
            // before the peer closed are not lost.
            if (m_socket->bytesAvailable() > 0) {
                m_pending += m_socket->readAll();
                co_return true;
            }
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                co_return false;
            if (clock.elapsed() >= limit.count()) {
                if (timeoutFails)
                    throw FetchTimeout();
                co_return false;
            }
            // The result is ignored because the loop looks at the data, the state and the clock
            // again.
            const bool ready = co_await qCoro(m_socket.get()).waitForReadyRead(waitSlice);
            (void)ready;
        }
    }

    // Moves complete chunks into the body; true at the last chunk.
    bool takeChunks(QByteArray &body)
    {
        // With "5", a line break, "hello" and a line break pending, lineEnd is 1 and size 5. The
        // chunk needs 1 + 2 + 5 + 2 = 10 bytes; "hello" is copied from offset 3 and all 10 are
        // removed.
        for (;;) {
            const qsizetype lineEnd = m_pending.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // The size is hexadecimal, so "1a" means 26. Anything after a semicolon is an
            // extension and is ignored.
            const qint64 size = m_pending.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                throw FetchFailure(QStringLiteral("分块编码无效"));
            if (size == 0)
                return true;
            // An incomplete chunk stays in m_pending and is parsed again from its size line after
            // the next read.
            if (m_pending.size() < lineEnd + 2 + size + 2)
                return false;
            body += m_pending.mid(lineEnd + 2, size);
            m_pending.remove(0, lineEnd + 2 + size + 2);
            if (body.size() > WebFetchTool::maxBodyBytes)
                return true;
        }
    }

    // A reference to the tool's options, so the exchange must not outlive the tool.
    const WebFetchOptions &m_options;
    std::unique_ptr<QTcpSocket> m_socket;
    // Received bytes not yet consumed, shared by the head and body steps.
    QByteArray m_pending;
};

// A missing or null value gives an empty string, which call() reports as a missing argument. A
// value that is not a string is returned as its JSON text, so 42 becomes "42".
QString argumentText(const Json &arguments, const char *key)
{
    // Tested before the lookup, because reading an absent key of a const JSON object is undefined.
    if (!arguments.is_object() || !arguments.contains(key) || arguments[key].is_null())
        return {};
    const Json &value = arguments[key];
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    return json::toQString(value.dump());
}

// Compared by prefix, so "application/xhtml" also admits "application/xhtml+xml". A response
// without a type is accepted.
bool acceptedMediaType(const QString &mediaType)
{
    static const QStringList accepted{QStringLiteral("text/html"), QStringLiteral("text/plain"),
                                      QStringLiteral("application/xhtml"), QStringLiteral("application/json"),
                                      QStringLiteral("application/xml"), QStringLiteral("text/xml")};
    if (mediaType.isEmpty())
        return true;
    for (const QString &prefix : accepted)
        if (mediaType.startsWith(prefix))
            return true;
    return false;
}

// Other 3xx codes are not followed.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool webScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace

QByteArray addressBytes(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        QByteArray raw(4, '\0');
        // Highest byte first: the shifts are 24, 16, 8 and 0, which puts the first octet in
        // raw[0], where blockedIpv4 expects it.
        for (int i = 0; i < 4; ++i)
            raw[i] = char((v4 >> (24 - 8 * i)) & 0xFF);
        return raw;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        return QByteArray(reinterpret_cast<const char *>(v6.c), 16);
    }
    // A null address gives no bytes, and isBlockedAddress refuses any length other than 4 or 16.
    return {};
}

bool isBlockedAddress(const QByteArray &raw)
{
    const auto *b = reinterpret_cast<const uchar *>(raw.constData());
    if (raw.size() == 4)
        return blockedIpv4(b);
    if (raw.size() != 16)
        return true;
    // The unspecified and the loopback address of IPv6.
    if (allZero(b, 0, 14) && (b[15] == 0 || b[15] == 1))
        return true;
    // This and the next three checks find IPv6 forms that carry an IPv4 address and judge that
    // address by the IPv4 rules. Here and in the mapped and NAT64 forms it is in the last four
    // bytes.
    if (allZero(b, 0, 11))
        return blockedIpv4(b + 12);
    if (allZero(b, 0, 9) && b[10] == 0xFF && b[11] == 0xFF)
        return blockedIpv4(b + 12);
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && allZero(b, 4, 11))
        return blockedIpv4(b + 12);
    // A 6to4 address holds its IPv4 part right after the two-byte prefix, in bytes 2 to 5.
    if (b[0] == 0x20 && b[1] == 0x02)
        return blockedIpv4(b + 2);
    // The mask keeps the top two bits: 0x80 is link-local and 0xC0 the old site-local range. A
    // second byte of 0xA5, for example, gives 0x80 and is blocked.
    if (b[0] == 0xFE && ((b[1] & 0xC0) == 0x80 || (b[1] & 0xC0) == 0xC0))
        return true;
    // Unique local and multicast addresses.
    return b[0] == 0xFC || b[0] == 0xFD || b[0] == 0xFF;
}

bool isBlockedAddress(const QHostAddress &address)
{
    return isBlockedAddress(addressBytes(address));
}

QCoro::Task<HostLookup> lookUpHost(QString host)
{
    HostLookup answer;
    const QHostAddress literal(host);
    // An address written in the URL needs no lookup, but resolveAndVet still checks it like a
    // resolved one.
    if (!literal.isNull()) {
        answer.addresses.append(literal);
        co_return answer;
    }
    // fromName blocks until the resolver answers, so it runs on a pool thread with its own copy of
    // the host.
    auto looking = QtConcurrent::run([host] { return QHostInfo::fromName(host); });
    const QHostInfo info = co_await looking;
    if (info.error() != QHostInfo::NoError)
        answer.error = info.errorString();
    else
        answer.addresses = info.addresses();
    co_return answer;
}

// Covers just these six; other entities stay as written.
QString decodeEntities(QString text)
{
    return text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"));
}

PageText pageToText(const QString &page)
{
    using O = QRegularExpression;
    static const O scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?</\\1>"), O::CaseInsensitiveOption);
    static const O titleElement(QStringLiteral("<title[^>]*>([\\s\\S]*?)</title>"), O::CaseInsensitiveOption);
    static const O tag(QStringLiteral("<[^>]+>"));
    static const O blanks(QStringLiteral("[ \\t\\r\\f\\v]+"));
    QString text = page;
    // Goes first, so that markup inside scripts is taken neither for the title nor for text. The
    // back-reference demands the same closing name: a script does not end at a closing style tag.
    text.replace(scripts, QStringLiteral(" "));
    PageText out;
    if (const auto match = titleElement.match(text); match.hasMatch())
        out.title = decodeEntities(match.captured(1)).trimmed().left(200);
    // Removed as a whole, or the title would appear again in the text.
    text.replace(titleElement, QStringLiteral(" "));
    text.replace(tag, QStringLiteral(" "));
    // Decoded only after the tags are gone: an escaped "&lt;b&gt;" in the page survives as the
    // text "<b>" instead of being removed as a tag.
    text = decodeEntities(text);
    // The blanks pattern does not list the no-break space, so it is turned into a plain one first.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(blanks, QStringLiteral(" "));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    out.text = lines.join(QLatin1Char('\n'));
    return out;
}

std::optional<QString> webFetchCacheGet(const QString &url)
{
    return cache().get(url);
}

void webFetchCachePut(const QString &url, const QString &result)
{
    cache().put(url, result);
}

void clearWebFetchCache()
{
    cache().clear();
}

WebFetchTool::WebFetchTool(WebFetchOptions options)
    : m_options(std::move(options))
{
    // Callers may supply their own resolver and address check. Empty ones are filled here, so
    // resolveAndVet can call both without testing them.
    if (!m_options.resolve)
        m_options.resolve = lookUpHost;
    if (!m_options.isBlocked)
        m_options.isBlocked = [](const QHostAddress &address) { return isBlockedAddress(address); };
}

Json WebFetchTool::definition()
{
    return Json{
        {"name", "web_fetch"},
        {"description",
         "抓取网页正文并转为纯文本。两类场景：(1) web_search 结果摘要不够、需要阅读某条原文全文时传入其 URL "
         "深读；(2) 用户直接提供 URL 要求阅读/总结。返回来源标题 + URL + 正文纯文本（长文截断）。零积分消耗。"},
        {"parameters",
         {{"type", "object"},
          {"properties", {{"url", {{"type", "string"}, {"description", "完整 http/https 网址"}}}}},
          {"required", Json::array({"url"})},
          {"additionalProperties", false}}}};
}

QCoro::Task<QString> WebFetchTool::call(Json arguments)
{
    const QString url = argumentText(arguments, "url").trimmed();
    if (url.isEmpty())
        co_return QStringLiteral("web_fetch 缺少 url 参数。");
    // The key is the trimmed URL as it was asked for, not the address reached after redirects.
    if (const auto cached = webFetchCacheGet(url))
        co_return QStringLiteral("（缓存）") + *cached;
    auto fetching = fetchPage(url);
    const std::variant<WebPage, QString> outcome = co_await fetching;
    if (const auto *error = std::get_if<QString>(&outcome))
        co_return QStringLiteral("网页抓取失败：") + *error
            + QStringLiteral("。可改用 web_search 获取摘要，或基于已知信息回答。");
    const WebPage &page = std::get<WebPage>(outcome);
    if (page.text.trimmed().isEmpty())
        co_return QStringLiteral("网页正文为空（可能是纯脚本渲染页面），建议改用 web_search 摘要。");
    QString text = page.text;
    if (text.size() > maxTextChars)
        text = text.left(maxTextChars) + QStringLiteral("…（截断）");
    const QString title = page.title.isEmpty() ? QStringLiteral("(无标题)") : page.title;
    const QString result = QStringLiteral("来源：") + title + QStringLiteral("\nURL：") + page.finalUrl
                           + QStringLiteral("\n\n") + text;
    // Only a page with text gets this far; failures and empty pages are not cached, so a repeated
    // call tries them again.
    webFetchCachePut(url, result);
    co_return result;
}

QCoro::Task<std::variant<QList<QHostAddress>, QString>> WebFetchTool::resolveAndVet(QString host)
{
    using Answer = std::variant<QList<QHostAddress>, QString>;
    HostLookup lookup;
    // A supplied resolver may throw; that becomes the same kind of answer as a failed lookup.
    try {
        auto resolving = m_options.resolve(host);
        lookup = co_await resolving;
    } catch (const std::exception &e) {
        co_return Answer(QStringLiteral("域名解析失败：") + QString::fromUtf8(e.what()));
    }
    if (lookup.error)
        co_return Answer(QStringLiteral("域名解析失败：") + *lookup.error);
    if (lookup.addresses.isEmpty())
        co_return Answer(QStringLiteral("域名解析失败：没有可用地址"));
    // One blocked address refuses the whole host, even beside public ones, because connectToVetted
    // may use any address in the list.
    for (const QHostAddress &address : std::as_const(lookup.addresses))
        if (m_options.isBlocked(address))
            co_return Answer(QStringLiteral("目标地址 ") + address.toString()
                             + QStringLiteral(" 属内网/保留地址，禁止抓取（SSRF 防护）"));
    co_return Answer(lookup.addresses);
}

QCoro::Task<std::variant<WebPage, QString>> WebFetchTool::fetchPage(QString url)
{
    using Answer = std::variant<WebPage, QString>;
    // Strict mode rejects a malformed URL instead of repairing it.
    QUrl current(url, QUrl::StrictMode);
    if (!current.isValid())
        co_return Answer(QStringLiteral("URL 解析失败"));
    if (!webScheme(current))
        co_return Answer(QStringLiteral("仅支持 http/https"));
    if (current.host().isEmpty())
        co_return Answer(QStringLiteral("URL 缺少主机名"));

    // One request more than the redirects allowed: with a limit of 3, requests 0 to 3 run, and a
    // redirect in answer to the last one ends the loop.
    for (int request = 0; request <= maxRedirects; ++request) {
        // Repeated for every hop, since a redirect can lead to another host.
        auto vetting = resolveAndVet(current.host());
        const std::variant<QList<QHostAddress>, QString> vetted = co_await vetting;
        if (const auto *error = std::get_if<QString>(&vetted))
            co_return Answer(*error);
        const QList<QHostAddress> addresses = std::get<QList<QHostAddress>>(vetted);
        // Lives for one pass of the loop, so following a redirect also closes the old connection.
        Exchange exchange(m_options);
        try {
            auto connecting = exchange.connectToVetted(current, addresses);
            co_await connecting;
            auto heading = exchange.sendAndReadHead(current);
            const Head head = co_await heading;
            const QList<QByteArray> locations = head.values("location");
            // With several targets there is no telling which one is meant, so none is followed.
            if (isRedirect(head.status) && locations.size() > 1)
                throw FetchFailure(QStringLiteral("重定向响应包含多个 location 头"));
            if (isRedirect(head.status) && !locations.isEmpty() && !locations.constFirst().isEmpty()) {
                // A relative location is resolved against the current URL: "/b" keeps the scheme
                // and host and replaces the path.
                const QUrl next = current.resolved(QUrl(QString::fromUtf8(locations.constFirst())));
                if (next.host().isEmpty() || !webScheme(next))
                    co_return Answer(QStringLiteral("重定向地址无效"));
                current = next;
                continue;
            }
            // A redirect status without a location also passes this test and is read as an
            // ordinary page.
            if (head.status > 399)
                co_return Answer(QStringLiteral("HTTP ") + QString::number(head.status));
            const QByteArray contentType = head.values("content-type").value(0);
            // Parameters are cut off: "text/html; charset=utf-8" becomes "text/html".
            const QString mediaType = QString::fromLatin1(contentType.split(';').value(0)).trimmed().toLower();
            if (!acceptedMediaType(mediaType))
                co_return Answer(QStringLiteral("不支持的响应类型：") + mediaType);
            auto reading = exchange.readBody(head);
            const QByteArray body = co_await reading;
            const PageText text = pageToText(QString::fromUtf8(body));
            co_return Answer(WebPage{current.toString(), text.title, text.text});
        } catch (const FetchTimeout &) {
            co_return Answer(QStringLiteral("抓取超时（15s）"));
        } catch (const SocketFailure &e) {
            co_return Answer(QStringLiteral("网络错误：") + QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            // FetchFailure ends here. SocketFailure has to be caught earlier, because it derives
            // from std::exception too.
            co_return Answer(QStringLiteral("抓取失败：") + QString::fromUtf8(e.what()));
        }
    }
    co_return Answer(QStringLiteral("重定向超过 3 跳上限"));
}

} // namespace corvana
