#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class ReactStreamState;
struct RunCallbacks;
struct StreamHooks;

using MessageSink = std::function<void(const ChatMessage &message)>;
using CardSink = std::function<void(const Json &card)>;

// The typewriter timers still pending, each kept with the id of the answer it
// reveals. The next send cancels them all; their answers keep typewriter on.
class RevealTimers
{
public:
    RevealTimers();
    ~RevealTimers();
    RevealTimers(const RevealTimers &) = delete;
    RevealTimers &operator=(const RevealTimers &) = delete;

    void add(const QString &messageId, std::unique_ptr<QTimer> timer);
    void cancelAll();
    // Ends each pending reveal now: its typewriter-off replacement is applied
    // (a send or a stop must not leave an answer out of the model history).
    void settleAll();
    // Timers that have not fired yet.
    [[nodiscard]] int pendingCount() const;
    [[nodiscard]] QTimer *timerFor(const QString &messageId) const;

private:
    struct Entry
    {
        QString messageId;
        std::unique_ptr<QTimer> timer;
    };
    std::vector<Entry> m_entries;
};

// Reveal time of an answer: 30 characters a second, within 0.8 s to 5 s.
[[nodiscard]] int revealDurationMs(const QString &text);

// Appends the answer with the typewriter on and answers the started one-shot
// timer that turns it off again (through onReplace) when the reveal is over.
[[nodiscard]] std::unique_ptr<QTimer> appendAnswerMessage(const QString &id, const QString &text,
                                                          const MessageSink &onAppend, const MessageSink &onReplace,
                                                          const std::optional<Json> &cards = std::nullopt,
                                                          const std::optional<QString> &traceId = std::nullopt,
                                                          std::optional<int> credit = std::nullopt);

// appendAnswerMessage with its timer kept in the hooks' reveal timers. Without
// them nothing could stop the timer before its page is gone, so the answer is
// appended with the typewriter already off and no timer is left.
void appendRevealedAnswer(const StreamHooks &hooks, const QString &id, const QString &text, const MessageSink &onAppend,
                          const MessageSink &onReplace, const std::optional<Json> &cards = std::nullopt,
                          const std::optional<QString> &traceId = std::nullopt, std::optional<int> credit = std::nullopt);

struct PickedActionCard
{
    std::optional<qsizetype> pickedIndex; // the card not emitted as a card message
    std::optional<Json> forCard;          // what goes to onCard
};

// The one action card of a reply; draft cards become "plan_confirm" cards.
[[nodiscard]] PickedActionCard pickActionCard(const QList<Json> &cards);

// The action card to onCard, every other card as a "card_" message to append.
// An element that is not a map is skipped with a warning.
void foldReplyCards(const Json &cards, const CardSink &onCard, const MessageSink &append);

// The retry fields only the confirmation flows give.
struct ErrorCardRetry
{
    std::optional<QString> planId;
    std::optional<Json> args;
    std::optional<QString> userAction;
    std::optional<Json> userModifications;
    std::optional<QString> originalText;
    std::optional<Json> attachments;
};

[[nodiscard]] Json errorBoundaryCard(const QString &message, const QString &retryHint, const QString &retryKind,
                                     const std::optional<QString> &detail = std::nullopt,
                                     const std::optional<QString> &category = std::nullopt,
                                     const ErrorCardRetry &retry = {});
// "credit", "timeout", "unknown" or "tool_error".
[[nodiscard]] QString inferErrorCategory(const QString &message);

// The "error" and "done" events of the stream. Throw JsonReadError on a value
// of the wrong kind; handleStreamEvent drops the rest of the event.
void foldErrorEvent(const Json &data, ReactStreamState &state, const RunCallbacks &callbacks,
                    const StreamHooks &hooks);
void foldDoneEvent(const Json &data, ReactStreamState &state, const RunCallbacks &callbacks,
                   const StreamHooks &hooks);

[[nodiscard]] QString decompositionTruncatedNotice(std::optional<qint64> max);
// Empty when the fallback needs no notice.
[[nodiscard]] QString decompositionFallbackNotice(const QString &reason);

} // namespace corvana
