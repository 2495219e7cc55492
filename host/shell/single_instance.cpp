#include "host/shell/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvana::host {

namespace {

// Lines of URLs, closed by an empty line; the answer is "ok\n".
const QByteArray kTerminator = QByteArrayLiteral("\n\n");
const QByteArray kAck = QByteArrayLiteral("ok\n");

enum class InstanceLock { taken, held, unavailable };

// An flock() rather than QLockFile: QLockFile trusts a recorded pid only on the
// host name it recorded, so after a crash and a renamed host its lock never
// went stale and every later start exited as busy. The kernel drops an flock
// with its holder, whatever the file says; the file itself is never removed.
InstanceLock takeInstanceLock(const QString &path, std::chrono::milliseconds wait, int *taken)
{
    // Close-on-exec: a program the host starts must not keep the lock after it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return InstanceLock::unavailable;
    QElapsedTimer timer;
    timer.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        // A holder on its way out lets go within the wait.
        if (error == EWOULDBLOCK && timer.elapsed() < wait.count()) {
            QThread::msleep(20);
            continue;
        }
        ::close(fd);
        return error == EWOULDBLOCK ? InstanceLock::held : InstanceLock::unavailable;
    }
    // Who holds it, for a later start's line (as QLockFile wrote it).
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                              + QCoreApplication::applicationName().toUtf8() + '\n'
                              + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, holder.constData(), size_t(holder.size()), 0);
        Q_UNUSED(written); // the lock holds without its note
    }
    *taken = fd;
    return InstanceLock::taken;
}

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

SingleInstance::SingleInstance(QString serverName, QString lockPath, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
    , m_lockPath(std::move(lockPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::optional<qint64> SingleInstance::lockHolderPid() const
{
    QFile file(m_lockPath);
    if (m_lockPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

QString SingleInstance::defaultServerName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/corvana.instance");
    return QDir::tempPath() + QStringLiteral("/corvana-") + QString::number(getuid()) + QStringLiteral(".instance");
}

QString SingleInstance::defaultLockPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/corvana.instance.lock");
}

SingleInstance::Role SingleInstance::claimOrForward(const QStringList &urls, std::chrono::milliseconds timeout)
{
    const QByteArray message = messageFor(urls);
    if (const std::optional<Role> role = roleOfDelivery(forward(message, timeout)))
        return *role;
    // Nobody answers on the name. The running host keeps the lock for its
    // whole life, so whoever holds it is running (or just starting to listen),
    // even when its socket is out of reach (another runtime folder).
    if (!m_lockPath.isEmpty() && m_lockFd < 0) {
        QDir().mkpath(QFileInfo(m_lockPath).path());
        if (takeInstanceLock(m_lockPath, timeout, &m_lockFd) == InstanceLock::held)
            return forward(message, timeout) == Delivery::delivered ? Role::forwarded : Role::busy;
    }
    if (listen())
        return Role::primary;
    // A live host holds the name (it connects): never take it over.
    return roleOfDelivery(forward(message, timeout)).value_or(Role::failed);
}

std::optional<SingleInstance::Role> SingleInstance::roleOfDelivery(Delivery delivery)
{
    switch (delivery) {
    case Delivery::delivered:
        return Role::forwarded;
    case Delivery::unanswered:
        return Role::busy;
    case Delivery::noServer:
        break;
    }
    return std::nullopt;
}

QByteArray SingleInstance::messageFor(const QStringList &urls)
{
    // Lines of URLs, closed by an empty line; a link that would pass the
    // primary's limit is left out, the rest still go (or the bare "show").
    m_droppedUrls = 0;
    QByteArray message;
    for (const QString &url : urls) {
        QString line = url;
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
        if (line.isEmpty())
            continue;
        const QByteArray bytes = line.toUtf8() + '\n';
        if (message.size() + bytes.size() + kTerminator.size() > maxMessageBytes) {
            ++m_droppedUrls;
            continue;
        }
        message += bytes;
    }
    return message + kTerminator;
}

SingleInstance::Delivery SingleInstance::forward(const QByteArray &message, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) {
        // A connection still pending when the time ran out is a host too busy to accept.
        return socket.error() == QLocalSocket::SocketTimeoutError ? Delivery::unanswered : Delivery::noServer;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(timeout.count())))
        return Delivery::unanswered;
    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (!answer.contains('\n') && timer.elapsed() < timeout.count()) {
        if (!socket.waitForReadyRead(static_cast<int>(timeout.count() - timer.elapsed())))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kAck) ? Delivery::delivered : Delivery::unanswered;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = m_server->listen(m_name);
    if (!listening && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        const bool connected = probe.waitForConnected(1000);
        const auto error = probe.error();
        probe.abort();
        // Only a socket file that refuses connections is left by a crashed
        // start; one that connects, or keeps us waiting, belongs to a live host.
        if (!connected && error == QLocalSocket::ConnectionRefusedError && QLocalServer::removeServer(m_name))
            listening = m_server->listen(m_name);
        else if (!connected && error == QLocalSocket::ServerNotFoundError)
            listening = m_server->listen(m_name);
    }
    if (!listening) {
        delete m_server;
        m_server = nullptr;
        return false;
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

std::optional<qint64> afterExitOfArgument(const QStringList &arguments)
{
    const QString prefix = QStringLiteral("--after-exit-of=");
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 pid = argument.mid(prefix.size()).toLongLong(&ok);
        if (ok && pid > 0)
            return pid;
    }
    return std::nullopt;
}

bool waitForProcessExit(qint64 pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
#ifdef SYS_pidfd_open
    // A pidfd turns readable when the process ends (zombie or reaped alike).
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0) {
        pollfd watch{fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&watch, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        ::close(fd);
        return ready > 0;
    }
    if (errno == ESRCH)
        return true;
#endif
    QElapsedTimer elapsed;
    elapsed.start();
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (elapsed.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace corvana::host

#include "moc_single_instance.cpp"
