#pragma once

#include "app/agent/workspace/session/agent_api.h"
#include "app/core/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class WorkspaceSession;

// The plan board's actions of the workspace page: the board of the selected
// partner (only the newest load may write it), step ticks and continuing a
// plan's goal.
class PlanBoardActions : public QObject
{
    Q_OBJECT
public:
    explicit PlanBoardActions(WorkspaceSession *session);

    QCoro::Task<> loadPlanBoard();
    QCoro::Task<> togglePlanStep(QString planId, QString seq, bool done);
    QCoro::Task<> continuePlanGoal(Json plan);
    QCoro::Task<std::optional<agent_api::PlanTrace>> fetchPlanTrace(QString planId);

    // Closes the side panel before the goal's turn is sent.
    std::function<void()> closeSidePanel;

private:
    QPointer<WorkspaceSession> m_session;
    int m_loadGeneration = 0;
};

} // namespace corvana
