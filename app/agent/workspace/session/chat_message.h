#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace corvana {

// Value order matters: the local history may store a type by its index.
enum class ChatMessageType {
    userText,
    userImage,
    userDocument,
    agentText,
    agentThinking,
    agentToolCall,
    agentToolResult,
    brief,
    plan,
    actionRequest,
    system,
    card,
};
enum class MessageStatus { sending, sent, error };
enum class AttachmentType { image, document, spreadsheet };
enum class ProcessState { running, success, failed };
enum class ToolCallStatus { running, success, failed, degraded, timeout };
enum class ObservationPhase { completed };
enum class SubGoalItemStatus { pending, running, done, failed };

// Text forms "EnumName.value".
[[nodiscard]] QString enumText(ChatMessageType value);
[[nodiscard]] QString enumText(MessageStatus value);
[[nodiscard]] QString enumText(AttachmentType value);
[[nodiscard]] QString enumText(ProcessState value);
[[nodiscard]] QString enumText(ToolCallStatus value);
[[nodiscard]] QString enumText(ObservationPhase value);
[[nodiscard]] QString enumText(SubGoalItemStatus value);

// The value's name alone, as JSON stores it ("agentText").
[[nodiscard]] QString valueName(ChatMessageType value);
[[nodiscard]] QString valueName(AttachmentType value);
[[nodiscard]] std::optional<ChatMessageType> chatMessageTypeFromName(QStringView name);
[[nodiscard]] std::optional<ChatMessageType> chatMessageTypeFromIndex(qint64 index);
[[nodiscard]] std::optional<AttachmentType> attachmentTypeFromName(QStringView name);
[[nodiscard]] std::optional<AttachmentType> attachmentTypeFromIndex(qint64 index);

[[nodiscard]] bool isToolCallFinal(ToolCallStatus status);

// One file sent with a user turn. The path is read at send time and never stored.
struct ChatAttachment
{
    QString id;
    QString name = QStringLiteral("附件");
    AttachmentType type = AttachmentType::document;
    std::optional<QString> path;
    std::optional<QString> mime;
    std::optional<qint64> size;

    friend bool operator==(const ChatAttachment &, const ChatAttachment &) = default;
};

// What a failed send keeps for a retry: the text as typed and the attachments.
struct RetryInput
{
    QString text;
    QList<ChatAttachment> attachments;

    friend bool operator==(const RetryInput &, const RetryInput &) = default;
};

// The thinking of one run step. Copies of a message share it; the view follows
// its signals, so a change redraws only its own row. Once disposed (the
// conversation was discarded) it ignores every change.
class ThinkingState : public QObject
{
    Q_OBJECT
public:
    explicit ThinkingState(const QString &text = {});

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] std::optional<DateTime> startedAt() const { return m_startedAt; }
    [[nodiscard]] std::optional<DateTime> endedAt() const { return m_endedAt; }
    [[nodiscard]] bool disposed() const { return m_disposed; }

    // Empty text or a disposed state: nothing. The first text stamps startedAt.
    void append(const QString &text);
    // Disposed or already done: nothing. Stamps endedAt when unset.
    void markDone();
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    void textChanged(const QString &text);
    void doneChanged(bool done);
    void changed();

private:
    QString m_text;
    bool m_done = false;
    std::optional<DateTime> m_startedAt;
    std::optional<DateTime> m_endedAt;
    bool m_disposed = false;
};

// One tool started in a run step; shared like ThinkingState.
class ToolCall : public QObject
{
    Q_OBJECT
public:
    // startedAt is now; the status starts running.
    explicit ToolCall(const QString &name, std::optional<Json> args = std::nullopt);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] const std::optional<Json> &args() const { return m_args; }
    [[nodiscard]] DateTime startedAt() const { return m_startedAt; }
    [[nodiscard]] std::optional<DateTime> endedAt() const { return m_endedAt; }
    [[nodiscard]] ToolCallStatus status() const { return m_status; }
    [[nodiscard]] std::optional<QString> result() const { return m_result; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] bool isRunning() const { return m_status == ToolCallStatus::running; }

    // Disposed: nothing. A final status stamps endedAt when unset.
    void setStatus(ToolCallStatus status);
    // Disposed: nothing.
    void setResult(const std::optional<QString> &result);
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    void statusChanged(ToolCallStatus status);
    void resultChanged();
    void changed();

private:
    QString m_name;
    std::optional<Json> m_args;
    DateTime m_startedAt;
    std::optional<DateTime> m_endedAt;
    ToolCallStatus m_status = ToolCallStatus::running;
    std::optional<QString> m_result;
    bool m_disposed = false;
};

// The observation of one tool result; shared like ThinkingState.
class ObservationEntry : public QObject
{
    Q_OBJECT
public:
    explicit ObservationEntry(const QString &summary, ObservationPhase phase = ObservationPhase::completed,
                              std::optional<QString> content = std::nullopt);

    [[nodiscard]] QString summary() const { return m_summary; }
    [[nodiscard]] ObservationPhase phase() const { return m_phase; }
    [[nodiscard]] const std::optional<QString> &content() const { return m_content; }
    [[nodiscard]] bool disposed() const { return m_disposed; }

    void setSummary(const QString &summary);
    void setPhase(ObservationPhase phase);
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    void summaryChanged(const QString &summary);
    void phaseChanged(ObservationPhase phase);
    void changed();

private:
    QString m_summary;
    ObservationPhase m_phase;
    std::optional<QString> m_content;
    bool m_disposed = false;
};

// One sub-goal of a decomposed request.
class SubGoalItem : public QObject
{
    Q_OBJECT
public:
    explicit SubGoalItem(int index, SubGoalItemStatus status = SubGoalItemStatus::pending);

    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] SubGoalItemStatus status() const { return m_status; }
    [[nodiscard]] std::optional<DateTime> startedAt() const { return m_startedAt; }
    [[nodiscard]] bool disposed() const { return m_disposed; }

    // Disposed: nothing.
    void setStatus(SubGoalItemStatus status);
    void setStartedAt(const DateTime &at);
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    void statusChanged(SubGoalItemStatus status);
    void changed();

private:
    int m_index;
    SubGoalItemStatus m_status;
    std::optional<DateTime> m_startedAt;
    bool m_disposed = false;
};

using ThinkingStatePtr = std::shared_ptr<ThinkingState>;
using ToolCallPtr = std::shared_ptr<ToolCall>;
using ObservationEntryPtr = std::shared_ptr<ObservationEntry>;
using SubGoalItemPtr = std::shared_ptr<SubGoalItem>;

// What ChatMessage::copyWith may change; an unset field keeps the old value.
struct ChatMessageChanges
{
    std::optional<QString> text = std::nullopt;
    std::optional<QList<ChatAttachment>> attachments = std::nullopt;
    std::optional<Json> card = std::nullopt; // a null value counts as unset
    std::optional<MessageStatus> status = std::nullopt;
    std::optional<RetryInput> retryInput = std::nullopt;
    std::optional<bool> animateIn = std::nullopt;
    std::optional<bool> typewriter = std::nullopt;
    std::optional<QString> executionTraceId = std::nullopt;
    std::optional<int> credit = std::nullopt;
};

// One entry of a conversation, a value: a change builds a new record that takes
// the old one's place. The step content (thinking, tool calls, observation)
// is shared with every copy.
struct ChatMessage
{
    ChatMessage(QString id, ChatMessageType type, DateTime timestamp, MessageStatus status);

    QString id;
    ChatMessageType type;
    std::optional<QString> text;
    QList<ChatAttachment> attachments;
    std::optional<Json> card; // one card map, or the answer's list of card maps
    DateTime timestamp;
    MessageStatus status;
    std::optional<RetryInput> retryInput;
    std::optional<double> confidence;
    bool forceManual = false;
    ThinkingStatePtr thinking;
    QList<ToolCallPtr> toolCalls;
    ObservationEntryPtr observation;
    std::optional<int> iteration;
    bool animateIn = false;
    bool typewriter = false;
    std::optional<QString> executionTraceId;
    std::optional<int> credit;
    std::optional<int> subGoalIndex;

    // Cannot clear a field: clearing is building a new message.
    [[nodiscard]] ChatMessage copyWith(const ChatMessageChanges &changes) const;
    [[nodiscard]] bool isUserMessage() const;
    [[nodiscard]] bool canRetry() const;
};

[[nodiscard]] bool isUserMessageType(ChatMessageType type);

// Replaces the first message with the same id by a copy of itself taking text,
// card, trace id and credit from `message` where it has them, and animateIn and
// typewriter always. False (nothing changed) when no message has the id.
bool replaceById(QList<ChatMessage> &messages, const ChatMessage &message);

// Ids of messages made on this device, on DateTime's clock (tests freeze it).
class MessageIds
{
public:
    [[nodiscard]] static qint64 nowMicros();
    [[nodiscard]] static qint64 nowMillis();
    // prefix + microseconds ("temp_", "done_", "card_", …).
    [[nodiscard]] static QString micros(const QString &prefix);
    // prefix + milliseconds ("decomp_fallback_", …).
    [[nodiscard]] static QString millis(const QString &prefix);
    // Step messages ("_think_", "_tool_", "_obs_"): milliseconds, "_" and a
    // number that only grows, since several steps fold in one millisecond and
    // a replacement must find its own message.
    [[nodiscard]] static QString step(const QString &prefix);
};

} // namespace corvana
