#pragma once

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/engine/routing/local_agent_reply.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/session/plan_draft.h"
#include "app/agent/workspace/session/react_message_builder.h"
#include "app/agent/workspace/session/stream_answers.h"
#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class PartnerDetailCache;

// A one-shot signal a turn waits for ("stream done", the on-device route's
// end). Completing it twice is harmless; a waiter that comes after the
// completion returns at once.
class CompletionSignal : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool isDone() const { return m_done; }
    void complete();

Q_SIGNALS:
    void completed();

private:
    bool m_done = false;
};

// Waits until `signal` completed; holds it so a reset slot does not free it.
QCoro::Task<> waitForCompletion(std::shared_ptr<CompletionSignal> signal);

// One running stream of the controller: the stream object and how to cancel
// it. Cancelling twice, or an empty subscription, does nothing.
struct StreamSubscription
{
    QPointer<QObject> stream;
    std::function<void()> cancel;

    [[nodiscard]] bool isActive() const { return static_cast<bool>(cancel); }
    void reset();
};

// What the page hands to every turn. Each callback except setBusy first
// checks that the page is still there; routing decides which conversation a
// change reaches (the shown one, the turn's partner's kept one, or none).
struct TurnCallbacks
{
    std::function<bool()> isActive;
    // The sending partner's list; never null (a throwaway list when dropped).
    std::function<QList<ChatMessage> *()> conversation;
    std::function<void(const ChatMessage &)> onAppend;
    std::function<void(const ChatMessage &)> onReplace;
    std::function<void(const std::optional<QString> &)> onStatus;
    std::function<void(const Json &)> onCard;
    // The server's echo of the user message arrived: its id (empty: the
    // placeholder keeps its own).
    std::function<void(const QString &echoedId)> onUserMessage;
    std::function<void(const QString &)> sendFailed;
    std::function<void(const QString &)> notice;
    std::function<void(bool)> setBusy;
    std::function<void(const QStringList &)> onSuggestions;
    std::function<void(int)> onAnswerCredit;
    std::function<void()> onFinish;
    std::function<void(const QList<ChatMessage> &)> replaceAll;
    std::function<void()> afterRun;
    // Gives the sent text back to the composer unless the user typed since.
    std::function<void()> restoreComposerDraft;
    std::function<void()> markPartnerActive;
};

// The running turn as the stream and watchdog code sees it; the send flow
// makes one per send and the controller keeps the current one.
struct TurnContext
{
    int generation = 0;
    QString partnerId;
    QString prompt;
    QString sentText;                  // as typed, for the retry input
    QList<ChatAttachment> attachments; // the send's copy
    QString placeholderId;             // the "temp_" user message
    std::optional<QString> echoedId;   // the server's copy of the user message
    TurnCallbacks callbacks;
    RunCallbacks run;
    StreamHooks hooks;
};

// The controller of one workspace page: the machinery of a running turn
// (stream subscriptions, run state, timers, generation counters) and its own
// on-device router. A result whose generation moved on is dropped; stop and
// dispose complete every pending signal so no waiting turn hangs.
class AgentWorkspace : public QObject
{
    Q_OBJECT
public:
    // Runs one on-device turn on the controller's router; the default is
    // AgentRouter::route.
    using TurnFunction = std::function<QCoro::Task<std::optional<LocalAgentReply>>(AgentRouter &, AgentTurn)>;
    using Summariser = std::function<QCoro::Task<std::optional<QString>>(QString)>;

    // Without a router: a new one with traces on whose partner configs come
    // from the controller's partner detail cache.
    explicit AgentWorkspace(TurnFunction turn = {}, std::unique_ptr<AgentRouter> router = nullptr,
                            QObject *parent = nullptr);
    ~AgentWorkspace() override;

    // Ends whatever runs, without telling the backend.
    void stop();
    // The page closes: stop, hooks cleared; the router goes once a running
    // route has returned.
    void dispose();
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] static bool isLocalMode();

    [[nodiscard]] AgentRouter *router() const { return m_router.get(); }
    [[nodiscard]] std::shared_ptr<AgentRouter> routerHandle() const { return m_router; }
    [[nodiscard]] PartnerDetailCache *partnerDetailCache();
    [[nodiscard]] const TurnFunction &turnFunction() const { return m_turn; }

    // Runs one route on the router, one at a time: a route still running
    // (of a stopped turn) is awaited first.
    QCoro::Task<std::optional<LocalAgentReply>> runRoute(AgentTurn turn);
    [[nodiscard]] bool routeRunning() const { return m_routeDone && !m_routeDone->isDone(); }

    void setCreditCounter(int value);
    [[nodiscard]] int creditCounter() const { return creditCount; }
    // Cancels and empties the reveal timers.
    void cancelRevealTimers() { revealTimers.cancelAll(); }
    void cancelWatchdog();
    void cancelLocalTicker();
    void notifyActivity() const;
    void notifyPlanChanged() const;
    // Grows whenever the workspace changed sales actions (a confirmed create,
    // completion or reschedule); the action centre reloads when it moves.
    [[nodiscard]] int salesActionRevision() const { return m_salesActionRevision; }
    void raiseSalesActionRevision();

    // Fields, in the controller's order (the stream, watchdog and recovery
    // code reads and writes them directly).
    Summariser summariser;
    StreamSubscription messageStream;
    StreamSubscription confirmStream;
    std::shared_ptr<CompletionSignal> streamDone;
    int confirmGeneration = 0;
    std::unique_ptr<QTimer> watchdog;
    std::optional<DateTime> runStartedAt;
    int pausedSeconds = 0;
    std::optional<DateTime> pausedAt; // set while the watchdog is paused
    bool busy = false;
    int sendGeneration = 0;
    std::optional<QString> onDeviceRunPartner;
    RevealTimers revealTimers;
    ReactStreamState runState;
    std::optional<Json> serverPlan;
    int creditCount = 0;
    std::function<void(int)> onAnswerCredit;
    std::function<void(const QStringList &)> onSuggestions;
    std::function<void()> onFinish;
    std::optional<QString> lastConfirmPlanId;
    std::optional<Json> lastConfirmArgs;
    QString lastConfirmUserAction = QStringLiteral("confirmed");
    std::optional<Json> lastConfirmModifications;
    std::optional<Json> pendingLocalConfirmation;
    std::optional<QString> resumeTurnText;
    std::function<void()> activityHook;
    std::function<void()> planChangedHook;
    bool confirmRunning = false;
    // The plan the last plan-mode reply proposed, until it runs or is cancelled.
    std::optional<PlanDraft> planDraft;
    PlanRunState planRun;
    // The running confirmation's end; stop and dispose complete it too.
    std::shared_ptr<CompletionSignal> confirmDone;
    // The partner the last cloud confirmation was started for.
    std::optional<QString> confirmPartner;
    bool compressing = false;

    // The on-device progress ticker (5 s) and the last signature it saw.
    std::unique_ptr<QTimer> localTicker;
    std::optional<DateTime> localTickerStartedAt;
    QString localTickerSignature;
    // The running turn; none between turns.
    std::shared_ptr<TurnContext> currentTurn;

Q_SIGNALS:
    void creditChanged(int credit);
    void salesActionRevisionChanged(int revision);

private:
    TurnFunction m_turn;
    std::shared_ptr<AgentRouter> m_router;
    PartnerDetailCache *m_cache = nullptr;
    std::shared_ptr<CompletionSignal> m_routeDone;
    bool m_disposed = false;
    int m_salesActionRevision = 0;
};

} // namespace corvana
