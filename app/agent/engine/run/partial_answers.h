#pragma once

#include "app/agent/engine/loop/react_run_result.h"
#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

class EcmaRegex;
struct WorkingMemory;
struct WorkingMemoryStep;

// A finished loop run as the run layer reads it: the reply type in `status`
// ("propose_write", "clarify", "stop", "degraded", "budget_exceeded", "stale"
// or "failed") and the run's figures in `data`.
struct LoopRunReply
{
    QString text;
    qint64 iterations = 0;
    QString status;
    std::optional<Json> data;
    Json trace = Json::array();
};

// The ends of a run that has no accepted answer. Each gives what the run
// already found when there is something worth showing (status "degraded"),
// else its plain failure text.

// The credit cap was reached at the start of an iteration.
[[nodiscard]] ReactRunResult budgetExceededResult(int iteration, const Json &trace, const WorkingMemory &memory);
// The run stopped making progress.
[[nodiscard]] ReactRunResult staleResult(const Json &trace, int iteration, const QString &input,
                                         const WorkingMemory &memory);
// Advice the run can still give for a visit or advice request; none for any
// other request.
[[nodiscard]] std::optional<QString> visitAdviceFallback(const QString &input, const WorkingMemory &memory);

// The last long answer, a digest of the client reads, or the last few tool
// results; none when the run found nothing.
[[nodiscard]] std::optional<QString> creditCapPartialAnswer(const WorkingMemory &memory);
// Fixed communication advice for a visit, with a quotation frame when the
// request asks about pricing.
[[nodiscard]] QString visitAdviceAnswer(const QString &text);
[[nodiscard]] std::optional<QString> clientSearchDigest(const WorkingMemoryStep &step);
[[nodiscard]] std::optional<QString> clientSummaryDigest(const WorkingMemoryStep &step);
// The step's result as a JSON object; {} for anything else.
[[nodiscard]] Json stepResultAsMap(const WorkingMemoryStep &step);
// A step without error whose result holds something.
[[nodiscard]] bool isUsefulStep(const WorkingMemoryStep &step);

[[nodiscard]] LoopRunReply runReplyFromResult(const ReactRunResult &result);

// "30个用户", "30 用户": the user count a request names.
[[nodiscard]] const EcmaRegex &userCountPattern();

} // namespace corvana
