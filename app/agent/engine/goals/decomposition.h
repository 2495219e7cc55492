#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

struct SubGoal
{
    int index = 0;
    QString goalText;
    QString intentId;
};

// Either two to four sub-goals answered one after another, or none: the
// request runs as one turn.
struct DecompositionPlan
{
    std::vector<SubGoal> subGoals;
    bool truncated = false;
};

// Splits a request into separately answerable parts; pure text work.
[[nodiscard]] DecompositionPlan planDecomposition(const QString &text);

[[nodiscard]] QStringList splitRequestFragments(const QString &text);
[[nodiscard]] QStringList splitVisitRequest(const QString &text);
// "ownership_sales_visit_prep_advice", "ownership_sales_action_single" or none.
[[nodiscard]] std::optional<QString> detectOwnershipRoute(const QString &text);
[[nodiscard]] std::vector<SubGoal> mergeAdjacentDuplicates(const std::vector<SubGoal> &subGoals);
[[nodiscard]] bool isWorthSplitting(const QStringList &intentIds);

} // namespace corvana
