#pragma once

#include "app/core/http/http_types.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace corvana {

class AgentEventStream;

// The workspace's REST calls to the agent backend. Each carries the device id
// as "device_id"; ids in a path are one percent-encoded segment.
namespace agent_api {

// One user turn for the cloud agent; the optional parts are sent only when given.
struct StreamMessageRequest
{
    QString partnerId;
    QString content; // the prepared text of the turn
    std::optional<QString> clientId{};
    std::optional<QString> clientName{};
    std::optional<QString> pendingId{};
    // The card waiting for the user's answer at the moment of the send, as it is.
    std::optional<Json> workspaceCard{};
    QStringList images{}; // data URLs
    bool quickCommand = false;
};

// A turn may think for minutes between events; silence longer than this is a dead stream.
inline constexpr std::chrono::seconds kStreamReceiveTimeout{180};
// Counted as an upload moving no byte: a 20 MB image body on a slow link is
// not cut while it moves.
inline constexpr std::chrono::seconds kStreamSendTimeout{30};

[[nodiscard]] QString streamMessagePath(const QString &partnerId);
// Keys in the order the backend documents them.
[[nodiscard]] Json streamMessageBody(const StreamMessageRequest &request);
[[nodiscard]] HttpRequest streamMessageHttpRequest(const StreamMessageRequest &request);

// POSTs the turn and streams its events; the request leaves once the event
// loop runs again, so the caller connects to the stream first. Deleting the
// stream cancels it.
[[nodiscard]] std::unique_ptr<AgentEventStream> streamMessage(const StreamMessageRequest &request);

} // namespace agent_api
} // namespace corvana
