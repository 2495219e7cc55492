/*
 * Holds the settings of each intent and decides from them which tools and whether web search a
 * model call gets. Two constant tables are searched by intent id, one with run settings and one
 * with step ranges and labels. Both keep the unknown intent last, because an id that isn't found
 * falls back to the last row. The web switch combines a profile with the steps recorded in
 * WorkingMemory. toolsShownForIntent applies filterToolsForIntent and takes the full list again if
 * too little is left.
 */
#include "app/agent/engine/routing/intent_table.h"

#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_text.h"

#include <array>

namespace corvana {

namespace {

QSet<QString> toolSet(std::initializer_list<const char16_t *> names)
{
    QSet<QString> set;
    for (const auto *name : names)
        set.insert(QString::fromUtf16(name));
    return set;
}

// The rows are filled by position, so a field added in the middle of IntentProfile needs a value
// at the same place in each row. The unknown row has to stay last for lookup. The table is built
// once, and callers hold references into it.
const std::array<IntentProfile, 9> &profiles()
{
    static const QSet<QString> entity = toolSet({u"search_clients", u"get_client_summary", u"web_search"});
    static const QSet<QString> web = toolSet({u"web_search", u"search_clients", u"get_client_summary"});
    static const QSet<QString> general =
        toolSet({u"search_clients", u"get_client_summary", u"help", u"cannot_do", u"navigate_to", u"web_search",
                 u"export_report_docx", u"export_clients_xlsx"});
    static const QSet<QString> unknown = toolSet(
        {u"list_pending", u"list_pending_items", u"list_followup_reminders", u"get_daily_brief", u"count_clients",
         u"search_clients", u"help", u"get_client_summary", u"get_sales_funnel", u"navigate_to", u"cannot_do",
         u"get_pending_context", u"list_followups", u"search_contacts", u"list_contracts", u"get_client_projects",
         u"web_search", u"export_report_docx", u"export_clients_xlsx"});
    // Used by the crmEntity row alone; the other rows leave the first tool choice unset.
    const auto required = std::optional<QString>(QStringLiteral("required"));
    using std::nullopt;
    // id, search default, tools, crmFirst, first tool choice, web after miss, lightweight, history, observation, retrieval
    static const std::array<IntentProfile, 9> rows{{
        {QString::fromUtf16(intent_id::crmEntity), false, entity, true, required, true, true, 8, 2000, true},
        {QString::fromUtf16(intent_id::crmRead), false, nullopt, false, nullopt, false, true, 8, 2000, true},
        {QString::fromUtf16(intent_id::explicitWeb), true, web, false, nullopt, false, true, 5, 2000, false},
        {QString::fromUtf16(intent_id::hybridIntel), false, web, true, nullopt, true, false, 20, 2000, true},
        {QString::fromUtf16(intent_id::crmAnalysis), false, nullopt, false, nullopt, false, false, 20, 3000, true},
        {QString::fromUtf16(intent_id::writeFlow), false, nullopt, false, nullopt, false, false, 20, 2000, true},
        {QString::fromUtf16(intent_id::generalKnowledge), true, general, false, nullopt, false, true, 6, 2000, true},
        {QString::fromUtf16(intent_id::chitchat), false, general, false, nullopt, false, true, 4, 2000, false},
        {QString::fromUtf16(intent_id::unknown), true, unknown, false, nullopt, false, false, 20, 2000, true},
    }};
    return rows;
}

// Pointers to literals instead of QString keep the table constexpr.
struct IntentReport
{
    const char16_t *id;
    int minSteps;
    int maxSteps;
    const char16_t *label;
};

// The unknown row must stay last for reportOf. The rest may differ in order from profiles(), since
// both tables are searched by id.
constexpr std::array<IntentReport, 9> reports{{
    {intent_id::crmEntity, 2, 4, u"查询客户信息"},
    {intent_id::crmRead, 2, 4, u"查询业务数据"},
    {intent_id::crmAnalysis, 4, 7, u"深度客户分析"},
    {intent_id::hybridIntel, 3, 6, u"客户动态洞察"},
    {intent_id::explicitWeb, 2, 4, u"联网搜索"},
    {intent_id::writeFlow, 3, 5, u"处理写操作"},
    {intent_id::generalKnowledge, 1, 3, u"智能问答"},
    {intent_id::chitchat, 1, 2, u"回复"},
    {intent_id::unknown, 2, 5, u"处理请求"},
}};

const IntentReport &reportOf(QStringView intentId)
{
    for (const auto &report : reports) {
        if (intentId == QStringView(report.id))
            return report;
    }
    return reports.back();
}

// The model is shown get_followups; list_followups is only its alias, so both
// count as a lookup.
bool isCrmReadTool(const QString &tool, bool withReminders)
{
    // Reminders count only on request: crmLookupCameBackEmpty includes them, whereas hasCrmLookup
    // doesn't take them as a client lookup.
    return tool == u"search_clients" || tool == u"get_client_summary" || tool == u"list_followups" ||
           tool == u"get_followups" || (withReminders && tool == u"list_followup_reminders");
}

// Reads both shapes of a definition, {"function":{"name":...}} and the flat {"name":...}.
QString functionName(const Json &definition)
{
    const Json &function = llm::valueAt(definition, "function");
    if (function.is_object())
        return llm::textAt(function, "name");
    return llm::textAt(definition, "name");
}

} // namespace

const IntentProfile &IntentTable::lookup(QStringView intentId)
{
    for (const auto &profile : profiles()) {
        if (profile.intentId == intentId)
            return profile;
    }
    return profiles().back();
}

std::pair<int, int> intentStepRange(QStringView intentId)
{
    const auto &report = reportOf(intentId);
    return {report.minSteps, report.maxSteps};
}

QString intentLabel(QStringView intentId)
{
    return QString::fromUtf16(reportOf(intentId).label);
}

// A single empty read is enough, even if another read of the run found something. Failed steps are
// passed over.
bool crmLookupCameBackEmpty(const WorkingMemory &memory)
{
    for (const auto &step : memory.steps) {
        if (!isCrmReadTool(step.tool, true) || step.error)
            continue;
        if (step.result.is_null())
            return true;
        const QString text = json::textOf(step.result);
        // The probes compare serialised text, including the one space after the colon, so they
        // depend on how the result is printed.
        if (text.contains(u"\"results\": []") || text.contains(u"\"clients\": []") || text.contains(u"\"count\": 0"))
            return true;
    }
    return false;
}

bool hasCrmLookup(const WorkingMemory &memory)
{
    for (const auto &step : memory.steps) {
        if (!isCrmReadTool(step.tool, false) || step.error || step.result.is_null())
            continue;
        // Only an empty string or an object without keys is empty here; {"clients": []} counts as
        // something. That is why webSearchEnabledForStep asks crmLookupCameBackEmpty first.
        const bool empty = (step.result.is_string() && step.result.get_ref<const std::string &>().empty()) ||
                           (step.result.is_object() && step.result.empty());
        if (!empty)
            return true;
    }
    return false;
}

bool webSearchEnabledForStep(const IntentProfile &profile, int iteration, const WorkingMemory &memory)
{
    if (profile.intentId == QStringView(intent_id::explicitWeb))
        return true;
    // The first call runs without the web, which leaves room for the CRM to be read before it.
    if (profile.intentId == QStringView(intent_id::hybridIntel))
        return iteration >= 2;
    // For an entity the web can open from the second call on. An empty read opens it, while a read
    // with content keeps the profile's default, which is off in the crmEntity row.
    if (profile.intentId == QStringView(intent_id::crmEntity) && profile.webAfterCrmMiss && iteration >= 2) {
        if (crmLookupCameBackEmpty(memory))
            return true;
        if (hasCrmLookup(memory))
            return profile.enableSearchDefault;
        // Reads that get here failed, gave an empty string or object, or were reminders only.
        // Having tried the CRM is enough to open the web; with no read at all the default holds.
        for (const auto &step : memory.steps) {
            if (isCrmReadTool(step.tool, true))
                return true;
        }
    }
    return profile.enableSearchDefault;
}

// Copies the matching definitions and leaves the input unchanged; input that isn't an array gives
// an empty array.
Json filterToolsForIntent(const Json &toolDefinitions, const QSet<QString> &allowedTools)
{
    Json kept = Json::array();
    if (!toolDefinitions.is_array())
        return kept;
    for (const auto &definition : toolDefinitions) {
        const QString name = functionName(definition);
        if (allowedTools.contains(name) || name == u"propose_write" || name == u"clarify" ||
            name == u"spawn_sub_agents" || name == u"save_memory" || name.startsWith(u"skill_") ||
            name.startsWith(u"mcp_"))
            kept.push_back(definition);
    }
    return kept;
}

Json toolsShownForIntent(const Json &toolDefinitions, const IntentProfile &profile)
{
    if (!profile.allowedTools)
        return toolDefinitions;
    Json filtered = filterToolsForIntent(toolDefinitions, *profile.allowedTools);
    // One tool besides these three is enough to keep the filtered list. If just propose_write and
    // clarify are left, the model gets the full list instead, so it isn't left without a tool to
    // look things up; a surviving save_memory already prevents that.
    for (const auto &definition : filtered) {
        const QString name = functionName(definition);
        if (name != u"propose_write" && name != u"clarify" && name != u"spawn_sub_agents")
            return filtered;
    }
    return toolDefinitions;
}

} // namespace corvana
