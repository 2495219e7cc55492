#include "tests/support/fake_backend.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace corvana::test {

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString RecordedRequest::query(const QString &name) const
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

void ReplyHold::release()
{
    if (m_released)
        return;
    m_released = true;
    m_waiting = 0;
    Q_EMIT released();
}

namespace {

// Acknowledges what it reads at once. On loopback (64 KB segments) every 16 KB
// write of a client's request body is a small segment: Nagle holds the last
// one until the server acknowledges the one before, and a delayed
// acknowledgement costs each large POST about 40 ms that no real link shows.
class PromptAckServer : public QTcpServer
{
public:
    explicit PromptAckServer(std::optional<FakeBackendTls> tls)
        : m_tls(std::move(tls))
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        if (m_tls) {
            // Requests are read once the handshake is through: readyRead carries decrypted bytes only.
            auto *tls = static_cast<QSslSocket *>(socket);
            tls->setLocalCertificate(m_tls->certificate);
            tls->setPrivateKey(m_tls->key);
            tls->startServerEncryption();
        }
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Not sticky: the kernel drops back to delayed acknowledgements on its own.
            const int one = 1;
            (void)::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        });
        addPendingConnection(socket);
    }

private:
    std::optional<FakeBackendTls> m_tls;
};

} // namespace

namespace {

// Throwaway: it guards nothing but loopback connections of the tests.
constexpr char loopbackCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUJGfcL7HWxFVi+j7f7O9p921w9nAwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxODAwMTgwNVoYDzIxMjYxMTI0
MDAxODA1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQ96j5fW+6JF4Glx79s/8wJOnyzgRj7mfhqrtT05tdtVMj+SA2NEuwi
a0aPgKmuRHUvcqQVzQDQb3IKbJ5yVFUco2QwYjAdBgNVHQ4EFgQUolHjd49K5p1V
sKDTX4rduFT/Xc4wHwYDVR0jBBgwFoAUolHjd49K5p1VsKDTX4rduFT/Xc4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IEfCWGlcL2Fg6LhBIeadXIgmyL9/2YMIYYYlfNzbhEEZAiEA5hoiSDtW5SRqwsdy
NkMjRL3i5YXlAjk2xq7+OZyUVso=
-----END CERTIFICATE-----)";
constexpr char loopbackKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgO58eH/ZnzfdJX0vK
WWcGcI7SOEKbDZeBgDQoP/iSmAahRANCAAQ96j5fW+6JF4Glx79s/8wJOnyzgRj7
mfhqrtT05tdtVMj+SA2NEuwia0aPgKmuRHUvcqQVzQDQb3IKbJ5yVFUc
-----END PRIVATE KEY-----)";

} // namespace

FakeBackendTls loopbackTls()
{
    return {QSslCertificate(QByteArray(loopbackCertificate)), QSslKey(QByteArray(loopbackKey), QSsl::Ec)};
}

void trustLoopbackTls()
{
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    trusted.addCaCertificate(loopbackTls().certificate);
    QSslConfiguration::setDefaultConfiguration(trusted);
}

FakeBackend::FakeBackend(std::optional<FakeBackendTls> tls)
    : m_tls(tls.has_value())
{
    auto *server = new PromptAckServer(std::move(tls));
    server->listen(QHostAddress::LocalHost, 0);
    m_port = server->serverPort();
    bind(server);
    Q_ASSERT(m_port != 0);
}

QString FakeBackend::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) + QString::number(m_port);
}

void FakeBackend::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void FakeBackend::route(const QByteArray &method, const QString &path, FakeReply reply)
{
    route(method, path, [reply](const RecordedRequest &) { return reply; });
}

void FakeBackend::routeSequence(const QByteArray &method, const QString &path, QList<FakeReply> replies)
{
    auto index = std::make_shared<int>(0);
    route(method, path, [replies, index](const RecordedRequest &) {
        const int i = std::min(*index, int(replies.size()) - 1);
        ++*index;
        return replies.at(i);
    });
}

QList<RecordedRequest> FakeBackend::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

} // namespace

bool FakeBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.url = request.url();
    recorded.path = request.url().path();
    recorded.headers = request.headers();
    recorded.body = request.body();
    m_requests.append(recorded);

    const auto it = m_routes.constFind(QString::fromLatin1(recorded.method) + QLatin1Char(' ') + recorded.path);
    FakeReply reply = it == m_routes.constEnd() ? FakeReply::json(R"({"detail":"not found"})", 404) : (*it)(recorded);

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (reply.chunks) {
        stream(reply, socket);
        return true;
    }
    std::shared_ptr<ReplyHold> hold = std::move(reply.hold);
    auto send = [responder, reply] {
        responder->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder->writeHeader("Content-Type", reply.contentType);
        for (const auto &h : reply.headers)
            responder->writeHeader(h.first, h.second);
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    };
    auto dispatch = [send, delay = reply.delayMs, socket = QPointer<QTcpSocket>(socket)] {
        if (!socket)
            return;
        if (delay > 0)
            QTimer::singleShot(delay, socket, send);
        else
            send();
    };
    if (hold && !hold->isReleased()) {
        ++hold->m_waiting;
        connect(hold.get(), &ReplyHold::released, socket, dispatch, Qt::SingleShotConnection);
    } else {
        dispatch();
    }
    return true;
}

void FakeBackend::stream(const FakeReply &reply, QTcpSocket *socket)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " OK\r\nContent-Type: " + reply.contentType
        + "\r\nTransfer-Encoding: chunked\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    socket->write(head + "\r\n");
    socket->flush();

    struct Progress
    {
        QList<FakeChunk> chunks;
        FakeStreamEnd end;
        int next = 0;
        bool finished = false;
    };
    auto progress = std::make_shared<Progress>(Progress{*reply.chunks, reply.streamEnd});
    const std::shared_ptr<OpenStreams> streams = m_streams;
    streams->most = std::max(streams->most, ++streams->open);
    // Once per stream, however it ends.
    const auto close = [progress, streams] {
        progress->finished = true;
        --streams->open;
    };
    QPointer<QTcpSocket> guard(socket);
    connect(socket, &QTcpSocket::disconnected, this, [progress, close, abandoned = m_abandonedStreams] {
        if (!progress->finished) {
            close();
            ++*abandoned;
        }
    });
    // The pending timer holds the step; the step itself only a weak reference.
    auto step = std::make_shared<std::function<void()>>();
    *step = [progress, guard, close, weak = std::weak_ptr<std::function<void()>>(step), written = m_chunksWritten] {
        if (!guard || progress->finished)
            return;
        if (progress->next < progress->chunks.size()) {
            const QByteArray &bytes = progress->chunks.at(progress->next++).bytes;
            guard->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
            guard->flush();
            ++*written;
        }
        if (progress->next < progress->chunks.size()) {
            QTimer::singleShot(progress->chunks.at(progress->next).delayMs, guard, [self = weak.lock()] { (*self)(); });
            return;
        }
        switch (progress->end) {
        case FakeStreamEnd::complete:
            close();
            guard->write("0\r\n\r\n");
            guard->flush();
            break;
        case FakeStreamEnd::cut:
            close();
            guard->disconnectFromHost();
            break;
        case FakeStreamEnd::hang:
            break;
        }
    };
    const int first = progress->chunks.isEmpty() ? 0 : progress->chunks.first().delayMs;
    QTimer::singleShot(first, socket, [step] { (*step)(); });
}

void FakeBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
}

} // namespace corvana::test

#include "moc_fake_backend.cpp"
