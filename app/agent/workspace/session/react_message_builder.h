#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace corvana {

struct SseEvent;
class RevealTimers;

// The workspace's run state, one per workspace and reset at every send. It
// owns the pending 64 ms flush of streamed thinking, so a flush never outlives
// it. (The engine loop's ReactRunState is the on-device loop's own record.)
class ReactStreamState
{
public:
    static constexpr int flushIntervalMs = 64;

    ReactStreamState();
    ReactStreamState(const ReactStreamState &) = delete;
    ReactStreamState &operator=(const ReactStreamState &) = delete;

    std::optional<QString> thinkingId;
    ThinkingStatePtr thinking;
    std::optional<QString> answerId;
    std::optional<QList<ToolCallPtr>> activeTools;
    int iteration = 0;
    bool paused = false;
    bool cancelled = false;
    std::optional<QList<SubGoalItemPtr>> subGoals;
    std::optional<int> currentSubGoal;
    QString pendingDelta;
    // The deltas of the open thinking step: the text the user watched being
    // written (a stop keeps it as an answer cut short).
    QString streamed;

    // Running while a flush waits.
    [[nodiscard]] QTimer &flushTimer() { return m_flushTimer; }
    [[nodiscard]] bool flushPending() const { return m_flushTimer.isActive(); }
    void startFlush(std::function<void()> flush);
    void cancelFlush();

    // Every field back to its start, the flush cancelled.
    void resetWorkspaceRunState();

private:
    QTimer m_flushTimer;
    std::function<void()> m_flush;
};

// The six callbacks of one run; an unset slot is skipped. When another
// partner is shown they act on the kept copy of the run's conversation.
struct RunCallbacks
{
    std::function<void(const std::optional<QString> &text)> onStatus;
    std::function<void(const ChatMessage &message)> onAppend;
    std::function<void(const ChatMessage &message)> onReplace;
    std::function<void(int credit)> onCredit;
    std::function<void(int credit)> onAnswerCredit;
    std::function<void()> onFinish;
};

// What the stream folding uses of the workspace besides RunCallbacks; every
// member may be unset.
struct StreamHooks
{
    std::function<void()> onUserMessage;
    std::function<void(const Json &card)> onCard;
    std::function<void(const QStringList &suggestions)> onSuggestions;
    std::function<void()> redraw;
    std::function<void()> planChanged;
    std::optional<Json> *serverPlan = nullptr;
    std::function<void(int credit)> setCreditCounter;
    RevealTimers *revealTimers = nullptr;
    std::function<void()> pauseWatchdog;
    std::function<void()> resumeWatchdog;
};

// Folds run steps into messages for every kind of run (cloud stream,
// confirmation stream, plan execution, on-device run). A light pair of the
// shared run state and one run's callbacks; a malformed input stops that one
// operation, nothing is raised.
class ReactMessageBuilder
{
public:
    ReactMessageBuilder(ReactStreamState &state, RunCallbacks callbacks);

    [[nodiscard]] ReactStreamState &state() const { return *m_state; }
    [[nodiscard]] const RunCallbacks &callbacks() const { return m_callbacks; }

    void openPlaceholder();
    void onIteration(int count, std::optional<int> credit);
    void onThinking(const std::optional<QString> &text);
    void onThinkingDelta(const std::optional<QString> &delta);
    void finishThinking();
    void endStep();
    void onToolCall(const Json &data);
    void onObservation(const std::optional<QString> &summary, const std::optional<QString> &content, bool isError,
                       const std::optional<QString> &tool = std::nullopt);
    void onDecomposition(const Json &data);
    void onSubGoalStart(const Json &data);
    void onSubGoalComplete(const Json &data);
    void onSubGoalError(const Json &data);
    void onSynthesis();
    void clearSubGoals();
    void onLoopPaused(const QString &reason);
    void onLoopResumed(const QString &action);
    void reportCredit(int value);
    void clearAnswerId();

private:
    void openThinking(const QString &text);
    void replaceThinking();
    void flushDelta();
    void status(const std::optional<QString> &text) const;
    [[nodiscard]] ChatMessage stepMessage(const QString &id, ChatMessageType type) const;

    ReactStreamState *m_state;
    RunCallbacks m_callbacks;
};

// Every running tool call of the current step gets `status`, and `text` as its
// result when it has none yet.
void markRunningToolCalls(ReactStreamState &state, ToolCallStatus status, const QString &text);

// The finish sweep behind RunCallbacks::onFinish: open thinking is marked done
// and running tool calls succeed ("已完成" when they have no result). True when
// anything changed, so the page knows to redraw.
bool finishRunSweep(const QList<ChatMessage> &messages);

// "正在" and the phrases of the first two tools, joined by "和".
[[nodiscard]] QString toolProgressPhrase(const QStringList &names);

// Folds one event of the agent stream; unknown types are ignored and a value
// of the wrong kind stops that event only.
void handleStreamEvent(const SseEvent &event, ReactStreamState &state, const RunCallbacks &callbacks,
                       const StreamHooks &hooks);

} // namespace corvana
