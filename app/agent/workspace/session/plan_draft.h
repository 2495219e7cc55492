#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvana {

// One step of a proposed plan.
struct PlanStep
{
    int index = 0;
    QString title;
    QString description;
    std::optional<QString> toolHint;
    QString status = QStringLiteral("pending");
    std::optional<QString> resultText;
    std::optional<QString> errorReason;

    [[nodiscard]] Json toCardMap() const;
};

// A plan the agent proposed in plan mode.
struct PlanDraft
{
    QString goal;
    QList<PlanStep> steps;
    std::optional<QString> summary;
    int currentStepIndex = -1;
    bool goalMode = false;
    int completedStepsCount = 0;

    // A "plan_mode" card with a null "plan_id".
    [[nodiscard]] Json toCardMap() const;
};

// The plan being executed: running stays true while a paused plan waits for
// a write confirmation.
struct PlanRunState
{
    bool running = false;
    std::optional<QString> status; // "paused", "done", "failed"
    std::optional<QString> planId;

    void clear()
    {
        running = false;
        status.reset();
        planId.reset();
    }
    void clearOutcome()
    {
        status.reset();
        planId.reset();
    }
    void markFailed()
    {
        status = QStringLiteral("failed");
        running = false;
    }
};

} // namespace corvana
