#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class MessageCardView;
class ReplyFooter;
class StreamingMarkdown;
class StyledLabel;
struct MarkdownStyleSheet;

// "09:05": the local hour and minute, two digits each.
[[nodiscard]] QString formatHourMinute(const DateTime &at);
// The answer's markdown sizes (headings of levels 2 and 3 set apart).
[[nodiscard]] MarkdownStyleSheet answerMarkdownStyleSheet();

// What the list hands one bubble at each update.
struct MessageBubbleInputs
{
    ChatMessage message{QString(), ChatMessageType::agentText, DateTime(), MessageStatus::sent};
    double maxWidth = 280;
    bool running = false;
    std::function<void(const QString &planId, const Json &values)> confirm;
    std::function<void(const QString &planId)> cancel;
    std::function<void(const QString &text)> sendText;
    std::function<void()> dismiss;
    std::function<void(const QString &category)> errorCardChoice;
    std::function<void()> retry; // set only while the message can be resent
    std::function<void(const QString &target)> openTarget;
    bool showActions = false;
};

// One image of a bubble: decoded once per path at 400 wide off the UI
// thread, shown fitted in 200 × 140; an unreadable file turns into the
// file chip with the broken-image glyph.
class BubbleImage : public QWidget
{
    Q_OBJECT
public:
    BubbleImage(const ChatAttachment &attachment, bool userSide, QWidget *parent = nullptr);
    [[nodiscard]] bool isLoaded() const { return !m_image.isNull(); }
    [[nodiscard]] bool isBroken() const { return m_broken; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void take(const QImage &image);

    ChatAttachment m_attachment;
    bool m_userSide;
    QImage m_image;
    bool m_broken = false;
    QFutureWatcher<QImage> m_watcher;
};

// One conversation message: the user's turn on the right on the accent fill,
// an answer as markdown on the left, a notice centred, a card through the card
// hosts. A later set of inputs for the same message updates in place: a text
// delta reaches the markdown only.
class MessageBubble : public QWidget
{
    Q_OBJECT
public:
    enum class Form { user, answer, card, notice };

    explicit MessageBubble(MessageBubbleInputs inputs, QWidget *parent = nullptr);

    void setInputs(MessageBubbleInputs inputs);
    [[nodiscard]] const MessageBubbleInputs &inputs() const { return m_inputs; }
    [[nodiscard]] Form form() const { return m_form; }
    [[nodiscard]] static Form formOf(const ChatMessage &message);

    // The parts as shown (null when the form has none).
    [[nodiscard]] StyledLabel *skillTag() const { return m_skillTag; }
    [[nodiscard]] QLabel *textLabel() const { return m_text; }
    [[nodiscard]] StreamingMarkdown *markdown() const { return m_markdown; }
    [[nodiscard]] QWidget *badge() const { return m_badge; }
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] StyledLabel *timeLabel() const { return m_time; }
    [[nodiscard]] BusyRing *sendingRing() const { return m_ring; }
    [[nodiscard]] QWidget *errorIcon() const { return m_errorIcon; }
    [[nodiscard]] QWidget *userFill() const { return m_fill; }
    [[nodiscard]] QWidget *notice() const { return m_notice; }
    [[nodiscard]] QWidget *card() const { return m_card; }
    [[nodiscard]] ReplyFooter *footer() const { return m_footer; }
    [[nodiscard]] QList<QWidget *> fileChips() const { return m_chips; }
    [[nodiscard]] QList<BubbleImage *> images() const { return m_images; }
    // Rebuilds since creation (a text delta that only updates the markdown counts none).
    [[nodiscard]] int buildCount() const { return m_builds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildUser(QVBoxLayout *column);
    void buildAnswer(QVBoxLayout *column);
    void addAttachments(QVBoxLayout *column, bool userSide);
    [[nodiscard]] bool onlyTextChanged(const ChatMessage &next) const;
    void applyMaxWidth();

    MessageBubbleInputs m_inputs;
    Form m_form = Form::answer;
    QWidget *m_body = nullptr;
    QWidget *m_answer = nullptr;
    StyledLabel *m_skillTag = nullptr;
    QLabel *m_text = nullptr;
    StreamingMarkdown *m_markdown = nullptr;
    QWidget *m_badge = nullptr;
    StyledLabel *m_badgeLabel = nullptr;
    StyledLabel *m_time = nullptr;
    BusyRing *m_ring = nullptr;
    QWidget *m_errorIcon = nullptr;
    QWidget *m_fill = nullptr;
    QWidget *m_notice = nullptr;
    QWidget *m_card = nullptr;
    MessageCardView *m_cardView = nullptr;
    ReplyFooter *m_footer = nullptr;
    QList<QWidget *> m_chips;
    QList<BubbleImage *> m_images;
    int m_builds = 0;
};

// The strip below the list that holds the pending confirmation.
class ConfirmBarFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ConfirmBarFrame(QWidget *parent = nullptr);
    // Takes the content (null empties and hides the bar).
    void setContent(QWidget *content);
    [[nodiscard]] QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
};

} // namespace corvana
