#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/session/react_message_builder.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class AgentWorkspace;

// What one confirmation may change on the page, routed like a turn's
// callbacks: the shown conversation, the partner's kept one, else nowhere.
// Every member may be unset.
struct ConfirmSinks
{
    std::function<void(const ChatMessage &)> onAppend;
    std::function<void(const ChatMessage &)> onReplace;
    std::function<void(const std::optional<QString> &)> onStatus;
    std::function<void(const Json &)> onCard;
    std::function<void()> clearPendingConfirmCard;
    std::function<void(const QString &)> showError;
    // Given only for an on-device write whose page and partner are still shown.
    // Bound to the confirmation's done text; shows once.
    std::function<void()> showUndoBanner;
    std::function<void(bool)> setBusy;
    std::function<QCoro::Task<>()> refreshAfterWrite;
    std::function<void(int)> onAnswerCredit;
    std::function<void(const QStringList &)> onSuggestions;
    std::function<void()> onFinish;

    // The run callbacks of a message builder over these sinks.
    [[nodiscard]] RunCallbacks runCallbacks(AgentWorkspace *workspace) const;
};

} // namespace corvana
