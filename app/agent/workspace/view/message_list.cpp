#include "app/agent/workspace/view/message_list.h"

#include "app/agent/workspace/view/conversation_frame.h"
#include "app/agent/workspace/view/deep_thinking_block.h"
#include "app/agent/workspace/view/indicators.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvana {

namespace {

constexpr int kListPadding = 12;
constexpr int kEstimatedRowHeight = 80;
constexpr int kListFollowWithin = 80;
constexpr int kEndButtonAfter = 120;
constexpr int kTopButtonAfter = 300;

bool isTimelineMessage(const ChatMessage &m)
{
    return m.type == ChatMessageType::agentThinking || m.type == ChatMessageType::agentToolCall
        || m.type == ChatMessageType::agentToolResult;
}

bool isAgentOutputMessage(const ChatMessage &m)
{
    if (m.type == ChatMessageType::agentText || isTimelineMessage(m))
        return true;
    if (m.type != ChatMessageType::card)
        return false;
    const QString type = m.card && m.card->is_object() ? json::stringAt(*m.card, "type").value_or(QString()) : QString();
    return type != QStringLiteral("plan_confirm") && type != QStringLiteral("clarify");
}

int messageTextLength(const QList<ChatMessage> &messages)
{
    return messages.isEmpty() ? 0 : int(messages.last().text.value_or(QString()).size());
}

// Whether two records of a message would show the same.
bool sameShownMessage(const ChatMessage &a, const ChatMessage &b)
{
    return a.id == b.id && a.type == b.type && a.text == b.text && a.status == b.status
        && a.attachments == b.attachments && a.card == b.card && a.confidence == b.confidence
        && a.forceManual == b.forceManual && a.typewriter == b.typewriter && a.timestamp == b.timestamp
        && a.retryInput == b.retryInput && a.thinking == b.thinking && a.toolCalls == b.toolCalls
        && a.observation == b.observation && a.iteration == b.iteration;
}

bool sameShownMessages(const QList<ChatMessage> &a, const QList<ChatMessage> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameShownMessage(a[i], b[i]))
            return false;
    return true;
}

// The scrolled content, filled with the card the list sits on. Being opaque
// lets a scroll move the pixels already drawn and paint only the strip that
// came into view; a see-through content would have everything in view, and
// what lies behind it, painted again at each step of following the stream.
class ListBackdrop : public QWidget
{
public:
    explicit ListBackdrop(QWidget *parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Growing at the bottom paints only the new strip.
        setAttribute(Qt::WA_StaticContents);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), AppPalette::of(this).surfaceRaised);
    }
};

// A small round button over the list, filled with a thin border.
class ListJumpButton : public Clickable
{
public:
    ListJumpButton(Glyph glyph, std::function<void()> action, QWidget *parent)
        : Clickable(std::move(action), parent), m_glyph(glyph)
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(palette.shadow, 0.25));
        p.drawEllipse(QRectF(3, 4, 30, 30));
        p.setPen(QPen(palette.border, 1));
        p.setBrush(isHovered() ? palette.surfaceHover : palette.surfaceRaised);
        p.drawEllipse(QRectF(2.5, 2.5, 30, 30));
        paintGlyph(p, m_glyph, QRectF(8, 8, 20, 20), palette.textPrimary);
    }

private:
    Glyph m_glyph;
};

// A suggested question: sparkle and text in the accent colour, a faint accent rim.
class QuestionChip : public Clickable
{
public:
    QuestionChip(const QString &text, std::function<void()> action, QWidget *parent)
        : Clickable(std::move(action), parent), m_text(text)
    {
        setObjectName(QStringLiteral("message_list_question"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics(textStyle(13, 400, QColor()).font);
        return {12 + 14 + 6 + metrics.horizontalAdvance(m_text) + 14, 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        p.setPen(QPen(withAlpha(palette.accent, 0.3), 1));
        p.setBrush(isHovered() ? withAlpha(palette.accent, 0.08) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        paintGlyph(p, Glyph::sparkle, QRectF(12, (height() - 14) / 2.0, 14, 14), palette.accent);
        const TextStyle style = textStyle(13, 400, palette.accent);
        p.setFont(style.font);
        p.setPen(palette.accent);
        p.drawText(QRect(32, 0, width() - 32 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

// Chips in rows that wrap, 8 apart both ways.
class QuestionChipFlow : public QWidget
{
public:
    explicit QuestionChipFlow(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void addChip(QWidget *chip)
    {
        chip->setParent(this);
        m_chips.append(chip);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
    [[nodiscard]] QSize sizeHint() const override
    {
        int w = 0;
        for (QWidget *chip : m_chips)
            w += chip->sizeHint().width() + 8;
        w = qMax(0, w - 8);
        return {w, place(width() > 0 ? width() : w, false)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        place(width(), true);
        // Wrapped into more lines than the layout gave room for: ask again.
        if (place(width(), false) != height())
            updateGeometry();
    }

private:
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        for (QWidget *chip : m_chips) {
            const QSize hint = chip->sizeHint();
            const int w = qMin(hint.width(), qMax(1, width));
            if (x > 0 && x + w > width) {
                x = 0;
                y += hint.height() + 8;
            }
            if (apply)
                chip->setGeometry(x, y, w, hint.height());
            x += w + 8;
        }
        return m_chips.isEmpty() ? 0 : y + 32;
    }

    QList<QWidget *> m_chips;
};

// The rule-label-rule line between days.
QWidget *makeDaySeparator(const QString &label, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("message_list_day"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    auto rule = [row] {
        auto *r = new ConversationFrame(
            [](QPainter &p, const AppPalette &palette, const QRectF &rect) {
                p.fillRect(QRectF(rect.left(), rect.center().y(), rect.width(), 1), palette.border);
            },
            row);
        r->setMinimumHeight(9);
        return r;
    };
    line->addWidget(rule(), 1);
    auto *text = new StyledLabel(label, [](const AppPalette &p) { return textStyle(11, 500, p.textTertiary); }, row);
    text->setObjectName(QStringLiteral("message_list_day_label"));
    line->addWidget(text);
    line->addWidget(rule(), 1);
    return row;
}

} // namespace

// A row of the list: the place the row takes, holding its widgets once built.
class MessageListRowHost : public QWidget
{
public:
    MessageListRowHost(QString key, QWidget *parent) : QWidget(parent), m_key(std::move(key))
    {
        // Paints nothing itself: a row growing with the stream repaints only what it gained.
        setAttribute(Qt::WA_StaticContents);
    }
    [[nodiscard]] const QString &key() const { return m_key; }
    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] bool isBuilt() const { return m_content != nullptr; }
    void setContent(QWidget *content)
    {
        m_content = content;
        // Shown before the content goes in, so the content shows through the
        // layout's queued call, as in a row shown from the start.
        show();
        if (!m_layout) {
            m_layout = new QVBoxLayout(this);
            m_layout->setContentsMargins(0, 0, 0, 0);
        }
        // Counted at its height while the build passes run: the layout shows a
        // new child only through a queued call.
        QSizePolicy policy = content->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        content->setSizePolicy(policy);
        m_layout->addWidget(content);
    }

    QList<ChatMessage> shownMessages;
    bool shownActions = false;
    MessageBubble *bubble = nullptr;
    QWidget *blocksBox = nullptr;
    QMap<int, QPointer<DeepThinkingBlock>> blocks;
    FadeSlideIn *fade = nullptr;

private:
    QString m_key;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// ---- pure parts ----

QString MessageListRow::key() const
{
    if (item)
        return item->messages.first().id;
    return QStringLiteral("day:") + dayLabel;
}

QList<MessageListItem> buildMessageListItems(const QList<ChatMessage> &messages)
{
    QList<MessageListItem> items;
    items.reserve(messages.size());
    for (const ChatMessage &m : messages) {
        const auto kind = isTimelineMessage(m) ? MessageListItem::Kind::timeline : MessageListItem::Kind::single;
        if (kind == MessageListItem::Kind::timeline && !items.isEmpty() && items.last().kind == kind) {
            items.last().messages.append(m);
            continue;
        }
        // Copied once: a braced {m} copies each message, card and all, twice.
        items.append({kind, {}});
        items.last().messages.append(m);
    }
    return items;
}

QString messageDayLabel(const QDate &day, const QDate &today)
{
    if (day == today)
        return QStringLiteral("今天");
    // Calendar days: the day before a 23- or 25-hour day is still yesterday.
    if (day == today.addDays(-1))
        return QStringLiteral("昨天");
    return QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日");
}

QList<MessageListRow> buildMessageListRows(const QList<MessageListItem> &items, const QDate &today)
{
    QList<MessageListRow> rows;
    QDate previous;
    // The local day's span, so only a message outside it asks the time zone again.
    qint64 dayStartUs = 0;
    qint64 dayEndUs = 0;
    for (const MessageListItem &item : items) {
        const qint64 us = item.messages.first().timestamp.microsecondsSinceEpoch();
        QDate day = previous;
        if (rows.isEmpty() || us < dayStartUs || us >= dayEndUs) {
            day = item.messages.first().timestamp.toLocal().date();
            dayStartUs = day.startOfDay().toMSecsSinceEpoch() * 1000;
            dayEndUs = day.addDays(1).startOfDay().toMSecsSinceEpoch() * 1000;
        }
        if (rows.isEmpty() || day != previous) {
            MessageListRow separator;
            separator.dayLabel = messageDayLabel(day, today);
            rows.append(separator);
        }
        previous = day;
        MessageListRow row;
        row.item = item;
        rows.append(row);
    }
    return rows;
}

QMap<int, QList<ChatMessage>> messagesByIteration(const QList<ChatMessage> &messages)
{
    QMap<int, QList<ChatMessage>> groups;
    for (const ChatMessage &m : messages)
        groups[qMax(1, m.iteration.value_or(1))].append(m);
    return groups;
}

QMap<int, QList<ChatMessage>> messagesByIteration(const QList<MessageListItem> &items, int index)
{
    return messagesByIteration(items.value(index).messages);
}

bool messageRowShowsActions(const QList<MessageListRow> &rows, int index)
{
    for (int i = index + 1; i < rows.size(); ++i) {
        if (rows[i].isSeparator())
            continue;
        const MessageListItem &next = *rows[i].item;
        if (next.kind == MessageListItem::Kind::timeline)
            return false;
        return !isAgentOutputMessage(next.messages.first());
    }
    return true;
}

double bubbleMaxWidth(double width)
{
    if (width <= 0)
        return 280;
    const double upper = qMax(0.0, width - 48);
    const double wanted = 0.9 * (width - 48);
    // Below 248 the lower bound 200 would pass the upper one: the upper one wins.
    return qMin(upper, qMax(200.0, wanted));
}

QStringList suggestedQuestions(const std::optional<QString> &partnerKind)
{
    const QString kind = partnerKind.value_or(QString());
    if (kind == QStringLiteral("client_analyst"))
        return {QStringLiteral("客户阶段分布怎样？"), QStringLiteral("哪些客户需要重点关注？"),
                QStringLiteral("帮我做一次客户盘点")};
    if (kind == QStringLiteral("followup_coach"))
        return {QStringLiteral("最近跟进有什么问题？"), QStringLiteral("帮我规划下周跟进"),
                QStringLiteral("哪些客户好久没跟了？")};
    if (kind == QStringLiteral("data_insight"))
        return {QStringLiteral("销售漏斗数据怎样？"), QStringLiteral("本月趋势如何？"),
                QStringLiteral("帮我做一份数据简报")};
    return {QStringLiteral("帮我查一下客户情况"), QStringLiteral("今日简报"), QStringLiteral("有哪些待确认的数据？")};
}

// ---- list ----

MessageList::MessageList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("message_list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    m_content = new ListBackdrop;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    m_contentLayout->setSpacing(0);
    m_rowsBox = new QWidget(m_content);
    m_rowsBox->setAttribute(Qt::WA_StaticContents);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    m_contentLayout->addWidget(m_rowsBox);
    m_emptyBox = new QWidget(m_content);
    new QVBoxLayout(m_emptyBox);
    m_emptyBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->addWidget(m_emptyBox);
    m_contentLayout->addStretch(1);
    m_scroll->setWidget(m_content);
    // The area turns the palette fill on; the backdrop paints the card's colour itself.
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->verticalScrollBar()->installEventFilter(this);

    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        scrollPositionChanged();
        buildNearViewport();
    });
    connect(bar, &QScrollBar::rangeChanged, this, &MessageList::scrollPositionChanged);
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        if (action == QAbstractSlider::SliderNoAction)
            return;
        userGesture(bar->sliderPosition() < bar->value());
    });

    m_endButton = new ListJumpButton(Glyph::arrowDown, [this] {
        m_following = true;
        requestScroll(PendingScroll::contentEnd);
    }, m_content);
    m_endButton->setObjectName(QStringLiteral("message_list_end_button"));
    m_topButton = new ListJumpButton(Glyph::arrowUp, [this] {
        selfScroll([this] {
            auto *animation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
            animation->setDuration(250);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->setEndValue(0);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }, m_content);
    m_topButton->setObjectName(QStringLiteral("message_list_top_button"));
    m_endButton->hide();
    m_topButton->hide();
    render();
}

MessageList::~MessageList() = default;

void MessageList::afterFrame(std::function<void()> task)
{
    QTimer::singleShot(0, this, [this, task = std::move(task)] {
        if (isVisible())
            task();
    });
}

int MessageList::viewportHeight() const
{
    return m_scroll->viewport()->height();
}

double MessageList::margin() const
{
    return std::max(800.0, 300.0 + m_bottomSpace);
}

QWidget *MessageList::rowHost(int index) const
{
    return m_hosts.value(index).data();
}

QWidget *MessageList::rowContent(int index) const
{
    const MessageListRowHost *host = m_hosts.value(index).data();
    return host ? host->content() : nullptr;
}

MessageBubble *MessageList::bubbleAt(int index) const
{
    const MessageListRowHost *host = m_hosts.value(index).data();
    return host ? host->bubble : nullptr;
}

QList<DeepThinkingBlock *> MessageList::blocksAt(int index) const
{
    QList<DeepThinkingBlock *> blocks;
    if (const MessageListRowHost *host = m_hosts.value(index).data())
        for (const auto &block : host->blocks)
            if (block)
                blocks.append(block.data());
    return blocks;
}

void MessageList::setTrailingView(QWidget *view)
{
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = view;
    if (view) {
        view->setParent(m_rowsBox);
        m_rowsLayout->addWidget(view);
    }
    syncContentSize();
}

void MessageList::setInputs(MessageListInputs inputs)
{
    const std::optional<QString> previousStatus = m_inputs.statusText;
    m_inputs = std::move(inputs);
    const int count = int(m_inputs.messages.size());
    const int textLength = messageTextLength(m_inputs.messages);
    if (!m_started) {
        m_lastCount = count;
        m_lastTextLength = textLength;
        m_lastStatus = m_inputs.statusText;
        render();
        return;
    }
    if (count == 0) {
        m_bottomSpaceSet = false;
        m_bottomSpace = 0;
        m_lastCount = 0;
        m_lastTextLength = 0;
        m_following = true;
    } else if (count < m_lastCount) {
        m_lastCount = count;
        m_lastTextLength = textLength;
        m_following = true;
        requestScroll(PendingScroll::contentEnd);
    } else {
        if (count == m_lastCount + 1 && m_inputs.messages.last().isUserMessage()) {
            m_following = true;
            requestScroll(PendingScroll::userToTop);
        } else if ((count > m_lastCount || (count == m_lastCount && textLength > m_lastTextLength)) && m_following) {
            requestScroll(PendingScroll::contentEnd);
        }
        m_lastCount = count;
        m_lastTextLength = textLength;
    }
    render();
    if (m_following && m_inputs.statusText != previousStatus)
        requestScroll(PendingScroll::contentEnd);
}

void MessageList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) {
        // A jump asked for while hidden (a conversation loaded behind the
        // loading ring) waited for this: its frame task found nothing shown.
        if (m_pendingScroll != PendingScroll::none)
            requestScroll(PendingScroll::none);
        return;
    }
    m_started = true;
    m_lastCount = int(m_inputs.messages.size());
    m_lastTextLength = messageTextLength(m_inputs.messages);
    if (!m_inputs.messages.isEmpty())
        afterFrame([this] { requestScroll(PendingScroll::contentEnd); });
}

void MessageList::render()
{
    const bool empty = m_inputs.messages.isEmpty() && !m_inputs.statusText;
    if (empty != m_emptyForm || empty) {
        m_emptyForm = empty;
        m_rowsBox->setVisible(!empty);
        m_emptyBox->setVisible(empty);
    }
    if (empty) {
        renderEmpty();
        m_endButton->hide();
        m_topButton->hide();
        syncContentSize();
        return;
    }
    renderRows();
}

void MessageList::renderEmpty()
{
    // Built again only when what it shows changed.
    const QString greeting = m_inputs.greeting.value_or(QString()).trimmed();
    const QStringList questions = suggestedQuestions(m_inputs.partnerKind);
    const QString signature = greeting + QChar(0x1f) + questions.join(QChar(0x1f))
        + QString::number(qRound(bubbleMaxWidth(width() - 2 * kListPadding)));
    if (m_emptyBox->property("signature").toString() == signature && m_emptyBox->layout()->count() > 0)
        return;
    m_emptyBox->setProperty("signature", signature);
    auto *column = static_cast<QVBoxLayout *>(m_emptyBox->layout());
    while (QLayoutItem *item = column->takeAt(0))
        delete item;
    // Later, not now: a chip's own tap may be what is running.
    for (QWidget *w : m_emptyBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    m_greeting = nullptr;
    m_chips.clear();
    const double maxWidth = bubbleMaxWidth(width() - 2 * kListPadding);
    if (!greeting.isEmpty()) {
        ChatMessage message(QStringLiteral("__greeting__"), ChatMessageType::agentText, DateTime::now(),
                            MessageStatus::sent);
        message.text = greeting;
        MessageBubbleInputs in;
        in.message = message;
        in.maxWidth = maxWidth;
        m_greeting = new MessageBubble(std::move(in), m_emptyBox);
        column->addWidget(m_greeting);
        column->addSpacing(16);
    }
    if (questions.isEmpty())
        return;
    auto *block = new QWidget(m_emptyBox);
    block->setMaximumWidth(qMax(0, qRound(maxWidth)));
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(12);
    auto *flow = new QuestionChipFlow(block);
    for (const QString &question : questions) {
        auto *chip = new QuestionChip(question, [this, question] {
            if (m_inputs.fillComposer)
                m_inputs.fillComposer(question);
        }, flow);
        flow->addChip(chip);
        m_chips.append(chip);
    }
    blockColumn->addWidget(flow);
    auto *note = new StyledLabel(
        QStringLiteral("Agent 可查询/记录客户与跟进、生成战报；删除等敏感操作需你在确认卡上手动批准"),
        [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); }, block);
    note->setObjectName(QStringLiteral("message_list_sensitive_note"));
    note->setWordWrap(true);
    blockColumn->addWidget(note);
    // Centred by stretches, not by alignment: an aligned item loses its height for width.
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(block, 100);
    centre->addStretch(1);
    column->addLayout(centre);
}

MessageBubbleInputs MessageList::bubbleInputs(const ChatMessage &message, bool showActions) const
{
    MessageBubbleInputs in;
    in.message = message;
    in.maxWidth = bubbleMaxWidth(m_scroll->viewport()->width() - 2 * kListPadding);
    in.running = m_inputs.running;
    in.confirm = m_inputs.confirm;
    in.cancel = m_inputs.cancel;
    in.sendText = m_inputs.sendText;
    in.openTarget = m_inputs.openTarget;
    const QString id = message.id;
    const auto remove = m_inputs.removeMessage;
    in.dismiss = [remove, id] {
        if (remove)
            remove(id);
    };
    const auto retry = m_inputs.retry;
    const std::optional<Json> card = message.card;
    in.errorCardChoice = [retry, id, card](const QString &category) {
        // Only a card map can carry the chosen category back.
        if (!retry || !card || !card->is_object())
            return;
        Json copy = *card;
        copy["category"] = category.toStdString();
        retry(id, copy);
    };
    if (message.canRetry() && m_inputs.resend) {
        const auto resend = m_inputs.resend;
        in.retry = [resend, message] { resend(message); };
    }
    in.showActions = showActions;
    return in;
}

QWidget *MessageList::buildRowContent(const MessageListRow &row, int index)
{
    auto *host = m_hosts.value(index).data();
    ++m_rowsBuilt;
    if (row.isSeparator())
        return makeDaySeparator(row.dayLabel, host);
    const MessageListItem &item = *row.item;
    const bool animate = std::any_of(item.messages.begin(), item.messages.end(),
                                     [](const ChatMessage &m) { return m.animateIn; });
    QWidget *child = nullptr;
    if (item.kind == MessageListItem::Kind::single) {
        const bool actions = messageRowShowsActions(m_rows, index);
        host->bubble = new MessageBubble(bubbleInputs(item.messages.first(), actions));
        host->shownActions = actions;
        child = host->bubble;
    } else {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(2);
        const auto groups = messagesByIteration(item.messages);
        for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
            auto *block = new DeepThinkingBlock(it.key(), it.value(), box);
            host->blocks.insert(it.key(), block);
            column->addWidget(block);
        }
        host->blocksBox = box;
        child = box;
    }
    host->shownMessages = item.messages;
    FadeSlideInOptions options;
    options.animate = animate;
    options.key = item.messages.first().id;
    host->fade = new FadeSlideIn(child, options, host);
    return host->fade;
}

void MessageList::updateRow(MessageListRowHost *host, const MessageListRow &row, int index)
{
    if (row.isSeparator() || !host->isBuilt())
        return;
    const MessageListItem &item = *row.item;
    const bool actions = item.kind == MessageListItem::Kind::single && messageRowShowsActions(m_rows, index);
    if (sameShownMessages(host->shownMessages, item.messages) && actions == host->shownActions)
        return;
    ++m_rowsTouched;
    host->shownMessages = item.messages;
    host->shownActions = actions;
    if (host->bubble) {
        host->bubble->setInputs(bubbleInputs(item.messages.first(), actions));
        return;
    }
    if (!host->blocksBox)
        return;
    const auto groups = messagesByIteration(item.messages);
    auto *column = static_cast<QVBoxLayout *>(host->blocksBox->layout());
    QMap<int, QPointer<DeepThinkingBlock>> kept;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        DeepThinkingBlock *block = host->blocks.value(it.key()).data();
        if (block)
            block->setMessages(it.key(), it.value());
        else
            block = new DeepThinkingBlock(it.key(), it.value(), host->blocksBox);
        kept.insert(it.key(), block);
    }
    for (auto it = host->blocks.constBegin(); it != host->blocks.constEnd(); ++it)
        if (it.value() && !kept.contains(it.key()))
            delete it.value().data();
    // Ascending iterations, the blocks that stayed moved, not rebuilt.
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        column->removeWidget(it.value());
        column->addWidget(it.value());
        it.value()->show();
    }
    host->blocks = kept;
}

void MessageList::renderRows()
{
    if (!m_bottomSpaceSet && viewportHeight() > 0 && isVisible()) {
        m_bottomSpace = 0.85 * viewportHeight();
        m_bottomSpaceSet = true;
    }
    const QDate today = DateTime::now().toLocal().date();
    const QList<ChatMessage> &messages = m_inputs.messages;
    bool samePlaces = !m_rows.isEmpty() && today == m_renderedDay && messages.size() == m_renderedKeys.size();
    for (int i = 0; samePlaces && i < messages.size(); ++i) {
        const RenderedMessageKey &key = m_renderedKeys[i];
        samePlaces = key.id == messages[i].id && key.type == messages[i].type && key.timestamp == messages[i].timestamp;
    }
    if (samePlaces) {
        // A streamed delta: the same messages in the same places, so only the rows
        // whose messages changed are looked at, without regrouping 300 messages.
        int lastDirty = -1;
        QList<int> dirty;
        for (int i = 0; i < messages.size(); ++i) {
            const int row = m_rowOfMessage[i];
            ChatMessage &shown = m_rows[row].item->messages[m_placeInRow[i]];
            if (sameShownMessage(shown, messages[i]))
                continue;
            shown = messages[i];
            if (row != lastDirty)
                dirty.append(row);
            lastDirty = row;
        }
        for (int row : std::as_const(dirty))
            if (MessageListRowHost *host = m_hosts.value(row))
                updateRow(host, m_rows[row], row);
        renderWaiting();
        applyBottomSpace();
        syncContentSize();
        buildNearViewport();
        return;
    }
    m_items = buildMessageListItems(messages);
    m_rows = buildMessageListRows(m_items, today);
    m_renderedDay = today;
    m_renderedKeys.clear();
    m_rowOfMessage.clear();
    m_placeInRow.clear();
    for (const ChatMessage &m : messages)
        m_renderedKeys.append({m.id, m.type, m.timestamp});
    for (int r = 0; r < m_rows.size(); ++r)
        if (!m_rows[r].isSeparator())
            for (int place = 0; place < m_rows[r].item->messages.size(); ++place) {
                m_rowOfMessage.append(r);
                m_placeInRow.append(place);
            }
    // A row is a host widget once built; until then only a spacer holds its place.
    QList<QString> keys;
    QList<QPointer<MessageListRowHost>> hosts;
    QHash<QString, QPointer<MessageListRowHost>> byKey;
    QHash<QString, int> seen;
    for (int i = 0; i < m_rows.size(); ++i) {
        QString key = m_rows[i].key();
        if (m_rows[i].isSeparator() && i + 1 < m_rows.size())
            key += QStringLiteral(":") + m_rows[i + 1].key();
        // Two rows with one key (a repeated id) stay two rows.
        if (const int n = seen.value(key); n > 0)
            key += QStringLiteral("#") + QString::number(n);
        seen[key.section(QLatin1Char('#'), 0, 0)] += 1;
        MessageListRowHost *host = m_hostByKey.value(key).data();
        hosts.append(host);
        if (host)
            byKey.insert(key, host);
        keys.append(key);
    }
    const bool orderChanged = keys != m_rowKeys;
    if (orderChanged) {
        // Off while rows go in: each row put into a live layout would lay all
        // the rows out again, and 500 rows so cost 500 layouts.
        m_rowsLayout->setEnabled(false);
        // The rows' items come first; a host stays, only its item goes.
        for (int i = int(m_rowKeys.size()) - 1; i >= 0; --i)
            delete m_rowsLayout->takeAt(i);
    }
    for (auto it = m_hostByKey.constBegin(); it != m_hostByKey.constEnd(); ++it)
        if (it.value() && !byKey.contains(it.key())) {
            // A dismiss inside the row may be what removed it.
            m_rowsLayout->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
        }
    m_hosts = hosts;
    m_hostByKey = byKey;
    m_rowKeys = keys;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_hosts[i])
            updateRow(m_hosts[i], m_rows[i], i);
    if (orderChanged) {
        for (int i = 0; i < m_hosts.size(); ++i) {
            if (m_hosts[i])
                m_rowsLayout->insertWidget(i, m_hosts[i]);
            else
                // A spacer gets no spacing from the layout: it carries its own,
                // so the rows not built take the room they took as widgets.
                m_rowsLayout->insertItem(i, new QSpacerItem(0, kEstimatedRowHeight + m_rowsLayout->spacing(),
                                                            QSizePolicy::Minimum, QSizePolicy::Fixed));
        }
        m_rowsLayout->setEnabled(true);
        m_rowsLayout->invalidate();
        m_rowsLayout->activate();
    }
    renderWaiting();
    applyBottomSpace();
    syncContentSize();
    // The scroll area shows or hides its bar through a queued call once the
    // content's height is known: taken now, the rows are built at the width they
    // keep, not built and then laid out again for a narrower viewport.
    QCoreApplication::sendPostedEvents(m_scroll, QEvent::MetaCall);
    buildNearViewport();
}

void MessageList::renderWaiting()
{
    const QString status = m_inputs.statusText.value_or(QString());
    if (status == m_waitingText && (m_waiting != nullptr) == !status.isEmpty())
        return;
    delete m_waiting;
    m_waiting = nullptr;
    m_waitingText = status;
    if (status.isEmpty())
        return;
    m_waiting = new QWidget(m_rowsBox);
    m_waiting->setObjectName(QStringLiteral("message_list_waiting"));
    auto *line = new QHBoxLayout(m_waiting);
    line->setSpacing(8);
    m_waitingDots = status == QStringLiteral("思考中...") || status == QStringLiteral("正在处理...");
    if (m_waitingDots) {
        line->setContentsMargins(16, 8, 16, 8);
        line->addWidget(new TypingDots(5, 380, {&AppPalette::accent, 1.0}, m_waiting));
        auto *text = new StyledLabel(status, [](const AppPalette &p) { return textStyle(12, 500, p.accent); }, m_waiting);
        text->setObjectName(QStringLiteral("message_list_waiting_text"));
        line->addWidget(text);
        line->addStretch(1);
    } else {
        line->setContentsMargins(0, 8, 0, 8);
        auto *ring = new BusyRing(16, m_waiting);
        ring->setColorRole(&AppPalette::accent);
        line->addWidget(ring);
        auto *text = new StyledLabel(status, [](const AppPalette &p) { return actionTextStyleMuted(p); }, m_waiting);
        text->setObjectName(QStringLiteral("message_list_waiting_text"));
        line->addWidget(text, 1);
    }
    m_rowsLayout->insertWidget(int(m_hosts.size()), m_waiting);
}

QRect MessageList::rowBox(int index) const
{
    if (const MessageListRowHost *host = m_hosts.value(index).data())
        return QRect(host->mapTo(m_content, QPoint(0, 0)), host->size());
    const QLayoutItem *item = m_rowsLayout->itemAt(index);
    if (!item)
        return {};
    const QRect place = item->geometry();
    return QRect(m_rowsBox->mapTo(m_content, place.topLeft()), place.size());
}

QWidget *MessageList::buildRow(int index)
{
    // The row's host takes its spacer's place once it holds its content, so the
    // layout first measures it with it. The layout is off meanwhile: a widget
    // being shown lays its parent's layout out at once, all the rows for each row.
    m_rowsLayout->setEnabled(false);
    auto *host = new MessageListRowHost(m_rowKeys[index], m_rowsBox);
    m_hosts[index] = host;
    stackInRowOrder(index);
    m_hostByKey.insert(m_rowKeys[index], host);
    QLayoutItem *place = m_rowsLayout->takeAt(index);
    // At the place's width from the start: the row is measured as it is built.
    if (place)
        host->setGeometry(place->geometry());
    delete place;
    QWidget *content = buildRowContent(m_rows[index], index);
    host->setContent(content);
    m_rowsLayout->insertWidget(index, host);
    m_rowsLayout->setEnabled(true);
    chainTabInRowOrder(index);
    // The list's own layout keeps the rows' old height until told: the next
    // pass would measure from it, the new row squeezed.
    m_rowsBox->updateGeometry();
    return content;
}

namespace {

QList<QWidget *> tabStopsOfRow(const QWidget *host)
{
    QList<QWidget *> stops;
    const QList<QWidget *> all = host->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (w->focusPolicy() & Qt::TabFocus)
            stops.append(w);
    return stops;
}

} // namespace

// Rows are built near the view, from the end up or after newer ones: a new
// host would otherwise come after them for a screen reader, which reads the
// rows box's children in order, and for Tab. Stacked while still hidden: a
// shown widget restacked repaints.
void MessageList::stackInRowOrder(int index)
{
    QWidget *below = nullptr;
    for (int j = index + 1; j < m_hosts.size() && !below; ++j)
        below = m_hosts[j].data();
    if (!below)
        below = m_waiting;
    if (below)
        m_hosts[index]->stackUnder(below);
}

void MessageList::chainTabInRowOrder(int index)
{
    const QList<QWidget *> stops = tabStopsOfRow(m_hosts[index]);
    if (stops.isEmpty())
        return;
    // The built rows' stops run in row order right after the scroll area:
    // this row's go in after the nearest built row above that has any.
    QWidget *after = m_scroll;
    for (int j = index - 1; j >= 0 && after == m_scroll; --j)
        if (const MessageListRowHost *above = m_hosts[j].data())
            if (const QList<QWidget *> aboveStops = tabStopsOfRow(above); !aboveStops.isEmpty())
                after = aboveStops.last();
    for (QWidget *stop : stops) {
        QWidget::setTabOrder(after, stop);
        after = stop;
    }
}

void MessageList::buildNearViewport()
{
    if (m_building || m_emptyForm)
        return;
    m_building = true;
    // Building a row changes the rows' places: a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        m_content->layout()->activate();
        m_rowsLayout->activate();
        // While a jump to the end is coming, build around the end, not where the view starts.
        const bool towardEnd = m_following && (m_jumpExpected || m_pendingScroll != PendingScroll::none);
        bool built = false;
        if (towardEnd) {
            // From the end up, each built row counted at its own height: the
            // rows' estimated heights would reach far above what will show.
            const int contentHeight = m_content->height();
            int grown = 0;
            for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
                const QRect box = rowBox(i);
                const int top = qMax(0, contentHeight + grown - viewportHeight());
                if (box.bottom() < top - margin())
                    break;
                if (m_hosts.value(i))
                    continue;
                grown += buildRow(i)->sizeHint().height() - box.height();
                built = true;
            }
            if (!built)
                break;
            syncContentSize();
            continue;
        }
        const int top = m_scroll->verticalScrollBar()->value();
        const double low = top - margin();
        const double high = top + viewportHeight() + margin();
        QList<int> near;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_hosts.value(i))
                continue;
            const QRect box = rowBox(i);
            if (box.bottom() < low || box.top() > high)
                continue;
            near.append(i);
        }
        // Measured before any is built: a built row moves the ones below it.
        for (int i : std::as_const(near))
            buildRow(i);
        built = !near.isEmpty();
        if (!built)
            break;
        syncContentSize();
    }
    m_building = false;
}

void MessageList::syncContentSize()
{
    const int width = m_scroll->viewport()->width();
    m_content->layout()->activate();
    const int height = qMax(m_content->layout()->heightForWidth(width), m_content->minimumSizeHint().height());
    if (m_content->size() == QSize(width, height))
        return;
    // Shorter content would pull the view up as part of the resize, with the
    // strip it gave up still waiting to be painted: move the view first.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int newMaximum = qMax(0, height - viewportHeight());
    if (height < m_content->height() && bar->value() > newMaximum) {
        paintPending();
        bar->setValue(newMaximum);
    }
    if (m_content->size() != QSize(width, height))
        m_content->resize(width, qMax(height, 0));
}

void MessageList::applyBottomSpace()
{
    m_contentLayout->setContentsMargins(kListPadding, kListPadding, kListPadding,
                                        kListPadding + int(std::lround(m_bottomSpace)));
}

void MessageList::measureBottomSpace(bool retry, int attempt)
{
    const int v = viewportHeight();
    if (v <= 0 || m_emptyForm)
        return;
    m_content->layout()->activate();
    int u = -1;
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const MessageListRow &row = m_rows[i];
        if (!row.isSeparator() && row.item->kind == MessageListItem::Kind::single
            && row.item->messages.first().isUserMessage()) {
            u = i;
            break;
        }
    }
    double space = 0;
    if (u >= 0) {
        MessageListRowHost *userRow = m_hosts.value(u);
        if (!userRow || !userRow->isBuilt() || userRow->height() <= 0) {
            if (retry && attempt < 4)
                afterFrame([this, attempt] { measureBottomSpace(true, attempt + 1); });
            return;
        }
        const int userTop = userRow->mapTo(m_content, QPoint(0, 0)).y();
        // Everything the rows box holds below the question counts, with the
        // layout's spacing and the list's own bottom padding: a row left out
        // (a thinking group after the answer, the spacing before an empty card
        // stack) pushed the view's end down into the question's bubble.
        const int endBottom = m_rowsBox->mapTo(m_content, QPoint(0, m_rowsBox->height())).y();
        const double content = qMax(0, endBottom - userTop);
        space = qMax(0.0, v - content - 8 - kListPadding);
    }
    if (std::abs(space - m_bottomSpace) >= 1) {
        // Less room below may pull the view up with it: a scroll.
        if (space < m_bottomSpace)
            paintPending();
        m_bottomSpace = space;
        m_bottomSpaceSet = true;
        applyBottomSpace();
        syncContentSize();
    }
}

void MessageList::requestScroll(PendingScroll intent)
{
    // A question just sent keeps its jump to the top over a later "follow the end".
    if (m_pendingScroll == PendingScroll::userToTop && intent == PendingScroll::contentEnd)
        return;
    if (intent != PendingScroll::none)
        m_pendingScroll = intent;
    if (m_frameTaskPending)
        return;
    m_frameTaskPending = true;
    QTimer::singleShot(0, this, [this] {
        m_frameTaskPending = false;
        if (!isVisible())
            return;
        const PendingScroll taken = m_pendingScroll;
        m_pendingScroll = PendingScroll::none;
        measureBottomSpace(true, 0);
        if (taken == PendingScroll::none)
            return;
        QTimer::singleShot(0, this, [this, taken] {
            if (isVisible()) {
                jumpToEnd(false);
                return;
            }
            // Hidden in between: the jump waits for the next show.
            if (m_pendingScroll == PendingScroll::none)
                m_pendingScroll = taken;
        });
    });
}

void MessageList::paintPending()
{
    // Qt moves the drawn pixels on a scroll only when nothing in view waits to
    // be painted; else all in view is painted again. Paint what is pending
    // (the text that just grew) before the view moves.
    if (!isVisible())
        return;
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window(), &update);
}

void MessageList::jumpToEnd(bool secondPass)
{
    measureBottomSpace(!secondPass, 0);
    selfScroll([this] {
        m_jumpExpected = false;
        syncContentSize();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        if (std::abs(bar->value() - bar->maximum()) > 0.5) {
            paintPending();
            bar->setValue(bar->maximum());
        }
    });
    if (!secondPass)
        afterFrame([this] { jumpToEnd(true); });
}

void MessageList::selfScroll(const std::function<void()> &action)
{
    m_selfScrolling = true;
    m_selfScrollFrames = 3;
    action();
    if (m_selfScrollLoop)
        return;
    m_selfScrollLoop = true;
    std::shared_ptr<std::function<void()>> step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = step;
    *step = [this, weak] {
        if (!isVisible() || m_selfScrollFrames < 1) {
            m_selfScrolling = false;
            m_selfScrollLoop = false;
            return;
        }
        --m_selfScrollFrames;
        if (auto next = weak.lock())
            QTimer::singleShot(0, this, [next] { (*next)(); });
    };
    QTimer::singleShot(0, this, [step] { (*step)(); });
}

void MessageList::contentSizeChanged()
{
    // Without a jump of its own the frame task only measures the bottom space; it is
    // still the one task, so a jump asked for before it runs is not lost.
    requestScroll(m_following ? PendingScroll::contentEnd : PendingScroll::none);
}

void MessageList::scrollPositionChanged()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const bool end = !m_emptyForm && bar->maximum() - bar->value() > kEndButtonAfter;
    const bool top = !m_emptyForm && bar->value() > kTopButtonAfter;
    // They ride in the content and are put back in place at each scroll (see placeButtons).
    placeButtons();
    if (end == m_showEnd && top == m_showTop)
        return;
    m_showEnd = end;
    m_showTop = top;
    m_endButton->setVisible(end);
    m_topButton->setVisible(top);
}

void MessageList::userGesture(bool towardOlder)
{
    if (m_selfScrolling || m_selfScrollFrames >= 1)
        return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (towardOlder)
        m_following = false;
    else if (bar->value() >= bar->maximum() - kListFollowWithin)
        m_following = true;
}

void MessageList::placeButtons()
{
    // Children of the content, not laid over the scroll area: a widget over it
    // keeps Qt from moving the drawn pixels on a scroll, and everything in view
    // would be painted again at each step of following the stream. Shown only
    // while the content overfills the view, so they always lie inside it.
    m_endButton->move(m_content->mapFrom(this, QPoint(width() - 16 - m_endButton->width(),
                                                       height() - 16 - m_endButton->height())));
    m_topButton->move(m_content->mapFrom(this, QPoint(width() - 16 - m_topButton->width(), 16)));
    m_endButton->raise();
    m_topButton->raise();
}

void MessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
    if (m_emptyForm) {
        renderEmpty();
        syncContentSize();
        return;
    }
    if (!m_bottomSpaceSet && viewportHeight() > 0) {
        m_bottomSpace = 0.85 * viewportHeight();
        m_bottomSpaceSet = true;
        applyBottomSpace();
    }
    syncContentSize();
    buildNearViewport();
}

void MessageList::viewportWidthChanged()
{
    // Bubble widths follow the viewport's (a scroll bar coming or going moves it too).
    const double maxWidth = bubbleMaxWidth(m_scroll->viewport()->width() - 2 * kListPadding);
    for (const auto &host : std::as_const(m_hosts))
        if (host && host->bubble && host->bubble->inputs().maxWidth != maxWidth) {
            MessageBubbleInputs in = host->bubble->inputs();
            in.maxWidth = maxWidth;
            host->bubble->setInputs(std::move(in));
        }
    syncContentSize();
}

bool MessageList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        QTimer::singleShot(0, this, [this] {
            const QSize before = m_content->size();
            syncContentSize();
            if (m_content->size() != before && !m_emptyForm)
                contentSizeChanged();
        });
    } else if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            viewportWidthChanged();
    } else if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int dy = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        if (dy != 0)
            userGesture(dy > 0);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_message_list.cpp"
