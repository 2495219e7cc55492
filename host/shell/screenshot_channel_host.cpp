/*
 * Answers the application's calls on the screenshot channel and sends the host's notices back over
 * the same channel. setupChannel() creates it, and until that has run the send methods drop what
 * they are given. Incoming calls go through handleCall(), which picks a branch by method name and
 * reaches screens, editor and tray through the hooks. Captures and screen queries answer within
 * the call, while toast, close, badge and login changes answer from a zero-delay timer.
 */
#include "host/shell/screenshot_channel_host.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/image_ops.h"
#include "host/long_capture/png_encoder.h"
#include "host/shell/channel_arguments.h"
#include "host/shell/host_log.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace corvana::host {

namespace {

// Checks the type before converting, because QVariant would turn the integer 5 into the text "5";
// here such a value gives the fallback.
QString stringArgument(const MethodCall &call, const QString &key, const QString &fallback = {})
{
    const QVariant value = call.argument(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

} // namespace

ScreenshotChannelHost::ScreenshotChannelHost(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void ScreenshotChannelHost::setupChannel(BinaryMessenger &messenger)
{
    // A repeated call keeps the first channel and ignores the new messenger.
    if (m_channel)
        return;
    m_channel.emplace(channel_names::screenshot, messenger);
    // The handler holds a guarded pointer, so a call that arrives after the host is destroyed is
    // answered as not implemented instead of reaching a dead object.
    QPointer<ScreenshotChannelHost> self(this);
    m_channel->setMethodCallHandler([self](const MethodCall &call, const MethodReply &reply) {
        if (self)
            self->handleCall(call, reply);
        else
            reply.notImplemented();
    });
}

// Examples: 0 and -3 give an empty label, 99 gives "99", 100 gives "99+"; a double 3.0 is not an
// integer argument and also gives an empty label.
QString ScreenshotChannelHost::badgeLabel(const QVariant &count)
{
    if (!isIntegerArgument(count))
        return {};
    const qlonglong n = count.toLongLong();
    if (n <= 0)
        return {};
    return n < 100 ? QString::number(n) : QStringLiteral("99+");
}

void ScreenshotChannelHost::handleCall(const MethodCall &call, const MethodReply &reply)
{
    const QString &method = call.method;
    hostLog(QStringLiteral("收到方法调用: ") + method);
    QPointer<ScreenshotChannelHost> self(this);
    if (method == QStringLiteral("captureScreen")) {
        captureScreen(reply);
    } else if (method == QStringLiteral("getCurrentScreen")) {
        getCurrentScreen(reply);
    } else if (method == QStringLiteral("showScreenshotOverlay")) {
        hostLog(QStringLiteral("处理 showScreenshotOverlay 方法调用"));
        hostLog(QStringLiteral("显示原生截图编辑器..."));
        // Replies before the hook runs, so true means the request was accepted, not that an editor
        // opened; it is sent even when no hook is set.
        reply.success(true);
        if (m_hooks.showOverlay)
            m_hooks.showOverlay();
    } else if (method == QStringLiteral("showToast")) {
        const QString title = stringArgument(call, QStringLiteral("title"));
        const QVariant messageValue = call.argument(QStringLiteral("message"));
        // Keeps a missing or non-text message (nullopt) apart from an empty one, a difference
        // stringArgument() would lose.
        const std::optional<QString> message = messageValue.typeId() == QMetaType::QString
            ? std::optional<QString>(messageValue.toString())
            : std::nullopt;
        const QString type = stringArgument(call, QStringLiteral("type"));
        // Success is the default: a missing type or an unknown one such as "warning" shows a
        // success toast.
        const auto style = type == QStringLiteral("error") ? CorvanaToastPanel::ToastType::error
            : type == QStringLiteral("info")               ? CorvanaToastPanel::ToastType::info
                                                           : CorvanaToastPanel::ToastType::success;
        // The zero delay lets this handler return before the toast appears. The lambda copies its
        // values, since `call` is only a reference, and with `this` as context Qt drops the timer
        // once the host is gone.
        QTimer::singleShot(0, this, [title, message, style, reply] {
            CorvanaToastPanel::show(title, message, style);
            reply.success();
        });
    } else if (method == QStringLiteral("closeScreenshotOverlay")) {
        hostLog(QStringLiteral("处理 closeScreenshotOverlay 方法调用"));
        QTimer::singleShot(0, this, [self, reply] {
            if (self && self->m_hooks.closeOverlay)
                self->m_hooks.closeOverlay();
            // Also true when there is no hook to call, so the caller can't tell whether an editor
            // was open.
            reply.success(true);
        });
    } else if (method == QStringLiteral("setBadgeCount")) {
        // The label is worked out now and applied in the later turn; an invalid count becomes an
        // empty label, which removes the badge.
        const QString badge = badgeLabel(call.argument(QStringLiteral("count")));
        QTimer::singleShot(0, this, [self, badge, reply] {
            if (self && self->m_hooks.setBadge)
                self->m_hooks.setBadge(badge);
            reply.success(true);
        });
    } else if (method == QStringLiteral("setLoginStatus")) {
        const QVariant value = call.argument(QStringLiteral("isLoggedIn"));
        // Only a real boolean true logs in; the integer 1 or the text "true" counts as logged out.
        const bool loggedIn = value.typeId() == QMetaType::Bool && value.toBool();
        QTimer::singleShot(0, this, [self, loggedIn, reply] {
            // isLoggedIn() keeps its old value until this turn runs, and the reply follows the
            // change.
            if (self)
                self->m_isLoggedIn = loggedIn;
            hostLog(QStringLiteral("登录状态已更新: ") + (loggedIn ? QStringLiteral("已登录") : QStringLiteral("未登录")));
            reply.success(true);
        });
    } else {
        hostLog(QStringLiteral("未知方法: ") + method);
        reply.notImplemented();
    }
}

// Runs grab, encode and write in order, and the first step that fails logs, replies with its own
// error and returns, so exactly one reply is sent. Success carries the path of the written PNG.
void ScreenshotChannelHost::captureScreen(const MethodReply &reply)
{
    hostLog(QStringLiteral("处理 captureScreen 方法调用"));
    hostLog(QStringLiteral("captureScreen: 开始截图..."));
    // A missing screen source becomes an empty list, so the check below also covers the uses of
    // m_hooks.screens further down.
    const QList<ScreenInfo> screens = m_hooks.screens ? m_hooks.screens->screens() : QList<ScreenInfo>{};
    if (screens.isEmpty()) {
        hostLog(QStringLiteral("captureScreen: 无法获取屏幕信息"));
        reply.error(QStringLiteral("NO_SCREEN"), QStringLiteral("无法获取屏幕信息"));
        return;
    }
    // Only X11 lets a program read the screen; a Wayland session answers nothing.
    if (m_hooks.screens->platformName() != QStringLiteral("xcb")) {
        hostLog(QStringLiteral("captureScreen: 当前平台不支持截屏: ") + m_hooks.screens->platformName());
        reply.error(QStringLiteral("CAPTURE_FAILED"), QStringLiteral("截图失败，当前桌面会话不支持截屏（需要 X11）"));
        return;
    }
    // One rectangle for the whole desktop, so the result is a single image of all screens rather
    // than one per screen.
    const QRect box = desktopNativeRect(screens);
    hostLog(QStringLiteral("captureScreen: 截图区域（所有屏幕）: ") + describeRect(box));
    const QImage image = m_hooks.screens->grabDesktop(box);
    if (image.isNull()) {
        hostLog(QStringLiteral("captureScreen: 截图失败，屏幕抓取没有返回图像"));
        reply.error(QStringLiteral("CAPTURE_FAILED"), QStringLiteral("截图失败，请检查屏幕录制权限是否已授予，并尝试重启应用"));
        return;
    }
    hostLog(QStringLiteral("captureScreen: 屏幕抓取成功"));
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        hostLog(QStringLiteral("captureScreen: 转换图片数据失败"));
        reply.error(QStringLiteral("SAVE_FAILED"), QStringLiteral("保存截图失败"));
        return;
    }
    QString error;
    // An empty path is the sign of failure; the reason in `error` goes into both the log and the
    // reply.
    const QString path = writePrivatePng(png, m_hooks.makeFile, kScreenshotStem, &error);
    if (path.isEmpty()) {
        hostLog(QStringLiteral("captureScreen: 写入文件失败: ") + error);
        reply.error(QStringLiteral("WRITE_FAILED"), QStringLiteral("写入文件失败: ") + error);
        return;
    }
    hostLog(QStringLiteral("captureScreen: 截图已保存到: ") + path);
    reply.success(path);
}

void ScreenshotChannelHost::getCurrentScreen(const MethodReply &reply)
{
    hostLog(QStringLiteral("处理 getCurrentScreen 方法调用"));
    hostLog(QStringLiteral("获取当前屏幕信息..."));
    // No screen source and no screen under the pointer both end up as nullopt and give the same
    // NO_SCREEN error.
    const std::optional<ScreenInfo> screen =
        m_hooks.screens ? m_hooks.screens->screenUnderPointer() : std::optional<ScreenInfo>{};
    if (!screen) {
        reply.error(QStringLiteral("NO_SCREEN"), QStringLiteral("无法获取屏幕信息"));
        return;
    }
    // The toolkit's own top-left geometry: no caller reads it, so no flip to another origin.
    const QVariantMap description{
        {QStringLiteral("x"), double(screen->geometry.x())},
        {QStringLiteral("y"), double(screen->geometry.y())},
        {QStringLiteral("width"), double(screen->geometry.width())},
        {QStringLiteral("height"), double(screen->geometry.height())},
        {QStringLiteral("scale"), double(screen->devicePixelRatio)},
    };
    hostLog(QStringLiteral("当前屏幕信息: ") + screen->name + QLatin1Char(' ') + describeRect(screen->geometry)
            + QStringLiteral(" scale=") + QString::number(screen->devicePixelRatio));
    reply.success(description);
}

// A host without a hasAppView hook counts as having a view, so only the channel is needed then.
// Senders test this first because it also proves m_channel holds a value.
bool ScreenshotChannelHost::canSend() const
{
    return m_channel && (!m_hooks.hasAppView || m_hooks.hasAppView());
}

void ScreenshotChannelHost::sendScreenshotCaptured(const QString &imagePath, const std::optional<QString> &customerName,
                                                   const std::optional<QString> &companyId)
{
    if (!canSend()) {
        hostLog(QStringLiteral("截图回传：ApplicationView 未就绪，本次上传通知已丢弃"));
        return;
    }
    // An absent customer or company goes out as an empty string, so all three keys are present in
    // each message and the receiver can't tell absent from empty.
    m_channel->invokeMethodNoReply(QStringLiteral("onScreenshotCaptured"),
                                   QVariantMap{{QStringLiteral("imagePath"), imagePath},
                                               {QStringLiteral("customerName"), customerName.value_or(QString())},
                                               {QStringLiteral("companyId"), companyId.value_or(QString())}});
}

// Dropped without a log line when the view isn't ready, unlike a captured notice; nothing is
// queued for later.
void ScreenshotChannelHost::sendScreenshotUndone(const QString &imagePath)
{
    if (canSend())
        m_channel->invokeMethodNoReply(QStringLiteral("onScreenshotUndone"),
                                       QVariantMap{{QStringLiteral("imagePath"), imagePath}});
}

void ScreenshotChannelHost::sendNavigateToPending()
{
    if (canSend())
        m_channel->invokeMethodNoReply(QStringLiteral("navigateToPending"));
}

} // namespace corvana::host

#include "moc_screenshot_channel_host.cpp"
