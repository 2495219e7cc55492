#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/insights/goals/goal.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// What a create or an update hands the backend. An empty description is never
// sent, except as null when an edit empties a description the goal had.
struct GoalFields
{
    QString title;
    std::optional<QString> description{};
    std::optional<QString> priority{};
    std::optional<DateTime> dueDate{};
    bool clearDescription = false;
};

// The request bodies; every value is text (the due date in UTC, "…000Z").
[[nodiscard]] Json goalCreateBody(const GoalFields &fields);
[[nodiscard]] Json goalUpdateBody(const GoalFields &fields);

// A create or update that went through. A 2xx answer whose body is no goal
// still counts: the write reached the backend, and the reload shows it.
struct GoalWriteResult
{
    std::optional<Goal> goal;
};

// The goals REST calls over the process-wide ApiClient; one per goals page.
// Writes log their failure under "GoalService" and answer empty or false; the
// list lets its failure reach the caller.
class GoalService
{
public:
    // Throws on a transport or status failure. An answer that is no object, or
    // whose "goals" is no list, lists nothing; a goal that does not read is
    // skipped with one warning.
    QCoro::Task<std::vector<Goal>> listGoals(QString statusFilter);
    QCoro::Task<std::optional<GoalWriteResult>> createGoal(GoalFields fields);
    QCoro::Task<std::optional<GoalWriteResult>> updateGoal(QString id, GoalFields fields);
    QCoro::Task<bool> deleteGoal(QString id);
    QCoro::Task<bool> archiveGoal(QString id);
};

} // namespace corvana
