#pragma once

#include "app/core/channels/method_channel.h"
#include "host/update/host_updater.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace corvana::host {

// The host's side of the update channel ("corvana/sparkle_updater", the name
// the application's update control calls): hands the feed and the checks to
// the host's updater. The channel's handler holds it, so it lives as long as
// the channel; the updater is made at the first "setFeedUrl" and kept until
// the process ends. It never calls the application.
class UpdateChannelHost
{
public:
    using UpdaterFactory = std::function<std::unique_ptr<UpdaterDriver>()>;

    // Makes the channel's host side on `messenger` and sets the channel's handler.
    static void install(BinaryMessenger &messenger, UpdaterFactory makeUpdater);

    explicit UpdateChannelHost(UpdaterFactory makeUpdater);

    void handle(const MethodCall &call, const MethodReply &reply);
    void startUpdater(const QUrl &feedUrl);

    [[nodiscard]] UpdaterDriver *updater() const { return m_updater.get(); }

private:
    UpdaterFactory m_makeUpdater;
    std::unique_ptr<UpdaterDriver> m_updater;
};

} // namespace corvana::host
