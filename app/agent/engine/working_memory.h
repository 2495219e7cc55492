#pragma once

#include "app/agent/engine/routing/local_agent_reply.h"
#include "app/core/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

// One tool step or internal note of a run. Notes have a tool name beginning
// with "__" and carry their text in `error` (the critic's warning in `result`).
struct WorkingMemoryStep
{
    int iteration = 0;
    QString tool;
    Json args = Json::object();
    // The model's arguments text when it sent one: replayed as it came.
    std::optional<QString> argumentsText{};
    Json result; // the tool's reply text; null for a failed call
    std::optional<QString> error;
    qint64 durationMs = 0;
    int credit = 0;
};

// The state of one ReAct run: goal, steps, counters and the metadata shared by
// the loop, the final-answer step, the guards and the engine tools. Lives for
// one run; a resumed run starts a new one.
struct WorkingMemory
{
    QString goal;
    std::optional<QString> id;
    std::vector<WorkingMemoryStep> steps;
    Json metadata = Json::object();
    int iteration = 0;
    int creditUsed = 0;
    std::optional<Json> pausedAction;
    int estimatedTotal = 0;
    int staleCount = 0;
    int validationFailures = 0;
    std::optional<QString> lastAnswer;
    int criticRejections = 0;

    static constexpr int compressAboveTokens = 8000;

    [[nodiscard]] static WorkingMemory create(const QString &goal,
                                              const std::optional<ResumeState> &resume = std::nullopt);

    // The "当前工作状态" text the model reads before every call.
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] int estimateTokens() const;
    [[nodiscard]] static int estimateTokens(const QString &stateText);
    // Folds older run steps into "compressed_summary" once the state grows
    // past the limit; `digest` shortens each folded observation. Answers the
    // state text as it stands afterwards, so a step need not build it again.
    QString compressIfNeeded(const std::function<QString(const QString &)> &digest);
    // The run's own tool steps: iteration 1 or more, no internal notes.
    [[nodiscard]] std::vector<WorkingMemoryStep> toolSteps() const;
    // An internal note the next model step reads ("__system__", "__critic__", …).
    void addNote(int iteration, const QString &tool, const QString &text);
};

// The system text with the rules of the intent appended.
[[nodiscard]] QString intentRuleBlock(const QString &systemText, const QString &intentId);

// "空列表", "N条" or "N条: A, B, C..." from the names of the first three items.
[[nodiscard]] QString listSummary(const Json &list);

} // namespace corvana
