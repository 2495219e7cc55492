#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace corvana::test {

// One request as the fake backend saw it.
struct RecordedRequest
{
    QByteArray method;
    QString path;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    [[nodiscard]] QString query(const QString &name) const;
};

// Keeps the replies that carry it unanswered until release(): the test says
// when a slow answer arrives, after the request that overtakes it.
class ReplyHold : public QObject
{
    Q_OBJECT
public:
    void release();
    [[nodiscard]] bool isReleased() const { return m_released; }
    // Requests that reached the backend and wait for the release.
    [[nodiscard]] int waiting() const { return m_waiting; }

Q_SIGNALS:
    void released();

private:
    friend class FakeBackend;
    bool m_released = false;
    int m_waiting = 0;
};

// One piece of a streamed reply, written `delayMs` after the one before.
struct FakeChunk
{
    QByteArray bytes;
    int delayMs = 0;
};

// How a streamed reply ends: its last chunk, a socket closed in the middle of
// the body, or nothing more (the socket stays open until the client leaves).
enum class FakeStreamEnd { complete, cut, hang };

struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    std::shared_ptr<ReplyHold> hold{};
    // Set: the head goes out at once, then each chunk (chunked transfer).
    std::optional<QList<FakeChunk>> chunks{};
    FakeStreamEnd streamEnd = FakeStreamEnd::complete;

    // A streamed reply of `pieces`, each `delayMs` after the one before.
    static FakeReply streamed(const QList<QByteArray> &pieces, int delayMs = 0,
                              FakeStreamEnd end = FakeStreamEnd::complete)
    {
        FakeReply reply;
        reply.contentType = "text/event-stream";
        QList<FakeChunk> list;
        for (const QByteArray &piece : pieces)
            list.append(FakeChunk{piece, delayMs});
        reply.chunks = list;
        reply.streamEnd = end;
        return reply;
    }

    static FakeReply json(const QByteArray &body, int status = 200)
    {
        FakeReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
    // The same reply, sent only once `hold` is released.
    [[nodiscard]] FakeReply heldBy(std::shared_ptr<ReplyHold> gate) const
    {
        FakeReply held = *this;
        held.hold = std::move(gate);
        return held;
    }
};

// A REST backend on 127.0.0.1 and a free port. Routes are registered per test
// ("POST /api/v1/auth/refresh"); every request is recorded with headers and body.
// Unrouted requests answer 404.
// What the backend serves TLS with; its base URL is then https.
struct FakeBackendTls
{
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1 with its key, made for loopback
// tests only; a client reaches the backend once the process trusts it.
[[nodiscard]] FakeBackendTls loopbackTls();
// Adds the loopback certificate to the process's trusted ones.
void trustLoopbackTls();

class FakeBackend : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    explicit FakeBackend(std::optional<FakeBackendTls> tls = std::nullopt);

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString baseUrl() const;

    void route(const QByteArray &method, const QString &path, Handler handler);
    void route(const QByteArray &method, const QString &path, FakeReply reply);
    // Answers from the list in order, repeating the last one.
    void routeSequence(const QByteArray &method, const QString &path, QList<FakeReply> replies);

    [[nodiscard]] QList<RecordedRequest> requests() const { return m_requests; }
    [[nodiscard]] QList<RecordedRequest> requestsTo(const QString &path) const;
    [[nodiscard]] int countTo(const QString &path) const { return int(requestsTo(path).size()); }
    void clearRequests() { m_requests.clear(); }
    // Streamed replies whose client closed the socket before their end.
    [[nodiscard]] int abandonedStreams() const { return *m_abandonedStreams; }
    // Chunks of streamed replies written so far.
    [[nodiscard]] int chunksWritten() const { return *m_chunksWritten; }
    // The most streamed replies (every delayed scripted answer is one) open at
    // once since the last reset: from the head until the end or the client leaving.
    [[nodiscard]] int mostStreamsOpen() const { return m_streams->most; }
    void resetMostStreamsOpen() { m_streams->most = m_streams->open; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void stream(const FakeReply &reply, QTcpSocket *socket);

    QHash<QString, Handler> m_routes;
    QList<RecordedRequest> m_requests;
    quint16 m_port = 0;
    bool m_tls = false;
    std::shared_ptr<int> m_abandonedStreams = std::make_shared<int>(0);
    std::shared_ptr<int> m_chunksWritten = std::make_shared<int>(0);
    struct OpenStreams
    {
        int open = 0;
        int most = 0;
    };
    std::shared_ptr<OpenStreams> m_streams = std::make_shared<OpenStreams>();
};

} // namespace corvana::test
