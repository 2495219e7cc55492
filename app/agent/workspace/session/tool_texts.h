#pragma once

#include "app/core/json.h"

#include <QString>

#include <chrono>
#include <optional>

namespace corvana {

class ToolCall;

// The words every agent view shows for a tool id: constant tables, with the
// "web_", "mcp_" and "skill_" prefix rules for ids no table knows.

// The catalogue label, else the alias label, else the step name.
[[nodiscard]] QString toolDisplayName(const QString &toolId);
// The wording of a finished step.
[[nodiscard]] QString toolStepName(const QString &toolId);
// The wording of a running step.
[[nodiscard]] QString toolProgressText(const QString &toolId);

// The first `n` user-perceived characters and `suffix` when the text has more
// than `n` of them; otherwise the text unchanged.
[[nodiscard]] QString truncateWithEllipsis(const QString &text, int n, const QString &suffix = QStringLiteral("..."));

// The confirm-trace label of a card: tool name, "：" and at most 40 characters
// of its "preview"; either part alone when the other is empty.
[[nodiscard]] QString toolPreviewText(const Json &card);

// The pending card itself when it is a "plan_confirm" or "clarify" card.
[[nodiscard]] std::optional<Json> pendingConfirmCardType(const std::optional<Json> &pendingCard);

// "850ms", "2.9s", "1m15s"; every division truncates.
[[nodiscard]] QString formatToolDuration(std::chrono::microseconds duration);
// endedAt minus startedAt once the call has ended.
[[nodiscard]] std::optional<std::chrono::microseconds> toolCallDuration(const ToolCall &call);

} // namespace corvana
