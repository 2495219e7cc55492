#pragma once

#include "app/agent/partners/partner.h"
#include "app/core/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

class DateTime;
struct LocalMemory;
struct LocalSkill;
struct UserProfile;

inline const QString kSystemPromptAsset = QStringLiteral("data/agent/prompts/default_system.json");

// Every enabled skill would otherwise bring its whole SKILL.md into each
// prompt; both skill blocks draw on this one allowance, and a skill past it
// keeps only its heading (its skill_ tool still serves the text).
struct SkillPromptBudget
{
    static constexpr qsizetype kCharacters = 16384;
    qsizetype used = 0;
};

// The pieces the prompt is made of; the blocks as their builders give them.
struct SystemPromptParts
{
    QString platformPrompt;
    QString cloudSkillsBlock;
    bool hasMcpTools = false;
    bool hasWebSearch = false;
    QString memoryBlock;
    QString partnerPrompt;
    QString profileBlock;
    QString localSkillsBlock;
};

// The system prompt of a run configuration, without its time block: the
// configuration is cached across runs, so each run adds its own time
// (withCurrentTime). `filteredToolDefinitions`: the definitions already
// filtered for the partner. Throws BundleAssetError when the platform prompt
// asset is missing, not a JSON object or has no text "content".
QCoro::Task<QString> buildSystemPrompt(std::optional<PartnerConfig> partner, Json filteredToolDefinitions);

// The prompt as it is cached: everything but the time block.
[[nodiscard]] QString composeSystemPrompt(const SystemPromptParts &parts);
// The whole prompt, time block first.
[[nodiscard]] QString composeSystemPrompt(const SystemPromptParts &parts, const QString &timeLine);
// "【当前时间】" + the time line of `now` ahead of a cached prompt.
[[nodiscard]] QString withCurrentTime(const QString &prompt, const DateTime &now);

[[nodiscard]] QString mergePartnerPrompt(const QString &platformPrompt, const QString &partnerPrompt);
// Empty for an empty profile; at most 400 UTF-16 units.
[[nodiscard]] QString userProfilePromptBlock(const UserProfile &profile);
// The device's wall clock and zone name.
[[nodiscard]] QString currentTimeLine(const DateTime &now);
[[nodiscard]] QString memoryPromptBlock(const std::vector<LocalMemory> &memories);
[[nodiscard]] QString cloudSkillsPromptBlock(const QList<Json> &cloudSkills, SkillPromptBudget &budget);
// Only the enabled skills, in their order.
[[nodiscard]] QString localSkillsPromptBlock(const QList<LocalSkill> &skills, SkillPromptBudget &budget);

// The fallback when a step request is given no prompt; begins with the same
// identity paragraph the bundled platform prompt begins with.
[[nodiscard]] const QString &builtInSystemPrompt();

} // namespace corvana
