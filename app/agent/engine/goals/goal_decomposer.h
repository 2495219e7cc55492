#pragma once

#include "app/agent/engine/goals/decomposition.h"
#include "app/agent/engine/react_engine.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// One executed sub-goal: its answer (or the failure text) and how its run ended.
struct SubGoalResult
{
    int index = 0;
    QString goalText;
    QString intentId;
    QString text;
    QString planStatus;
};

// One Markdown answer with a section per sub-goal of the plan, in plan order;
// sub-goals that never ran say so.
[[nodiscard]] QString synthesizeSubGoalAnswers(const std::vector<SubGoal> &subGoals,
                                               const std::vector<SubGoalResult> &results, bool truncated);
// A pause stays the pause; any problem among the parts makes the whole "degraded".
[[nodiscard]] QString overallPlanStatus(const QString &lastStatus, const std::vector<SubGoalResult> &results);

// Runs a request of several parts as one engine turn per part, one after
// another on the engine's callbacks, and joins their answers. Adds no run
// events of its own. A part paused for a confirmation or a question ends the
// turn with that part's proposal, so its card can still be answered.
class GoalDecomposer
{
public:
    // None: the request runs as one turn.
    static QCoro::Task<std::optional<LocalRunResult>> tryDecompose(ReactEngine *engine, bool traced, QString text,
                                                                  Json history, QString traceId);
    // Never throws: a failure is the degraded answer.
    static QCoro::Task<LocalRunResult> runDecomposed(ReactEngine *engine, bool traced, QString text,
                                                     DecompositionPlan plan, Json history, QString traceId);
    static QCoro::Task<EngineRunOutcome> runSubGoals(ReactEngine *engine, std::vector<SubGoal> subGoals,
                                                     EngineRunRequest baseRequest, bool truncated);
};

} // namespace corvana
