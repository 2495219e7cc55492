/*
 * Loads the plan board of the selected partner, changes step states and sends a plan's goal as a
 * new turn. Server answers are written to the workspace model, which holds the board, its loading
 * flag and its error flag. Loads carry a generation number so that a late answer cannot overwrite
 * a newer one.
 */
#include "app/agent/workspace/session/plan_board.h"

#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"

namespace corvana {

namespace {

// Seqs come as numbers or texts; both compare by their text.
QString boardSeqText(const Json &value)
{
    return value.is_null() ? QString() : json::textOf(value);
}

} // namespace

PlanBoardActions::PlanBoardActions(WorkspaceSession *session)
    : QObject(session), m_session(session)
{
}

QCoro::Task<> PlanBoardActions::loadPlanBoard()
{
    if (!m_session || m_session->isClosed() || !m_session->model()->selectedPartnerId())
        co_return;
    QPointer<PlanBoardActions> self(this);
    const QString partnerId = *m_session->model()->selectedPartnerId();
    // If a second load starts while the first waits, the first holds 1 and the member is 2, so its
    // answer is dropped and the loading flag stays on for the second.
    const int generation = ++m_loadGeneration;
    m_session->model()->setPlanBoardLoading(true);
    const std::optional<QList<Json>> plans = co_await agent_api::fetchPlanBoard(partnerId);
    if (!self || !m_session || m_session->isClosed() || generation != m_loadGeneration)
        co_return;
    AgentWorkspaceModel *model = m_session->model();
    // Cleared before the partner check, so a partner change during the load does not leave the
    // flag on.
    model->setPlanBoardLoading(false);
    if (model->selectedPartnerId() != partnerId)
        co_return;
    // No value means the load failed and the old board stays; an empty list is a valid, empty
    // board.
    if (!plans) {
        model->setPlanBoardError(true);
        co_return;
    }
    model->setPlanBoardError(false);
    model->setPlanBoard(*plans);
}

QCoro::Task<> PlanBoardActions::togglePlanStep(QString planId, QString seq, bool done)
{
    QPointer<PlanBoardActions> self(this);
    const bool accepted = co_await agent_api::updatePlanStepStatus(planId, seq, done);
    if (!self || !m_session || m_session->isClosed())
        co_return;
    if (!accepted) {
        m_session->showError(QStringLiteral("更新计划步骤失败，请重试"));
        co_return;
    }
    // The board is read after the wait, so the edit is made on its current content and the whole
    // copy is then set back.
    QList<Json> board = m_session->model()->planBoard();
    for (Json &plan : board) {
        if (json::stringAt(plan, "id") != planId || !plan.contains("steps") || !plan["steps"].is_array())
            continue;
        for (Json &step : plan["steps"])
            if (step.is_object() && step.contains("seq") && boardSeqText(step["seq"]) == seq)
                step["status"] = done ? "done" : "pending";
    }
    m_session->model()->setPlanBoard(board);
}

QCoro::Task<> PlanBoardActions::continuePlanGoal(Json plan)
{
    if (!m_session || !m_session->model()->selectedPartnerId())
        co_return;
    // A plan without an id never counts as being on the board, so nothing is sent for it.
    const std::optional<QString> id = json::stringAt(plan, "id");
    bool onBoard = false;
    for (const Json &entry : m_session->model()->planBoard())
        if (id && json::stringAt(entry, "id") == id)
            onBoard = true;
    if (!onBoard)
        co_return;
    const QString goal = json::stringAt(plan, "goal").value_or(QString());
    if (closeSidePanel)
        closeSidePanel();
    // Named first: GCC 12 destroys a ?: object in a co_await statement twice.
    const QString prompt = goal.isEmpty() ? QStringLiteral("继续执行") : QStringLiteral("继续：") + goal;
    co_await m_session->sendTurn(prompt);
}

QCoro::Task<std::optional<agent_api::PlanTrace>> PlanBoardActions::fetchPlanTrace(QString planId)
{
    co_return co_await agent_api::fetchPlanTrace(planId);
}

} // namespace corvana

#include "moc_plan_board.cpp"
