#pragma once

#include "app/agent/workspace/session/chat_message.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class IconButton;
class StyledLabel;
class TapArea;

// The running test of a run of process messages: a tool call still running or
// a thinking state not yet done.
[[nodiscard]] bool processMessagesRunning(const QList<ChatMessage> &messages);
// A timeline row's state: a failed call fails the row (degraded and timeout
// do not), a running call or open thinking runs it, anything else succeeded.
[[nodiscard]] ProcessState processStateOf(const ChatMessage &message);

// A text in a vertical scroll area no taller than `cap`; shorter texts take
// only their own height.
class CappedTextScroll : public QScrollArea
{
public:
    CappedTextScroll(int cap, StyledLabel *label, QWidget *parent = nullptr);
    [[nodiscard]] StyledLabel *label() const { return m_label; }
    [[nodiscard]] int cap() const { return m_cap; }
    void setText(const QString &text);
    // Fits the height to the text at the current width.
    void fit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_cap;
    StyledLabel *m_label;
    int m_fitWidth = -1;
};

// The live text of one thinking step: the typing row while it is blank, the
// 80-high streaming box, then "思考完毕" folded with the text behind it.
class ThinkingView : public QWidget
{
    Q_OBJECT
public:
    enum class Form { typing, nothing, live, finished };

    explicit ThinkingView(ThinkingStatePtr state, QWidget *parent = nullptr);

    [[nodiscard]] Form form() const { return m_form; }
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    void toggle();
    [[nodiscard]] CappedTextScroll *textArea() const { return m_scroll; }
    [[nodiscard]] TapArea *header() const { return m_header; }
    [[nodiscard]] QSize sizeHint() const override;

private:
    void render();
    void rebuild();
    void followAfterFrame();

    ThinkingStatePtr m_state;
    Form m_form = Form::nothing;
    bool m_built = false;
    bool m_expanded = false;
    bool m_followPending = false;
    bool m_nearEnd = true;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    CappedTextScroll *m_scroll = nullptr;
    TapArea *m_header = nullptr;
};

// The observation of a tool step: "观察结果", the summary in two lines and,
// when the full text says more, an arrow that unfolds it.
class ObservationCard : public QWidget
{
    Q_OBJECT
public:
    explicit ObservationCard(ObservationEntryPtr entry, int collapsedMaxLines = 2, QWidget *parent = nullptr);

    [[nodiscard]] bool isCollapsible() const;
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    void toggle();
    [[nodiscard]] IconButton *arrow() const { return m_arrow; }
    [[nodiscard]] StyledLabel *summaryLabel() const { return m_summary; }
    [[nodiscard]] CappedTextScroll *contentArea() const { return m_content; }

private:
    void render();

    ObservationEntryPtr m_entry;
    int m_collapsedMaxLines;
    bool m_expanded = false;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    IconButton *m_arrow = nullptr;
    StyledLabel *m_summary = nullptr;
    CappedTextScroll *m_content = nullptr;
};

// The status dot of one timeline row, 10 × 10.
class TimelineDot : public QWidget
{
public:
    TimelineDot(int index, ProcessState state, QWidget *parent = nullptr);
    [[nodiscard]] ProcessState state() const { return m_state; }
    void setState(ProcessState state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProcessState m_state;
};

// The 20-wide column of a row: the dot at its offset and, unless last, the
// connector down to the row's foot.
class TimelineRail : public QWidget
{
public:
    TimelineRail(int index, ProcessState state, bool last, QWidget *parent = nullptr);
    [[nodiscard]] TimelineDot *dot() const { return m_dot; }
    [[nodiscard]] bool hasConnector() const { return !m_last; }
    [[nodiscard]] double dotOffset() const { return m_offset; }
    void setDotOffset(double offset);
    void setState(ProcessState state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TimelineDot *m_dot;
    bool m_last;
    double m_offset = 0;
};

// One row per process message: its rail and its step view.
class ReactTimeline : public QWidget
{
public:
    explicit ReactTimeline(const QList<ChatMessage> &messages, QWidget *parent = nullptr);
    [[nodiscard]] int rowCount() const { return int(m_rails.size()); }
    [[nodiscard]] TimelineRail *rail(int row) const { return m_rails.value(row); }
    [[nodiscard]] QWidget *stepView(int row) const { return m_steps.value(row); }
    void refreshStates(const QList<ChatMessage> &messages);

    // The step view of a message (a zero-size box for a type without one).
    [[nodiscard]] static QWidget *makeStepView(const ChatMessage &message, QWidget *parent);

private:
    QList<TimelineRail *> m_rails;
    QList<QWidget *> m_steps;
};

// The vertical centre of the first text line inside `content`, in its
// coordinates; none when it holds no text.
[[nodiscard]] std::optional<double> firstTextLineCentre(const QWidget *content);

// One ReAct iteration's process messages behind a "深度思考" header. It
// follows the messages' own state objects: a streaming step repaints its own
// view, the block only its mark, dots and, when it finishes, its fold.
class DeepThinkingBlock : public QWidget
{
    Q_OBJECT
public:
    DeepThinkingBlock(int iteration, QList<ChatMessage> messages, QWidget *parent = nullptr);

    void setMessages(int iteration, QList<ChatMessage> messages);
    [[nodiscard]] int iteration() const { return m_iteration; }
    [[nodiscard]] const QList<ChatMessage> &messages() const { return m_messages; }
    [[nodiscard]] bool isExpanded() const { return m_expanded.value_or(false); }
    [[nodiscard]] bool isRunning() const { return m_wasRunning; }
    void toggle();

    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString stepCountText() const;
    [[nodiscard]] TapArea *header() const { return m_header; }
    [[nodiscard]] BusyRing *runningRing() const { return m_ring; }
    [[nodiscard]] IconButton *doneMark() const { return m_doneMark; }
    [[nodiscard]] ReactTimeline *timeline() const { return m_timeline; }
    // Stored dot offsets by row (tests).
    [[nodiscard]] const QMap<int, double> &dotOffsets() const { return m_dotOffsets; }
    // Runs the pending dot measurement now (tests; otherwise after the frame).
    void measureDots();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void watch();
    void onWatchedChange();
    void renderHeader();
    void renderBody();
    void scheduleMeasure();

    int m_iteration;
    QList<ChatMessage> m_messages;
    std::optional<bool> m_expanded;
    bool m_wasRunning = false;
    bool m_measurePending = false;
    QMap<int, double> m_dotOffsets;
    QList<QMetaObject::Connection> m_watches;
    QVBoxLayout *m_column;
    TapArea *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    BusyRing *m_ring = nullptr;
    IconButton *m_doneMark = nullptr;
    StyledLabel *m_title = nullptr;
    StyledLabel *m_count = nullptr;
    IconButton *m_arrow = nullptr;
    ReactTimeline *m_timeline = nullptr;
};

} // namespace corvana
