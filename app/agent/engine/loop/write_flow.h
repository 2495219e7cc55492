#pragma once

#include "app/core/json.h"

#include <QString>
#include <QStringList>

namespace corvana {

class EcmaRegex;
struct WorkingMemory;
struct WorkingMemoryStep;

// A "not in the CRM" answer given before any CRM lookup could show it.
[[nodiscard]] bool isPrematureCrmNotFoundClaim(const QString &message, int iteration, const WorkingMemory &memory);
[[nodiscard]] bool claimsClientNotFound(const QString &message);
// The empty-question warning of a clarify call is given once per run.
[[nodiscard]] bool hasEmptyClarifyWarning(const WorkingMemoryStep &step);

namespace writeFlowIntent {
// True: the proposal of a new client waits until the model gave its advice.
[[nodiscard]] bool needsAdvisory(const QString &stepText, const WorkingMemory &memory, const QString &writeTool);
// {"step_index", "step_total", "step_title"} of a proposal.
[[nodiscard]] Json stepInfo(const QString &writeTool, const WorkingMemory &memory);
} // namespace writeFlowIntent

[[nodiscard]] QString writeToolTitle(const QString &writeTool);
[[nodiscard]] bool hasSuccessfulSaveClient(const WorkingMemory &memory);
// The writes with an executor row, in the order a refusal lists them.
[[nodiscard]] const QStringList &writableTools();
// The writes a proposal may name: those with an executor, and every MCP tool.
[[nodiscard]] bool isSupportedWriteTool(const QString &name);
// The named ones, in the order a refusal lists them.
[[nodiscard]] const QStringList &writableTools();
[[nodiscard]] QString capAdvisoryText(const QString &text);
// A version 4 UUID text.
[[nodiscard]] QString newWorkingMemoryId();
[[nodiscard]] const EcmaRegex &entityIdPattern();

[[nodiscard]] bool looksLikeAdvice(const QString &text);
[[nodiscard]] bool mentionsVisitOrAdvice(const QString &text);
[[nodiscard]] bool isVisitOrAdviceRequest(const QString &text);

} // namespace corvana
