#pragma once

#include "app/agent/workspace/session/react_message_builder.h"
#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace corvana {

class AgentWorkspace;
struct AgentTurn;

inline constexpr int kRunWatchdogIntervalMs = 5000;
inline constexpr int kRunStatusFromSeconds = 60;
inline constexpr int kRunLimitSeconds = 120;
inline constexpr int kLocalStallStatusSeconds = 15;
inline constexpr int kLocalSlowModelSeconds = 90;

// What the cloud watchdog tells its turn.
struct WatchdogCallbacks
{
    std::function<void(const QString &text)> sendFailed;
    std::function<void(const std::optional<QString> &text)> onStatus;
    // The partner whose backend run is told to stop at the limit; empty: none.
    QString partnerId;
};

// The cloud run's 5 s watchdog over the workspace's run started at, paused
// seconds and watchdog slot. Paused time does not count.
void startRunWatchdog(AgentWorkspace &workspace, WatchdogCallbacks callbacks);
void pauseRunWatchdog(AgentWorkspace &workspace);
void resumeRunWatchdog(AgentWorkspace &workspace, WatchdogCallbacks callbacks);
// The stream hooks' pause and resume slots bound to the workspace.
void bindWatchdogHooks(StreamHooks &hooks, AgentWorkspace *workspace, WatchdogCallbacks callbacks);

// Counted seconds of the run: whole seconds since run started at plus the
// seconds before the last pause.
[[nodiscard]] int runElapsedSeconds(const AgentWorkspace &workspace);
// One tick of the watchdog as started, and the one after a resume (which
// logs "（恢复后）" and finishes before it fails the turn).
void cloudWatchdogTick(AgentWorkspace &workspace, const WatchdogCallbacks &callbacks);
void afterResumeWatchdogTick(AgentWorkspace &workspace, const WatchdogCallbacks &callbacks);

// The event stream ended without an error: the watchdog stops, an unpaused
// run's open step is closed (status, append and replace only), stream done
// completes.
void completeRunStream(AgentWorkspace &workspace, const RunCallbacks &callbacks);

// "iteration|thinkingId|answerId|len(pendingDelta)|len(thinking)|activeTools".
[[nodiscard]] QString progressSignature(const ReactStreamState &state);

// The on-device run's stall watch; its clock is DateTime's.
struct LocalProgressTicker
{
    DateTime startedAt;
    DateTime lastChange;
    QString signature;
    std::function<bool()> isActive;
    std::function<void(const std::optional<QString> &text)> onStatus;

    // False when the run is no longer active (the timer then stops).
    bool tick(const ReactStreamState &state);
};

// A 5 s ticker in the workspace's local ticker slot; the caller cancels it
// (cancelLocalTicker) when the on-device run returns.
QTimer *startLocalProgressTicker(AgentWorkspace &workspace, std::function<bool()> isActive,
                                 std::function<void(const std::optional<QString> &text)> onStatus);

// The callbacks through which the on-device agent feeds its run into the
// shared run state; each does nothing once the send generation moved.
struct OnDeviceFeed
{
    std::function<void(const QString &name, const Json &args)> onToolCall;
    std::function<void(const QString &text)> onAnswer;
    std::function<void(const QString &text)> onThinkingDelta;
    std::function<void(const QString &text)> onThinking;
    std::function<void(const QString &name, const QString &text)> onToolFailure;
    std::function<bool()> isActive;
    std::function<bool()> isCancelled;
};

// `holdsPlan` tells whether an answer is a plan block (no answer row then);
// unset: never. The first answer of a run opens a row of its own ("local_"),
// later ones of the same run replace it.
[[nodiscard]] OnDeviceFeed makeOnDeviceFeed(AgentWorkspace *workspace, RunCallbacks callbacks,
                                            std::function<bool(const QString &answer)> holdsPlan = {});
// Hands the feed to a turn of the router (isStale is isCancelled).
void applyOnDeviceFeed(AgentTurn &turn, const OnDeviceFeed &feed);

} // namespace corvana
