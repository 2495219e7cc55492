/*
 * Shows agent plans in three forms: a plan card with confirm and cancel, a compact card for the
 * current plan, and a board listing plans whose steps can be ticked. Constructors read the JSON
 * once and build all child widgets from it, so a changed plan needs a new widget. PlanModeCard
 * draws its steps with its own row builder, while CurrentPlanCard and PlanBoardEntry share
 * planStepLineRow. PlanBoard picks one of four views and creates an entry for each plan in the
 * list. Clicks change nothing here; they go out through the callbacks given to the constructors.
 */
#include "app/agent/workspace/cards/plan_cards.h"

#include "app/agent/workspace/cards/card_blocks.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

using namespace cards;

namespace {

// The states of a plan-mode step. The marker and the row text both depend on it, so a new state
// needs a case in paintEvent and a look at the title colours in planModeStepRow.
enum class PlanStepState { done, failed, running, pending };

// A missing status and an unknown word both end as pending, so an unexpected value shows a plain
// numbered step.
PlanStepState planStepStateOf(const Json &step)
{
    const QString status = json::stringAt(step, "status").value_or(QStringLiteral("pending"));
    if (status == u"done")
        return PlanStepState::done;
    if (status == u"failed")
        return PlanStepState::failed;
    if (status == u"running")
        return PlanStepState::running;
    return PlanStepState::pending;
}

// The round marker in front of a plan-mode step.
class PlanStepMarker : public QWidget
{
public:
    PlanStepMarker(PlanStepState state, int number, QWidget *parent) : QWidget(parent), m_state(state), m_number(number)
    {
        setFixedSize(22, 22);
        if (state == PlanStepState::running) {
            // The ring is a child widget placed by hand, as the marker has no layout: (22 - 10) /
            // 2 = 6 centres it. It exists only for the running state, which is fixed at
            // construction.
            auto *ring = new BusyRing(10, this);
            ring->move(6, 6);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        // A diameter of 21 with a half-pixel inset keeps the 1 px outline of the pending circle
        // inside the 22 px widget.
        const QRectF circle(0.5, 0.5, 21, 21);
        switch (m_state) {
        case PlanStepState::done:
            p.setPen(Qt::NoPen);
            p.setBrush(palette.success);
            p.drawEllipse(circle);
            // A 12 px glyph at offset 5 leaves 5 px on every side of the 22 px marker.
            paintGlyph(p, Glyph::check, QRectF(5, 5, 12, 12), palette.onAccent);
            break;
        case PlanStepState::failed:
            p.setPen(Qt::NoPen);
            p.setBrush(palette.danger);
            p.drawEllipse(circle);
            paintGlyph(p, Glyph::close, QRectF(5, 5, 12, 12), palette.onAccent);
            break;
        // Paints just the tinted disc, since the child ring is drawn on top of it.
        case PlanStepState::running:
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(palette.accent, 0.12));
            p.drawEllipse(circle);
            break;
        // The number appears only in this state; the others replace it with a glyph or the ring.
        case PlanStepState::pending:
            p.setPen(QPen(palette.border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
            p.setFont(textStyle(11, 600, palette.textSecondary).font);
            p.setPen(palette.textSecondary);
            p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
            break;
        }
    }

private:
    PlanStepState m_state;
    int m_number;
};

// One palette role colours both the text and, thinned by tint, the background, so the two always
// belong together. The role is a pointer to a palette member and not a fixed colour, which leaves
// the choice of palette to the drawing code.
QWidget *smallBadge(const QString &text, QColor AppPalette::*role, double tint, QWidget *parent, int size = 10)
{
    auto *badge = new ConversationFrame(ConversationFrame::rounded(4, role, tint), parent);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(6, 1, 6, 1);
    auto *label = styledText(text, size, 600, role, badge);
    row->addWidget(label);
    badge->setAccessibleName(text);
    return badge;
}

QWidget *planModeStepRow(const Json &step, int number, QWidget *parent)
{
    const PlanStepState state = planStepStateOf(step);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("plan_mode_step"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // Aligned to the top so the marker stays beside the first line when the title wraps or a
    // description follows.
    line->addWidget(new PlanStepMarker(state, number, row), 0, Qt::AlignTop);
    // These inner layouts start without a parent and get one through addLayout. The labels are
    // given row as parent directly, so they never depend on the layouts for ownership.
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QColor AppPalette::*titleRole = &AppPalette::textPrimary;
    if (state == PlanStepState::done)
        titleRole = &AppPalette::textSecondary;
    else if (state == PlanStepState::failed)
        titleRole = &AppPalette::danger;
    else if (state == PlanStepState::running)
        titleRole = &AppPalette::accent;
    // Here the line goes through failed steps, while planStepLineRow strikes finished ones. A
    // finished step in this card is only dimmed.
    const bool struck = state == PlanStepState::failed;
    // A StyledLabel with its own style function is needed because the strike-out is set on the
    // font after textStyle has built it. The captures are plain values, so the function can run
    // again at any later time.
    auto *title = new StyledLabel(json::stringAt(step, "title").value_or(QString()),
                                  [titleRole, struck](const AppPalette &p) {
                                      TextStyle s = textStyle(13, 500, p.*titleRole);
                                      s.font.setStrikeOut(struck);
                                      return s;
                                  },
                                  row);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    const QString hint = json::stringAt(step, "tool_hint").value_or(QString());
    if (!hint.isEmpty())
        titleRow->addWidget(smallBadge(hint, &AppPalette::textSecondary, 0.1, row));
    column->addLayout(titleRow);
    const QString description = json::stringAt(step, "description").value_or(QString());
    if (!description.isEmpty()) {
        auto *text = styledText(description, 12, 400, &AppPalette::textSecondary, row);
        text->setWordWrap(true);
        text->setMaxLines(2);
        column->addWidget(text);
    }
    // The reason is read only for a failed step, so an "error_reason" on a step in another state
    // is not shown. Like the description it is limited to two lines.
    if (state == PlanStepState::failed) {
        if (const auto reason = json::stringAt(step, "error_reason")) {
            auto *text = styledText(*reason, 12, 400, &AppPalette::danger, row);
            text->setWordWrap(true);
            text->setMaxLines(2);
            column->addWidget(text);
        }
    }
    line->addLayout(column, 1);
    return row;
}

QWidget *planFooterLine(const QString &text, QColor AppPalette::*role, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = plainColumn(box);
    // The frame is 20 px high but fills only a 1 px strip at its middle, so the divider brings its
    // own space above and below and the column needs no extra spacing.
    auto *divider = new ConversationFrame(
        [](QPainter &p, const AppPalette &palette, const QRectF &rect) {
            p.fillRect(QRectF(rect.left(), rect.center().y(), rect.width(), 1), palette.border);
        },
        box);
    divider->setFixedHeight(20);
    column->addWidget(divider);
    auto *label = styledText(text, 13, 600, role, box);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("plan_mode_footer"));
    column->addWidget(label);
    return box;
}

// Pairs a glyph with the palette role that colours it, so both come from a single choice by
// status.
struct StepIconLook
{
    Glyph glyph;
    QColor AppPalette::*role;
};

// The matched words are "done", "running" and "error". Any other status, an empty one included,
// gets the empty circle.
StepIconLook boardStepIcon(const QString &status)
{
    if (status == u"done")
        return {Glyph::checkCircle, &AppPalette::success};
    if (status == u"running")
        return {Glyph::playCircle, &AppPalette::accent};
    if (status == u"error")
        return {Glyph::errorOutline, &AppPalette::danger};
    return {Glyph::radioEmpty, &AppPalette::textSecondary};
}

// Colours the status badge of a whole plan, not of a step. Statuses without an own case, such as
// "planning" or an unknown word, get the accent colour.
QColor AppPalette::*planStatusRole(const QString &status)
{
    if (status == u"done")
        return &AppPalette::success;
    if (status == u"failed" || status == u"cancelled" || status == u"budget_exceeded")
        return &AppPalette::danger;
    return &AppPalette::accent;
}

// Installs a new layout on the row it is given, so row must not have one yet. Callers may append
// to that layout afterwards, which CurrentPlanCard does, so it has to stay a QHBoxLayout.
QWidget *planStepLineRow(const Json &step, int iconSize, bool strikeDone, QWidget *row)
{
    const QString status = json::stringAt(step, "status").value_or(QStringLiteral("pending"));
    const StepIconLook look = boardStepIcon(status);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto *icon = IconButton::mark(look.glyph, iconSize, look.role, row);
    icon->setObjectName(QStringLiteral("plan_step_icon"));
    line->addWidget(icon);
    line->addSpacing(8);
    // The number is the step's own "seq", 0 when missing, and not its place in the list as in
    // PlanModeCard. It is also the number PlanBoardEntry reports when a step is ticked.
    line->addWidget(styledText(QString::number(json::intAt(step, "seq").value_or(0)) + QStringLiteral("."), 11, 600,
                               &AppPalette::textSecondary, row));
    line->addSpacing(4);
    // Both conditions must hold: the board asks for finished steps to be struck out, while the
    // current plan passes false and shows them plain.
    const bool struck = strikeDone && status == u"done";
    auto *title = new StyledLabel(json::stringAt(step, "title").value_or(QString()),
                                  [struck](const AppPalette &p) {
                                      TextStyle s = textStyle(13, 400, p.textPrimary);
                                      s.font.setStrikeOut(struck);
                                      return s;
                                  },
                                  row);
    title->setObjectName(QStringLiteral("plan_step_title"));
    title->setWordWrap(true);
    line->addWidget(title, 1);
    return title;
}

} // namespace

QString planStatusLabel(const QString &status)
{
    // Built once on first use and shared by later calls. A status that is not in the table comes
    // back unchanged, so a new one shows its raw word instead of an empty badge.
    static const QHash<QString, QString> labels{
        {QStringLiteral("done"), QStringLiteral("已完成")},          {QStringLiteral("failed"), QStringLiteral("失败")},
        {QStringLiteral("cancelled"), QStringLiteral("已取消")},     {QStringLiteral("budget_exceeded"), QStringLiteral("积分不足")},
        {QStringLiteral("planning"), QStringLiteral("规划中")},      {QStringLiteral("executing"), QStringLiteral("执行中")},
        {QStringLiteral("awaiting_confirm"), QStringLiteral("待确认")}, {QStringLiteral("clarifying"), QStringLiteral("澄清中")},
    };
    return labels.value(status, status);
}

PlanModeCard::PlanModeCard(const Json &card, bool executing, std::function<void()> confirm,
                           std::function<void()> cancel, QWidget *parent)
    : QWidget(parent), m_executing(executing)
{
    setObjectName(QStringLiteral("plan_mode_card"));
    const Json steps = listAt(card, "steps");
    // Starts false for an empty list; otherwise a plan without steps would count as complete and
    // show the success footer.
    bool allDone = !steps.empty();
    // An entry that is not an object makes the plan unfinished, even though the loop below draws
    // no row for it.
    for (const Json &step : steps)
        allDone = allDone && step.is_object() && json::stringAt(step, "status") == std::optional<QString>(QStringLiteral("done"));
    const bool cancelled = equalsTrue(card, "cancelled");
    const bool goalMode = json::boolAt(card, "is_goal_mode").value_or(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(IconButton::mark(Glyph::checklist, 16, &AppPalette::accent, this));
    auto *title = styledText(goalMode ? QStringLiteral("目标计划") : QStringLiteral("执行计划"), 14, 600,
                             &AppPalette::textPrimary, this);
    title->setObjectName(QStringLiteral("plan_mode_title"));
    header->addWidget(title);
    if (goalMode) {
        QWidget *badge = smallBadge(QStringLiteral("目标"), &AppPalette::accent, 0.12, this);
        badge->setObjectName(QStringLiteral("plan_mode_goal_badge"));
        header->addWidget(badge);
    }
    // The executing flag shows up in three places: this ring, the missing buttons and the stronger
    // border in paintEvent.
    if (executing)
        header->addWidget(new BusyRing(14, this));
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(10);
    const QString goal = json::stringAt(card, "goal").value_or(QString());
    if (!goal.isEmpty()) {
        auto *goalBox = new ConversationFrame(ConversationFrame::rounded(8, &AppPalette::accent, 0.08), this);
        goalBox->setObjectName(QStringLiteral("plan_mode_goal"));
        auto *goalRow = new QHBoxLayout(goalBox);
        goalRow->setContentsMargins(10, 8, 10, 8);
        auto *goalText = styledText(QStringLiteral("🎯 ") + goal, 13, 500, &AppPalette::textPrimary, goalBox);
        goalText->setWordWrap(true);
        goalRow->addWidget(goalText);
        column->addWidget(goalBox);
        column->addSpacing(10);
    }
    int number = 0;
    for (const Json &step : steps) {
        // Counts before the skip, so the numbers keep the positions in the JSON: with a non-object
        // in second place the rows read 1 and 3.
        ++number;
        if (!step.is_object())
            continue;
        column->addWidget(planModeStepRow(step, number, this));
        column->addSpacing(8);
    }
    const QString summary = json::stringAt(card, "summary").value_or(QString());
    if (!summary.isEmpty()) {
        auto *text = styledText(summary, 12, 400, &AppPalette::textSecondary, this);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    // The order decides which ending is shown. Cancelled comes first, so a cancelled plan with all
    // steps done still reads "已取消"; a complete plan offers no buttons. While executing, or without
    // a confirm callback, the card ends without footer or buttons.
    if (cancelled) {
        m_footer = QStringLiteral("已取消");
        column->addWidget(planFooterLine(m_footer, &AppPalette::textSecondary, this));
    } else if (allDone) {
        m_footer = QStringLiteral("🎉 计划已全部完成");
        column->addWidget(planFooterLine(m_footer, &AppPalette::success, this));
    } else if (!executing && confirm) {
        column->addSpacing(12);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        // The buttons are created only in this branch, so code that uses m_confirm or m_cancel has
        // to expect cards that never made them. Moving the callback is fine here, as the test
        // above was its last other use.
        m_confirm = new CorvanaButton(QStringLiteral("确认执行"), std::move(confirm), CorvanaButtonVariant::primary,
                                      CorvanaButtonSize::medium, this);
        m_confirm->setIcon(glyphIcon(Glyph::play));
        m_confirm->setObjectName(QStringLiteral("plan_mode_confirm"));
        m_cancel = new CorvanaButton(QStringLiteral("取消"), std::move(cancel), CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::medium, this);
        m_cancel->setIcon(glyphIcon(Glyph::close));
        m_cancel->setObjectName(QStringLiteral("plan_mode_cancel"));
        // Equal stretch factors give both buttons the same share of the width, whatever the length
        // of their labels.
        buttons->addWidget(m_confirm, 1);
        buttons->addWidget(m_cancel, 1);
        column->addLayout(buttons);
    }
    // The effect fades the card together with all its children, so nothing has to be recoloured
    // one by one. The widget takes ownership of the effect.
    if (cancelled) {
        m_faded = true;
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.55);
        setGraphicsEffect(effect);
    }
}

void PlanModeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    // The border is twice as strong while the plan executes, 0.4 against 0.2. The parent paints
    // before its children, so the filled surface lies behind the labels and rows.
    p.setPen(QPen(withAlpha(palette.accent, m_executing ? 0.4 : 0.2), 1));
    p.setBrush(palette.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

CurrentPlanCard::CurrentPlanCard(const Json &plan, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("current_plan_card"));
    QWidget *box = nullptr;
    // framedColumn hands back the framed box through its last argument. The content below uses box
    // as parent, not this, so that it sits inside the frame.
    QVBoxLayout *column = framedColumn(this, ConversationFrame::rounded(10, &AppPalette::surface, 1.0, &AppPalette::border, 1.0), 12, &box);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(IconButton::mark(Glyph::route, 16, &AppPalette::accent, box));
    header->addWidget(styledText(QStringLiteral("执行计划"), 13, 600, &AppPalette::textPrimary, box), 1);
    // Only "parallel" is recognised; a missing or unknown strategy is shown as sequential. The
    // text is also kept in m_strategy.
    m_strategy = json::stringAt(plan, "strategy") == std::optional<QString>(QStringLiteral("parallel"))
        ? QStringLiteral("并行执行")
        : QStringLiteral("顺序执行");
    auto *strategy = styledText(m_strategy, 11, 600, &AppPalette::textSecondary, box);
    strategy->setObjectName(QStringLiteral("current_plan_strategy"));
    header->addWidget(strategy);
    column->addLayout(header);
    const QString goal = json::stringAt(plan, "goal").value_or(QString());
    if (!goal.isEmpty()) {
        column->addSpacing(6);
        auto *text = styledText(goal, 13, 400, &AppPalette::textSecondary, box);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    const Json steps = listAt(plan, "steps");
    if (!steps.empty())
        column->addSpacing(8);
    for (const Json &step : steps) {
        if (!step.is_object())
            continue;
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("current_plan_step"));
        planStepLineRow(step, 16, false, row);
        // The cast relies on planStepLineRow having just put a QHBoxLayout on this row, so the
        // order of the calls matters. The title has the stretch, which puts the ring at the right
        // edge.
        if (json::stringAt(step, "status") == std::optional<QString>(QStringLiteral("running")))
            static_cast<QHBoxLayout *>(row->layout())->addWidget(new BusyRing(12, row));
        column->addWidget(row);
        column->addSpacing(4);
    }
}

PlanBoardEntry::PlanBoardEntry(const Json &plan, ToggleStep onToggleStep, Resume onResume, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("plan_board_entry"));
    const QString id = json::stringAt(plan, "id").value_or(QString());
    const QString status = json::stringAt(plan, "status").value_or(QString());
    QWidget *box = nullptr;
    QVBoxLayout *column = framedColumn(this, ConversationFrame::rounded(10, &AppPalette::surface, 1.0, &AppPalette::border, 1.0), 12, &box);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *goal = styledText(json::stringAt(plan, "goal").value_or(QString()), 13, 600, &AppPalette::textPrimary, box);
    goal->setWordWrap(true);
    goal->setMaxLines(2);
    header->addWidget(goal, 1);
    // The label and the colour are both derived from the raw status: "failed" gives "失败" in the
    // danger colour, an unknown word gives itself in the accent colour.
    m_badge = smallBadge(planStatusLabel(status), planStatusRole(status), 0.12, box, 11);
    m_badge->setObjectName(QStringLiteral("plan_board_status"));
    header->addWidget(m_badge, 0, Qt::AlignTop);
    column->addLayout(header);
    const Json steps = listAt(plan, "steps");
    if (!steps.empty())
        column->addSpacing(8);
    for (const Json &step : steps) {
        if (!step.is_object())
            continue;
        const QString stepStatus = json::stringAt(step, "status").value_or(QStringLiteral("pending"));
        const QString seq = QString::number(json::intAt(step, "seq").value_or(0));
        std::function<void()> tap;
        // A tap asks for the opposite state: a done step reports false, one that is pending or in
        // error reports true. A running step gets no tap, so it cannot be ticked while work is
        // under way. The look of the row does not change here; that takes a rebuilt entry.
        if (stepStatus != u"running" && onToggleStep)
            tap = [onToggleStep, id, seq, done = stepStatus == u"done"] { onToggleStep(id, seq, !done); };
        auto *row = new Clickable(std::move(tap), box);
        row->setObjectName(QStringLiteral("plan_board_step"));
        // The clickable row itself is the layout's host, so its whole width is the target, not
        // just the title.
        planStepLineRow(step, 15, true, row);
        row->setAccessibleName(json::stringAt(step, "title").value_or(QString()));
        m_steps.append(row);
        column->addWidget(row);
        column->addSpacing(4);
    }
    // The same three statuses that planStatusRole colours as danger: plans that stopped before the
    // end. For other plans m_resume is not created.
    if (status == u"failed" || status == u"cancelled" || status == u"budget_exceeded") {
        column->addSpacing(8);
        std::function<void()> resume;
        // Captures the whole plan by value, since the constructor's reference may no longer be
        // valid at the time of the click, and the callback receives the full JSON and not just the
        // id.
        if (onResume)
            resume = [onResume, plan] { onResume(plan); };
        m_resume = new Clickable(std::move(resume), box);
        m_resume->setObjectName(QStringLiteral("plan_board_resume"));
        m_resume->setAccessibleName(QStringLiteral("继续执行"));
        auto *tint = new ConversationFrame(ConversationFrame::rounded(6, &AppPalette::accent, 0.1), m_resume);
        auto *linkOuter = plainColumn(m_resume);
        linkOuter->addWidget(tint);
        auto *linkRow = new QHBoxLayout(tint);
        linkRow->setContentsMargins(8, 4, 8, 4);
        linkRow->setSpacing(4);
        linkRow->addWidget(IconButton::mark(Glyph::play, 14, &AppPalette::accent, tint));
        linkRow->addWidget(styledText(QStringLiteral("继续执行"), 11, 600, &AppPalette::accent, tint));
        // The tinted frame covers the whole link, so it and its children must let mouse events
        // through; otherwise the press would not reach m_resume beneath it.
        tint->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_resume, 0, Qt::AlignLeft);
    }
}

// The states are tested in the order loading, error, plans, empty, and the first match ends the
// constructor. While loading is set, an error or plans already at hand are therefore not shown,
// and m_entries and m_retry keep their initial state.
PlanBoard::PlanBoard(const QList<Json> &plans, bool loading, bool error, PlanBoardEntry::ToggleStep onToggleStep,
                     PlanBoardEntry::Resume onResume, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("plan_board"));
    QVBoxLayout *column = plainColumn(this);
    if (loading) {
        column->addStretch(1);
        column->addWidget(new BusyRing(20, this), 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    // Opens a centred message with the upper stretch and the icon. Each use has to add the closing
    // stretch itself after its last widget, or the message sinks to the bottom.
    const auto centredColumn = [this, column](Glyph glyph) {
        column->addStretch(1);
        auto *icon = IconButton::mark(glyph, 28, &AppPalette::textSecondary, this);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(10);
    };
    const auto centredText = [this, column](const QString &text, int size, int weight, QColor AppPalette::*role) {
        auto *label = styledText(text, size, weight, role, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    if (error) {
        centredColumn(Glyph::cloudOff);
        centredText(QStringLiteral("执行计划加载失败"), 13, 400, &AppPalette::textPrimary);
        column->addSpacing(4);
        centredText(QStringLiteral("请检查网络后重试"), 11, 400, &AppPalette::textSecondary);
        column->addSpacing(12);
        // The retry button exists only in the error view. It does not switch the board to loading;
        // that takes a new board built by whoever handles onRetry.
        m_retry = new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::secondary,
                                    CorvanaButtonSize::small, this);
        m_retry->setObjectName(QStringLiteral("plan_board_retry"));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    if (!plans.isEmpty()) {
        // Created without a parent, since bareScrollArea receives it below.
        auto *list = new QWidget;
        QVBoxLayout *listColumn = plainColumn(list, 10);
        for (const Json &plan : plans) {
            // The callbacks are passed on as copies because every entry needs its own; moving them
            // would leave the second entry with nothing to call.
            auto *entry = new PlanBoardEntry(plan, onToggleStep, onResume, list);
            m_entries.append(entry);
            listColumn->addWidget(entry);
        }
        // Keeps a few entries at the top with their natural height when the list is shorter than
        // the visible area.
        listColumn->addStretch(1);
        column->addWidget(bareScrollArea(list, Qt::Vertical, this), 1);
        return;
    }
    centredColumn(Glyph::route);
    // Affects the wording only. It is asked for just in the empty view, so plans that were passed
    // in are listed in local mode too.
    const bool local = isLocalDataMode();
    centredText(local ? QStringLiteral("本地模式无计划历史") : QStringLiteral("暂无执行计划"), 13, 600,
                &AppPalette::textSecondary);
    column->addSpacing(4);
    centredText(local ? QStringLiteral("当前回合计划以对话内计划卡展示；历史计划板为云端功能")
                      : QStringLiteral("发送分析类任务后，执行计划会展示在这里"),
                11, 600, &AppPalette::textSecondary);
    column->addStretch(1);
}

} // namespace corvana

#include "moc_plan_cards.cpp"
