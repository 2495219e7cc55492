/*
 * Turns a tool id, a confirm card or a call's timing into the short texts the agent views show.
 * The constant tables are asked first, by exact id, and the prefix rules catch the rest, so an id
 * in no table still gets a wording. The display name falls back on the step name, and the card
 * label is put together from the display name and the truncation. The only state is an id index,
 * built on the first lookup and constant afterwards.
 */
#include "app/agent/workspace/session/tool_texts.h"

#include "app/agent/partners/partner_tables.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/ui_kit/markdown/grapheme_text.h"

#include <QHash>

#include <iterator>

namespace corvana {

namespace {

// The pointers refer to string literals, so a row owns nothing and can be kept by address.
struct ToolStepText
{
    const char16_t *id;
    const char16_t *stepName;
    const char16_t *progressText; // null: "正在" + step name + "..."
};

// Ids are matched exactly, and a row here beats the prefix rules: web_search reads 联网搜索, while an
// unlisted id such as web_foo falls to the web_ rule. A third column is needed only where the
// running text should differ from the one derived from the step name.
const ToolStepText kToolStepTexts[] = {
    {u"search_war_report", u"查询战报数据", nullptr},
    {u"get_war_report_detail", u"获取战报详情", u"正在加载战报详情..."},
    {u"search_client", u"查询客户信息", u"正在查找客户信息..."},
    {u"get_client_detail", u"获取客户详情", u"正在加载客户详情..."},
    {u"get_client_summary", u"获取客户摘要", u"正在汇总客户信息..."},
    {u"search_clients", u"搜索客户列表", nullptr},
    {u"search_followups", u"分析跟进历史", u"正在分析跟进记录..."},
    {u"get_followup_detail", u"获取跟进详情", u"正在加载跟进详情..."},
    {u"save_followup", u"保存跟进记录", nullptr},
    {u"save_contract", u"创建合同", nullptr},
    {u"create_followup", u"创建跟进记录", nullptr},
    {u"search_contracts", u"查询合同信息", u"正在查询合同..."},
    {u"get_contract_detail", u"获取合同详情", u"正在加载合同详情..."},
    {u"create_contract", u"创建合同", nullptr},
    {u"analyze_sales_funnel", u"分析销售漏斗", nullptr},
    {u"get_funnel_overview", u"获取漏斗概览", u"正在获取漏斗数据..."},
    {u"generate_war_report", u"生成战报", nullptr},
    {u"search_projects", u"查询项目列表", u"正在查询项目..."},
    {u"get_project_detail", u"获取项目详情", u"正在加载项目详情..."},
    {u"save_client", u"创建客户档案", nullptr},
    {u"update_client", u"更新客户信息", nullptr},
    {u"save_contact", u"保存联系人", nullptr},
    {u"get_contacts", u"获取联系人列表", u"正在获取联系人..."},
    {u"get_contact_detail", u"获取联系人详情", u"正在加载联系人详情..."},
    {u"analyze_client_portfolio", u"分析客户组合", nullptr},
    {u"get_sales_performance", u"查询销售业绩", u"正在查询业绩数据..."},
    {u"get_team_overview", u"查询团队概览", u"正在加载团队数据..."},
    {u"search_market_data", u"查询市场数据", nullptr},
    {u"query_database", u"查询数据库", nullptr},
    {u"generate_report", u"生成分析报告", u"正在生成报告..."},
    {u"summarize_data", u"汇总数据", nullptr},
    {u"summarize", u"汇总结果", nullptr},
    {u"__critic__", u"审查数据准确性", nullptr},
    {u"get_current_time", u"获取当前时间", u"正在获取时间..."},
    {u"get_followups", u"查询跟进记录", nullptr},
    {u"get_sales_stats", u"查询销售统计", u"正在统计销售数据..."},
    {u"get_daily_brief", u"生成今日简报", nullptr},
    {u"list_followup_reminders", u"查询跟进提醒", nullptr},
    {u"save_memory", u"保存长期记忆", u"正在保存记忆..."},
    {u"list_clients", u"查询客户列表", nullptr},
    {u"search_contacts", u"搜索联系人", nullptr},
    {u"list_followups", u"查询跟进列表", nullptr},
    {u"count_clients", u"统计客户数量", nullptr},
    {u"get_sales_funnel", u"分析销售漏斗", nullptr},
    {u"update_sales_stage", u"更新销售阶段", nullptr},
    {u"create_action", u"创建行动", nullptr},
    {u"complete_action", u"完成行动", nullptr},
    {u"reschedule_action", u"行动改期", u"正在调整行动时间..."},
    {u"list_today_actions", u"查询今日行动", nullptr},
    {u"get_action_brief", u"准备拜访作战包", nullptr},
    {u"list_pending_items", u"查询待确认明细", nullptr},
    {u"list_pending", u"查询待确认数量", nullptr},
    {u"get_pending_context", u"获取待确认识别详情", nullptr},
    {u"list_cooling_risks", u"排查冷却风险客户", nullptr},
    {u"archive_pending", u"归档待确认数据", nullptr},
    {u"draft_archive_pending", u"起草归档待确认", nullptr},
    {u"draft_followup", u"起草跟进记录", nullptr},
    {u"list_contracts", u"查询合同列表", nullptr},
    {u"get_client_projects", u"查询商机项目", nullptr},
    {u"create_quotation", u"创建报价单", nullptr},
    {u"search_products", u"搜索产品", nullptr},
    {u"get_pricing_rule", u"查询价格规则", nullptr},
    {u"save_war_report", u"保存战报", nullptr},
    {u"create_calendar_event", u"创建日程", nullptr},
    {u"find_artifacts", u"检索交付物", nullptr},
    {u"cite_artifact", u"引用交付物", nullptr},
    {u"draft_sales_artifact", u"起草交付物", nullptr},
    {u"render_sales_artifact", u"渲染交付物", nullptr},
    {u"export_clients_xlsx", u"导出客户清单", nullptr},
    {u"export_sheet_xlsx", u"导出数据表格", nullptr},
    {u"export_report_docx", u"导出 Word 报告", nullptr},
    {u"export_free_pdf", u"导出 PDF", nullptr},
    {u"web_search", u"联网搜索", nullptr},
    {u"web_fetch", u"抓取网页内容", nullptr},
    {u"spawn_sub_agents", u"分派子任务", nullptr},
    {u"propose_write", u"提交写入草稿", nullptr},
    {u"clarify", u"向用户澄清提问", u"正在整理问题向你确认..."},
    {u"help", u"查看使用帮助", nullptr},
    {u"cannot_do", u"评估操作边界", nullptr},
    {u"navigate_to", u"跳转页面", nullptr},
    {u"list_followups_all", u"查询全部跟进记录", nullptr},
};

// Used for the display name alone, so save_contract can have the label 保存合同 here and still read
// 创建合同 as a step.
struct ToolAliasLabel
{
    const char16_t *id;
    const char16_t *label;
};

// Write tools the catalogue does not list under these ids.
const ToolAliasLabel kToolAliasLabels[] = {
    {u"save_contract", u"保存合同"},
    {u"create_contract", u"新建合同"},
    {u"create_client", u"新建客户"},
    {u"create_followup", u"新建跟进"},
    {u"create_memory", u"保存记忆"},
};

// Both texts must be set: unlike a table row, a rule gets no derived progress text in place of a
// null one.
struct ToolPrefixRule
{
    const char16_t *prefix;
    const char16_t *stepName;
    const char16_t *progressText;
};

// Tested in order; the last one takes every id.
const ToolPrefixRule kToolPrefixRules[] = {
    {u"web_", u"联网获取外部信息", u"正在联网获取外部信息..."},
    {u"mcp_", u"调用外部工具", u"正在调用外部工具..."},
    {u"skill_", u"调用技能", u"正在调用技能..."},
    {u"", u"执行工具操作", u"正在执行操作..."},
};

// Shared by the finished and the running wording. As a function-local static the map is built on
// first use, and C++ runs that initialisation once even when several threads arrive together.
const QHash<QString, const ToolStepText *> &toolStepIndex()
{
    static const QHash<QString, const ToolStepText *> index = [] {
        QHash<QString, const ToolStepText *> map;
        // The map keeps addresses of table rows, which stay valid because the table has static
        // storage. A later row with the same id would replace the earlier one.
        for (const ToolStepText &entry : kToolStepTexts)
            map.insert(QString::fromUtf16(entry.id), &entry);
        return map;
    }();
    return index;
}

// The first match ends the search, so a longer prefix has to stand before a shorter one it begins
// with, and the empty prefix must stay last or it would hide the rules after it.
const ToolPrefixRule &toolPrefixRule(const QString &toolId)
{
    for (const ToolPrefixRule &rule : kToolPrefixRules)
        if (toolId.startsWith(QString::fromUtf16(rule.prefix)))
            return rule;
    return kToolPrefixRules[std::size(kToolPrefixRules) - 1];
}

} // namespace

QString toolDisplayName(const QString &toolId)
{
    if (const ToolCatalogEntry *entry = toolCatalogEntry(toolId))
        return QString::fromUtf16(entry->label);
    for (const ToolAliasLabel &alias : kToolAliasLabels)
        if (toolId == QString::fromUtf16(alias.id))
            return QString::fromUtf16(alias.label);
    // Does not come back empty for an unknown id, because the last resort of the step name is the
    // catch-all rule.
    return toolStepName(toolId);
}

QString toolStepName(const QString &toolId)
{
    // value() gives a null pointer for an id without a row, which leads on to the prefix rules.
    if (const ToolStepText *entry = toolStepIndex().value(toolId))
        return QString::fromUtf16(entry->stepName);
    return QString::fromUtf16(toolPrefixRule(toolId).stepName);
}

QString toolProgressText(const QString &toolId)
{
    if (const ToolStepText *entry = toolStepIndex().value(toolId)) {
        if (entry->progressText)
            return QString::fromUtf16(entry->progressText);
        // For search_war_report, whose progress text is null, this gives 正在查询战报数据...
        return QStringLiteral("正在") + QString::fromUtf16(entry->stepName) + QStringLiteral("...");
    }
    return QString::fromUtf16(toolPrefixRule(toolId).progressText);
}

// Counts graphemes rather than QChars, so an emoji or a combined letter is not cut in half. The
// suffix comes on top of the n characters: with n = 3, abcde becomes abc... and abc stays as it
// is.
QString truncateWithEllipsis(const QString &text, int n, const QString &suffix)
{
    GraphemeText graphemes;
    graphemes.setText(text);
    if (graphemes.count() <= n)
        return text;
    return graphemes.left(n) + suffix;
}

QString toolPreviewText(const Json &card)
{
    const QString tool = json::stringAt(card, "tool").value_or(QString());
    const QString name = tool.isEmpty() ? QString() : toolDisplayName(tool);
    // The empty suffix means a longer preview is cut without a mark. An absent preview becomes an
    // empty string, which drops the separator below.
    const QString cut = truncateWithEllipsis(json::stringAt(card, "preview").value_or(QString()), 40, QString());
    if (name.isEmpty())
        return cut;
    if (cut.isEmpty())
        return name;
    return name + QStringLiteral("：") + cut;
}

// Works as a filter: the result is the whole card, not its type string, and a card with a
// different type or none at all counts as no card.
std::optional<Json> pendingConfirmCardType(const std::optional<Json> &pendingCard)
{
    if (!pendingCard)
        return std::nullopt;
    const QString type = json::stringAt(*pendingCard, "type").value_or(QString());
    if (type == u"plan_confirm" || type == u"clarify")
        return pendingCard;
    return std::nullopt;
}

QString formatToolDuration(std::chrono::microseconds duration)
{
    const qint64 us = duration.count();
    const qint64 ms = us / 1000;
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const qint64 s = us / 1'000'000;
    if (s < 60) {
        // Only tenths are shown: 2'950'000 us leaves a rest of 950 and gives 2.9s, 2'040'000 us
        // gives 2.0s, and an exact 2'000'000 us gives 2s.
        const qint64 rest = ms % 1000;
        if (rest == 0)
            return QString::number(s) + QStringLiteral("s");
        return QString::number(s) + u'.' + QString::number(rest / 100) + u's';
    }
    // Minutes are the largest unit, so 75'000'000 us gives 1m15s and a full hour gives 60m0s.
    return QString::number(us / 60'000'000) + u'm' + QString::number(s % 60) + u's';
}

std::optional<std::chrono::microseconds> toolCallDuration(const ToolCall &call)
{
    const auto ended = call.endedAt();
    if (!ended)
        return std::nullopt;
    // Both times are counted from the epoch, so a difference in time zone does not enter the
    // result.
    return std::chrono::microseconds(ended->microsecondsSinceEpoch() - call.startedAt().microsecondsSinceEpoch());
}

} // namespace corvana
