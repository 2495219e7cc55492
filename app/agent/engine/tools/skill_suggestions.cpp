#include "app/agent/engine/tools/skill_suggestions.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/skills/market_catalogue.h"

namespace corvana {

namespace {

// One call can be the model's slip; the second asks for the skill.
constexpr int kSuggestAfter = 2;

// Any value: find answers end() for what is not a map.
const Json &valueOr(const Json &object, const char *key, const Json &fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : *it;
}

} // namespace

Json skillSuggestionLookup(const LocalToolExecutor &executor)
{
    Json out = Json::array();
    const QMap<QString, int> &counts = executor.missingSkillCounts();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < kSuggestAfter)
            continue;
        const std::optional<MarketSkill> skill = findMarketSkill(it.key());
        if (!skill)
            continue;
        Json entry = Json::object();
        entry["id"] = json::toStd(skill->id);
        // The catalogue's command is the skill's id in the skill files.
        entry["skill_id"] = json::toStd(skill->command);
        entry["name"] = json::toStd(skill->name);
        entry["description"] = json::toStd(skill->description);
        Json suggestion = Json::object();
        suggestion["missing_tool"] = json::toStd(it.key());
        suggestion["skills"] = Json::array({entry});
        out.push_back(std::move(suggestion));
    }
    return out;
}

void showSkillSuggestion(const std::optional<Json> &replyData, const std::function<void()> &resetCounts,
                         const std::function<void(const Json &card)> &emitCard)
{
    if (!replyData || !replyData->is_object())
        return;
    const auto list = replyData->find("skill_suggestions");
    if (list == replyData->end() || !list->is_array() || list->empty())
        return;
    if (resetCounts)
        resetCounts();
    // Further entries wait for a later reply: one card at a time.
    const Json &first = list->front();
    const Json none;
    Json card = Json::object();
    card["type"] = "skill_suggestion";
    card["missing_tool"] = valueOr(first, "missing_tool", none);
    card["skills"] = valueOr(first, "skills", none);
    card["source"] = "local";
    if (emitCard)
        emitCard(card);
}

} // namespace corvana
