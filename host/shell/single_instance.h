#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace corvana::host {

// One running host per user: the first start listens on a per-user local
// socket (owner-only access), later starts hand their URLs to it and exit.
// Connections from another user id are dropped unread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    explicit SingleInstance(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/corvana.instance, else a per-uid name in the temp folder.
    [[nodiscard]] static QString defaultServerName();

    enum class Role { primary, forwarded, failed };
    // Becomes the primary, or forwards `urls` (possibly none: "bring it to the
    // front") to the running one. `failed`: neither worked; the caller may run
    // alone.
    [[nodiscard]] Role claimOrForward(const QStringList &urls,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(3));

    [[nodiscard]] QString serverName() const { return m_name; }

Q_SIGNALS:
    // On the primary: a later start asked to be shown, with its URLs (maybe none).
    void activationRequested(const QStringList &urls);

private:
    [[nodiscard]] bool forward(const QStringList &urls, std::chrono::milliseconds timeout);
    [[nodiscard]] bool listen();
    void onNewConnection();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
};

// True when the peer of a connected local socket runs under our user id.
[[nodiscard]] bool peerIsSameUser(QLocalSocket *socket);

} // namespace corvana::host
