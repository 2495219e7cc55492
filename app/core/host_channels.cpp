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

QCoro::Task<> setLoginStatus(bool isLoggedIn)
{
    const quint64 generation = ++g_loginStatusGeneration;
    const QString valueText = isLoggedIn ? QStringLiteral("true") : QStringLiteral("false");
    for (int attempt = 0;; ++attempt) {
        if (generation != g_loginStatusGeneration)
            co_return; // a newer state was asked for; its chain carries on
        try {
            auto channel = applicationChannel(channel_names::screenshot);
            auto call = channel.invokeMethod(QStringLiteral("setLoginStatus"),
                                             QVariantMap{{QStringLiteral("isLoggedIn"), isLoggedIn}});
            co_await call;
            Logger::info(QStringLiteral("已通知原生端登录状态: ") + valueText, kAuthTag);
            co_return;
        } catch (const std::exception &e) {
            Logger::warning(QStringLiteral("通知原生端登录状态失败: ") + describe(e) + QStringLiteral(" (重试次数: ")
                                + QString::number(attempt) + QLatin1Char(')'),
                            kAuthTag);
        }
        if (attempt >= 5) {
            Logger::warning(QStringLiteral("通知原生端登录状态失败，已达到最大重试次数"), kAuthTag);
            co_return;
        }
        auto pause = QCoro::sleepFor(g_retryUnit * (attempt + 1));
        co_await pause;
    }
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
