/*
 * Runs the goals page's load, filter, create, edit, delete and archive flows as coroutines on top
 * of GoalService. A write first asks through a dialog, then calls the service, then shows a toast
 * and, on success, reloads the list. The page learns of new state through changed() and reads it
 * back through the getters. Because the page can go away while a flow is suspended, the flows that
 * go on to use members after an await check a QPointer first.
 */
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
    // The state can be destroyed during the await below, so members may be touched only after self
    // has been checked.
    QPointer<GoalListState> self(this);
    // Each load takes the next number, and an answer counts only while its number is the latest.
    // If load 1 is still waiting when a filter tap starts load 2, the answer to load 1 finds 1 !=
    // 2 and is dropped; load 2 then ends the loading state.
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
        // Logged ahead of the check below, so the failure of a superseded load still leaves a
        // trace. Nothing up to that check uses a member.
        const QString error = describeException(std::current_exception());
        Logger::warning(QStringLiteral("加载目标列表失败"), kGoalListTag, Json{{"error", error.toStdString()}});
        if (!self || generation != m_generation)
            co_return;
        // The goals of the last good load stay in m_goals; the non-empty error is what makes the
        // page show its error view instead.
        m_error = QStringLiteral("加载失败，请稍后重试");
        m_loading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> GoalListState::chooseFilter(QString status)
{
    // The filter has to be in place before loadGoals starts, since that passes m_statusFilter to
    // the service. No member is used after the await, so no guard is needed here.
    m_statusFilter = std::move(status);
    Q_EMIT changed();
    co_await loadGoals();
}

QCoro::Task<> GoalListState::afterWrite(bool ok, QString failure, QString success)
{
    // The callers have just checked m_page. A failed write keeps the list as it is, without a
    // reload.
    showGoalResultToast(m_page, ok, failure, success);
    if (ok)
        co_await loadGoals();
}

QCoro::Task<> GoalListState::writeFromDialog(GoalDialogInputs inputs, GoalWrite write, QString failure,
                                             QString success)
{
    // Taken before the dialog opens, as it may stay open for any length of time.
    QPointer<GoalListState> self(this);
    auto asking = openGoalEditDialog(m_page, std::move(inputs));
    const std::optional<GoalEditResult> result = co_await asking;
    if (!self || !m_page || !result)
        co_return;
    auto writing = write(*result);
    // Only nullopt means failure. A result whose goal is empty still leads to the success toast
    // and the reload.
    const std::optional<GoalWriteResult> written = co_await writing;
    // By now the request has been sent; a vanished page loses just the toast and the reload.
    if (!self || !m_page)
        co_return;
    co_await afterWrite(written.has_value(), std::move(failure), std::move(success));
}

QCoro::Task<> GoalListState::sendAfterConfirm(QString title, QString message, QString confirmLabel, bool destructive,
                                              std::function<QCoro::Task<bool>()> send, QString failure,
                                              QString success)
{
    // Same shape as writeFromDialog, with a yes/no question in place of the form; send is not
    // called unless the answer is yes.
    QPointer<GoalListState> self(this);
    auto asking = confirmGoalAction(m_page, std::move(confirmLabel), std::move(message), std::move(title), destructive);
    const bool confirmed = co_await asking;
    if (!self || !m_page || !confirmed)
        co_return;
    auto sending = send();
    const bool ok = co_await sending;
    if (!self || !m_page)
        co_return;
    co_await afterWrite(ok, std::move(failure), std::move(success));
}

QCoro::Task<> GoalListState::createGoal()
{
    GoalDialogInputs inputs;
    inputs.dialogTitle = QStringLiteral("创建新目标");
    inputs.confirmLabel = QStringLiteral("创建");
    inputs.priority = QStringLiteral("P2");
    inputs.firstDate = DateTime::now().date();
    // The pointer aims at a member of this state. writeFromDialog calls the lambda only after
    // finding the state alive, and GoalService has no fields that its suspended coroutines could
    // miss.
    GoalService *service = &m_service;
    GoalWrite write = [service](GoalEditResult result) {
        GoalFields fields;
        fields.title = result.title;
        fields.description = result.description;
        fields.priority = result.priority.isEmpty() ? QStringLiteral("P2") : result.priority;
        fields.dueDate = result.dueDate;
        return service->createGoal(std::move(fields));
    };
    co_await writeFromDialog(std::move(inputs), std::move(write), QStringLiteral("创建失败"), QStringLiteral("已创建"));
}

QCoro::Task<> GoalListState::editGoal(Goal goal)
{
    GoalDialogInputs inputs;
    inputs.dialogTitle = QStringLiteral("编辑目标");
    inputs.confirmLabel = QStringLiteral("保存");
    inputs.title = goal.title;
    inputs.description = goal.description;
    inputs.priority = goal.priority;
    inputs.dueDate = goal.dueDate;
    // An early lower bound keeps a due date that has already passed inside the picker's range;
    // createGoal starts at today instead.
    inputs.firstDate = QDate(2020, 1, 1);
    // Decides between null and no key at all. A goal with "Run 5 km" whose text is emptied gives
    // true and sends null; a goal that had no description gives false and leaves the key out.
    const bool hadDescription = goal.description && !goal.description->trimmed().isEmpty();
    GoalService *service = &m_service;
    GoalWrite write = [service, id = goal.id, hadDescription](GoalEditResult result) {
        GoalFields fields;
        fields.title = result.title;
        fields.description = result.description;
        fields.priority = result.priority;
        fields.dueDate = result.dueDate;
        // The dialog leaves an empty description out; without null the old one would stay.
        fields.clearDescription = !result.description && hadDescription;
        return service->updateGoal(id, std::move(fields));
    };
    co_await writeFromDialog(std::move(inputs), std::move(write), QStringLiteral("更新失败"), QStringLiteral("已更新"));
}

QCoro::Task<> GoalListState::deleteGoal(Goal goal)
{
    GoalService *service = &m_service;
    // The id is copied into the callback, so a list reload while the question is open cannot
    // change which goal is meant.
    std::function<QCoro::Task<bool>()> send = [service, id = goal.id] { return service->deleteGoal(id); };
    co_await sendAfterConfirm(QStringLiteral("删除目标？"),
                              QStringLiteral("「") + goal.title + QStringLiteral("」将被永久删除，无法恢复。\n\n确认执行此操作吗？"),
                              QStringLiteral("删除"), true, std::move(send), QStringLiteral("删除失败"),
                              QStringLiteral("已删除"));
}

QCoro::Task<> GoalListState::archiveGoal(Goal goal)
{
    GoalService *service = &m_service;
    std::function<QCoro::Task<bool>()> send = [service, id = goal.id] { return service->archiveGoal(id); };
    co_await sendAfterConfirm(QStringLiteral("归档目标？"),
                              QStringLiteral("「") + goal.title
                                  + QStringLiteral("」将被归档，不再出现在默认列表中（可在归档过滤中查看）。"),
                              QStringLiteral("归档"), false, std::move(send), QStringLiteral("归档失败"),
                              QStringLiteral("已归档"));
}

} // namespace corvana

#include "moc_goal_list_state.cpp"
