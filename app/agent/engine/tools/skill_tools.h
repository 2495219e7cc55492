#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

class LocalToolExecutor;

// What a "skill_" tool loads: the skill's method text and its display name.
struct SkillInstruction
{
    QString instruction;
    QString skillName;
};

// The skill a "skill_" tool name reaches. The name is compared as it came;
// only the skill side goes through skillToolName. An enabled local skill (by
// its command, else its name) wins over a cached cloud skill (by "skill_id",
// else "name"). Instructions past 4096 characters are cut.
[[nodiscard]] std::optional<SkillInstruction> findSkillInstruction(const QString &name);

// The reply of a "skill_" tool: "skill_loaded" with the instruction, or the
// error envelope and one miss counted on the executor for the suggestion
// lookup. A task that is no text raises ToolArgumentError.
[[nodiscard]] QString runSkillTool(LocalToolExecutor &executor, const QString &name, const Json &args);

} // namespace corvana
