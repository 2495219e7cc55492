#include "tests/support/fake_backend.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Not sticky: the kernel drops back to delayed acknowledgements on its own.
            const int one = 1;
            (void)::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        });
        addPendingConnection(socket);
    }
};

} // namespace

FakeBackend::FakeBackend()
{
    auto *server = new PromptAckServer;
    server->listen(QHostAddress::LocalHost, 0);
    m_port = server->serverPort();
    bind(server);
    Q_ASSERT(m_port != 0);
}

QString FakeBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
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

void FakeBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
}

} // namespace corvana::test
