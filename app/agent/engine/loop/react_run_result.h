#pragma once

#include "app/agent/engine/working_memory.h"
#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// What one ReAct run hands back: the answer or its failure, a pause for a
// proposal or a question, and the memory and trace the caller may keep.
struct ReactRunResult
{
    QString text;
    // done, degraded, failed, stale, budget_exceeded, awaiting_confirm or clarifying
    QString status;
    Json cards = Json::array();
    int creditUsed = 0;
    int iterations = 0;
    WorkingMemory workingMemory;
    Json trace = Json::array();
    std::optional<Json> data;

    // No cards; the memory's credit.
    [[nodiscard]] static ReactRunResult simple(QString text, int iterations, QString status, Json trace,
                                               WorkingMemory memory, std::optional<Json> data = std::nullopt);
};

// An engine tool's answer: not handled (the executor runs it), handled (the
// loop goes on), or a pause that ends the run.
struct EngineToolOutcome
{
    bool handled = false;
    std::optional<ReactRunResult> paused;
};

} // namespace corvana
