#include "http_send_test.h"

#include "app/core/http/http_client.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include <memory>
#include <optional>

using namespace corvana;

namespace {

// Takes one upload and reads its body only as the test says: never, or in
// small steps with pauses, then freely; answers 200 once the body is in.
class ThrottledUploadServer : public QTcpServer
{
public:
    // pauses: that many pauses of `pauseMs`, each followed by a read of
    // 4 MiB (the sender's kernel wakes it only for a larger gap), then the
    // rest read freely; -1: never reads.
    ThrottledUploadServer(int pauses, int pauseMs)
        : m_pauses(pauses)
        , m_pauseMs(pauseMs)
    {
        listen(QHostAddress::LocalHost, 0);
        // Inherited by the accepted socket: a small window fills at once.
        const int small = 32 * 1024;
        (void)::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setReadBufferSize(16 * 1024);
        m_socket = socket;
        if (m_pauses < 0)
            return;
        connect(socket, &QTcpSocket::readyRead, socket, [this] { drain(); });
        QTimer::singleShot(m_pauseMs, socket, [this] { step(); });
    }

private:
    void step()
    {
        if (!m_socket)
            return;
        --m_pauses;
        m_budget = 4 << 20;
        m_socket->setReadBufferSize(0);
        drain();
    }

    void drain()
    {
        if (!m_socket)
            return;
        const bool free = m_pauses <= 0;
        while (m_socket->bytesAvailable() > 0 && (free || m_budget > 0)) {
            const QByteArray bytes = m_socket->read(free ? m_socket->bytesAvailable() : std::min(m_budget, m_socket->bytesAvailable()));
            m_budget -= bytes.size();
            take(bytes);
        }
        if (!free && m_budget <= 0 && m_socket->readBufferSize() == 0) {
            m_socket->setReadBufferSize(16 * 1024);
            QTimer::singleShot(m_pauseMs, m_socket, [this] { step(); });
        }
    }

    // Counts what came in; the head is kept until its end is seen.
    void take(const QByteArray &bytes)
    {
        m_read += bytes.size();
        if (m_needed < 0) {
            m_head += bytes;
            const qsizetype headEnd = m_head.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray lower = m_head.left(headEnd).toLower();
            const qsizetype at = lower.indexOf("content-length:");
            m_needed = headEnd + 4 + lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            m_head.clear();
        }
        if (!m_answered && m_read >= m_needed) {
            m_answered = true;
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        }
    }

    QPointer<QTcpSocket> m_socket;
    int m_pauses;
    int m_pauseMs;
    QByteArray m_head;
    qint64 m_needed = -1;
    qint64 m_read = 0;
    qint64 m_budget = 0;
    bool m_answered = false;
};

} // namespace

void HttpSendTest::sendLimitCountsAStalledUpload_data()
{
    QTest::addColumn<int>("pauses");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("an upload standing still") << -1 << true;
    // Four pauses of 150 ms: longer than the limit together, each shorter.
    QTest::newRow("an upload that keeps moving") << 4 << false;
}

void HttpSendTest::sendLimitCountsAStalledUpload()
{
    QFETCH(int, pauses);
    QFETCH(bool, timesOut);
    ThrottledUploadServer server(pauses, 150);
    HttpClientOptions options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort());
    HttpClient client(options);
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/upload");
    request.body = QByteArray(32 << 20, 'x');
    request.sendTimeout = std::chrono::milliseconds(350);
    request.receiveTimeout = std::chrono::seconds(5);

    auto run = [](HttpClient *c, HttpRequest r) -> QCoro::Task<std::optional<HttpErrorKind>> {
        try {
            co_await c->fetch(std::move(r));
        } catch (const HttpError &e) {
            co_return e.kind();
        }
        co_return std::nullopt;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<HttpErrorKind> kind = test::runTaskValue(run(&client, std::move(request)));
    if (timesOut) {
        QVERIFY(kind);
        QCOMPARE(*kind, HttpErrorKind::sendTimeout);
    } else {
        QVERIFY2(!kind, kind ? qPrintable(httpErrorKindName(*kind)) : "");
        // The whole upload took longer than the limit: only standing still counts.
        QVERIFY(elapsed.elapsed() > 350);
    }
}

#include "moc_http_send_test.cpp"
