/*
 * Holds the built-in list of ready-made skills and finds an entry by a loosely written name. The
 * list is put together once, on first use, and each entry carries a complete markdown text made of
 * a generated header and a fixed body of instructions. A lookup brings the wanted name to one
 * spelling, lower case with hyphens, and walks the same shared list in order, answering a copy of
 * the first entry that fits or nothing.
 */
#include "app/agent/skills/market_catalogue.h"

#include <QRegularExpression>

namespace corvana {

namespace {

// The header's name line takes the command, while the readable name goes under display-name.
// Values are put in unquoted, one per line, so none may hold a line break.
QString skillText(const char *command, const char *description, const char *displayName, const char *icon,
                  const char *usage, const char *body)
{
    // One arg() call with all five values replaces the marks in a single pass, so a %2 inside a
    // value is not expanded again. The body is appended afterwards, which leaves its percent signs
    // alone.
    return QStringLiteral("---\nname: %1\ndescription: %2\nmetadata:\n  display-name: %3\n  icon: %4\n  usage: %5\n---\n\n")
               .arg(QString::fromUtf8(command), QString::fromUtf8(description), QString::fromUtf8(displayName),
                    QString::fromUtf8(icon), QString::fromUtf8(usage))
           + QString::fromUtf8(body);
}

QList<MarketSkill> buildCatalogue()
{
    // Fields are given by position in the order MarketSkill declares them; seven of them are
    // QString, so a swap would still compile. Command, name and icon appear twice, in the entry
    // and in skillText(), and have to be kept equal by hand.
    QList<MarketSkill> out;
    // The entry's description is longer than the one in the markdown header; the two are separate
    // texts. The closing true matches the body, whose search step relies on web_search.
    out.append({QStringLiteral("mkt_deep_research"), QStringLiteral("深度研究报告"),
                QStringLiteral("对任意主题进行系统性多维度调研，自动搜索、分析并生成结构化长篇报告，适用于市场调研、技术调查、竞品分析等场景。"),
                QStringLiteral("联网搜索"), QStringLiteral("🔬"), QStringLiteral("deep-research"),
                skillText("deep-research", "对任意主题做多维度联网调研并生成结构化长篇报告。", "深度研究报告", "🔬",
                          "/deep-research <research topic>",
                          "# 深度研究报告执行指令\n\n"
                          "严格按以下四个阶段依次执行，不得跳过任何阶段。\n\n"
                          "## 1. 界定范围\n"
                          "- 明确主题、时间范围、地域与调研目标。\n"
                          "- 拆分为 3–5 个可独立检索的子问题。\n"
                          "- 与用户确认范围；信息不足时使用 `clarify` 追问。\n\n"
                          "## 2. 检索\n"
                          "- 对每个子问题使用 `web_search`，换用不同关键词组合，中文、英文各检索一次。\n"
                          "- 记录来源标题、URL、发布时间与关键数据。\n"
                          "- 至少覆盖：行业现状、主要参与者、市场规模、近期事件。\n\n"
                          "## 3. 交叉验证\n"
                          "- 关键数据需两个及以上独立来源。\n"
                          "- 来源冲突时并列呈现并说明原因。\n"
                          "- 无法核实的内容标注「单一来源，待验证」。\n\n"
                          "## 4. 成文\n"
                          "- 执行摘要不超过 200 字。\n"
                          "- 按维度分节呈现发现，每节附数据表。\n"
                          "- 风险与机会。\n"
                          "- 来源列表。\n\n"
                          "所有数据必须注明来源，不得编造数字。\n"),
                true});
    // The body lets a follow-up be written only through a propose_write proposal that the user
    // confirms, a condition to keep when the steps are edited.
    out.append({QStringLiteral("mkt_client_visit_review"), QStringLiteral("客户拜访复盘"),
                QStringLiteral("销售拜访/通话后的结构化复盘：提炼关键信息、识别异议与机会点、生成本次跟进记录与下次行动计划。"),
                QStringLiteral("销售场景"), QStringLiteral("🤝"), QStringLiteral("client-visit-review"),
                skillText("client-visit-review", "拜访或通话后的结构化复盘，生成跟进记录与下次行动。", "客户拜访复盘", "🤝",
                          "/client-visit-review <客户名> <拜访记录原文>",
                          "# 客户拜访复盘指令\n\n"
                          "输入：客户名，以及拜访或通话记录原文。\n\n"
                          "## 提炼\n"
                          "- 参与人及其角色。\n"
                          "- 客户现状与痛点（引用客户原话）。\n"
                          "- 竞品动向、预算、决策链与时间线信号。\n\n"
                          "## 研判\n"
                          "- 机会点。\n"
                          "- 异议清单，并为每条给出建议回应。\n"
                          "- 风险信号。\n\n"
                          "## 落地\n"
                          "- 用 `get_client_detail` 确认客户。\n"
                          "- 通过 `propose_write` 提交一条 `save_followup` 写入提议（结论、异议清单、下一步），用户确认后才写入。\n"
                          "- 最后给出 2–3 个具体的下一步行动，并附建议时间。\n"),
                false});
    // Sample cases may come only from the user's own clients, looked up with search_clients first;
    // the text forbids made-up ones.
    out.append({QStringLiteral("mkt_objection_coach"), QStringLiteral("异议处理教练"),
                QStringLiteral("针对客户提出的具体异议（价格贵/要比较竞品/暂时不需要等），给出分层应对话术与反问策略，并说明背后的销售心理学原理。"),
                QStringLiteral("销售场景"), QStringLiteral("🛡️"), QStringLiteral("objection-coach"),
                skillText("objection-coach", "针对客户异议给出分层应对话术与反问策略。", "异议处理教练", "🛡️",
                          "/objection-coach <客户原话> [背景补充]",
                          "# 异议处理教练指令\n\n"
                          "按四层展开：\n\n"
                          "1. 归类：判断异议属于 价格型 / 信任型 / 需求型 / 拖延型 / 权力型。\n"
                          "2. 动机：列出 2–3 个可能的真实动机，并说明如何区分。\n"
                          "3. 应对：针对每个动机给出\n"
                          "   - 共情式回应（先认同再引导，绝不直接反驳）；\n"
                          "   - 一个探询式反问；\n"
                          "   - 一句价值重塑话术（同行业案例只能来自用户自己的客户，先用 `search_clients` 核实，绝不编造）。\n"
                          "4. 演练：最后提议一次角色扮演，由你扮演客户。\n"),
                false});
    // The usage line takes no argument because the instructions fetch their own data with three
    // query tools.
    out.append({QStringLiteral("mkt_weekly_review"), QStringLiteral("周销售复盘"),
                QStringLiteral("汇总本周跟进、客户推进与成交情况，输出周复盘报告：亮点、卡点、下周三大重点。数据必须来自真实查询。"),
                QStringLiteral("销售场景"), QStringLiteral("📊"), QStringLiteral("weekly-review"),
                skillText("weekly-review", "汇总本周跟进与客户推进，输出周复盘报告。数据必须来自真实查询。", "周销售复盘", "📊",
                          "/weekly-review",
                          "# 周销售复盘指令\n\n"
                          "## 取数（只用真实数据）\n"
                          "- `get_sales_stats`：本周统计。\n"
                          "- `get_followups`：本周跟进。\n"
                          "- `list_followup_reminders`：逾期未跟进。\n\n"
                          "## 分析\n"
                          "- 亮点。\n"
                          "- 卡点：逾期清单、停滞客户、丢单原因。\n"
                          "- 健康度：跟进覆盖率。\n\n"
                          "## 报告\n"
                          "- 概览（数字卡片）。\n"
                          "- 亮点。\n"
                          "- 卡点（附客户名与行动）。\n"
                          "- 下周三大重点，各附衡量标准。\n\n"
                          "用户确认后，可通过 `propose_write` 保存为报告或跟进记录。\n"),
                false});
    out.append({QStringLiteral("mkt_proposal_writer"), QStringLiteral("方案撰写助手"),
                QStringLiteral("根据客户需求与背景生成结构化解决方案文档：需求理解、方案架构、价值论证、实施计划与报价框架。"),
                QStringLiteral("生产力"), QStringLiteral("📝"), QStringLiteral("proposal-writer"),
                skillText("proposal-writer", "根据客户需求生成结构化解决方案文档。", "方案撰写助手", "📝",
                          "/proposal-writer <客户名> <需求要点>",
                          "# 方案撰写助手指令\n\n"
                          "## 收集\n"
                          "- 用 `get_client_detail` 与 `get_client_summary` 汇总客户已知信息。\n"
                          "- 预算、决策人或痛点优先级缺失时，用 `clarify` 询问。\n\n"
                          "## 固定结构\n"
                          "1. 需求复述。\n"
                          "2. 三档方案（轻量、标准、完整），各写明前提条件。\n"
                          "3. 价值论证：ROI 逻辑并写明假设，另附定性价值。\n"
                          "4. 分阶段里程碑（按周）。\n"
                          "5. 报价框架（不写具体数字）。\n\n"
                          "输出 Markdown，并附一段给客户的 30 秒电梯陈述。\n"),
                false});
    // Gaps in the notes are marked instead of filled, so a task without an owner or a deadline
    // gets a 待确认 label.
    out.append({QStringLiteral("mkt_meeting_notes"), QStringLiteral("会议纪要结构化"),
                QStringLiteral("将杂乱的会议记录/录音转写整理为结构化纪要：决议、待办（含责任人与截止时间）、遗留问题。"),
                QStringLiteral("生产力"), QStringLiteral("🗒️"), QStringLiteral("meeting-notes"),
                skillText("meeting-notes", "把会议记录整理为结构化纪要。", "会议纪要结构化", "🗒️",
                          "/meeting-notes <会议记录原文>",
                          "# 会议纪要结构化指令\n\n"
                          "只整理、不添加；含糊或缺失处标注「[缺失]」。\n\n"
                          "分四部分：\n"
                          "1. 摘要。\n"
                          "2. 按议题整理讨论内容。\n"
                          "3. 决议。\n"
                          "4. 待办：每条以动词开头，写明责任人与截止时间；缺失的标注「待确认」，绝不编造。\n\n"
                          "最后询问用户是否保存为跟进记录（`propose_write`）或创建日程提醒。\n"),
                false});
    // Although the last field is true, the body still covers a run without web_search: it answers
    // from known facts and states the limits.
    out.append({QStringLiteral("mkt_competitor_scan"), QStringLiteral("竞品快查"),
                QStringLiteral("快速调研指定竞品的最新动态（产品、融资、市场动作），输出一页式对比摘要。需联网搜索能力。"),
                QStringLiteral("联网搜索"), QStringLiteral("🥷"), QStringLiteral("competitor-scan"),
                skillText("competitor-scan", "快速调研竞品最新动态，输出一页式对比摘要。", "竞品快查", "🥷",
                          "/competitor-scan <竞品名>",
                          "# 竞品快查指令\n\n"
                          "没有 `web_search` 工具时，说明需要联网能力，并基于已知事实作答、写明局限。\n\n"
                          "否则就以下方面各检索 1–2 次：\n"
                          "- 近 90 天的产品更新；\n"
                          "- 商业动作（融资、收购、关键客户、定价）；\n"
                          "- 口碑信号。\n\n"
                          "一页式输出：\n"
                          "1. 表格：维度、发现、来源。\n"
                          "2. 对用户公司的三个威胁或机会。\n"
                          "3. 建议行动。\n\n"
                          "每条都链接到来源；没有结果的维度标注「未检索到公开信息」。\n"),
                true});
    // The command is not the id without its prefix here: findMarketSkill() finds "industry-brief"
    // but not "industry-news-brief".
    out.append({QStringLiteral("mkt_industry_news_brief"), QStringLiteral("行业晨报"),
                QStringLiteral("按用户关注的行业生成今日要闻简报：政策、大事件、竞对动态，各配一句「对我们的影响」。需联网搜索能力。"),
                QStringLiteral("联网搜索"), QStringLiteral("📰"), QStringLiteral("industry-brief"),
                skillText("industry-brief", "按关注的行业生成今日要闻简报。", "行业晨报", "📰",
                          "/industry-brief <行业关键词>",
                          "# 行业晨报指令\n\n"
                          "- 用 `web_search`（topic=news，time_range=day）检索该行业的新闻、政策与头部公司动态，中文、英文各检索一次。\n"
                          "- 每条：标题（附来源与时间）、一句事实、一句对用户业务的影响（可用 `search_clients` 找出受影响的客户）。\n"
                          "- 最多 8 条，按影响排序。\n"
                          "- 没有重大新闻时如实说明。\n"),
                true});
    return out;
}

// "Deep Research" and "deep_research" both become "deep-research". A run of blanks and underscores
// gives one hyphen, but hyphens already present are not merged.
QString normalised(const QString &name)
{
    // Static, so the pattern is compiled once and not for every entry that a search compares.
    static const QRegularExpression runs(QStringLiteral("[_\\s]+"));
    QString out = name.toLower();
    out.replace(runs, QStringLiteral("-"));
    return out;
}

} // namespace

const QList<MarketSkill> &marketSkillCatalogue()
{
    // Built on the first call; the language guarantees a single initialisation even when several
    // threads arrive together. The returned reference stays valid until static objects are
    // destroyed.
    static const QList<MarketSkill> catalogue = buildCatalogue();
    return catalogue;
}

std::optional<MarketSkill> findMarketSkill(const QString &name)
{
    QString key = normalised(name);
    if (key.isEmpty())
        return std::nullopt;
    // The prefix is tested after normalising, so skill_, Skill- and "skill " are all cut:
    // "skill_deep_research" becomes "skill-deep-research", and without its first six characters
    // "deep-research".
    if (key.startsWith(QLatin1String("skill-")))
        key = key.mid(6);
    for (const MarketSkill &entry : marketSkillCatalogue()) {
        // The raw name is tried first, then the normalised key, which also finds "skill_行业晨报" by
        // its name. The first entry that passes one of the tests wins, so names and commands must
        // stay distinct across the catalogue.
        if (entry.name == name || entry.command == name || normalised(entry.name) == key
            || entry.command.toLower() == key)
            return entry;
    }
    return std::nullopt;
}

} // namespace corvana
