#include "app/core/host_channels.h"

#include "app/core/channels/method_channel.h"
#include "app/core/logger.h"

#include <QVariantMap>

#include <qcoro/qcorotimer.h>

namespace corvana {

namespace {

const QString kAuthTag = QStringLiteral("Auth");
const QString kDeepLinkTag = QStringLiteral("DeepLink");

std::chrono::milliseconds g_retryUnit{300};
// Raised by every setLoginStatus call; an older chain that sees a newer value stops.
quint64 g_loginStatusGeneration = 0;

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

MethodChannel applicationChannel(const QString &name)
{
    return MethodChannel(name, ChannelLink::instance().application());
}

QCoro::Task<> showScreenshotOverlay()
{
    try {
        auto channel = applicationChannel(channel_names::screenshot);
        auto call = channel.invokeMethod(QStringLiteral("showScreenshotOverlay"));
        const QVariant answer = co_await call;
        Logger::debug(QStringLiteral("原生截图编辑器已调用: ") + answer.toString());
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("调用原生截图编辑器失败：") + describe(e));
    }
}

void setLoginStatusRetryUnitForTests(std::chrono::milliseconds unit)
{
    g_retryUnit = unit;
}

namespace {

// Raised by every setBadgeCount call, as g_loginStatusGeneration is.
quint64 g_badgeGeneration = 0;

// One state for the host, sent until its end of the channel answers (the host
// sets the channel up a moment after the application starts): up to five
// retries, pauses of 1, 2 … 5 units. A newer call of the same method (its
// generation moved on) ends an older chain; true once the host took it.
QCoro::Task<bool> sendToHost(QString method, QVariantMap arguments, quint64 *generationOf, QString failure,
                             QString tag)
{
    const quint64 generation = ++*generationOf;
    for (int attempt = 0;; ++attempt) {
        if (generation != *generationOf)
            co_return false; // a newer state was asked for; its chain carries on
        try {
            auto channel = applicationChannel(channel_names::screenshot);
            auto call = channel.invokeMethod(method, arguments);
            co_await call;
            co_return true;
        } catch (const std::exception &e) {
            Logger::warning(failure + QStringLiteral(": ") + describe(e) + QStringLiteral(" (重试次数: ")
                                + QString::number(attempt) + QLatin1Char(')'),
                            tag);
        }
        if (attempt >= 5) {
            Logger::warning(failure + QStringLiteral("，已达到最大重试次数"), tag);
            co_return false;
        }
        auto pause = QCoro::sleepFor(g_retryUnit * (attempt + 1));
        co_await pause;
    }
}

} // namespace

QCoro::Task<> setLoginStatus(bool isLoggedIn)
{
    auto sending = sendToHost(QStringLiteral("setLoginStatus"), QVariantMap{{QStringLiteral("isLoggedIn"), isLoggedIn}},
                              &g_loginStatusGeneration, QStringLiteral("通知原生端登录状态失败"), kAuthTag);
    const bool sent = co_await sending;
    if (sent)
        Logger::info(QStringLiteral("已通知原生端登录状态: ") + (isLoggedIn ? QStringLiteral("true") : QStringLiteral("false")),
                     kAuthTag);
}

QCoro::Task<bool> setBadgeCount(int count)
{
    auto sending = sendToHost(QStringLiteral("setBadgeCount"), QVariantMap{{QStringLiteral("count"), count}},
                              &g_badgeGeneration, QStringLiteral("设置托盘角标失败"), QString());
    co_return co_await sending;
}

QCoro::Task<bool> VisionOcrChannel::isAvailable()
{
    try {
        auto channel = applicationChannel(channel_names::visionOcr);
        auto call = channel.invokeMethod(QStringLiteral("isAvailable"));
        const QVariant answer = co_await call;
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const MissingPluginException &) {
        co_return false;
    } catch (const PlatformException &) {
        co_return false;
    }
}

namespace {

std::optional<double> numberOrAbsent(const QVariantMap &entry, const QString &key)
{
    const auto found = entry.constFind(key);
    if (found == entry.constEnd() || found->isNull())
        return std::nullopt;
    const int type = found->typeId();
    if (type != QMetaType::Double && type != QMetaType::Float && type != QMetaType::Int
        && type != QMetaType::LongLong && type != QMetaType::UInt && type != QMetaType::ULongLong)
        throw OcrReplyTypeError("OCR block: \"" + key.toStdString() + "\" is not a number");
    return found->toDouble();
}

QString textOrEmpty(const QVariantMap &map, const QString &key, const char *what)
{
    const auto found = map.constFind(key);
    if (found == map.constEnd() || found->isNull())
        return {};
    if (found->typeId() != QMetaType::QString)
        throw OcrReplyTypeError(std::string(what) + ": \"" + key.toStdString() + "\" is not a text");
    return found->toString();
}

} // namespace

OcrResult VisionOcrChannel::readReply(const QVariant &reply)
{
    OcrResult result;
    if (reply.isNull() || !reply.isValid())
        return result;
    if (reply.typeId() != QMetaType::QVariantMap)
        throw OcrReplyTypeError("OCR reply is not a map");
    const QVariantMap map = reply.toMap();
    result.fullText = textOrEmpty(map, QStringLiteral("fullText"), "OCR reply");
    const auto texts = map.constFind(QStringLiteral("texts"));
    if (texts == map.constEnd() || texts->isNull())
        return result;
    if (texts->typeId() != QMetaType::QVariantList)
        throw OcrReplyTypeError("OCR reply: \"texts\" is not a list");
    for (const QVariant &entry : texts->toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            throw OcrReplyTypeError("OCR block is not a map");
        const QVariantMap block = entry.toMap();
        OcrTextBlock b;
        b.text = textOrEmpty(block, QStringLiteral("text"), "OCR block");
        b.confidence = numberOrAbsent(block, QStringLiteral("confidence"));
        b.x = numberOrAbsent(block, QStringLiteral("x"));
        b.y = numberOrAbsent(block, QStringLiteral("y"));
        b.width = numberOrAbsent(block, QStringLiteral("width"));
        b.height = numberOrAbsent(block, QStringLiteral("height"));
        result.blocks.append(b);
    }
    return result;
}

QCoro::Task<OcrResult> VisionOcrChannel::recognizeText(QString imagePath)
{
    QVariant answer;
    OcrResult failed;
    try {
        auto channel = applicationChannel(channel_names::visionOcr);
        QVariantMap arguments;
        arguments.insert(QStringLiteral("imagePath"), imagePath);
        auto call = channel.invokeMethod(QStringLiteral("recognizeText"), arguments);
        answer = co_await call;
    } catch (const MissingPluginException &) {
        failed.error = QStringLiteral("Vision OCR 在当前平台不可用");
    } catch (const PlatformException &e) {
        failed.error = e.message();
    }
    if (failed.error)
        co_return failed;
    co_return readReply(answer);
}

DeepLink &DeepLink::instance()
{
    static DeepLink *link = new DeepLink;
    return *link;
}

void DeepLink::start()
{
    if (m_started)
        return;
    m_started = true;
    applicationChannel(channel_names::deepLink)
        .setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) { handleHostCall(call, reply); });
    readyHandshake();
}

QCoro::Task<> DeepLink::readyHandshake()
{
    for (int attempt = 1; attempt <= handshakeAttempts; ++attempt) {
        try {
            auto channel = applicationChannel(channel_names::deepLink);
            auto call = channel.invokeMethod(QStringLiteral("ready"));
            co_await call;
            Logger::debug(QStringLiteral("深链 ready 握手完成（第 ") + QString::number(attempt) + QStringLiteral(" 次）"),
                          kDeepLinkTag);
            co_return;
        } catch (const MissingPluginException &) {
        } catch (const PlatformException &) {
        } catch (const std::exception &e) {
            Logger::debug(QStringLiteral("深链 ready 握手异常（第 ") + QString::number(attempt) + QStringLiteral(" 次）: ")
                              + describe(e),
                          kDeepLinkTag);
        }
        auto pause = QCoro::sleepFor(m_handshakePause);
        co_await pause;
    }
    Logger::error(QStringLiteral("深链 ready 握手 30 次未应答，冷启动积压深链可能丢失"), kDeepLinkTag);
}

void DeepLink::handleHostCall(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == QStringLiteral("onUrl") && call.arguments.typeId() == QMetaType::QString) {
        const QString url = call.arguments.toString();
        Logger::debug(QStringLiteral("深链到达: ") + url, kDeepLinkTag);
        Q_EMIT urlReceived(url);
    }
    reply.success();
}

void DeepLink::resetForTests(std::chrono::milliseconds handshakePause)
{
    m_started = false;
    m_handshakePause = handshakePause;
}

} // namespace corvana

#include "moc_host_channels.cpp"
