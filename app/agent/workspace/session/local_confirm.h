#pragma once

#include "app/agent/engine/routing/local_agent_reply.h"
#include "app/agent/workspace/session/confirm_sinks.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class AgentWorkspace;

// The confirm card of an on-device write proposal; also makes it the
// controller's pending local confirmation with the turn's task text. Inert
// once the send generation moved while the snapshot was read.
QCoro::Task<> localConfirmCard(AgentWorkspace &workspace, LocalAgentReply reply,
                               std::function<void(const std::optional<QString> &)> onStatus,
                               std::function<void(const Json &)> onCard, QString taskText);

// Carries out the confirmed write of `planId` ("local_…"). A write that
// finished is always reported, also after a stop or a new send; only its
// resume is skipped then.
QCoro::Task<> runLocalConfirm(AgentWorkspace &workspace, Json arguments, QString partnerId, ConfirmSinks sinks,
                              QString planId);

// Lets the router finish the user's task after the write; true only when the
// resumed run proposed a new write (its card is pending then). The caller
// ends the turn.
QCoro::Task<bool> resumeAfterLocalWrite(AgentWorkspace &workspace, QString tool, std::function<bool()> isStale,
                                        QString partnerId, ConfirmSinks sinks, Json result);

// In the local agent mode marks the partner as the one the controller runs
// for; the answered action takes the mark back (if it is still this one).
[[nodiscard]] std::function<void()> markActiveLocalRun(AgentWorkspace &workspace, const QString &partnerId);

// What the conversation says after a successful write of `tool`.
[[nodiscard]] QString localWriteSuccessText(const QString &tool, const Json &result);
// The next user text of the resumed router.
[[nodiscard]] QString localResumeHint(const QString &tool, const QString &taskText);

} // namespace corvana
