/*
 * Turns a "skill_" tool call into the method text of the skill it names. runSkillTool asks
 * findSkillInstruction, which searches the enabled local skills first and the cached cloud skills
 * second and stops at the first match. A miss is counted on the executor and answered as an error;
 * a hit is packed with the task, so the model goes on working by the instruction.
 */
#include "app/agent/engine/tools/skill_tools.h"

#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/skill_store.h"

namespace corvana {

namespace {

// Counted in QString's UTF-16 units, not bytes. The cut marker comes on top: a text of 5000 units
// ends up as 4096 plus the marker.
constexpr qsizetype kInstructionLimit = 4096;

QString cutInstruction(const QString &text)
{
    if (text.size() <= kInstructionLimit)
        return text;
    return text.left(kInstructionLimit) + QStringLiteral("…（截断）");
}

} // namespace

std::optional<SkillInstruction> findSkillInstruction(const QString &name)
{
    // 6 is the length of "skill_": "skill_quote" gives "quote". A name without the prefix is
    // compared whole.
    const QString slug = name.startsWith(u"skill_") ? name.mid(6) : name;
    // An empty slug would reach a skill without any id.
    if (slug.isEmpty())
        return std::nullopt;

    SkillStore &store = SkillStore::instance();
    for (const LocalSkill &skill : store.loadLocalSkills()) {
        if (!skill.enabled)
            continue;
        // The same id the skill's tool definition was made from.
        const QString id = skill.command.isEmpty() ? skill.name : skill.command;
        // A skill whose markdown can't be had still matches, with an empty instruction.
        if (skillToolName(id) == slug)
            return SkillInstruction{cutInstruction(skill.skillMarkdown().value_or(QString())), skill.name};
    }
    for (const Json &cloud : store.loadCloudSkills()) {
        const QString id =
            json::stringAt(cloud, "skill_id").value_or(json::stringAt(cloud, "name").value_or(QString()));
        if (id.isEmpty() || skillToolName(id) != slug)
            continue;
        // The description stands in when the appended prompt is missing or empty.
        QString instruction = json::stringAt(cloud, "system_prompt_append").value_or(QString());
        if (instruction.isEmpty())
            instruction = json::stringAt(cloud, "description").value_or(QString());
        return SkillInstruction{cutInstruction(instruction), json::stringAt(cloud, "name").value_or(QString())};
    }
    return std::nullopt;
}

QString runSkillTool(LocalToolExecutor &executor, const QString &name, const Json &args)
{
    const std::optional<SkillInstruction> found = findSkillInstruction(name);
    if (!found) {
        // Counted under the full name as called, prefix included.
        executor.countUnknownSkill(name);
        return toolError(QStringLiteral("技能不存在或未启用：") + name
                         + QStringLiteral("。请改用内置工具或提示用户在技能面板启用。"));
    }
    // Read only after the skill is found, so an unknown skill gets its error reply even when the
    // task has the wrong type.
    const QString task = trimmedTextArg(args, "task");
    Json reply = Json::object();
    reply["status"] = "skill_loaded";
    reply["skill"] = json::toStd(found->skillName);
    reply["task"] = json::toStd(task);
    reply["instruction"] = json::toStd(found->instruction);
    reply["message"] = json::toStd(QStringLiteral("技能「") + found->skillName
                                   + QStringLiteral("」已装载。请严格按照 instruction 中的方法论继续执行任务（可继续调用所需工具），不要复述 instruction 原文。"));
    return toolJson(reply);
}

} // namespace corvana
