#pragma once

#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/confirm_sinks.h"
#include "app/agent/workspace/session/send_flow.h"
#include "app/core/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class WorkspaceSession;

// Opens the cloud confirmation's event stream (agent_api::confirmStream by default).
using ConfirmStreamOpener = std::function<StreamSubscription(const QString &planId, const QString &userAction,
                                                             const std::optional<Json> &modifications,
                                                             CloudStreamSinks sinks)>;
[[nodiscard]] StreamSubscription openConfirmApiStream(const QString &planId, const QString &userAction,
                                                      const std::optional<Json> &modifications,
                                                      CloudStreamSinks sinks);

inline constexpr int kConfirmTickerMs = 5000;
inline constexpr int kConfirmWatchdogMs = 310000;
inline constexpr int kCancelCleanupMs = 2500;

// Routes a confirmed card by its plan-id prefix to its executor; anything
// without a known prefix is the cloud agent's paused session.
QCoro::Task<> confirmPendingWrite(AgentWorkspace &workspace, ConfirmSinks sinks, Json arguments, QString partnerId,
                                  QString planId, QString userAction, std::optional<Json> modifications,
                                  std::optional<Json> planCard, ConfirmStreamOpener opener);

// Drops or cancels the pending write of `planId`; only a cloud plan id asks
// the backend.
QCoro::Task<> cancelPendingWrite(AgentWorkspace &workspace, QString planId, std::function<void()> onCancelled,
                                 std::function<void(const QString &)> onError, ConfirmSinks sinks);

// The page's side of confirm cards: the trace card of each decision, the
// confirmation with its sinks, the cancel with its clean-up, the refresh
// after an agent write and the rollback of an agent action.
class ConfirmCardController : public QObject
{
    Q_OBJECT
public:
    explicit ConfirmCardController(WorkspaceSession *session);

    QCoro::Task<> confirm(QString planId, Json values);
    QCoro::Task<> modify(QString planId, Json values);
    QCoro::Task<> cancel(QString planId);

    // The page's confirm entry (also the retry of a "confirm" error card).
    QCoro::Task<> onConfirmCard(QString planId, Json arguments, QString userAction = QStringLiteral("confirmed"),
                                std::optional<Json> modifications = std::nullopt);
    QCoro::Task<> refreshAfterWrite();
    QCoro::Task<> rollbackAgentAction(QString actionId);

    // The label of the trace card for the pending card.
    [[nodiscard]] static QString traceLabel(const std::optional<Json> &pendingCard);
    void setStreamOpener(ConfirmStreamOpener opener) { m_opener = std::move(opener); }
    // Saves a partner's kept conversation once its confirmation ended there.
    std::function<void(const QString &partnerId, const QList<ChatMessage> &messages)> saveHistory;
    [[nodiscard]] QTimer *cleanupTimer() { return &m_cleanup; }

private:
    void appendTrace(const QString &action);
    [[nodiscard]] bool mounted() const;
    [[nodiscard]] ConfirmSinks sinksFor(const QString &partnerId, std::shared_ptr<bool> failed,
                                        std::shared_ptr<bool> errorCardShown);
    void markPlanCardCancelled(const QString &planId);
    void removeCancelledTrace();
    QCoro::Task<> cancelEntry(QString planId);

    QPointer<WorkspaceSession> m_session;
    ConfirmStreamOpener m_opener;
    QTimer m_cleanup;
};

} // namespace corvana
