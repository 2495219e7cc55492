/*
 * Converts the message enums to and from their names, and implements the conversation's data:
 * ChatMessage as a plain value, and the step objects its copies share through pointers. A message
 * changes by being copied with some fields replaced, while a step object changes in place and
 * tells its listeners by signal. The step setters store the new state before they emit, so a
 * listener reads current values, and they do nothing once the object is disposed. Message ids come
 * from the clock, with a process-wide counter added for step messages.
 */
#include "app/agent/workspace/session/chat_message.h"

#include <array>
#include <atomic>
#include <iterator>

namespace corvana {

namespace {

// Each name sits at the position of its enum value, from userText at 0 to card at 11. A new value
// needs its name at the same position here, and moving entries changes what stored indexes mean.
// The tables below follow the same rule.
constexpr std::array kChatMessageTypeNames = {
    u"userText",        u"userImage", u"userDocument", u"agentText",     u"agentThinking", u"agentToolCall",
    u"agentToolResult", u"brief",     u"plan",         u"actionRequest", u"system",        u"card",
};
constexpr std::array kAttachmentTypeNames = {u"image", u"document", u"spreadsheet"};
constexpr std::array kProcessStateNames = {u"running", u"success", u"failed"};
constexpr std::array kToolCallStatusNames = {u"running", u"success", u"failed", u"degraded", u"timeout"};
constexpr std::array kSubGoalItemStatusNames = {u"pending", u"running", u"done", u"failed"};
constexpr std::array kMessageStatusNames = {u"sending", u"sent", u"error"};

// `index` must lie inside the table; the callers pass the number of an enum value.
template<typename Names>
QString chatEnumName(const Names &names, int index)
{
    return QString::fromUtf16(names[std::size_t(index)]);
}

// The match is exact and case-sensitive: "agentText" gives the value at position 3, "AgentText"
// gives nothing.
template<typename Enum, typename Names>
std::optional<Enum> chatEnumFromName(const Names &names, QStringView name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QStringView(names[i]))
            return Enum(int(i));
    return std::nullopt;
}

template<typename Enum, typename Names>
std::optional<Enum> chatEnumFromIndex(const Names &names, qint64 index)
{
    // Compared in 64 bits before the cast to int. An index of 4294967296 from a stored file is
    // refused here, where narrowing first would turn it into 0.
    if (index < 0 || index >= qint64(names.size()))
        return std::nullopt;
    return Enum(int(index));
}

// Joins the two parts with a point, as in "AttachmentType.image".
QString chatEnumText(const char16_t *enumName, const QString &valueName)
{
    return QString::fromUtf16(enumName) + u'.' + valueName;
}

// Step ids: grows for the whole process, so no two steps ever share an id.
std::atomic<quint64> g_stepIdSequence{0};

} // namespace

// Reads the same table as chatMessageTypeFromName(), so a name written to the history leads back
// to the same value.
QString valueName(ChatMessageType value) { return chatEnumName(kChatMessageTypeNames, int(value)); }
QString valueName(AttachmentType value) { return chatEnumName(kAttachmentTypeNames, int(value)); }

QString enumText(ChatMessageType value) { return chatEnumText(u"ChatMessageType", valueName(value)); }
QString enumText(MessageStatus value)
{
    return chatEnumText(u"MessageStatus", chatEnumName(kMessageStatusNames, int(value)));
}
QString enumText(AttachmentType value) { return chatEnumText(u"AttachmentType", valueName(value)); }
QString enumText(ProcessState value)
{
    return chatEnumText(u"ProcessState", chatEnumName(kProcessStateNames, int(value)));
}
QString enumText(ToolCallStatus value)
{
    return chatEnumText(u"ToolCallStatus", chatEnumName(kToolCallStatusNames, int(value)));
}
// The enum has a single value, so the argument is not looked at; a second value would need a table
// like the others.
QString enumText(ObservationPhase) { return QStringLiteral("ObservationPhase.completed"); }
QString enumText(SubGoalItemStatus value)
{
    return chatEnumText(u"SubGoalItemStatus", chatEnumName(kSubGoalItemStatusNames, int(value)));
}

std::optional<ChatMessageType> chatMessageTypeFromName(QStringView name)
{
    return chatEnumFromName<ChatMessageType>(kChatMessageTypeNames, name);
}
std::optional<ChatMessageType> chatMessageTypeFromIndex(qint64 index)
{
    return chatEnumFromIndex<ChatMessageType>(kChatMessageTypeNames, index);
}
std::optional<AttachmentType> attachmentTypeFromName(QStringView name)
{
    return chatEnumFromName<AttachmentType>(kAttachmentTypeNames, name);
}
std::optional<AttachmentType> attachmentTypeFromIndex(qint64 index)
{
    return chatEnumFromIndex<AttachmentType>(kAttachmentTypeNames, index);
}

// Everything but running is final, including degraded and timeout. A value added to the enum
// counts as final unless it is excluded here.
bool isToolCallFinal(ToolCallStatus status) { return status != ToolCallStatus::running; }

// ---- ThinkingState ----

ThinkingState::ThinkingState(const QString &text)
    : m_text(text)
{
    // A state created without text has no start time until append() brings the first piece.
    if (!text.isEmpty())
        m_startedAt = DateTime::now();
}

void ThinkingState::append(const QString &text)
{
    if (m_disposed || text.isEmpty())
        return;
    if (!m_startedAt)
        m_startedAt = DateTime::now();
    m_text += text;
    // Listeners get the whole text so far, not the new piece: after "Hel" and "lo" the signal
    // carries "Hello".
    Q_EMIT textChanged(m_text);
    Q_EMIT changed();
}

// Emits at most once, since m_done never goes back to false. A step that ends without any text
// gets an end time but no start time.
void ThinkingState::markDone()
{
    if (m_disposed || m_done)
        return;
    m_done = true;
    if (!m_endedAt)
        m_endedAt = DateTime::now();
    Q_EMIT doneChanged(true);
    Q_EMIT changed();
}

// ---- ToolCall ----

ToolCall::ToolCall(const QString &name, std::optional<Json> args)
    : m_name(name)
    , m_args(std::move(args))
    , m_startedAt(DateTime::now())
{
}

void ToolCall::setStatus(ToolCallStatus status)
{
    if (m_disposed)
        return;
    // Stamped before the signals go out, so a listener that reacts to a final status can already
    // read endedAt. The first final status fixes the time: going from success to failed later
    // keeps it.
    if (isToolCallFinal(status) && !m_endedAt)
        m_endedAt = DateTime::now();
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
    Q_EMIT changed();
}

// An unset result differs from an empty text, so passing nothing clears an earlier result and is
// announced as a change.
void ToolCall::setResult(const std::optional<QString> &result)
{
    if (m_disposed || result == m_result)
        return;
    m_result = result;
    Q_EMIT resultChanged();
    Q_EMIT changed();
}

// ---- ObservationEntry ----

ObservationEntry::ObservationEntry(const QString &summary, ObservationPhase phase, std::optional<QString> content)
    : m_summary(summary)
    , m_phase(phase)
    , m_content(std::move(content))
{
}

// Setting the same summary again emits nothing, which spares the listeners a needless update.
void ObservationEntry::setSummary(const QString &summary)
{
    if (m_disposed || summary == m_summary)
        return;
    m_summary = summary;
    Q_EMIT summaryChanged(summary);
    Q_EMIT changed();
}

void ObservationEntry::setPhase(ObservationPhase phase)
{
    if (m_disposed || phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
    Q_EMIT changed();
}

// ---- SubGoalItem ----

SubGoalItem::SubGoalItem(int index, SubGoalItemStatus status)
    : m_index(index)
    , m_status(status)
{
}

// Any status may follow any other; the order pending, running, done is up to the caller. No start
// time is set here, that is setStartedAt().
void SubGoalItem::setStatus(SubGoalItemStatus status)
{
    if (m_disposed || status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
    Q_EMIT changed();
}

// There is no comparison with the old time, so each call emits, and only the general signal, since
// the start time has none of its own.
void SubGoalItem::setStartedAt(const DateTime &at)
{
    if (m_disposed)
        return;
    m_startedAt = at;
    Q_EMIT changed();
}

// ---- ChatMessage ----

ChatMessage::ChatMessage(QString id, ChatMessageType type, DateTime timestamp, MessageStatus status)
    : id(std::move(id))
    , type(type)
    , timestamp(timestamp)
    , status(status)
{
}

// Starts from a full copy, so fields that ChatMessageChanges does not name, such as id, type and
// timestamp, carry over. The step objects are copied as pointers: old and new message show the
// same thinking and tool calls. An empty text counts as set and replaces the old one.
ChatMessage ChatMessage::copyWith(const ChatMessageChanges &changes) const
{
    ChatMessage out = *this;
    if (changes.text)
        out.text = changes.text;
    if (changes.attachments)
        out.attachments = *changes.attachments;
    // A JSON null is a set optional, so it needs its own test to keep it from overwriting an
    // existing card.
    if (changes.card && !changes.card->is_null())
        out.card = changes.card;
    if (changes.status)
        out.status = *changes.status;
    if (changes.retryInput)
        out.retryInput = changes.retryInput;
    if (changes.animateIn)
        out.animateIn = *changes.animateIn;
    if (changes.typewriter)
        out.typewriter = *changes.typewriter;
    if (changes.executionTraceId)
        out.executionTraceId = changes.executionTraceId;
    if (changes.credit)
        out.credit = changes.credit;
    return out;
}

bool isUserMessageType(ChatMessageType type)
{
    return type == ChatMessageType::userText || type == ChatMessageType::userImage
        || type == ChatMessageType::userDocument;
}

bool ChatMessage::isUserMessage() const { return isUserMessageType(type); }

// The retry input must be there as well, because it holds the text and attachments to send again.
bool ChatMessage::canRetry() const
{
    return isUserMessage() && status == MessageStatus::error && retryInput.has_value();
}

bool replaceById(QList<ChatMessage> &messages, const ChatMessage &message)
{
    for (ChatMessage &old : messages) {
        if (old.id != message.id)
            continue;
        // Attachments, status, retry input and step content are left unset here, so the old
        // message keeps its own. The two flags are plain bools without an unset state and
        // therefore always carry over.
        ChatMessageChanges changes;
        changes.text = message.text;
        changes.card = message.card;
        changes.executionTraceId = message.executionTraceId;
        changes.credit = message.credit;
        changes.animateIn = message.animateIn;
        changes.typewriter = message.typewriter;
        old = old.copyWith(changes);
        return true;
    }
    return false;
}

// ---- MessageIds ----

qint64 MessageIds::nowMicros() { return DateTime::now().microsecondsSinceEpoch(); }
qint64 MessageIds::nowMillis() { return DateTime::now().millisecondsSinceEpoch(); }

// Two calls with one prefix in the same microsecond give the same id; step() is the variant that
// rules this out.
QString MessageIds::micros(const QString &prefix) { return prefix + QString::number(nowMicros()); }
QString MessageIds::millis(const QString &prefix) { return prefix + QString::number(nowMillis()); }

QString MessageIds::step(const QString &prefix)
{
    // The atomic increment gives each call its own number, also across threads. The first call
    // with "_think_" at millisecond 1700000000000 yields "_think_1700000000000_1". The counter
    // starts again with each process, so the time part is what tells runs apart.
    const quint64 sequence = ++g_stepIdSequence;
    return prefix + QString::number(nowMillis()) + u'_' + QString::number(sequence);
}

} // namespace corvana

#include "moc_chat_message.cpp"
