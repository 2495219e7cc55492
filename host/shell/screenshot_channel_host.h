#pragma once

#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "host/editor/screen_source.h"
#include "host/editor/screenshot_types.h"

#include <QObject>

#include <functional>
#include <optional>

namespace corvana::host {

// The host's end of "com.corvana/screenshot": serves the application's seven
// methods and sends the host's announcements, fire and forget. Calls that
// change state or show something reply in a later UI-thread turn.
class ScreenshotChannelHost : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        ScreenSource *screens = nullptr;
        PrivateFileMaker makeFile;
        // The tray's badge text; empty removes it.
        std::function<void(const QString &)> setBadge;
        // Opens the editor on a fresh capture (the flow defers it itself).
        std::function<void()> showOverlay;
        // Cancels the open editor, if any.
        std::function<void()> closeOverlay;
        // The application's view exists, so its messenger listens.
        std::function<bool()> hasAppView;
    };

    explicit ScreenshotChannelHost(Hooks hooks, QObject *parent = nullptr);

    void setupChannel(BinaryMessenger &messenger);
    [[nodiscard]] bool hasChannel() const { return m_channel.has_value(); }
    void handleCall(const MethodCall &call, const MethodReply &reply);

    [[nodiscard]] bool isLoggedIn() const { return m_isLoggedIn; }

    void sendScreenshotCaptured(const QString &imagePath, const std::optional<QString> &customerName,
                                const std::optional<QString> &companyId);
    void sendScreenshotUndone(const QString &imagePath);
    void sendNavigateToPending();

    // "1" … "99", "99+" from 100, empty for a missing, non-integer or non-positive count.
    [[nodiscard]] static QString badgeLabel(const QVariant &count);

private:
    void captureScreen(const MethodReply &reply);
    void getCurrentScreen(const MethodReply &reply);
    [[nodiscard]] bool canSend() const;

    Hooks m_hooks;
    std::optional<MethodChannel> m_channel;
    bool m_isLoggedIn = false;
};

} // namespace corvana::host
