#include "app/insights/goals/goal_list_state.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/insights/goals/goal_edit_dialog.h"

#include <QWidget>

namespace corvana {

namespace {

const QString kGoalListTag = QStringLiteral("GoalList");

} // namespace

GoalListState::GoalListState(QWidget *page)
    : QObject(page)
    , m_page(page)
{
}

QCoro::Task<> GoalListState::loadGoals()
{
    QPointer<GoalListState> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
    try {
        auto listing = m_service.listGoals(m_statusFilter);
        std::vector<Goal> goals = co_await listing;
        if (!self || generation != m_generation)
            co_return;
        m_goals = std::move(goals);
        m_loading = false;
        Q_EMIT changed();
    } catch (...) {
        const QString error = describeException(std::current_exception());
        Logger::warning(QStringLiteral("加载目标列表失败"), kGoalListTag, Json{{"error", error.toStdString()}});
        if (!self || generation != m_generation)
            co_return;
        m_error = QStringLiteral("加载失败，请稍后重试");
        m_loading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> GoalListState::chooseFilter(QString status)
{
    m_statusFilter = std::move(status);
    Q_EMIT changed();
    co_await loadGoals();
}

QCoro::Task<> GoalListState::afterWrite(bool ok, QString failure, QString success)
{
    showGoalResultToast(m_page, ok, failure, success);
    if (ok)
        co_await loadGoals();
}

QCoro::Task<> GoalListState::createGoal()
{
    QPointer<GoalListState> self(this);
    GoalDialogInputs inputs;
    inputs.dialogTitle = QStringLiteral("创建新目标");
    inputs.confirmLabel = QStringLiteral("创建");
    inputs.priority = QStringLiteral("P2");
    inputs.firstDate = DateTime::now().date();
    auto asking = openGoalEditDialog(m_page, std::move(inputs));
    const std::optional<GoalEditResult> result = co_await asking;
    if (!self || !m_page || !result)
        co_return;
    GoalFields fields;
    fields.title = result->title;
    fields.description = result->description;
    fields.priority = result->priority.isEmpty() ? QStringLiteral("P2") : result->priority;
    fields.dueDate = result->dueDate;
    auto creating = m_service.createGoal(std::move(fields));
    const std::optional<GoalWriteResult> written = co_await creating;
    if (!self || !m_page)
        co_return;
    co_await afterWrite(written.has_value(), QStringLiteral("创建失败"), QStringLiteral("已创建"));
}

QCoro::Task<> GoalListState::editGoal(Goal goal)
{
    QPointer<GoalListState> self(this);
    GoalDialogInputs inputs;
    inputs.dialogTitle = QStringLiteral("编辑目标");
    inputs.confirmLabel = QStringLiteral("保存");
    inputs.title = goal.title;
    inputs.description = goal.description;
    inputs.priority = goal.priority;
    inputs.dueDate = goal.dueDate;
    inputs.firstDate = QDate(2020, 1, 1);
    auto asking = openGoalEditDialog(m_page, std::move(inputs));
    const std::optional<GoalEditResult> result = co_await asking;
    if (!self || !m_page || !result)
        co_return;
    GoalFields fields;
    fields.title = result->title;
    fields.description = result->description;
    fields.priority = result->priority;
    fields.dueDate = result->dueDate;
    // The dialog leaves an empty description out; without null the old one would stay.
    fields.clearDescription = !result->description && goal.description && !goal.description->trimmed().isEmpty();
    auto updating = m_service.updateGoal(goal.id, std::move(fields));
    const std::optional<GoalWriteResult> written = co_await updating;
    if (!self || !m_page)
        co_return;
    co_await afterWrite(written.has_value(), QStringLiteral("更新失败"), QStringLiteral("已更新"));
}

QCoro::Task<> GoalListState::deleteGoal(Goal goal)
{
    QPointer<GoalListState> self(this);
    const QString message = QStringLiteral("「") + goal.title + QStringLiteral("」将被永久删除，无法恢复。\n\n确认执行此操作吗？");
    auto asking = confirmGoalAction(m_page, QStringLiteral("删除"), message, QStringLiteral("删除目标？"), true);
    const bool confirmed = co_await asking;
    if (!self || !m_page || !confirmed)
        co_return;
    auto deleting = m_service.deleteGoal(goal.id);
    const bool ok = co_await deleting;
    if (!self || !m_page)
        co_return;
    co_await afterWrite(ok, QStringLiteral("删除失败"), QStringLiteral("已删除"));
}

QCoro::Task<> GoalListState::archiveGoal(Goal goal)
{
    QPointer<GoalListState> self(this);
    const QString message = QStringLiteral("「") + goal.title
        + QStringLiteral("」将被归档，不再出现在默认列表中（可在归档过滤中查看）。");
    auto asking = confirmGoalAction(m_page, QStringLiteral("归档"), message, QStringLiteral("归档目标？"), false);
    const bool confirmed = co_await asking;
    if (!self || !m_page || !confirmed)
        co_return;
    auto archiving = m_service.archiveGoal(goal.id);
    const bool ok = co_await archiving;
    if (!self || !m_page)
        co_return;
    co_await afterWrite(ok, QStringLiteral("归档失败"), QStringLiteral("已归档"));
}

} // namespace corvana

#include "moc_goal_list_state.cpp"
