/*
 * Turns the state of a run into the text the model reads, and keeps that text in check by folding
 * old steps. A fresh or resumed state is rendered as goal, counters, summaries and recent steps;
 * once it grows too large, older steps move into a metadata summary that the next rendering
 * prints. Iteration numbers separate steps carried over from the previous turn (below 1) from the
 * run's own, and a tool name beginning with "__" marks a note. The two free functions at the end
 * append intent rules to a system text and shorten a JSON list to one line.
 */
#include "app/agent/engine/working_memory.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/ecma_regex.h"

#include <QStringList>

namespace corvana {

namespace {

QString shownResult(const Json &result)
{
    return isTruthy(result) ? json::textOf(result) : QStringLiteral("无返回");
}

bool isNote(const WorkingMemoryStep &step)
{
    return step.tool.startsWith(u"__");
}

// An error wins over a result and is shown at full length; `cut` limits results only. A falsy
// result goes through shownResult, so the line says "无返回" instead of ending after the colon.
QString stepLine(const QString &prefix, const WorkingMemoryStep &step, qsizetype cut)
{
    if (step.error)
        return prefix + step.tool + QStringLiteral(" 失败: ") + *step.error;
    const QString shown = isTruthy(step.result) ? engine::leftUnitsOf(step.result, cut)
                                                : engine::leftUnits(shownResult(step.result), cut);
    return prefix + step.tool + QStringLiteral(": ") + shown;
}

QStringList firstItems(const Json &list, std::size_t count)
{
    QStringList items;
    if (!list.is_array())
        return items;
    for (std::size_t i = 0; i < list.size() && i < count; ++i)
        items << json::textOf(list[i]);
    return items;
}

// IDs and names are limited to three each, while every completed preview gets its own line.
// Missing or wrongly typed lists are skipped; the header line is written even when there is no
// note.
QString subGoalBlock(const Json &context)
{
    QStringList lines;
    lines << QStringLiteral("[子任务上下文] ") + (context.contains("note") ? json::textOf(context["note"]) : QString());
    if (context.contains("key_entities") && context["key_entities"].is_object()) {
        const Json &entities = context["key_entities"];
        if (entities.contains("client_ids") && entities["client_ids"].is_array() && !entities["client_ids"].empty())
            lines << QStringLiteral("已知客户ID: ") + firstItems(entities["client_ids"], 3).join(QStringLiteral(", "));
        if (entities.contains("client_names") && entities["client_names"].is_array() && !entities["client_names"].empty())
            lines << QStringLiteral("已知客户名: ") + firstItems(entities["client_names"], 3).join(QStringLiteral(", "));
        if (entities.contains("completed_previews") && entities["completed_previews"].is_array()) {
            for (const auto &preview : entities["completed_previews"])
                lines << QStringLiteral("前序: ") + json::textOf(preview);
        }
    }
    return lines.join(u'\n');
}

// Returns a reference, so an absent key needs an object that outlives the call: the static null. A
// reference to a found value is good only until that metadata entry is changed or removed.
const Json &metadataValue(const Json &metadata, const char *key)
{
    static const Json null;
    return metadata.is_object() && metadata.contains(key) ? metadata[key] : null;
}

} // namespace

WorkingMemory WorkingMemory::create(const QString &goal, const std::optional<ResumeState> &resume)
{
    WorkingMemory memory;
    memory.goal = goal;
    if (!resume)
        return memory;
    // The resumed task replaces the `goal` argument. The confirmed write is entered with iteration
    // 1, not 0, so stateText lists it among the run's own steps, not under the previous turn.
    memory.goal = resume->userTask;
    memory.metadata["resuming_after_confirm"] = true;
    memory.metadata["confirmed_write_tool"] = json::toStd(resume->tool);
    WorkingMemoryStep step;
    step.iteration = 1;
    step.tool = resume->tool;
    step.result = resume->result;
    memory.steps.push_back(std::move(step));
    return memory;
}

QString WorkingMemory::stateText() const
{
    QStringList lines;
    lines << QStringLiteral("目标: ") + goal;
    lines << QStringLiteral("当前第 %1 轮迭代, 已消耗 %2 credit (预估总计 %3)").arg(iteration).arg(creditUsed).arg(estimatedTotal);
    if (const Json &summary = metadataValue(metadata, "compressed_summary"); isTruthy(summary))
        lines << QStringLiteral("早期观察摘要:\n") + json::textOf(summary);
    if (const Json &summary = metadataValue(metadata, "previous_turn_summary"); isTruthy(summary))
        lines << QStringLiteral("上一轮观察摘要:\n") + json::textOf(summary);
    if (const Json &context = metadataValue(metadata, "sub_goal_context"); context.is_object())
        lines << subGoalBlock(context);

    // These point into `steps` and stay valid because nothing here changes that vector.
    std::vector<const WorkingMemoryStep *> carried;
    std::vector<const WorkingMemoryStep *> own;
    for (const auto &step : steps)
        (step.iteration < 1 ? carried : own).push_back(&step);
    if (!carried.empty()) {
        lines << QStringLiteral("上一轮已获取的上下文（%1条）:").arg(carried.size());
        // Only the last five carried steps are printed, though the heading gives the full count:
        // with 8 of them, i starts at 3. The size is tested first because the subtraction is
        // unsigned and would wrap below five.
        for (std::size_t i = carried.size() > 5 ? carried.size() - 5 : 0; i < carried.size(); ++i)
            lines << stepLine(QStringLiteral("  [上一轮] "), *carried[i], 200);
    }
    // Of 12 own steps the first two are left out of the text, yet they stay in `steps`, where
    // compressIfNeeded can still fold them into the summary.
    for (std::size_t i = own.size() > 10 ? own.size() - 10 : 0; i < own.size(); ++i)
        lines << stepLine(QStringLiteral("[第%1轮] ").arg(own[i]->iteration), *own[i], 300);
    if (staleCount > 0)
        lines << QStringLiteral("警告: 已连续 %1 轮未取得新进展，请评估是否应直接回复用户。").arg(staleCount);
    return lines.join(u'\n');
}

int WorkingMemory::estimateTokens() const
{
    return estimateTokens(stateText());
}

// A rough estimate by UTF-16 unit: 1.5 for an ideograph in the two ranges, 0.25 for anything else,
// Chinese punctuation included. "目标: abcd" has 2 ideographs and 6 other units, so 3 + 1.5 = 4.5,
// truncated to 4.
int WorkingMemory::estimateTokens(const QString &text)
{
    qsizetype cjk = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF))
            ++cjk;
    }
    return int(double(cjk) * 1.5 + double(text.size() - cjk) * 0.25);
}

// The last three steps are never folded, so with three or fewer the text is returned whatever its
// size. Take six steps over the limit, the first one carried: recentFrom is 3, step 0 is kept,
// steps 1 and 2 become summary lines, and steps 3 to 5 follow, leaving four.
QString WorkingMemory::compressIfNeeded(const std::function<QString(const QString &)> &digest)
{
    QString text = stateText();
    if (steps.size() <= 3 || estimateTokens(text) <= compressAboveTokens)
        return text;
    std::vector<WorkingMemoryStep> kept;
    QStringList lines;
    const auto recentFrom = steps.size() - 3;
    for (std::size_t i = 0; i < recentFrom; ++i) {
        const auto &step = steps[i];
        // Carried steps stay in `steps`, so stateText can go on listing them under the previous
        // turn's heading.
        if (step.iteration < 1) {
            kept.push_back(step);
            continue;
        }
        const QString prefix = QStringLiteral("[iter%1] ").arg(step.iteration) + step.tool;
        lines << (step.error ? prefix + QStringLiteral(" 失败: ") + *step.error
                             : prefix + QStringLiteral(": ") + digest(shownResult(step.result)));
    }
    QString summary = lines.join(u'\n');
    // The entry is overwritten below, so the earlier summary has to be joined in first or its
    // steps would be lost. Putting it in front keeps the lines in the order of the run.
    if (const Json &old = metadataValue(metadata, "compressed_summary"); isTruthy(old))
        summary = json::textOf(old) + u'\n' + summary;
    metadata["compressed_summary"] = json::toStd(summary);
    kept.insert(kept.end(), steps.begin() + std::ptrdiff_t(recentFrom), steps.end());
    steps = std::move(kept);
    return stateText();
}

std::vector<WorkingMemoryStep> WorkingMemory::toolSteps() const
{
    std::vector<WorkingMemoryStep> result;
    for (const auto &step : steps) {
        if (step.iteration >= 1 && !isNote(step))
            result.push_back(step);
    }
    return result;
}

// The text goes into `error`, which stateText prints uncut. `tool` needs the "__" prefix: without
// it toolSteps would return the note as a failed call of the run.
void WorkingMemory::addNote(int iteration, const QString &tool, const QString &text)
{
    WorkingMemoryStep note;
    note.iteration = iteration;
    note.tool = tool;
    note.error = text;
    steps.push_back(std::move(note));
}

QString intentRuleBlock(const QString &systemText, const QString &intentId)
{
    static const QString knowledgeRules = QStringLiteral(
        "通用知识/媒体询问规则（必须遵守）：\n"
        "适用于询问报纸、媒体、概念和常识的问题。\n"
        "1. 名称可能是 CRM 中的客户时，先用 search_clients 查询确认。\n"
        "2. 以“日报”结尾的名称是报纸/媒体，不是战报，不要调用 generate_war_report。\n"
        "3. CRM 中查到时，以系统数据回答；补充的外部背景须注明来源。\n"
        "4. 未查到或明显不是客户时，用通用知识回答，并注明“公开资料显示/通用知识”。\n"
        "5. 信息不足时可以用 clarify 追问，但不要以“系统中未找到该客户”拒绝回答。");
    static const QString writeFlowRules = QStringLiteral(
        "客户归属 + 销售活动规则（必须遵守）：\n"
        "适用于用户说明某公司是自己的客户，并提到会面、演示或拜访，请求准备建议或报价。\n"
        "1. 代词（它、他们、这家等）按对话历史解析为公司名称，search_clients 使用公司名称查询。\n"
        "2. 固定顺序：① 先在 text_content 中给出建议（至少 3 条可执行要点；要求报价时给出报价框架，不编造标价）；"
        "② 客户不在 CRM 中时，同一轮调用 propose_write(save_client)；③ 客户确认后调用 propose_write(save_followup)；"
        "④ 全部写入完成后简短收尾。\n"
        "3. 给出建议之前不要调用 propose_write。\n"
        "4. CRM 中未查到客户时，仍须完整给出建议和报价框架。\n"
        "5. 查询未果后，不要换关键词反复空查。\n"
        "6. 预览只说明本步目的；确认后继续执行时只用 1 到 3 句话确认。\n"
        "7. 最终回答不要使用确认卡片式措辞（如“待确认新建”“将为您新建”），也不要只回答“没找到”。");
    static const QString entityRules = QStringLiteral(
        "CRM 实体查询规则（必须遵守）：\n"
        "适用于询问某个公司或客户的问题。\n"
        "1. 先调用 search_clients 或 get_client_summary。\n"
        "2. CRM 中查到时，以系统数据回答；补充的外部背景须注明来源。\n"
        "3. 未查到时，可用通用知识或联网搜索补充外部背景，并注明“公开资料/训练知识，非系统数据”；"
        "不得编造 CRM 字段（联系人、金额、阶段）。\n"
        "4. 既无 CRM 数据也无外部信息时，用 clarify 确认用户意图。\n"
        "5. 询问详情时，先调用 get_client_summary，再用自己的话给出简报（定位、现状、风险和下一步），"
        "最多引用 1～2 条跟进，不要罗列原始跟进列表（完整列表请用 list_followups 或跟进记录）。");

    static const EcmaRegex trailingSpace(u"\\s+$");
    // Any id not named here, an empty one included, gets the entity rules.
    const QString &rules = (intentId == u"INT-GENERAL-KNOWLEDGE" || intentId == u"INT-CHITCHAT") ? knowledgeRules
                           : intentId == u"INT-WRITE-FLOW"                                       ? writeFlowRules
                                                                                                  : entityRules;
    // White space at the end is removed first, so one blank line separates the two parts however
    // the system text ended.
    return trailingSpace.removeFirst(systemText) + QStringLiteral("\n\n") + rules + u'\n';
}

// Looks at the first three items only, but counts the whole list: four objects named A, B, C and D
// give "4条: A, B, C...". Items without a usable name add nothing, and if none of the three has
// one, the count stands alone.
QString listSummary(const Json &list)
{
    if (!list.is_array() || list.empty())
        return QStringLiteral("空列表");
    QStringList names;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
        const Json &item = list[i];
        if (item.is_object()) {
            // The first key with a truthy value wins, so an empty "name" still lets "client_name"
            // be used.
            for (const char *key : {"name", "client_name", "company_name", "contact_name"}) {
                if (item.contains(key) && isTruthy(item[key])) {
                    names << json::textOf(item[key]);
                    break;
                }
            }
        } else if (item.is_string()) {
            names << engine::leftUnits(json::toQString(item.get<std::string>()), 20);
        }
    }
    if (names.isEmpty())
        return QStringLiteral("%1条").arg(list.size());
    return QStringLiteral("%1条: ").arg(list.size()) + names.join(QStringLiteral(", ")) +
           (list.size() >= 4 ? QStringLiteral("...") : QString());
}

} // namespace corvana
