/*
 * Produces the tool definitions a model is offered, in the function-calling JSON shape, and fits
 * them to a partner. They come from three places: the bundled asset, the web and MCP connectors,
 * and the skills, each returned as its own array for the caller to join. filterToolDefinitions
 * then keeps what the partner may use, while the last two functions find and log the ids a partner
 * names that nothing serves. toolDefinitionName is the one reader of a definition's name, so
 * filtering and checking agree on it. A broken asset throws, whereas a bad entry or an unusable
 * skill is just left out.
 */
#include "app/agent/engine/run/tool_definitions.h"

#include "app/agent/engine/routing/fast_path.h"
#include "app/agent/engine/run/resource_text.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/engine/tools/tool_aliases.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/logger.h"

#include <QSet>

#include <algorithm>

namespace corvana {

namespace {

Json functionTool(const char *name, const QString &description, Json parameters)
{
    // The JSON library turns a braced list into an object if each item is a pair that starts with
    // a string, and into an array otherwise. So the pairs here become keys, while {"enum", {"day",
    // "week"}} gives a key with an array of two strings.
    return Json{{"type", "function"},
                {"function", {{"name", name}, {"description", json::toStd(description)}, {"parameters", std::move(parameters)}}}};
}

Json stringProperty(const char *description)
{
    return Json{{"type", "string"}, {"description", description}};
}

Json webSearchDefinition()
{
    Json properties = Json::object();
    properties["query"] = stringProperty("搜索查询（必填）");
    properties["topic"] = {{"type", "string"}, {"enum", {"general", "news"}}, {"description", "general 通用搜索（默认）/ news 新闻搜索"}};
    properties["max_results"] = {{"type", "integer"}, {"description", "返回结果数（默认 5，上限 10）"}};
    properties["time_range"] = {{"type", "string"}, {"enum", {"day", "week", "month", "year"}}, {"description", "时间过滤（可选）"}};
    properties["search_depth"] = {{"type", "string"}, {"enum", {"basic", "advanced", "fast"}}, {"description", "搜索深度（默认 basic）"}};
    return functionTool("web_search",
                        QStringLiteral("联网搜索外部公开信息（新闻、行业动态、公司背景、市场名单等），返回结构化搜索结果。"
                                       "适用于用户询问外部/市场信息时获取真实数据（标注来源）。"),
                        {{"type", "object"}, {"properties", properties}, {"required", {"query"}}, {"additionalProperties", false}});
}

Json webFetchDefinition()
{
    Json properties = Json::object();
    properties["url"] = stringProperty("完整 http/https 网址");
    return functionTool("web_fetch",
                        QStringLiteral("抓取网页正文并转为纯文本。两类场景：(1) web_search 结果摘要不够、需要阅读某条原文全文时传入其 URL "
                                       "深读；(2) 用户直接提供 URL 要求阅读/总结。返回来源标题 + URL + 正文纯文本（长文截断）。零积分消耗。"),
                        {{"type", "object"}, {"properties", properties}, {"required", {"url"}}, {"additionalProperties", false}});
}

// Adds one skill as a tool with a single `task` argument. `used` holds the final tool names, not
// the ids, so ids that become the same name count as duplicates and the first one stays: "a b" and
// "A_b" both give skill_a_b. An empty id is skipped, as it would leave the bare prefix.
void addSkillTool(Json &tools, QSet<QString> &used, const QString &skillId, const QString &displayName,
                  const QString &description)
{
    const QString name = QStringLiteral("skill_") + skillToolName(skillId);
    if (skillId.isEmpty() || used.contains(name))
        return;
    used.insert(name);
    QString text = description;
    // Removes Markdown heading marks, since the text may be the first line of a SKILL.md: "# 报价"
    // becomes "报价". Each # goes, not just the leading ones, and a text with nothing left gets the
    // general wording below.
    text.remove(QLatin1Char('#'));
    text = text.trimmed();
    const QString said = QStringLiteral("技能「") + displayName + QStringLiteral("」：")
                         + (text.isEmpty() ? QStringLiteral("封装特定领域方法论的技能") : text)
                         + QStringLiteral("。任务匹配时调用一次，返回该技能的执行方法论，随后严格按方法论继续完成任务。");
    Json properties = Json::object();
    properties["task"] = stringProperty("当前要完成的任务描述（一句话）");
    tools.push_back({{"type", "function"},
                     {"function",
                      {{"name", json::toStd(name)},
                       {"description", json::toStd(said)},
                       {"parameters", {{"type", "object"}, {"properties", properties}, {"required", {"task"}}}}}}});
}

// The first line of the skill's SKILL.md that is not blank, or none.
std::optional<QString> firstMarkdownLine(const LocalSkill &skill)
{
    const std::optional<QString> markdown = skill.skillMarkdown();
    if (!markdown)
        return std::nullopt;
    for (const QStringView line : QStringView(*markdown).split(u'\n')) {
        const QString trimmed = line.trimmed().toString();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace

// Reads both the nested form, with the name inside "function", and a flat one with the name at the
// top. Once "function" is an object it decides alone: if it has no name the answer is empty, even
// with a name at the top.
QString toolDefinitionName(const Json &definition)
{
    if (!definition.is_object())
        return {};
    if (const auto function = definition.find("function"); function != definition.end() && function->is_object())
        return json::stringAt(*function, "name").value_or(QString());
    return json::stringAt(definition, "name").value_or(QString());
}

Json loadToolDefinitions()
{
    const QString path = QString::fromLatin1(toolDefinitionsAsset);
    const Json asset = resourceJsonObject(path);
    const auto tools = asset.find("tools");
    // A missing list is an error of the bundle and throws, but a single entry that isn't an object
    // is only skipped and counted, so one bad entry doesn't cost the run its other tools.
    if (tools == asset.end() || !tools->is_array())
        throw BundleAssetError(QStringLiteral("资源缺少 tools 列表: ") + path);
    Json definitions = Json::array();
    int skipped = 0;
    for (const Json &entry : *tools) {
        if (entry.is_object())
            definitions.push_back(entry);
        else
            ++skipped;
    }
    if (skipped > 0)
        Logger::warning(QStringLiteral("工具定义中有 %1 项不是对象，已跳过").arg(skipped), QStringLiteral("LocalAgent"));
    return definitions;
}

QCoro::Task<Json> buildExtraTools()
{
    Json tools = Json::array();
    auto asking = isWebSearchConfigured();
    const bool webKey = co_await asking;
    if (webKey)
        tools.push_back(webSearchDefinition());
    // The registry lists each enabled connector, reusing unchanged clients;
    // a connector that fails is logged and left out there.
    auto building = McpToolRegistry::instance().build();
    const QList<Json> mcp = co_await building;
    for (const Json &tool : mcp)
        tools.push_back(tool);
    // web_fetch needs no search key of its own here: one MCP tool is enough to bring it in. This
    // is the same either-or by which composeSystemPrompt picks the web rules, and those tell the
    // model to call web_fetch. With neither, the list stays empty.
    if (webKey || !mcp.isEmpty())
        tools.push_back(webFetchDefinition());
    co_return tools;
}

Json buildSkillTools()
{
    Json tools = Json::array();
    // Shared by both loops, and local skills go first, so a local skill keeps its name when a
    // cloud skill comes to the same one.
    QSet<QString> used;
    for (const LocalSkill &skill : SkillStore::instance().loadLocalSkills()) {
        if (!skill.enabled)
            continue;
        const QString id = skill.command.isEmpty() ? skill.name : skill.command;
        addSkillTool(tools, used, id, skill.name, firstMarkdownLine(skill).value_or(skill.name));
    }
    for (const Json &cloud : SkillStore::instance().loadCloudSkills()) {
        const QString id =
            json::stringAt(cloud, "skill_id").value_or(json::stringAt(cloud, "name").value_or(QString()));
        addSkillTool(tools, used, id, json::stringAt(cloud, "name").value_or(QString()),
                     json::stringAt(cloud, "description").value_or(QString()));
    }
    return tools;
}

// Keeps ASCII letters, digits, _ and -, and puts one _ for each other UTF-16 unit, so the length
// doesn't change: "Sales Plan" gives "sales_plan". Lowering the case comes last and also makes
// names that differ only in case equal.
QString skillToolName(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                          || u == u'-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return out.toLower();
}

Json filterToolDefinitions(const Json &definitions, const std::optional<PartnerConfig> &partner)
{
    // No partner, or a partner without a tool list, means no restriction. A list that is present
    // but empty is a different case: it still goes through isToolAllowed for each definition.
    if (!partner || !partner->tool_ids)
        return definitions;
    Json kept = Json::array();
    for (const Json &definition : definitions)
        if (isToolAllowed(*partner, toolDefinitionName(definition)))
            kept.push_back(definition);
    return kept;
}

// Lists each id once that neither the definitions, the fast paths, the always-allowed tools nor an
// alias can serve.
QStringList unavailablePartnerToolIds(const PartnerConfig &partner, const Json &definitions)
{
    if (!partner.tool_ids)
        return {};
    QSet<QString> available;
    for (const Json &definition : definitions)
        available.insert(toolDefinitionName(definition));
    QStringList missing;
    for (const QString &id : *partner.tool_ids) {
        // The fast paths serve their tools whatever the definitions hold.
        if (available.contains(id) || isFastPathTool(id) || isAlwaysAllowed(id) || missing.contains(id))
            continue;
        // An id that grants or runs an available tool still serves the partner.
        const ToolAlias *alias = findToolAlias(id);
        // An alias helps if the tool it runs, or at least one tool it grants, is in the
        // definitions. An alias may have no tool to run, so `runs` is checked for empty first.
        const bool aliasServes = alias && ((!alias->runs.isEmpty() && available.contains(alias->runs))
                                           || std::any_of(alias->grants.begin(), alias->grants.end(),
                                                          [&](const QString &g) { return available.contains(g); }));
        if (!aliasServes)
            missing.append(id);
    }
    // Sorted so that the same set of ids gives the same text whatever their order in the partner's
    // list; the key in warnUnavailablePartnerTools depends on it.
    missing.sort();
    return missing;
}

// Logs a partner's unserved ids once for as long as the caller keeps `warned`. The key joins the
// partner id and the ids, such as "p1|a,b"; if later only "a" is missing, "p1|a" is a new key and
// is logged again.
void warnUnavailablePartnerTools(QSet<QString> &warned, const std::optional<PartnerConfig> &partner,
                                 const Json &definitions)
{
    if (!partner)
        return;
    const QStringList ids = unavailablePartnerToolIds(*partner, definitions);
    if (ids.isEmpty())
        return;
    const QString key = partner->id + u'|' + ids.join(u',');
    if (warned.contains(key))
        return;
    warned.insert(key);
    Json data = Json::object();
    data["partner_id"] = json::toStd(partner->id);
    data["unavailable_tool_ids"] = json::fromStringList(ids);
    Logger::warning(QStringLiteral("搭档「") + partner->id + QStringLiteral("」的工具集里有本地模式用不上的工具 id，已忽略: ")
                        + ids.join(QStringLiteral(", ")),
                    QStringLiteral("LocalAgent"), data);
}

} // namespace corvana
