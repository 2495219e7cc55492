#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace corvana {

// One call on a channel: a method name and plain-data arguments (null, bool,
// numbers, strings, bytes, and lists and string-keyed maps of those).
struct MethodCall
{
    QString method;
    QVariant arguments;

    // The argument map's value under `key`, invalid when absent or not a map.
    [[nodiscard]] QVariant argument(const QString &key) const;
};

// The answer to one call, as it travels back over the channel.
struct MethodResult
{
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;      // success
    QString errorCode;   // error
    QString errorMessage;
    QVariant errorDetails;

    [[nodiscard]] static MethodResult success(QVariant value = {});
    [[nodiscard]] static MethodResult error(QString code, QString message = {}, QVariant details = {});
    [[nodiscard]] static MethodResult notImplemented();
};

// An error answer of the other side (code, message, details).
class PlatformException : public std::runtime_error
{
public:
    PlatformException(QString code, QString message, QVariant details = {});

    [[nodiscard]] const QString &code() const { return m_code; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};

// No handler on the other side, or the handler does not know the method.
class MissingPluginException : public std::runtime_error
{
public:
    explicit MissingPluginException(const QString &message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// True for the values the standard codec can carry (see MethodCall).
[[nodiscard]] bool isPlainData(const QVariant &value);

// Hands the handler's answer back exactly once; later answers are ignored.
// Dropping every copy unanswered answers notImplemented, so no caller hangs.
class MethodReply
{
public:
    using Deliver = std::function<void(MethodResult)>;
    explicit MethodReply(Deliver deliver);

    void success(QVariant value = {}) const;
    void error(QString code, QString message = {}, QVariant details = {}) const;
    void notImplemented() const;
    void send(MethodResult result) const;
    [[nodiscard]] bool isAnswered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using MethodCallHandler = std::function<void(const MethodCall &, const MethodReply &)>;

// One side's end of the link between application and host: its handlers by
// channel name. Messages are delivered through the event loop, never inside the
// sender's call, in the order they were sent.
class BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setMethodCallHandler(const QString &channel, MethodCallHandler handler);
    [[nodiscard]] bool hasHandler(const QString &channel) const;

    // Sends `call` to the peer's handler of `channel`; `onResult` (may be empty)
    // receives its answer on this thread. Without a peer handler it gets
    // notImplemented, which callers read as a missing plugin.
    void send(const QString &channel, MethodCall call, std::function<void(MethodResult)> onResult);

    void setPeer(BinaryMessenger *peer) { m_peer = peer; }

private:
    void deliver(const QString &channel, MethodCall call, std::function<void(MethodResult)> onResult);

    QPointer<BinaryMessenger> m_peer;
    QHash<QString, MethodCallHandler> m_handlers;
};

// The process's pair of messengers: the host's end and the application's end.
class ChannelLink
{
public:
    [[nodiscard]] static ChannelLink &instance();

    [[nodiscard]] BinaryMessenger &host() { return *m_host; }
    [[nodiscard]] BinaryMessenger &application() { return *m_application; }

    // Tests: forget every handler of both ends.
    static void resetForTests();

private:
    ChannelLink();

    std::unique_ptr<BinaryMessenger> m_host;
    std::unique_ptr<BinaryMessenger> m_application;
};

// A named channel on one messenger. Copies are cheap; the name is the identity.
class MethodChannel
{
public:
    MethodChannel(QString name, BinaryMessenger &messenger);

    [[nodiscard]] const QString &name() const { return m_name; }

    // Null removes the handler, so the peer's calls find no plugin.
    void setMethodCallHandler(MethodCallHandler handler);

    // The success value; throws PlatformException for an error answer and
    // MissingPluginException when nobody on the other side serves the method.
    // Non-plain arguments throw std::invalid_argument before anything is sent.
    [[nodiscard]] QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

    // Fire and forget: the answer is neither awaited nor read.
    void invokeMethodNoReply(const QString &method, const QVariant &arguments = {});

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
};

} // namespace corvana
