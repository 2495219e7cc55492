#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

class Clickable;
class DeepThinkingBlock;
class MessageBubble;
class MessageListRowHost;
struct MessageBubbleInputs;

// One entry of the conversation: a message as a bubble, or a run of process
// messages (thinking, tool calls, results) as deep-thinking blocks.
struct MessageListItem
{
    enum class Kind { single, timeline };
    Kind kind = Kind::single;
    QList<ChatMessage> messages;
};

// A row of the list: a day separator (its label) or an item.
struct MessageListRow
{
    QString dayLabel; // set for a separator
    std::optional<MessageListItem> item;
    [[nodiscard]] bool isSeparator() const { return !item.has_value(); }
    // Stable over updates: the first message's id, or the separator's day and following id.
    [[nodiscard]] QString key() const;
};

[[nodiscard]] QList<MessageListItem> buildMessageListItems(const QList<ChatMessage> &messages);
// "今天", "昨天", else "3月5日"; days are calendar days of the device's zone.
[[nodiscard]] QString messageDayLabel(const QDate &day, const QDate &today);
[[nodiscard]] QList<MessageListRow> buildMessageListRows(const QList<MessageListItem> &items, const QDate &today);
// A timeline's messages by iteration (none or below 1 counts as 1), ascending.
[[nodiscard]] QMap<int, QList<ChatMessage>> messagesByIteration(const QList<MessageListItem> &items, int index);
[[nodiscard]] QMap<int, QList<ChatMessage>> messagesByIteration(const QList<ChatMessage> &messages);
// Whether row `index` shows the reply footer: only the last agent output before the next user turn does.
[[nodiscard]] bool messageRowShowsActions(const QList<MessageListRow> &rows, int index);
// The widest a bubble may be in a list `width` wide: 0.9 × (W − 48) within
// [200, W − 48], the upper bound winning below 248 and never below 0; 280 without a width.
[[nodiscard]] double bubbleMaxWidth(double width);
// The empty conversation's questions for a partner kind ("general" otherwise).
[[nodiscard]] QStringList suggestedQuestions(const std::optional<QString> &partnerKind);

struct MessageListInputs
{
    QList<ChatMessage> messages;
    std::optional<QString> statusText;
    std::optional<QString> greeting;
    std::optional<QString> partnerKind;
    bool running = false;
    std::function<void(const QString &planId, const Json &values)> confirm;
    std::function<void(const QString &planId, const Json &values)> modify;
    std::function<void(const QString &planId)> cancel;
    std::function<void(const QString &text)> sendText;
    std::function<void(const QString &text)> fillComposer;
    std::function<void(const QString &messageId)> removeMessage;
    std::function<void(const QString &messageId, const Json &card)> retry;
    std::function<void(const ChatMessage &message)> resend;
    std::function<void(const QString &target)> openTarget;
};

// The scrolling conversation. Rows are keyed by their first message's id and
// updated in place (a streamed delta reaches one row); a row's widgets are
// made only once it comes near the viewport. While the user stays at the end
// the view follows, a new question is brought to the top with room below it
// for the answer, and a reader who scrolled up is left alone.
class MessageList : public QWidget
{
    Q_OBJECT
public:
    enum class PendingScroll { none, contentEnd, userToTop };

    explicit MessageList(QWidget *parent = nullptr);
    ~MessageList() override;

    void setInputs(MessageListInputs inputs);
    // Shown below the last message and the waiting row; the list owns it.
    void setTrailingView(QWidget *view);

    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] bool isEmptyForm() const { return m_emptyForm; }
    [[nodiscard]] const QList<MessageListRow> &rows() const { return m_rows; }
    [[nodiscard]] int rowCount() const { return m_rows.size(); }
    // The row's widget, null while it is not built (far from the viewport).
    [[nodiscard]] QWidget *rowContent(int index) const;
    [[nodiscard]] QWidget *rowHost(int index) const;
    [[nodiscard]] MessageBubble *bubbleAt(int index) const;
    [[nodiscard]] QList<DeepThinkingBlock *> blocksAt(int index) const;
    [[nodiscard]] QWidget *waitingRow() const { return m_waiting; }
    [[nodiscard]] bool waitingShowsDots() const { return m_waitingDots; }
    [[nodiscard]] MessageBubble *greetingBubble() const { return m_greeting; }
    [[nodiscard]] QList<Clickable *> questionChips() const { return m_chips; }
    [[nodiscard]] Clickable *endButton() const { return m_endButton; }
    [[nodiscard]] Clickable *topButton() const { return m_topButton; }

    [[nodiscard]] bool following() const { return m_following; }
    [[nodiscard]] double bottomSpace() const { return m_bottomSpace; }
    [[nodiscard]] PendingScroll pendingScroll() const { return m_pendingScroll; }
    [[nodiscard]] bool frameTaskPending() const { return m_frameTaskPending; }
    [[nodiscard]] bool selfScrolling() const { return m_selfScrolling; }
    void requestScroll(PendingScroll intent);
    // Row widgets made and rows updated since creation (tests, benchmark).
    [[nodiscard]] int rowsBuilt() const { return m_rowsBuilt; }
    [[nodiscard]] int rowsTouched() const { return m_rowsTouched; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void renderEmpty();
    void renderRows();
    void renderWaiting();
    void updateRow(MessageListRowHost *host, const MessageListRow &row, int index);
    QWidget *buildRowContent(const MessageListRow &row, int index);
    void buildNearViewport();
    // Where row `index` lies in the content, built or held by its spacer.
    [[nodiscard]] QRect rowBox(int index) const;
    // Builds row `index` in a host that takes its spacer's place; returns the row's widget.
    QWidget *buildRow(int index);
    // Keep a newly built row among the rows box's children and in the focus chain in row order.
    void stackInRowOrder(int index);
    void chainTabInRowOrder(int index);
    void syncContentSize();
    void viewportWidthChanged();
    [[nodiscard]] int viewportHeight() const;
    [[nodiscard]] double margin() const;
    void applyBottomSpace();
    void measureBottomSpace(bool retry, int attempt);
    void paintPending();
    void jumpToEnd(bool secondPass);
    void selfScroll(const std::function<void()> &action);
    void contentSizeChanged();
    void scrollPositionChanged();
    void userGesture(bool towardOlder);
    void placeButtons();
    void afterFrame(std::function<void()> task);
    [[nodiscard]] MessageBubbleInputs bubbleInputs(const ChatMessage &message, bool showActions) const;

    struct RenderedMessageKey
    {
        QString id;
        ChatMessageType type;
        DateTime timestamp;
    };

    MessageListInputs m_inputs;
    QList<MessageListItem> m_items;
    // What the last full grouping was made of: a delta that keeps these skips the regrouping.
    QList<RenderedMessageKey> m_renderedKeys;
    QList<int> m_rowOfMessage;
    QList<int> m_placeInRow;
    QDate m_renderedDay;
    QList<MessageListRow> m_rows;
    QList<QString> m_rowKeys;
    QList<QPointer<MessageListRowHost>> m_hosts; // null while a row is not built
    QHash<QString, QPointer<MessageListRowHost>> m_hostByKey;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_rowsBox = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_emptyBox = nullptr;
    QWidget *m_waiting = nullptr;
    QString m_waitingText;
    bool m_waitingDots = false;
    QPointer<QWidget> m_trailing;
    MessageBubble *m_greeting = nullptr;
    QList<Clickable *> m_chips;
    Clickable *m_endButton = nullptr;
    Clickable *m_topButton = nullptr;
    bool m_emptyForm = true;
    bool m_started = false;
    std::optional<QString> m_lastStatus;

    bool m_showEnd = false;
    bool m_showTop = false;
    bool m_following = true;
    int m_lastCount = 0;
    int m_lastTextLength = 0;
    bool m_frameTaskPending = false;
    PendingScroll m_pendingScroll = PendingScroll::none;
    bool m_selfScrolling = false;
    int m_selfScrollFrames = 0;
    bool m_selfScrollLoop = false;
    double m_bottomSpace = 0;
    bool m_bottomSpaceSet = false;
    bool m_building = false;
    bool m_jumpExpected = true;
    int m_rowsBuilt = 0;
    int m_rowsTouched = 0;
};

} // namespace corvana
