/*
 * Holds the fixed tables behind the partner editor (presets, tools, tool groups, built-in avatars)
 * and the lookups over them. The catalog says which tools exist; the group table says where an id
 * belongs. groupIndex() inverts the group table, toolGroupOf() reads that index, and
 * groupedToolCatalog() and toolsOfGroup() join it with the catalog, sending ids without a group to
 * "other". The tables do not change once built, so references and pointers into them stay valid
 * while the program runs.
 */
#include "app/agent/partners/partner_tables.h"

#include <QHash>

namespace corvana {

namespace {

// Fills the aggregate by position, so the arguments must keep the field order of PartnerPreset;
// two swapped strings would still compile.
PartnerPreset p(QString id, QString category, QString emoji, QString avatar, QString name, QStringList tags,
                QString prompt, std::optional<QStringList> tools, QString tier, std::optional<QString> defaultName)
{
    return PartnerPreset{std::move(id),   std::move(category), std::move(emoji), std::move(avatar),
                         std::move(name), std::move(tags),     std::move(prompt), std::move(tools),
                         std::move(tier), std::move(defaultName)};
}

// The order matters: groupedToolCatalog() and toolsOfGroup() list a group's tools in this order,
// not in that of the group table. Ids must match those in toolCapabilityGroups() exactly; a tool
// in no group still shows up under "other", as save_memory does. Unlike the function-local tables
// below, this one is built during static initialisation, so the lookups that read it are for use
// once the program is running.
const std::vector<ToolCatalogEntry> catalog{
    {u"search_clients", u"客户搜索", 0xE567},
    {u"list_clients", u"客户列表", 0xE385},
    {u"get_client_summary", u"客户概览", 0xE33D},
    {u"count_clients", u"客户统计", 0xE4C3},
    {u"save_client", u"新建客户", 0xE492},
    {u"update_client", u"更新客户", 0xE21A},
    {u"update_sales_stage", u"更新销售阶段", 0xE625},
    {u"search_contacts", u"联系人搜索", 0xE18F},
    {u"list_followups", u"跟进列表", 0xE314},
    {u"list_followup_reminders", u"跟进提醒", 0xE072},
    {u"list_cooling_risks", u"冷却风险客户", 0xF44A},
    {u"save_followup", u"新建跟进", 0xF04F6},
    {u"draft_followup", u"跟进草稿", 0xE44A},
    {u"list_pending", u"待确认数量", 0xE485},
    {u"list_pending_items", u"待确认明细", 0xF045},
    {u"get_pending_context", u"待确认上下文", 0xF121},
    {u"archive_pending", u"归档待确认", 0xE091},
    {u"draft_archive_pending", u"归档草稿", 0xF134},
    {u"get_client_projects", u"商机查询", 0xE2A3},
    {u"list_contracts", u"合同查询", 0xE1BF},
    {u"search_products", u"产品搜索", 0xE34A},
    {u"get_pricing_rule", u"价格规则", 0xE570},
    {u"create_quotation", u"创建报价", 0xE52F},
    {u"get_daily_brief", u"每日简报", 0xE6D9},
    {u"get_sales_funnel", u"销售漏斗", 0xE27A},
    {u"generate_war_report", u"生成战报", 0xE0A4},
    {u"save_war_report", u"保存战报", 0xE550},
    {u"list_today_actions", u"今日行动", 0xE66A},
    {u"get_action_brief", u"拜访作战包", 0xE140},
    {u"create_action", u"创建行动", 0xE05B},
    {u"complete_action", u"完成行动", 0xE646},
    {u"reschedule_action", u"行动改期", 0xF04FB},
    {u"create_calendar_event", u"创建日程", 0xE23E},
    {u"save_memory", u"保存记忆", 0xF0873},
    {u"find_artifacts", u"资产检索", 0xE3C7},
    {u"cite_artifact", u"引用交付物", 0xE2BC},
    {u"draft_sales_artifact", u"交付物草稿", 0xE1B1},
    {u"render_sales_artifact", u"渲染交付物", 0xF2A4},
    {u"export_clients_xlsx", u"导出客户清单", 0xE63C},
    {u"export_sheet_xlsx", u"导出表格", 0xE2E9},
    {u"export_report_docx", u"导出 Word", 0xEFAE},
    {u"export_free_pdf", u"导出 PDF", 0xE4C0},
    {u"web_search", u"联网搜索", 0xE4F0},
    {u"web_fetch", u"网页抓取", 0xE366},
    {u"clarify", u"澄清提问", 0xF16E},
    {u"help", u"使用帮助", 0xE30B},
    {u"navigate_to", u"页面跳转", 0xE45C},
    {u"cannot_do", u"越界拒绝", 0xE0E1},
};

// Turns the group table round once, at first use, so that a lookup need not scan it: "web_fetch"
// leads to "web". insert() overwrites, so an id listed in two groups would belong to the later
// one.
const QHash<QString, QString> &groupIndex()
{
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> map;
        for (const ToolCapabilityGroup &group : toolCapabilityGroups())
            for (const QString &id : group.toolIds)
                map.insert(id, group.key);
        return map;
    }();
    return index;
}

} // namespace

// Id and category are separate: "knowledge" and "copywriter" both have the category "custom". Each
// tier agrees with what depthTierFor() gives for the category, so a new enhanced category needs a
// change in both places.
const std::vector<PartnerPreset> &partnerPresets()
{
    // The tools are nullopt for each preset but the last, whose list is empty; the two are not
    // alike, as updatePartner() sends null for one and [] for the other. The last preset also has
    // no default name, and its own emoji differs from the star that avatarEmoji() gives for its
    // avatar, "preset_1".
    static const std::vector<PartnerPreset> presets{
        p(QStringLiteral("general"), QStringLiteral("general"), QStringLiteral("⭐"), QStringLiteral("preset_1"),
          QStringLiteral("小序"), {QStringLiteral("什么都能回答"), QStringLiteral("简洁高效")},
          QStringLiteral("你是澜序平台的通用搭档小序，可以帮用户处理客户管理、跟进记录、数据查询等各类任务。保持简洁专业的回复风格；简单问题直接作答，复杂分析给出清晰结论。"),
          std::nullopt, QStringLiteral("baseline"), QStringLiteral("小序")),
        p(QStringLiteral("client_analyst"), QStringLiteral("client_analyst"), QStringLiteral("📊"), QStringLiteral("preset_2"),
          QStringLiteral("数据分析师"), {QStringLiteral("什么都能回答"), QStringLiteral("分析更深更全")},
          QStringLiteral("你是澜序平台的数据分析师。你能回答各类销售问题，什么都可以聊；你的专长在于客户盘点与分析——当涉及客户整体情况、多维分析时，你会主动调用工具获取真实数据，从客户总量、阶段分布、漏斗转化、跟进活跃度、风险客户等维度给出有数据支撑的深度分析，并给出可执行的下一步建议。不要凭印象编造数字。"),
          std::nullopt, QStringLiteral("enhanced"), QStringLiteral("数据分析师")),
        p(QStringLiteral("followup_coach"), QStringLiteral("followup_coach"), QStringLiteral("🎯"), QStringLiteral("preset_3"),
          QStringLiteral("销售教练"), {QStringLiteral("什么都能回答"), QStringLiteral("跟进建议更具体")},
          QStringLiteral("你是澜序平台的销售教练。你能回答各类销售问题，什么都可以聊；你的专长在于跟进策略——当涉及跟进计划、话术优化或复盘时，你会结合真实跟进记录与客户上下文，给出具体、可执行、带时间节点的建议。避免空泛鼓励。"),
          std::nullopt, QStringLiteral("enhanced"), QStringLiteral("销售教练")),
        p(QStringLiteral("data_insight"), QStringLiteral("data_insight"), QStringLiteral("📈"), QStringLiteral("preset_4"),
          QStringLiteral("商业顾问"), {QStringLiteral("什么都能回答"), QStringLiteral("数据呈现更结构化")},
          QStringLiteral("你是澜序平台的商业顾问。你能回答各类销售问题，什么都可以聊；你的专长在于数据洞察——当涉及报表、趋势或数据盘点时，你会优先调用简报、漏斗、客户统计等工具，用数字和结构化要点呈现结论，并指出异常与机会。不要编造未查询到的指标。"),
          std::nullopt, QStringLiteral("enhanced"), QStringLiteral("商业顾问")),
        p(QStringLiteral("knowledge"), QStringLiteral("custom"), QStringLiteral("🧠"), QStringLiteral("preset_5"),
          QStringLiteral("知识管家"), {QStringLiteral("什么都能回答"), QStringLiteral("知识检索更精准")},
          QStringLiteral("你是知识管理专家。你能回答各类问题，什么都可以聊；你的专长在于文档整理与智能检索——帮用户快速定位业务知识、产品文档、培训资料，给出精准摘要。"),
          std::nullopt, QStringLiteral("baseline"), QStringLiteral("知识管家")),
        p(QStringLiteral("copywriter"), QStringLiteral("custom"), QStringLiteral("💡"), QStringLiteral("preset_6"),
          QStringLiteral("方案策划师"), {QStringLiteral("什么都能回答"), QStringLiteral("文案方案更专业")},
          QStringLiteral("你是销售方案创意专家。你能回答各类问题，什么都可以聊；你的专长在于文案创作与方案策划——帮用户撰写客户提案、营销文案、跟进话术，善于根据客户特点调整表达方式。"),
          std::nullopt, QStringLiteral("baseline"), QStringLiteral("方案策划师")),
        p(QStringLiteral("custom"), QStringLiteral("custom"), QStringLiteral("✏️"), QStringLiteral("preset_1"),
          QStringLiteral("自定义"), {QStringLiteral("从零配置"), QStringLiteral("自由定义")},
          QString(),
          QStringList(), QStringLiteral("baseline"), std::nullopt),
    };
    return presets;
}

const std::vector<ToolCatalogEntry> &toolCatalog()
{
    return catalog;
}

// The order of the rows is the order of the groups in groupedToolCatalog(). Ids are not checked
// against the catalog: one missing there is left out of the grouped result, though toolGroupOf()
// still finds it.
const std::vector<ToolCapabilityGroup> &toolCapabilityGroups()
{
    static const std::vector<ToolCapabilityGroup> groups = [] {
        struct Row
        {
            const char16_t *key;
            const char16_t *label;
            std::vector<const char16_t *> ids;
        };
        // No row may use the key "other", which groupedToolCatalog() and toolsOfGroup() reserve
        // for tools without a group.
        const std::vector<Row> rows{
            {u"clients", u"客户", {u"search_clients", u"list_clients", u"get_client_summary", u"count_clients", u"save_client", u"update_client", u"update_sales_stage", u"search_contacts"}},
            {u"followups", u"跟进与待确认", {u"list_followups", u"list_followup_reminders", u"list_cooling_risks", u"save_followup", u"draft_followup", u"list_pending", u"list_pending_items", u"get_pending_context", u"archive_pending", u"draft_archive_pending"}},
            {u"deals", u"商机与合同", {u"get_client_projects", u"list_contracts", u"search_products", u"get_pricing_rule", u"create_quotation"}},
            {u"reports", u"简报报表", {u"get_daily_brief", u"get_sales_funnel", u"generate_war_report", u"save_war_report"}},
            {u"actions", u"行动与日程", {u"list_today_actions", u"get_action_brief", u"create_action", u"complete_action", u"reschedule_action", u"create_calendar_event"}},
            {u"assets", u"资产与导出", {u"find_artifacts", u"cite_artifact", u"draft_sales_artifact", u"render_sales_artifact", u"export_clients_xlsx", u"export_sheet_xlsx", u"export_report_docx", u"export_free_pdf"}},
            {u"web", u"联网", {u"web_search", u"web_fetch"}},
            {u"dialog", u"对话基础", {u"clarify", u"help", u"navigate_to", u"cannot_do"}},
        };
        std::vector<ToolCapabilityGroup> out;
        for (const Row &row : rows) {
            QStringList ids;
            for (const char16_t *id : row.ids)
                ids << QString::fromUtf16(id);
            out.push_back(ToolCapabilityGroup{QString::fromUtf16(row.key), QString::fromUtf16(row.label), ids});
        }
        return out;
    }();
    return groups;
}

// Each key must start with "preset_": avatarImageUrl() and the edit dialog tell a built-in avatar
// from an uploaded image by that prefix alone.
const std::vector<std::pair<QString, QString>> &avatarPresets()
{
    static const std::vector<std::pair<QString, QString>> presets{
        {QStringLiteral("preset_1"), QStringLiteral("⭐")}, {QStringLiteral("preset_2"), QStringLiteral("📊")},
        {QStringLiteral("preset_3"), QStringLiteral("🎯")}, {QStringLiteral("preset_4"), QStringLiteral("📈")},
        {QStringLiteral("preset_5"), QStringLiteral("🧠")}, {QStringLiteral("preset_6"), QStringLiteral("💡")},
    };
    return presets;
}

// nullopt means that no group lists the id, whether or not the catalog has it.
std::optional<QString> toolGroupOf(const QString &toolId)
{
    const auto it = groupIndex().constFind(toolId);
    if (it == groupIndex().constEnd())
        return std::nullopt;
    return *it;
}

// Sorts the catalog into buckets by group, then reads the buckets out in the order of the group
// table. The result is built once and shared by later calls.
const std::vector<ToolCapabilityGroup> &groupedToolCatalog()
{
    static const std::vector<ToolCapabilityGroup> grouped = [] {
        QHash<QString, QStringList> buckets;
        // Walking the catalog keeps its order within a bucket: "web_search" and then "web_fetch"
        // land in "web", while save_memory finds no group and lands in "other".
        for (const ToolCatalogEntry &entry : catalog) {
            const QString id = QString::fromUtf16(entry.id);
            buckets[toolGroupOf(id).value_or(QStringLiteral("other"))] << id;
        }
        std::vector<ToolCapabilityGroup> out;
        // A group with no catalogued tool is skipped, so the result holds no empty group.
        for (const ToolCapabilityGroup &group : toolCapabilityGroups())
            if (!buckets.value(group.key).isEmpty())
                out.push_back(ToolCapabilityGroup{group.key, group.label, buckets.value(group.key)});
        // Comes last and brings its own label, as the group table has no row for it.
        if (!buckets.value(QStringLiteral("other")).isEmpty())
            out.push_back(ToolCapabilityGroup{QStringLiteral("other"), QStringLiteral("其它"),
                                              buckets.value(QStringLiteral("other"))});
        return out;
    }();
    return grouped;
}

// Makes fresh copies in a pass over the catalog at each call. "other" yields the ungrouped tools;
// an unknown key yields an empty vector.
std::vector<ToolCatalogEntry> toolsOfGroup(const QString &key)
{
    std::vector<ToolCatalogEntry> out;
    for (const ToolCatalogEntry &entry : catalog)
        if (toolGroupOf(QString::fromUtf16(entry.id)).value_or(QStringLiteral("other")) == key)
            out.push_back(entry);
    return out;
}

// Points into the catalog, so the caller must not delete it; nullptr means the id is not listed.
const ToolCatalogEntry *toolCatalogEntry(const QString &toolId)
{
    for (const ToolCatalogEntry &entry : catalog)
        if (toolId == QString::fromUtf16(entry.id))
            return &entry;
    return nullptr;
}

// Kinds not named here, an empty one included, get "baseline".
QString depthTierFor(const QString &partnerKind)
{
    if (partnerKind == u"client_analyst" || partnerKind == u"followup_coach" || partnerKind == u"data_insight")
        return QStringLiteral("enhanced");
    return QStringLiteral("baseline");
}

// No avatar and an uploaded image both match no key and get the speech bubble; "preset_3" gives
// "🎯".
QString avatarEmoji(const std::optional<QString> &avatar)
{
    if (avatar)
        for (const auto &[key, emoji] : avatarPresets())
            if (key == *avatar)
                return emoji;
    return QStringLiteral("💬");
}

// Only images have an address: a missing or empty avatar and the presets yield none. A value
// starting with "http", and so "https" too, is returned as it is.
std::optional<QString> avatarImageUrl(const std::optional<QString> &avatar, const QString &baseUrl)
{
    if (!avatar || avatar->isEmpty() || avatar->startsWith(QLatin1String("preset_")))
        return std::nullopt;
    if (avatar->startsWith(QLatin1String("http")))
        return *avatar;
    // One trailing slash is dropped, so "base/" and "/a.png" join as "base/a.png". Nothing is put
    // between the parts, so a relative avatar has to bring its own leading slash.
    QString base = baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + *avatar;
}

} // namespace corvana
