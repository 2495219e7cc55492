#pragma once

#include "app/core/json.h"

#include <functional>
#include <optional>

namespace corvana {

class LocalToolExecutor;

// {"missing_tool", "skills": [{"id", "skill_id", "name", "description"}]} for
// every skill tool the model called at least twice that a market skill
// provides, in the order of the executor's counts.
[[nodiscard]] Json skillSuggestionLookup(const LocalToolExecutor &executor);

// After a local reply: when its data carries a non-empty "skill_suggestions"
// list, empties the skill-miss counts (`resetCounts`) and emits one
// "skill_suggestion" card for the first entry. Anything else does nothing.
void showSkillSuggestion(const std::optional<Json> &replyData, const std::function<void()> &resetCounts,
                         const std::function<void(const Json &card)> &emitCard);

} // namespace corvana
