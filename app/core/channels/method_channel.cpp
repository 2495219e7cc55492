/*
 * Carries method calls between two messengers in one process and brings the answers back to a
 * waiting coroutine or callback. A MethodChannel hands its call to its messenger, which queues it
 * to the peer; the peer looks up the handler by channel name and gives it a MethodReply wrapping
 * the way back. The answer is queued again on the sender, where it resumes invokeMethod, which
 * turns it into a value or an exception. Both ends therefore need a running event loop, and the
 * messengers must be peered before a call can reach a handler.
 */
#include "app/core/channels/method_channel.h"

#include <QMetaObject>
#include <QVariantList>
#include <QVariantMap>

#include <coroutine>
#include <optional>
#include <utility>

namespace corvana {

QVariant MethodCall::argument(const QString &key) const
{
    // The exact type is tested because toMap would also convert a QVariantHash, which isPlainData
    // refuses.
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    return arguments.toMap().value(key);
}

MethodResult MethodResult::success(QVariant value)
{
    MethodResult r;
    r.kind = Kind::success;
    r.value = std::move(value);
    return r;
}

MethodResult MethodResult::error(QString code, QString message, QVariant details)
{
    MethodResult r;
    r.kind = Kind::error;
    r.errorCode = std::move(code);
    r.errorMessage = std::move(message);
    r.errorDetails = std::move(details);
    return r;
}

MethodResult MethodResult::notImplemented()
{
    return MethodResult{};
}

// The base class is initialised first, so the text is built while code and message are still
// intact; the moves into the members follow. The details do not appear in what().
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error((QStringLiteral("PlatformException(") + code + QStringLiteral(", ") + message
                          + QLatin1Char(')'))
                             .toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
}

MissingPluginException::MissingPluginException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

bool isPlainData(const QVariant &value)
{
    // The type ids are matched exactly, without conversion: a float or a QVariantHash is refused,
    // while an invalid QVariant passes as null, which lets the default empty arguments through.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // One bad element at any depth refuses the whole value: a map holding the list [1, QDate]
        // is not plain data. Empty lists and maps pass.
        for (const QVariant &item : list) {
            if (!isPlainData(item))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isPlainData(it.value()))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

struct MethodReply::State
{
    Deliver deliver;
    bool answered = false;

    // Runs when the last copy of the MethodReply goes, so a handler may return first and answer
    // later from a copy it kept.
    ~State()
    {
        if (!answered && deliver)
            deliver(MethodResult::notImplemented());
    }
};

MethodReply::MethodReply(Deliver deliver)
    : m_state(std::make_shared<State>())
{
    m_state->deliver = std::move(deliver);
}

void MethodReply::success(QVariant value) const
{
    send(MethodResult::success(std::move(value)));
}

void MethodReply::error(QString code, QString message, QVariant details) const
{
    send(MethodResult::error(std::move(code), std::move(message), std::move(details)));
}

void MethodReply::notImplemented() const
{
    send(MethodResult::notImplemented());
}

void MethodReply::send(MethodResult result) const
{
    if (m_state->answered)
        return;
    // Set before delivering, so that a second answer made from inside deliver is dropped and the
    // destructor stays quiet.
    m_state->answered = true;
    if (m_state->deliver)
        m_state->deliver(std::move(result));
}

bool MethodReply::isAnswered() const
{
    return m_state->answered;
}

void BinaryMessenger::setMethodCallHandler(const QString &channel, MethodCallHandler handler)
{
    // Inserting replaces an earlier handler of the same channel; there is one per name.
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const QString &channel, MethodCall call, std::function<void(MethodResult)> onResult)
{
    // The answer comes back through this side's event loop, like a reply from
    // the other end of a real message pipe; a sender gone by then hears nothing.
    QPointer<BinaryMessenger> self(this);
    // Queued even when there is no peer, so onResult never runs before send has returned. Without
    // an onResult nothing is posted back.
    auto answer = [self, onResult = std::move(onResult)](MethodResult result) {
        if (!onResult || !self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, onResult, result = std::move(result)]() mutable {
                if (self)
                    onResult(std::move(result));
            },
            Qt::QueuedConnection);
    };
    BinaryMessenger *peer = m_peer.data();
    if (!peer) {
        answer(MethodResult::notImplemented());
        return;
    }
    // The peer is also the context object: Qt discards the queued call if the peer is destroyed
    // first, which keeps the raw pointer in the lambda valid whenever it runs.
    QMetaObject::invokeMethod(
        peer, [peer, channel, call = std::move(call), answer = std::move(answer)]() mutable {
            peer->deliver(channel, std::move(call), std::move(answer));
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString &channel, MethodCall call, std::function<void(MethodResult)> onResult)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.cend()) {
        onResult(MethodResult::notImplemented());
        return;
    }
    // Copy: a handler may replace itself while it runs.
    const MethodCallHandler handler = it.value();
    handler(call, MethodReply(std::move(onResult)));
}

ChannelLink::ChannelLink()
    : m_host(std::make_unique<BinaryMessenger>())
    , m_application(std::make_unique<BinaryMessenger>())
{
    // Crosswise peers: a call sent from host() finds the handlers set on application(), and the
    // other way round.
    m_host->setPeer(m_application.get());
    m_application->setPeer(m_host.get());
}

ChannelLink &ChannelLink::instance()
{
    static ChannelLink link;
    return link;
}

void ChannelLink::resetForTests()
{
    auto &link = instance();
    // The old messengers are destroyed here. Existing MethodChannels see their QPointer become
    // null, and references taken earlier from host() or application() must be fetched again.
    link.m_host = std::make_unique<BinaryMessenger>();
    link.m_application = std::make_unique<BinaryMessenger>();
    link.m_host->setPeer(link.m_application.get());
    link.m_application->setPeer(link.m_host.get());
}

MethodChannel::MethodChannel(QString name, BinaryMessenger &messenger)
    : m_name(std::move(name))
    , m_messenger(&messenger)
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (m_messenger)
        m_messenger->setMethodCallHandler(m_name, std::move(handler));
}

namespace {

// Shared by the result callback and the suspended coroutine, so it outlives whichever of them
// finishes first.
struct PendingAnswer
{
    std::optional<MethodResult> result;
    std::coroutine_handle<> waiter;
};

struct AnswerAwaiter
{
    std::shared_ptr<PendingAnswer> pending;

    // An answer that is already there skips the suspension; otherwise the callback finds the
    // handle in waiter.
    bool await_ready() const noexcept { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    MethodResult await_resume() { return std::move(*pending->result); }
};

} // namespace

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the call
    // itself.
    if (!isPlainData(arguments))
        throw std::invalid_argument("MethodChannel: arguments are not plain data");
    // Copied because the MethodChannel may be gone when the answer arrives; after the co_await no
    // member is touched.
    const QString channel = m_name;
    if (!m_messenger)
        throw MissingPluginException(QStringLiteral("No implementation found for method ") + method
                                     + QStringLiteral(" on channel ") + channel);
    auto pending = std::make_shared<PendingAnswer>();
    m_messenger->send(channel, MethodCall{method, std::move(arguments)}, [pending](MethodResult result) {
        // The result must be stored before resuming, since await_resume reads it at once. The
        // handle is cleared first so that it cannot be resumed twice.
        pending->result = std::move(result);
        if (auto waiter = std::exchange(pending->waiter, {}))
            waiter.resume();
    });
    AnswerAwaiter awaiter{pending};
    MethodResult result = co_await awaiter;
    switch (result.kind) {
    case MethodResult::Kind::success:
        co_return result.value;
    case MethodResult::Kind::error:
        throw PlatformException(result.errorCode, result.errorMessage, result.errorDetails);
    case MethodResult::Kind::notImplemented:
        break;
    }
    throw MissingPluginException(QStringLiteral("No implementation found for method ") + method
                                 + QStringLiteral(" on channel ") + channel);
}

void MethodChannel::invokeMethodNoReply(const QString &method, const QVariant &arguments)
{
    // Drops silently what invokeMethod would report by throwing.
    if (!m_messenger || !isPlainData(arguments))
        return;
    m_messenger->send(m_name, MethodCall{method, arguments}, {});
}

} // namespace corvana

#include "moc_method_channel.cpp"
