#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace corvana::host {

// One running host per user and data folder: the first start listens on a
// per-user local socket (owner-only access) and holds an flock() on a file
// beside the data for its whole life (the kernel lets go when it ends, crashed
// or not); later starts hand their URLs to it and exit. Connections from
// another user id are dropped unread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    explicit SingleInstance(QString serverName = defaultServerName(), QString lockPath = defaultLockPath(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/corvana.instance, else a per-uid name in the temp folder.
    [[nodiscard]] static QString defaultServerName();
    // "corvana.instance.lock" in the application's data folder, beside the spaces' databases.
    [[nodiscard]] static QString defaultLockPath();

    // primary: this start runs. forwarded: the running one took the URLs.
    // busy: a running one holds the name or the lock but did not answer in
    // time; the caller exits all the same (a second program would share the
    // databases). failed: no socket could be made; the caller may run alone,
    // and still holds the lock when it could take it.
    enum class Role { primary, forwarded, busy, failed };
    // Becomes the primary, or forwards `urls` (possibly none: "bring it to the
    // front") to the running one. URLs that would make the message longer
    // than maxMessageBytes are left out (droppedUrlCount()). The name is taken
    // over only when connecting to it is refused, never after a connection was made.
    [[nodiscard]] Role claimOrForward(const QStringList &urls,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(3));

    [[nodiscard]] QString serverName() const { return m_name; }
    [[nodiscard]] int droppedUrlCount() const { return m_droppedUrls; }
    // The process id the lock file names: for the line of a start that exits busy.
    [[nodiscard]] std::optional<qint64> lockHolderPid() const;

Q_SIGNALS:
    // On the primary: a later start asked to be shown, with its URLs (maybe none).
    void activationRequested(const QStringList &urls);

private:
    enum class Delivery { delivered, unanswered, noServer };

    [[nodiscard]] QByteArray messageFor(const QStringList &urls);
    [[nodiscard]] Delivery forward(const QByteArray &message, std::chrono::milliseconds timeout);
    // What an answer on the name makes of this start; none when nobody listens.
    [[nodiscard]] static std::optional<Role> roleOfDelivery(Delivery delivery);
    [[nodiscard]] bool listen();
    void onNewConnection();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QString m_lockPath;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
    int m_droppedUrls = 0;
};

// True when the peer of a connected local socket runs under our user id.
[[nodiscard]] bool peerIsSameUser(QLocalSocket *socket);

// The pid of "--after-exit-of=<pid>" among the arguments (a restore's relaunch).
[[nodiscard]] std::optional<qint64> afterExitOfArgument(const QStringList &arguments);
// Waits until process `pid` has ended, at most `timeoutMs`; false on the time-out.
// The restarted instance would otherwise hand itself to the ending one's socket.
bool waitForProcessExit(qint64 pid, int timeoutMs);

} // namespace corvana::host
