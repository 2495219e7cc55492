#pragma once

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/http/http_types.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace corvana {

class AgentWorkspace;
struct TurnContext;

// The one sentence shown when the backend refused the stream request.
[[nodiscard]] QString streamHttpErrorText(const HttpError &error);

// A non-user server message as rows: its tool process by iteration, its
// artifact and report cards, then its answer.
[[nodiscard]] QList<ChatMessage> serverMessagesToChat(const agent_api::ServerChatMessage &message);
[[nodiscard]] QList<ChatMessage> serverHistoryToChat(const QList<agent_api::ServerChatMessage> &messages);

struct ServerConversation
{
    QList<ChatMessage> messages;
    bool historyFailed = false; // the history answer was none
    bool ok = false;            // the partner was confirmed, or a history came
};

// Activates the partner and rebuilds its conversation from the server.
[[nodiscard]] QCoro::Task<ServerConversation> loadServerConversation(QString partnerId);

// What the recovery of a failed stream may do to its turn.
struct StreamErrorSinks
{
    std::function<void(const QString &text)> sendFailed;
    // The page replaces the list only while this conversation is shown.
    std::function<void(const QList<ChatMessage> &messages)> replaceAllMessages;
    // Called exactly once, at the end.
    std::function<void()> completeRun;
};

// The error handler of the cloud stream: a refusal is shown by its status;
// a dropped connection is settled with the server (one status query, then one
// history pull when the run ended). Never throws.
QCoro::Task<> handleStreamError(HttpError error, QString partnerId, StreamErrorSinks sinks);
// The same for the workspace's running turn: the watchdog ends here, and the
// run completes through stream done while the turn is still the current one.
QCoro::Task<> handleStreamError(AgentWorkspace *workspace, std::shared_ptr<TurnContext> turn, HttpError error);
// A stream sink's error as it comes: an HttpError as above; anything else
// (or none) counts as a dropped connection without an answer.
QCoro::Task<> handleStreamError(AgentWorkspace *workspace, std::shared_ptr<TurnContext> turn,
                                std::exception_ptr error);

// What the reconciliation reads of the page; every read is taken again after
// the await.
struct ReconcilePage
{
    std::function<bool()> isShown;
    std::function<QString()> selectedPartnerId;
    std::function<bool()> isBusy;
    std::function<QList<ChatMessage>()> messages;
    std::function<void(const QList<ChatMessage> &messages)> replaceAllMessages;
};

// After a cloud turn: a shown, idle conversation of this partner without an
// answer takes the server's copy when that copy has one.
QCoro::Task<> reconcileAfterStream(QString partnerId, ReconcilePage page);

} // namespace corvana
