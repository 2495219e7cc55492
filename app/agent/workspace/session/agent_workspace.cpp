/*
 * Runs the lifecycle of one workspace page's turns: it owns the on-device router, lets one route
 * at a time through runRoute, and tears running work down on stop or dispose. Waiting coroutines
 * are parked on shared CompletionSignals; stop moves the generation counters first and completes
 * those signals afterwards, so a resumed turn can tell that it is stale. Dispose is stop plus
 * clearing the page's hooks and giving up the router handle, and the destructor calls it too.
 */
#include "app/agent/workspace/session/agent_workspace.h"

#include "app/agent/partners/partner_detail_cache.h"
#include "app/core/feature_flags.h"

#include <qcoro/qcorosignal.h>

namespace corvana {

namespace {

QCoro::Task<std::optional<PartnerConfig>> workspacePartnerConfig(QPointer<PartnerDetailCache> cache,
                                                                  QString partnerId)
{
    if (!cache)
        co_return std::nullopt;
    auto getting = cache->get(partnerId);
    std::optional<PartnerConfig> config = co_await getting;
    co_return config;
}

// The router is a QObject other code may still reach from a queued call.
void deleteRouterLater(AgentRouter *router)
{
    if (router)
        router->deleteLater();
}

} // namespace

void CompletionSignal::complete()
{
    if (m_done)
        return;
    // Set before the emit, so a slot that calls complete() again returns at the check above and a
    // waiter arriving meanwhile sees it done.
    m_done = true;
    Q_EMIT completed();
}

QCoro::Task<> waitForCompletion(std::shared_ptr<CompletionSignal> signal)
{
    // The signal fires once, so a waiter that began listening after it would hang; hence the
    // isDone test before the await.
    if (!signal || signal->isDone())
        co_return;
    co_await qCoro(signal.get(), &CompletionSignal::completed);
}

void StreamSubscription::reset()
{
    // The callable is moved out and the slot emptied before the call: a reset made from inside the
    // callback finds nothing to cancel, and the running callable is not destroyed under itself.
    auto cancelling = std::move(cancel);
    cancel = nullptr;
    stream.clear();
    if (cancelling)
        cancelling();
}

AgentWorkspace::AgentWorkspace(TurnFunction turn, std::unique_ptr<AgentRouter> router, QObject *parent)
    : QObject(parent), m_turn(std::move(turn))
{
    if (!router) {
        QPointer<PartnerDetailCache> cache(partnerDetailCache());
        router = std::make_unique<AgentRouter>(
            true, [cache](QString partnerId) { return workspacePartnerConfig(cache, std::move(partnerId)); });
    }
    m_router = std::shared_ptr<AgentRouter>(router.release(), &deleteRouterLater);
    if (!m_turn)
        m_turn = [](AgentRouter &r, AgentTurn t) { return r.route(std::move(t)); };
    // The summariser can be copied out of this object, so it watches the router through a QPointer
    // and gives no summary once the router is gone.
    QPointer<AgentRouter> routerRef(m_router.get());
    summariser = [routerRef](QString prompt) -> QCoro::Task<std::optional<QString>> {
        if (!routerRef)
            co_return std::nullopt;
        // 400 tokens; a summary that takes longer than 25 s is given up.
        auto asking = chatRawWithin(routerRef, std::move(prompt), 400, std::chrono::seconds(25));
        const ChatRawResult answer = co_await asking;
        co_return answer.text;
    };
}

AgentWorkspace::~AgentWorkspace()
{
    dispose();
}

PartnerDetailCache *AgentWorkspace::partnerDetailCache()
{
    if (!m_cache)
        m_cache = new PartnerDetailCache({}, this);
    return m_cache;
}

bool AgentWorkspace::isLocalMode()
{
    return isLocalAgentMode();
}

void AgentWorkspace::stop()
{
    messageStream.reset();
    confirmStream.reset();
    ++confirmGeneration;
    ++sendGeneration;
    busy = false;
    revealTimers.settleAll();
    runState.resetWorkspaceRunState();
    serverPlan.reset();
    setCreditCounter(0);
    onAnswerCredit = nullptr;
    onSuggestions = nullptr;
    onFinish = nullptr;
    cancelWatchdog();
    cancelLocalTicker();
    // A waiting sendTurn must return; its generation has moved, so it leaves
    // the model to the newer state.
    if (auto done = std::exchange(streamDone, nullptr))
        done->complete();
    if (auto confirming = std::exchange(confirmDone, nullptr))
        confirming->complete();
    notifyActivity();
}

void AgentWorkspace::dispose()
{
    if (m_disposed)
        return;
    // The page is going: nothing may ask it to redraw any more.
    activityHook = nullptr;
    planChangedHook = nullptr;
    // The page is gone: pending reveals are dropped, not applied.
    cancelRevealTimers();
    // With the reveal timers already emptied, the settleAll inside stop has nothing left to apply.
    stop();
    m_disposed = true;
    currentTurn.reset();
    // A route still running keeps its own handle on the router (runRoute);
    // dropping ours frees it only once that route has returned.
    m_router.reset();
}

QCoro::Task<std::optional<LocalAgentReply>> AgentWorkspace::runRoute(AgentTurn turn)
{
    QPointer self(this);
    // A loop, not an if: several turns may wait on the same route, and the first one resumed
    // installs its own signal, which the others must then wait for.
    while (m_routeDone && !m_routeDone->isDone()) {
        auto previous = m_routeDone;
        co_await waitForCompletion(previous);
        if (!self)
            co_return std::nullopt;
    }
    auto router = m_router;
    if (!router)
        co_return std::nullopt;
    auto done = std::make_shared<CompletionSignal>();
    m_routeDone = done;
    // Copied into the coroutine frame, because this workspace may be destroyed while the route is
    // awaited and a lambda coroutine reads its captures from the callable.
    auto run = m_turn;
    std::optional<LocalAgentReply> reply;
    try {
        auto routing = run(*router, std::move(turn));
        reply = co_await routing;
    } catch (...) {
        // A throwing route must complete its signal too, or the next runRoute would wait for it
        // for good.
        done->complete();
        throw;
    }
    done->complete();
    co_return reply;
}

void AgentWorkspace::setCreditCounter(int value)
{
    if (creditCount == value)
        return;
    creditCount = value;
    Q_EMIT creditChanged(value);
}

void AgentWorkspace::raiseSalesActionRevision()
{
    ++m_salesActionRevision;
    Q_EMIT salesActionRevisionChanged(m_salesActionRevision);
}

void AgentWorkspace::cancelWatchdog()
{
    if (watchdog)
        watchdog->stop();
    watchdog.reset();
}

void AgentWorkspace::cancelLocalTicker()
{
    if (localTicker)
        localTicker->stop();
    localTicker.reset();
    localTickerStartedAt.reset();
    localTickerSignature.clear();
}

void AgentWorkspace::notifyActivity() const
{
    if (activityHook)
        activityHook();
}

void AgentWorkspace::notifyPlanChanged() const
{
    if (planChangedHook)
        planChangedHook();
}

} // namespace corvana

#include "moc_agent_workspace.cpp"
