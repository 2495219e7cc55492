#include "host/shell/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace corvana::host {

namespace {

// Lines of URLs, closed by an empty line; the answer is "ok\n".
const QByteArray kTerminator = QByteArrayLiteral("\n\n");
const QByteArray kAck = QByteArrayLiteral("ok\n");

} // namespace

bool peerIsSameUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/corvana.instance");
    return QDir::tempPath() + QStringLiteral("/corvana-") + QString::number(getuid()) + QStringLiteral(".instance");
}

SingleInstance::Role SingleInstance::claimOrForward(const QStringList &urls, std::chrono::milliseconds timeout)
{
    if (forward(urls, timeout))
        return Role::forwarded;
    if (listen())
        return Role::primary;
    // Someone else claimed the name between our two tries.
    return forward(urls, timeout) ? Role::forwarded : Role::failed;
}

bool SingleInstance::forward(const QStringList &urls, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(static_cast<int>(timeout.count())))
        return false;
    QByteArray message;
    for (const QString &url : urls) {
        QString line = url;
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
        if (!line.isEmpty())
            message += line.toUtf8() + '\n';
    }
    message += kTerminator;
    if (message.size() > maxMessageBytes)
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(timeout.count())))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (!answer.contains('\n') && timer.elapsed() < timeout.count()) {
        if (!socket.waitForReadyRead(static_cast<int>(timeout.count() - timer.elapsed())))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kAck);
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket file left by a crashed start answers nobody: take it over.
        if (m_server->serverError() != QAbstractSocket::AddressInUseError || !QLocalServer::removeServer(m_name)
            || !m_server->listen(m_name)) {
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    QByteArray buffer = socket->property("corvanaBuffer").toByteArray() + socket->readAll();
    if (buffer.size() > maxMessageBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buffer.indexOf(kTerminator);
    if (end < 0) {
        socket->setProperty("corvanaBuffer", buffer);
        return;
    }
    // A start without URLs sends the terminator alone (end == 0).
    QStringList urls;
    const QByteArray body = buffer.left(end);
    const QList<QByteArray> lines = body.split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            urls.append(QString::fromUtf8(line));
    }
    socket->setProperty("corvanaBuffer", QVariant());
    socket->write(kAck);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT activationRequested(urls);
}

} // namespace corvana::host

#include "moc_single_instance.cpp"
