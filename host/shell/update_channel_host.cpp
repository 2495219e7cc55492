#include "host/shell/update_channel_host.h"

#include "app/core/host_channels.h"
#include "host/shell/channel_arguments.h"

#include <QMetaType>

namespace corvana::host {

void UpdateChannelHost::install(BinaryMessenger &messenger, UpdaterFactory makeUpdater)
{
    auto channelHost = std::make_shared<UpdateChannelHost>(std::move(makeUpdater));
    MethodChannel(channel_names::updater, messenger)
        .setMethodCallHandler([channelHost](const MethodCall &call, const MethodReply &reply) {
            channelHost->handle(call, reply);
        });
}

UpdateChannelHost::UpdateChannelHost(UpdaterFactory makeUpdater)
    : m_makeUpdater(std::move(makeUpdater))
{
}

void UpdateChannelHost::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == u"setFeedUrl") {
        const QVariant url = call.argument(QStringLiteral("url"));
        const QUrl feed(url.typeId() == QMetaType::QString ? url.toString() : QString(), QUrl::StrictMode);
        if (url.typeId() != QMetaType::QString || !feed.isValid() || feed.isRelative() || feed.host().isEmpty()) {
            reply.error(QStringLiteral("bad_args"), QStringLiteral("url required"));
            return;
        }
        startUpdater(feed);
        reply.success(true);
    } else if (call.method == u"checkForUpdates") {
        if (m_updater)
            m_updater->checkForUpdates();
        reply.success(true);
    } else if (call.method == u"checkForUpdatesInBackground") {
        if (m_updater)
            m_updater->checkForUpdatesInBackground();
        reply.success(true);
    } else if (call.method == u"setScheduledCheckInterval") {
        const QVariant seconds = call.argument(QStringLiteral("seconds"));
        if (!isIntegerArgument(seconds)) {
            reply.error(QStringLiteral("bad_args"), QStringLiteral("seconds required"));
            return;
        }
        if (m_updater)
            m_updater->setUpdateCheckInterval(seconds.toDouble());
        reply.success(true);
    } else {
        reply.notImplemented();
    }
}

void UpdateChannelHost::startUpdater(const QUrl &feedUrl)
{
    if (m_updater) {
        m_updater->setFeedUrl(feedUrl);
        return;
    }
    m_updater = m_makeUpdater ? m_makeUpdater() : nullptr;
    if (!m_updater)
        return;
    m_updater->setAutomaticallyChecksForUpdates(false);
    m_updater->setFeedUrl(feedUrl);
}

} // namespace corvana::host
