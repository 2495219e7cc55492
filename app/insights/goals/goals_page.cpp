/*
 * Builds the goals screen and redraws it from GoalListState. Taps on chips, cards and buttons
 * start a flow on the state, whose changed() signal leads to render(), which picks the loading,
 * error or list view. The cards are rebuilt from scratch on each render that reaches the list, so
 * no card keeps state between renders. The first load waits until the page is shown.
 */
#include "app/insights/goals/goals_page.h"

#include "app/insights/goals/goal_card.h"
#include "app/insights/goals/goal_list_state.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/pull_to_refresh.h"
#include "app/ui_kit/toggle_switch.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The label is the chip's text; the key is the status passed to chooseFilter, with the empty key
// meaning no filter.
struct GoalFilterChip
{
    const char16_t *label;
    const char16_t *key;
};

// The order matters: the constructor fills m_chips from this table and render() matches chip and
// entry by index.
constexpr GoalFilterChip kGoalFilterChips[] = {
    {u"全部", u""}, {u"进行中", u"active"}, {u"已完成", u"completed"}, {u"已归档", u"archived"}};

} // namespace

// ---------------------------------------------------------------- page

GoalsPage::GoalsPage(std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_state(new GoalListState(this))
{
    setObjectName(QStringLiteral("goalsPage"));
    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);

    m_loadingView = centredBusyView(body);
    m_stack->addWidget(m_loadingView);

    // The callbacks below hold this guarded pointer instead of a bare this, so one that runs after
    // the page is gone does nothing.
    QPointer<GoalsPage> self(this);
    auto *error = new ErrorState(QStringLiteral("加载失败，请稍后重试"), {}, [self] {
        if (self)
            self->reload();
    }, body);
    error->setObjectName(QStringLiteral("goalsError"));
    m_retry = error->retryButton();
    m_retry->setLabel(QStringLiteral("重试"));
    m_errorView = error;
    m_stack->addWidget(m_errorView);

    m_scroll = verticalScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("goalsList"));
    m_listContent = new QWidget;
    m_listColumn = new QVBoxLayout(m_listContent);
    // The large bottom margin leaves space after the last card, since the create button floats
    // over that end of the page.
    m_listColumn->setContentsMargins(16, 12, 16, 88);
    m_listColumn->setSpacing(12);
    auto *chips = new QWidget(m_listContent);
    auto *flow = new ChipFlowLayout(chips, 8);
    for (const GoalFilterChip &chip : kGoalFilterChips) {
        const QString key = QString::fromUtf16(chip.key);
        // The empty key starts selected, matching the state's initially empty filter.
        auto *toggle = new ToggleChip(QString::fromUtf16(chip.label), key.isEmpty(), [self, key] {
            if (!self)
                return;
            // Dropping the task does not stop the flow: a QCoro task starts at once and runs on
            // without its Task object.
            auto choosing = self->m_state->chooseFilter(key);
            Q_UNUSED(choosing);
        }, chips);
        toggle->setObjectName(QStringLiteral("goalFilter_") + (key.isEmpty() ? QStringLiteral("all") : key));
        flow->addWidget(toggle);
        m_chips.append(toggle);
    }
    // Chips at index 0 and the stretch at the end frame the slot at index 1, where rebuildList
    // puts the cards.
    m_listColumn->addWidget(chips);
    m_listColumn->addStretch(1);
    m_scroll->setWidget(m_listContent);
    m_stack->addWidget(m_scroll);
    // A pull during a load is ignored, as its answer is already on the way.
    m_pull = new PullToRefresh(m_scroll, [self] {
        if (self && !self->m_state->isLoading())
            self->reload();
    });

    m_frame = new PageFrame(QStringLiteral("我的目标"), body, true, std::move(onBack), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);

    // Belongs to no layout, so that it can float over the list; placeCreateButton sets its
    // geometry.
    m_create = new CorvanaButton(QStringLiteral("新目标"), [self] {
        if (!self)
            return;
        auto creating = self->m_state->createGoal();
        Q_UNUSED(creating);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::large, this);
    m_create->setObjectName(QStringLiteral("goalCreateButton"));
    m_create->setIcon(glyphIcon(Glyph::add));
    m_create->raise();

    connect(m_state, &GoalListState::changed, this, &GoalsPage::render);
    // Nothing has emitted changed() yet, so the first render is called by hand. The state starts
    // out as loading, which puts up the spinner before any request is made.
    render();
}

void GoalsPage::reload()
{
    auto loading = m_state->loadGoals();
    Q_UNUSED(loading);
}

void GoalsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeCreateButton();
    // Only the first show loads; coming back to the page later keeps the list it had.
    if (!m_started) {
        m_started = true;
        reload();
    }
}

void GoalsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCreateButton();
}

// Keeps the button 24 from the right and bottom edges. On a 400 by 800 page, a 120 by 48 button
// lands at x = 400 - 120 - 24 = 256 and y = 800 - 48 - 24 = 728.
void GoalsPage::placeCreateButton()
{
    const QSize size = m_create->sizeHint();
    m_create->setGeometry(width() - size.width() - 24, height() - size.height() - 24, size.width(), size.height());
    m_create->raise();
}

QList<GoalCard *> GoalsPage::cards() const
{
    // The box is null until a load has succeeded, which gives an empty list.
    return m_cardsBox ? m_cardsBox->findChildren<GoalCard *>(Qt::FindDirectChildrenOnly) : QList<GoalCard *>{};
}

QString GoalsPage::shownView() const
{
    if (m_stack->currentWidget() == m_loadingView)
        return QStringLiteral("loading");
    if (m_stack->currentWidget() == m_errorView)
        return QStringLiteral("error");
    // The empty state lives in the same scroll view as the cards, so the stack alone cannot tell
    // them apart. m_empty is read last because it keeps its old value while another view is up.
    return m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

void GoalsPage::render()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(QString::fromUtf16(kGoalFilterChips[i].key) == m_state->statusFilter());
    // Loading is tested before the error, and both return before rebuildList, so a running or
    // failed load leaves the previous cards untouched behind the other view.
    if (m_state->isLoading()) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_state->error().isEmpty()) {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    rebuildList();
    m_stack->setCurrentWidget(m_scroll);
}

void GoalsPage::rebuildList()
{
    if (m_cardsBox) {
        m_listColumn->removeWidget(m_cardsBox);
        // deleteLater puts off the destruction until control is back in the event loop, so a card
        // whose handler is still running is not deleted under it. Clearing the pointer makes
        // cards() ignore the old box at once.
        m_cardsBox->deleteLater();
        m_cardsBox = nullptr;
    }
    m_cardsBox = new QWidget(m_listContent);
    auto *column = new QVBoxLayout(m_cardsBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto &goals = m_state->goals();
    m_empty = goals.empty();
    if (m_empty) {
        // With a filter set, an empty list does not mean that there are no goals, so the text
        // suggests another filter instead of creating one.
        const bool filtered = !m_state->statusFilter().isEmpty();
        auto *empty = new EmptyState(glyphIcon(Glyph::flag),
                                     filtered ? QStringLiteral("没有符合条件的目标") : QStringLiteral("暂无目标"),
                                     filtered ? QStringLiteral("试试切换其他过滤条件")
                                              : QStringLiteral("点击「新目标」创建第一个目标"),
                                     {}, {}, m_cardsBox);
        empty->setObjectName(QStringLiteral("goalsEmpty"));
        empty->setMinimumHeight(360);
        column->addWidget(empty);
    } else {
        // Each handler copies the goal, because the loop variable refers into the state's vector,
        // which the next load replaces.
        QPointer<GoalListState> state(m_state);
        for (const Goal &goal : goals) {
            GoalCardHandlers handlers;
            auto edit = [state, goal] {
                if (!state)
                    return;
                auto editing = state->editGoal(goal);
                Q_UNUSED(editing);
            };
            handlers.onTap = edit;
            handlers.onEdit = edit;
            // For other statuses onArchive stays an empty function.
            if (goal.status == u"active")
                handlers.onArchive = [state, goal] {
                    if (!state)
                        return;
                    auto archiving = state->archiveGoal(goal);
                    Q_UNUSED(archiving);
                };
            handlers.onDelete = [state, goal] {
                if (!state)
                    return;
                auto deleting = state->deleteGoal(goal);
                Q_UNUSED(deleting);
            };
            column->addWidget(new GoalCard(goal, std::move(handlers), m_cardsBox));
        }
    }
    // Index 1 lies between the chips and the stretch; removing the old box first keeps that index
    // right.
    m_listColumn->insertWidget(1, m_cardsBox);
}

} // namespace corvana

#include "moc_goals_page.cpp"
