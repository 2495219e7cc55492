/*
 * Draws one iteration of an agent's reasoning as a collapsible block: a header with the state and,
 * below it, a timeline that pairs a rail with a step view for each message. The thinking and
 * observation views follow their own state objects, while the block watches thinking and tool-call
 * objects for its header, the dot states and the automatic collapse when work ends. Dots are
 * placed late: a queued measurement looks for the first text line of a step and moves the rail's
 * dot beside it. Messages, rails and step views share one index, so their order must stay the
 * same.
 */
#include "app/agent/workspace/view/deep_thinking_block.h"

#include "app/agent/workspace/view/conversation_frame.h"
#include "app/agent/workspace/view/indicators.h"
#include "app/agent/workspace/view/tool_call_group_view.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

// Heights in pixels at which a CappedTextScroll stops growing and starts to scroll: streaming
// text, opened finished text and observation content.
constexpr int kThinkingLiveCap = 80;
constexpr int kThinkingOpenCap = 400;
constexpr int kObservationCap = 240;
// Distance in pixels from the end of the live text within which the reader still counts as
// following it.
constexpr int kThinkingFollowWithin = 80;
constexpr double kTimelineDotSize = 10;

// Keeps the shimmer in the live box's corner as the box grows.
class ThinkingShimmerPin : public QObject
{
public:
    // The box owns the filter, so the filter and the widgets its callback moves go away together.
    ThinkingShimmerPin(QWidget *box, std::function<void()> place) : QObject(box), m_place(std::move(place)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Show counts as well as Resize, so the shimmer is also placed when the box appears
        // without a new size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_place();
        // The filter only watches; the box must still receive the event.
        return false;
    }

private:
    std::function<void()> m_place;
};

// Empties a column before a rebuild. It handles items that hold widgets or nothing, so a nested
// layout put into such a column would need its own clean-up.
void clearThinkingLayout(QVBoxLayout *layout)
{
    // Later, not now: the tap that asked for the change may still be running in one of them.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A widget waiting for deletion is still a child of the view. Hiding it keeps it off
            // the screen and lets firstTextLineCentre() skip it.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item to the caller, and deleting the item leaves its widget alone.
        delete item;
    }
}

} // namespace

// True while any tool call runs or any thinking is unfinished. Unlike processStateOf(), a failed
// call does not hide a running one beside it, so the block stays busy until both have ended.
bool processMessagesRunning(const QList<ChatMessage> &messages)
{
    for (const ChatMessage &m : messages) {
        if (m.type == ChatMessageType::agentToolCall)
            for (const ToolCallPtr &call : m.toolCalls)
                if (call && call->status() == ToolCallStatus::running)
                    return true;
        if (m.type == ChatMessageType::agentThinking && m.thinking && !m.thinking->done())
            return true;
    }
    return false;
}

// The state of one timeline dot. Failure outranks running, and running outranks success: calls
// that are success, running, failed give failed. Messages of other kinds, and tool messages
// without calls, count as success.
ProcessState processStateOf(const ChatMessage &message)
{
    if (message.type == ChatMessageType::agentToolCall) {
        bool running = false;
        for (const ToolCallPtr &call : message.toolCalls) {
            if (!call)
                continue;
            if (call->status() == ToolCallStatus::failed)
                return ProcessState::failed;
            // The loop goes on after a running call, since a later one may have failed.
            running = running || call->status() == ToolCallStatus::running;
        }
        return running ? ProcessState::running : ProcessState::success;
    }
    if (message.type == ChatMessageType::agentThinking && message.thinking && !message.thinking->done())
        return ProcessState::running;
    return ProcessState::success;
}

// ---- capped text ----

CappedTextScroll::CappedTextScroll(int cap, StyledLabel *label, QWidget *parent)
    : QScrollArea(parent), m_cap(cap), m_label(label)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Sized here, not by the area: the height must be right before the caller scrolls.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(false);
    setWidget(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A first height from the size hint; fit() corrects it once the width is known.
    setFixedHeight(qMin(m_cap, label->sizeHint().height()));
}

void CappedTextScroll::setText(const QString &text)
{
    m_label->setText(text);
    // No real width equals -1, so the next resize event cannot take the old measurement for a
    // current one.
    m_fitWidth = -1;
    fit();
}

// Sets the label's size and the area's height from the current width. Both setText() and a width
// change lead here, and the live view calls it again just before it scrolls to the end.
void CappedTextScroll::fit()
{
    auto textHeight = [this](int w) {
        // heightForWidth() gives -1 when the height does not depend on the width; the size hint
        // stands in then.
        const int h = m_label->heightForWidth(w);
        return h > 0 ? h : m_label->sizeHint().height();
    };
    int w = qMax(1, width());
    int h = textHeight(w);
    // Text over the cap needs a scroll bar, which takes width and can add lines, so it is measured
    // again narrower. With a cap of 80, a text 200 high at width 300 and a bar of 12 is wrapped
    // again at 288, and the area stays 80 high.
    if (h > m_cap) {
        w = qMax(1, w - verticalScrollBar()->sizeHint().width());
        h = textHeight(w);
    }
    setFixedHeight(qMin(m_cap, h));
    m_label->resize(w, h);
    // Records the area's width, not the label's narrower one, because resizeEvent() compares it
    // with the area's.
    m_fitWidth = width();
}

void CappedTextScroll::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // fit() changes the height itself, so only a new width may start another fit; reacting to
    // height would measure the text again for nothing.
    if (event->size().width() != m_fitWidth)
        fit();
}

// ---- thinking ----

ThinkingView::ThinkingView(ThinkingStatePtr state, QWidget *parent) : QWidget(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("thinking_view"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    // A null state is allowed: nothing is connected, and the view takes the empty form.
    if (m_state) {
        connect(m_state.get(), &ThinkingState::textChanged, this, &ThinkingView::render);
        connect(m_state.get(), &ThinkingState::doneChanged, this, &ThinkingView::render);
    }
    // The signals report later changes only, so the present state is drawn by hand.
    render();
}

// The empty form asks for no room, so a thinking step without text adds no height of its own.
QSize ThinkingView::sizeHint() const
{
    return m_form == Form::nothing ? QSize(0, 0) : QWidget::sizeHint();
}

void ThinkingView::toggle()
{
    // Only finished text can be opened or shut; while it streams there is no header to tap.
    if (m_form != Form::finished)
        return;
    m_expanded = !m_expanded;
    rebuild();
}

// Chooses the form from the text and the done flag, and rebuilds only when the form changes. While
// live text grows, the existing label is updated in place, which keeps the reader's scroll
// position.
void ThinkingView::render()
{
    const QString text = m_state ? m_state->text() : QString();
    const bool streaming = m_state && !m_state->done();
    const bool blank = text.trimmed().isEmpty();
    // Whitespace counts as no text: "  " while streaming shows the typing dots, and the same text
    // once done shows nothing. "abc" shows the live box while streaming and the finished header
    // afterwards.
    const Form form = blank ? (streaming ? Form::typing : Form::nothing) : (streaming ? Form::live : Form::finished);
    // m_built lets the very first call through to rebuild() even when the form equals the initial
    // value.
    if (form == m_form && m_built) {
        if (form == Form::live && m_scroll) {
            // Measured before the text grows: a big delta must not count as a reader who scrolled away.
            const QScrollBar *bar = m_scroll->verticalScrollBar();
            // With a maximum of 200, a reader at 150 is 50 from the end and keeps following; one
            // at 100 is 100 away and is left there.
            m_nearEnd = bar->maximum() - bar->value() < kThinkingFollowWithin;
            m_scroll->setText(text);
            followAfterFrame();
        }
        return;
    }
    m_form = form;
    rebuild();
}

// Builds the widgets for m_form, which must be set beforehand. toggle() also comes here directly,
// to redraw the same form opened or shut.
void ThinkingView::rebuild()
{
    m_built = true;
    clearThinkingLayout(m_column);
    // The old widgets live on until the event loop deletes them, so these pointers are cleared
    // before any code can reach them.
    m_body = nullptr;
    m_scroll = nullptr;
    m_header = nullptr;
    const QString text = m_state ? m_state->text() : QString();
    switch (m_form) {
    case Form::nothing:
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        break;
    case Form::typing: {
        m_body = new QWidget(this);
        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new TypingDots(4, 380, {&AppPalette::accent, 1.0}, m_body));
        auto *label = new StyledLabel(QStringLiteral("思考中..."),
                                      [](const AppPalette &p) { return textStyle(11, 400, p.textSecondary); }, m_body);
        label->setObjectName(QStringLiteral("thinking_typing_text"));
        row->addWidget(label);
        row->addStretch(1);
        m_column->addWidget(m_body);
        break;
    }
    case Form::live: {
        auto *box = new ConversationFrame(
            ConversationFrame::rounded(8, &AppPalette::surfaceRaised, 0.5, &AppPalette::accent, 0.3, 0.6), this);
        box->setObjectName(QStringLiteral("thinking_live_box"));
        m_body = box;
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 8, 10, 10);
        auto *label =
            new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); });
        m_scroll = new CappedTextScroll(kThinkingLiveCap, label, box);
        inner->addWidget(m_scroll);
        auto *shimmer = new ShimmerBar(60, {&AppPalette::accent, 0.15}, {&AppPalette::accent, 0.5}, box);
        shimmer->setObjectName(QStringLiteral("thinking_shimmer"));
        // Pinned to the bottom-right corner, over the box's padding.
        auto place = [box, shimmer] { shimmer->move(box->width() - 60 - 6, box->height() - int(ShimmerBar::kHeight) - 3); };
        box->installEventFilter(new ThinkingShimmerPin(box, place));
        shimmer->raise();
        m_column->addWidget(box);
        // A new live box starts at the end of its text, whatever the reader did in an earlier one.
        m_nearEnd = true;
        followAfterFrame();
        break;
    }
    case Form::finished: {
        auto *headerContent = new QWidget;
        auto *row = new QHBoxLayout(headerContent);
        row->setContentsMargins(2, 2, 6, 2);
        row->setSpacing(0);
        row->addWidget(IconButton::mark(Glyph::checkCircle, 13, &AppPalette::success, headerContent));
        row->addSpacing(5);
        auto *label = new StyledLabel(QStringLiteral("思考完毕"),
                                      [](const AppPalette &p) { return textStyle(11, 400, p.textSecondary); },
                                      headerContent);
        label->setObjectName(QStringLiteral("thinking_done_text"));
        row->addWidget(label);
        row->addSpacing(3);
        row->addWidget(IconButton::mark(m_expanded ? Glyph::arrowUp : Glyph::arrowDown, 13, &AppPalette::textSecondary,
                                        headerContent));
        m_header = new TapArea(headerContent, [this] { toggle(); }, QString(), this);
        m_header->setObjectName(QStringLiteral("thinking_done_header"));
        m_column->addWidget(m_header, 0, Qt::AlignLeft);
        if (m_expanded) {
            auto *full =
                new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); });
            full->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_scroll = new CappedTextScroll(kThinkingOpenCap, full, this);
            m_column->addWidget(m_scroll);
        }
        break;
    }
    }
    // sizeHint() depends on the form, so the parent layout must ask for it again.
    updateGeometry();
}

// Scrolls to the end on a later event loop turn. Many deltas in one turn share a single timer, and
// with this view as its context the timer is dropped if the view is destroyed.
void ThinkingView::followAfterFrame()
{
    if (m_followPending)
        return;
    m_followPending = true;
    QTimer::singleShot(0, this, [this] {
        m_followPending = false;
        // Things may have changed since the timer was set: the view may be hidden, the thinking
        // finished, or the reader gone from the end.
        if (!isVisible() || m_form != Form::live || !m_scroll || !m_nearEnd)
            return;
        // The scroll range depends on the label's height, so the fit comes before the jump to the
        // maximum.
        m_scroll->fit();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

// ---- observation ----

ObservationCard::ObservationCard(ObservationEntryPtr entry, int collapsedMaxLines, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_collapsedMaxLines(collapsedMaxLines)
{
    setObjectName(QStringLiteral("observation_card"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    if (m_entry)
        connect(m_entry.get(), &ObservationEntry::changed, this, &ObservationCard::render);
    render();
}

// Opening must reveal clearly more than the summary does: content has to be over 10 characters
// longer. A summary of 20 needs content of at least 31; at 30 there is no arrow.
bool ObservationCard::isCollapsible() const
{
    if (!m_entry || !m_entry->content() || m_entry->content()->trimmed().isEmpty())
        return false;
    return m_entry->summary().size() + 10 < m_entry->content()->size();
}

void ObservationCard::toggle()
{
    if (!isCollapsible())
        return;
    m_expanded = !m_expanded;
    render();
}

// Rebuilds the whole card on each entry change and each toggle. m_expanded survives, so an opened
// card stays open as long as its content is still collapsible.
void ObservationCard::render()
{
    clearThinkingLayout(m_column);
    m_arrow = nullptr;
    m_summary = nullptr;
    m_content = nullptr;
    auto *box = new ConversationFrame(
        ConversationFrame::rounded(8, &AppPalette::success, 0.04, &AppPalette::success, 0.15, 0.6), this);
    m_body = box;
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 8, 10, 8);
    inner->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(IconButton::mark(Glyph::lightbulb, 13, &AppPalette::success, box));
    header->addSpacing(6);
    auto *title = new StyledLabel(QStringLiteral("观察结果"),
                                  [](const AppPalette &p) { return textStyle(12, 600, p.success); }, box);
    title->setObjectName(QStringLiteral("observation_title"));
    header->addWidget(title);
    header->addStretch(1);
    const bool collapsible = isCollapsible();
    if (collapsible) {
        m_arrow = new IconButton(m_expanded ? Glyph::arrowUp : Glyph::arrowDown, 14, &AppPalette::textSecondary, box);
        m_arrow->setObjectName(QStringLiteral("observation_arrow"));
        m_arrow->setOnTap([this] { toggle(); });
        header->addWidget(m_arrow);
    }
    inner->addLayout(header);
    const QString summary = m_entry ? m_entry->summary() : QString();
    if (!summary.trimmed().isEmpty()) {
        m_summary = new StyledLabel(summary, [](const AppPalette &p) { return textStyle(12, 400, p.textPrimary); }, box);
        m_summary->setObjectName(QStringLiteral("observation_summary"));
        m_summary->setWordWrap(true);
        // The line limit is lifted only in an open card. A card too short to collapse keeps the
        // limit, although it has no arrow.
        if (!(collapsible && m_expanded))
            m_summary->setMaxLines(m_collapsedMaxLines);
        inner->addWidget(m_summary);
    }
    if (collapsible && m_expanded) {
        // isCollapsible() has already checked the entry and its content, so both can be
        // dereferenced here.
        auto *text = new StyledLabel(*m_entry->content(), [](const AppPalette &p) {
            TextStyle style = textStyle(11, 400, p.textPrimary);
            style.font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
            style.font.setStyleHint(QFont::Monospace);
            return style;
        });
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *codeBox = new ConversationFrame(ConversationFrame::rounded(4, &AppPalette::surfaceRaised, 0.5), box);
        auto *codeColumn = new QVBoxLayout(codeBox);
        codeColumn->setContentsMargins(8, 6, 8, 6);
        m_content = new CappedTextScroll(kObservationCap, text, codeBox);
        m_content->setObjectName(QStringLiteral("observation_content"));
        codeColumn->addWidget(m_content);
        inner->addWidget(codeBox);
    }
    m_column->addWidget(box);
}

// ---- timeline ----

TimelineDot::TimelineDot(int index, ProcessState state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("react_timeline_dot_") + QString::number(index));
    setAccessibleName(objectName());
    setFixedSize(int(kTimelineDotSize), int(kTimelineDotSize));
}

void TimelineDot::setState(ProcessState state)
{
    // refreshStates() runs for each streamed delta, so an unchanged state must not cause a
    // repaint.
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void TimelineDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    const QRectF box(0, 0, kTimelineDotSize, kTimelineDotSize);
    p.setPen(Qt::NoPen);
    switch (m_state) {
    case ProcessState::running:
        p.setBrush(withAlpha(palette.accent, 0.3));
        p.drawEllipse(box);
        p.setPen(QPen(palette.accent, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide, so an inset of 1 puts the ring's outer edge exactly on the dot's edge
        // instead of being clipped.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accent);
        p.drawEllipse(QRectF(3, 3, 4, 4));
        break;
    case ProcessState::success:
        p.setBrush(palette.success);
        p.drawEllipse(box);
        paintGlyph(p, Glyph::check, QRectF(1.5, 1.5, 7, 7), QColor(Qt::white));
        break;
    case ProcessState::failed:
        p.setBrush(palette.danger);
        p.drawEllipse(box);
        break;
    }
}

TimelineRail::TimelineRail(int index, ProcessState state, bool last, QWidget *parent)
    : QWidget(parent), m_dot(new TimelineDot(index, state, this)), m_last(last)
{
    setFixedWidth(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A dot 10 wide at x 5 is centred in the rail of 20, in line with the connector drawn over x 9
    // to 11.
    m_dot->move(5, 0);
}

void TimelineRail::setDotOffset(double offset)
{
    m_offset = offset;
    m_dot->move(5, int(std::lround(offset)));
    update();
}

void TimelineRail::setState(ProcessState state)
{
    m_dot->setState(state);
    // The dot repaints itself, but the connector's colour also follows its state and belongs to
    // the rail.
    update();
}

void TimelineRail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void TimelineRail::paintEvent(QPaintEvent *)
{
    // The last step has nothing below to connect to.
    if (m_last)
        return;
    QPainter p(this);
    const AppPalette &palette = AppPalette::of(this);
    const QColor colour = m_dot->state() == ProcessState::success ? withAlpha(palette.success, 0.3)
                                                                   : withAlpha(palette.border, 0.5);
    // The connector runs from under the dot to the end of the row. With the dot at y 6 it starts
    // at 16 and is 24 long in a rail 40 high; a rail shorter than that start gets none.
    const int top = m_dot->y() + m_dot->height();
    p.fillRect(QRect(9, top, 2, qMax(0, height() - top)), colour);
}

// Chooses the view by message type, but only if the matching payload is there.
QWidget *ReactTimeline::makeStepView(const ChatMessage &message, QWidget *parent)
{
    if (message.type == ChatMessageType::agentToolCall && !message.toolCalls.isEmpty())
        return new ToolCallGroupView(message.toolCalls, parent);
    if (message.type == ChatMessageType::agentThinking && message.thinking)
        return new ThinkingView(message.thinking, parent);
    if (message.type == ChatMessageType::agentToolResult && message.observation)
        return new ObservationCard(message.observation, 2, parent);
    auto *none = new QWidget(parent);
    none->setFixedSize(0, 0);
    return none;
}

ReactTimeline::ReactTimeline(const QList<ChatMessage> &messages, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("react_timeline"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without spacing between the rows, a connector reaches right to the top of the next rail.
    column->setSpacing(0);
    for (int i = 0; i < messages.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *rail = new TimelineRail(i, processStateOf(messages[i]), i == messages.size() - 1, this);
        row->addWidget(rail);
        auto *holder = new QWidget(this);
        auto *holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(4, 0, 0, 4);
        QWidget *step = makeStepView(messages[i], holder);
        holderColumn->addWidget(step);
        row->addWidget(holder, 1);
        column->addLayout(row);
        m_rails.append(rail);
        m_steps.append(step);
    }
}

void ReactTimeline::refreshStates(const QList<ChatMessage> &messages)
{
    // Stops at the shorter list, as the messages may differ in number from the rails built
    // earlier.
    for (int i = 0; i < m_rails.size() && i < messages.size(); ++i)
        m_rails[i]->setState(processStateOf(messages[i]));
}

// Finds the vertical centre of the first text line, in the coordinates of the given widget, by a
// depth-first search through its children. Children come in QObject order, not by position on
// screen, so a view should create its top text first. Empty when no text is found.
std::optional<double> firstTextLineCentre(const QWidget *content)
{
    if (!content || content->isHidden())
        return std::nullopt;
    if (const auto *group = qobject_cast<const ToolCallGroupView *>(content))
        return group->summaryTextRect().center().y() + 0.5;
    if (const auto *label = qobject_cast<const QLabel *>(content); label && !label->text().isEmpty()) {
        const QRect inner = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                           -label->margin());
        const QFontMetricsF metrics(label->font());
        double top = inner.top();
        if (label->alignment() & Qt::AlignVCenter) {
            const int textHeight = label->wordWrap() ? label->heightForWidth(label->width())
                                                     : label->sizeHint().height();
            // Centred text starts below the top by half the free room. An inner height of 40 with
            // text 20 high gives 10, and a line height of 16 then puts the centre at 18. Text
            // taller than the label starts at the top.
            top += qMax(0.0, (inner.height() - (textHeight - 2 * label->margin())) / 2.0);
        }
        return top + metrics.height() / 2.0;
    }
    for (const QObject *child : content->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (!w || w->isHidden())
            continue;
        // The child's answer is in its own coordinates; adding its y brings it into this widget's,
        // level by level.
        if (const auto found = firstTextLineCentre(w))
            return *found + w->y();
    }
    return std::nullopt;
}

// ---- block ----

DeepThinkingBlock::DeepThinkingBlock(int iteration, QList<ChatMessage> messages, QWidget *parent)
    : QWidget(parent), m_iteration(iteration), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("deep_thinking_block"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    m_wasRunning = processMessagesRunning(m_messages);
    // The first read: a block shown while its iteration works opens, a finished one stays shut.
    m_expanded = m_wasRunning;
    auto *headerContent = new QWidget;
    m_headerRow = new QHBoxLayout(headerContent);
    m_headerRow->setContentsMargins(4, 3, 6, 3);
    m_headerRow->setSpacing(0);
    m_ring = new BusyRing(8, headerContent);
    m_ring->setColorRole(&AppPalette::accent);
    m_headerRow->addWidget(m_ring);
    m_doneMark = IconButton::mark(Glyph::checkCircleFilled, 12, &AppPalette::success, headerContent);
    m_headerRow->addWidget(m_doneMark);
    m_headerRow->addSpacing(6);
    m_title = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(11, 500, p.textPrimary); },
                              headerContent);
    m_title->setObjectName(QStringLiteral("deep_thinking_title"));
    m_headerRow->addWidget(m_title);
    m_headerRow->addSpacing(4);
    m_count = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(10, 400, withAlpha(p.textPrimary, 0.6)); },
                              headerContent);
    m_count->setObjectName(QStringLiteral("deep_thinking_count"));
    m_headerRow->addWidget(m_count);
    m_headerRow->addStretch(1);
    m_arrow = IconButton::mark(Glyph::arrowDown, 14, &AppPalette::textSecondary, headerContent);
    m_headerRow->addWidget(m_arrow);
    m_header = new TapArea(headerContent, [this] { toggle(); }, QString(), this);
    m_header->setObjectName(QStringLiteral("deep_thinking_header"));
    m_column->addWidget(m_header);
    watch();
    renderHeader();
    renderBody();
}

// Takes a new message list. When the ids are unchanged, the step views stay and only the dots are
// refreshed, so their scroll positions and opened parts are kept.
void DeepThinkingBlock::setMessages(int iteration, QList<ChatMessage> messages)
{
    // The ids are collected before the old list is replaced below.
    QStringList oldIds;
    for (const ChatMessage &m : m_messages)
        oldIds.append(m.id);
    QStringList newIds;
    for (const ChatMessage &m : messages)
        newIds.append(m.id);
    m_iteration = iteration;
    m_messages = std::move(messages);
    watch();
    const bool running = processMessagesRunning(m_messages);
    // Only the change from running to finished shuts the block. One opened by hand after that
    // stays open on later updates, and a new start does not open it by itself.
    if (m_wasRunning && !running)
        m_expanded = false;
    m_wasRunning = running;
    renderHeader();
    // The second test is true when the timeline and the expanded state disagree: a timeline in a
    // shut block, or none in an open one.
    if (oldIds != newIds || !m_timeline != !isExpanded())
        renderBody();
    else if (m_timeline)
        m_timeline->refreshStates(m_messages);
}

void DeepThinkingBlock::toggle()
{
    m_expanded = !isExpanded();
    renderHeader();
    renderBody();
}

QString DeepThinkingBlock::titleText() const
{
    return m_iteration <= 1 ? QStringLiteral("深度思考") : QStringLiteral("深度思考 · ") + QString::number(m_iteration);
}

QString DeepThinkingBlock::stepCountText() const
{
    return QString::number(m_messages.size()) + QStringLiteral(" 步");
}

// Replaces all subscriptions. Without the disconnect, a state object kept across updates would
// report each change several times.
void DeepThinkingBlock::watch()
{
    for (const QMetaObject::Connection &c : std::as_const(m_watches))
        disconnect(c);
    m_watches.clear();
    for (const ChatMessage &m : std::as_const(m_messages)) {
        if (m.type == ChatMessageType::agentThinking && m.thinking) {
            m_watches.append(connect(m.thinking.get(), &ThinkingState::textChanged, this, &DeepThinkingBlock::onWatchedChange));
            m_watches.append(connect(m.thinking.get(), &ThinkingState::doneChanged, this, &DeepThinkingBlock::onWatchedChange));
        }
        if (m.type == ChatMessageType::agentToolCall)
            for (const ToolCallPtr &call : m.toolCalls)
                if (call)
                    m_watches.append(connect(call.get(), &ToolCall::statusChanged, this, &DeepThinkingBlock::onWatchedChange));
    }
}

// Handles a change inside a message while the list itself stays the same.
void DeepThinkingBlock::onWatchedChange()
{
    const bool running = processMessagesRunning(m_messages);
    const bool collapse = m_wasRunning && !running;
    const bool markChanged = running != m_wasRunning;
    m_wasRunning = running;
    // The collapse removes the timeline, so there are no dots left to refresh or measure.
    if (collapse && isExpanded()) {
        m_expanded = false;
        renderHeader();
        renderBody();
        return;
    }
    if (collapse)
        m_expanded = false;
    if (markChanged)
        renderHeader();
    if (m_timeline)
        m_timeline->refreshStates(m_messages);
    // Grown text or a changed form may have moved the first line of a step.
    scheduleMeasure();
}

// Reads the ring and the mark from m_wasRunning, so callers update that before they come here.
void DeepThinkingBlock::renderHeader()
{
    m_ring->setVisible(m_wasRunning);
    m_doneMark->setVisible(!m_wasRunning);
    m_title->setText(titleText());
    m_count->setText(stepCountText());
    m_arrow->setGlyph(isExpanded() ? Glyph::arrowUp : Glyph::arrowDown);
}

void DeepThinkingBlock::renderBody()
{
    if (m_timeline) {
        delete m_timeline;
        m_timeline = nullptr;
    }
    if (!isExpanded()) {
        // A later opening starts without old offsets and measures afresh.
        m_dotOffsets.clear();
        updateGeometry();
        return;
    }
    m_timeline = new ReactTimeline(m_messages, this);
    m_column->addWidget(m_timeline);
    // New rails are given the last known offsets at once. This avoids a visible jump, and
    // measureDots() relies on it: when it measures the same offsets it returns early, which would
    // leave unplaced dots at the top.
    for (auto it = m_dotOffsets.constBegin(); it != m_dotOffsets.constEnd(); ++it)
        if (TimelineRail *rail = m_timeline->rail(it.key()))
            rail->setDotOffset(it.value());
    scheduleMeasure();
}

void DeepThinkingBlock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleMeasure();
}

// Joins the requests of one event loop turn into a single measurement, made after control has
// returned to the loop.
void DeepThinkingBlock::scheduleMeasure()
{
    if (m_measurePending)
        return;
    m_measurePending = true;
    QTimer::singleShot(0, this, [this] { measureDots(); });
}

void DeepThinkingBlock::measureDots()
{
    // Cleared before the early return; otherwise a measurement attempted while hidden would block
    // the one showEvent() asks for.
    m_measurePending = false;
    if (!isVisible() || !isExpanded() || !m_timeline)
        return;
    QMap<int, double> offsets;
    for (int i = 0; i < m_messages.size(); ++i) {
        TimelineRail *rail = m_timeline->rail(i);
        QWidget *step = m_timeline->stepView(i);
        if (!rail || !step || !rail->testAttribute(Qt::WA_WState_Visible) || rail->height() <= 0)
            continue;
        const auto centre = firstTextLineCentre(step);
        if (!centre)
            continue;
        // Step and rail have different parents, so both are mapped to the window before they are
        // compared.
        const double lineCentre = step->mapTo(window(), QPointF(0, *centre)).y();
        const double railTop = rail->mapTo(window(), QPointF(0, 0)).y();
        // Half the dot is taken off to centre it on the line: a line centre at 30 and a rail top
        // at 12 give 30 - 12 - 5 = 13. A line too close to the top gives 0.
        offsets.insert(i, qMax(0.0, lineCentre - railTop - kTimelineDotSize / 2));
    }
    // Only changed offsets move dots: a streaming run does not relayout the timeline per delta.
    if (offsets == m_dotOffsets)
        return;
    m_dotOffsets = offsets;
    for (auto it = offsets.constBegin(); it != offsets.constEnd(); ++it)
        m_timeline->rail(it.key())->setDotOffset(it.value());
}

} // namespace corvana

#include "moc_deep_thinking_block.cpp"
