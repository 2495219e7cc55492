/*
 * Turns a short request into a single tool call by phrase lists and regular expressions, without
 * asking a model. matchFastPathKeyword is the detailed way: guards drop long, general, multi-part
 * and document requests, then an ordered chain of checks returns at the first hit.
 * matchQuickCommandPhrase and matchKeywordFallback are plain tables in which the first row with a
 * phrase found in the text wins. They draw on the same industry list and on patterns compiled at
 * first use, and no call leaves state that changes the next one. An empty result means that no
 * rule applied, or that a rule deliberately declined.
 */
#include "app/agent/engine/routing/keyword_fast_path.h"

#include "app/agent/engine/goals/decomposition.h"
#include "app/core/ecma_regex.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace corvana {

namespace {

using Words = std::initializer_list<const char16_t *>;

// The loop behind the four helpers below, which differ only in the comparison they pass in. An
// empty word list gives false.
template<typename Test>
bool anyWord(Words words, Test test)
{
    for (const auto *word : words) {
        if (test(QStringView(word)))
            return true;
    }
    return false;
}

bool containsAny(const QString &text, Words words)
{
    return anyWord(words, [&](QStringView word) { return text.contains(word); });
}

bool startsWithAny(const QString &text, Words words)
{
    return anyWord(words, [&](QStringView word) { return text.startsWith(word); });
}

bool endsWithAny(const QString &text, Words words)
{
    return anyWord(words, [&](QStringView word) { return text.endsWith(word); });
}

bool isOneOf(const QString &text, Words words)
{
    return anyWord(words, [&](QStringView word) { return text == word; });
}

// phrases only refers to the braced list it was built from, so a row must not be kept beyond the
// call that lists it.
struct PhraseRow
{
    Words phrases;
    const char16_t *intentLabel;
    const char16_t *tool;
};

// Rows are tried from top to bottom, so a row's place decides when a text holds phrases of several
// rows. The text must already be lowercase; the route starts with empty arguments.
std::optional<FastPathRoute> firstRow(const QString &lowered, std::initializer_list<PhraseRow> rows)
{
    for (const auto &row : rows) {
        if (containsAny(lowered, row.phrases))
            return FastPathRoute{Json::object(), QString::fromUtf16(row.intentLabel), QString::fromUtf16(row.tool)};
    }
    return std::nullopt;
}

struct Patterns
{
    EcmaRegex documentRequest{u"word|docx|excel|xlsx|pdf|ppt|幻灯片|演示文稿|(?:导出|输出|制作|整理成?|生成).{0,12}(?:文件|格式)"};
    EcmaRegex countWords{u"(?:有几|多少|几条|几个|数量)"};
    EcmaRegex pendingList{u"(?:(?:列出|罗列|列出来).*(?:待确认|待处理|未确认)|(?:待确认|待处理|未确认).*(?:有哪些|有什么|列出来)|"
                          u"(?:今天|今日|当前).*(?:待确认|待处理|未确认).*(?:有哪些|有什么|数据))"};
    EcmaRegex pendingCount{u"(?:待确认.*(?:有几|多少|几条|几个|数量)|(?:有几|多少|几条|几个|数量).*待确认|识别列表.*"
                           u"(?:有几|多少|几条|几个|数量)|(?:今天|今日|当前).*(?:待确认|待处理|未确认).*(?:几条|几个|多少|数量))"};
    EcmaRegex listAlongside{u"包括|包含|以及|还有"};
    EcmaRegex openerVerb{u"^(?:打开|去|跳转|进入|前往|查看)"};
    EcmaRegex clientList{u"客户列表|列出(?:所有)?客户(?:$|\\s|[，。、])|有哪些客户|展示客户|我的客户有哪些|"
                         u"列出我(?:的)?客户(?:$|\\s|[，。、])|看看我的客户|显示所有客户"};
    EcmaRegex reminder{u"(?:(?:本周|这周|今天|今日|近期).*(?:该跟|要跟|需要跟|该跟进)|(?:待跟进|逾期跟进|跟进提醒|该跟进的客户)|"
                       u"(?:有哪些|哪些).*(?:待跟进|逾期|该跟进)|(?:该跟谁|跟谁了|该联系谁))"};
    EcmaRegex followupOrDetail{u"跟进|详情"};
    EcmaRegex brief{u"简报|今[日天](?:概况|概览)"};
    EcmaRegex analysis{u"(?:怎么样|如何|分析|洞察|盘点|趋势|有什么建议|给点建议|全面看|整体看)"};
    EcmaRegex summary{u"(?:总结|归纳|梳理|概览一下)"};
    EcmaRegex detailWords{u"详细情况|详细信息|详细资料"};
    EcmaRegex clientCount{u"(?:(?:有多少|多少个|几个|总数|一共|总共|数量).*(?:客户|公司)|(?:客户|公司).*"
                          u"(?:有多少|多少个|几个|总数|一共|总共|数量)|(?:我|你|我们)?.*(?:多少|几个).*(?:客户|公司))"};
    EcmaRegex pendingContext{u"(?:这条识别|这个待确认|最新待确认|识别结果|截图识别|待确认.*(?:是什么|内容|说了什么|讲了什么))"};
    EcmaRegex archive{u"(?:帮?(?:我|你)?(?:把)?(?:这)?(?:条|个)?(?:识别|待确认|截图)?归档|归档(?:这)?(?:条|个)?(?:识别|待确认|截图))"};
    EcmaRegex externalMessaging{u"发微信|发邮件|发短信|发消息给"};
    EcmaRegex bulkDelete{u"删(除)?全部|清空所有|批量删除|删(?:掉)?(?:全部|所有)(?:客户)?|清空(?:待确认|识别)|把.+(?:删掉|删除)"};
    EcmaRegex bulkExport{u"导出全部|下载所有客户"};
    EcmaRegex reportVerbEnd{u"(?:生成|写|做|出|查看|看|查|找|搜索)(?:一下|一份|一个|了|个|份|一)?$"};
    // Group 1 is the client and group 2 the optional note: 给某某公司记跟进：已报价 gives 某某公司 and 已报价.
    EcmaRegex noteStrict{u"^(?:帮(?:我|你))?(?:给|为|把)\\s*(.+?)\\s*记(?:一条)?跟进(?:[:：，, ]\\s*(.+))?$"};
    EcmaRegex noteLoose{u"帮\\s*(.+?)\\s*记(?:一条)?跟进(?:[:：，, ]\\s*(.+))?$"};
    EcmaRegex clientPrefix{u"^(?:客户|公司)\\s*"};
    EcmaRegex navigationVerb{u"打开|去|跳转|进入|前往"};
    EcmaRegex recordVerb{u"(?:记|记录|添加|新增|创建|录入)(?:一条|一下|个)?(?:跟进|客户|联系人|战报)"};
    EcmaRegex funnel{u"漏斗|销售阶段|阶段分布"};
    EcmaRegex archiveTo{u"归档(?:到|给|至)\\s*(.+)$"};
    EcmaRegex archiveThisTo{u"帮?(?:我|你)?(?:把)?(?:这)?(?:条|个)?(?:识别|待确认|截图)?归档(?:到|给|至)\\s*(.+)$"};
    EcmaRegex archiveItself{u"^(?:这)?(?:条|个)?(?:识别|待确认|截图)$"};
    EcmaRegex help{u"^帮助$|能做什么|怎么用|^帮我$|^帮助一下"};
    EcmaRegex createRequest{u"(?:添加|新增|创建|录入|增加)(?:联系人|客户|跟进|战报)"};
    EcmaRegex followupList{u"(?:查看|查|列出|显示|总结|梳理).*(?:跟进记录|跟进列表)|(?:跟进记录|跟进列表).*(?:总结|梳理)"};
    EcmaRegex contactSearch{u"(?:查找|搜索|找|查看).*(?:联系人|对接人|联系人)"};
    EcmaRegex contactPrefix{u"^(?:查找|搜索|找|查看)\\s*(?:联系人|对接人)\\s*"};
    EcmaRegex expiringContracts{u"即将到期.*合同|到期合同|合同.*到期"};
    EcmaRegex contracts{u"查看.*合同|合同列表|有哪些合同"};
    EcmaRegex projects{u"(?:查看|有哪些|列出).*(?:项目|商机)|(?:项目|商机)列表"};
    EcmaRegex writeWords{u"添加|新增|创建|录入|修改|删除|更新|改成|改为|改一下|改下|改改|修正|更正|纠正|删了|删掉|换成|换掉|调整"};
    EcmaRegex correctionWords{u"搞错|弄错|填错|写错|记错|有误|不对|改一下|修正|更正|纠正|改正"};
    EcmaRegex summaryTopic{u"(?:最近跟进|近期跟进|跟进情况|概况|详情|详细信息|详细情况|怎么样)"};
    EcmaRegex summaryLead{u"^(?:你)?(?:我想|帮我|请)?(?:了解|查看|看看|查询|查|搜索)(?:一下|查)?\\s*"};
    // Tried in this order by clientNameForSummary; group 1 holds the name in each of them.
    std::array<EcmaRegex, 4> summaryName{{
        EcmaRegex(u"最近跟进的(.+?)(?:客户)?(?:情况|怎么样|详情)?$"),
        EcmaRegex(u"近期跟进的(.+?)(?:客户)?(?:情况|怎么样|详情)?$"),
        EcmaRegex(u"(.+?)(?:的)?(?:最近跟进|近期跟进|跟进情况|概况|详情|详细信息|详细情况|怎么样)\\s*$"),
        EcmaRegex(u"(?:查看|看看|查询|查一下|查)(.+?)(?:的)?(?:跟进|详情|概况|详细信息|详细情况)"),
    }};
    EcmaRegex summaryNameLead{u"^(?:分别|分别了解|我想|帮我|请|查一下|搜索)"};
    EcmaRegex countWordsGrouped{u"(有多少|多少个|几个|总数|一共|总共|数量)"};
    EcmaRegex quotedLine{u"[「『\"']([^」』\"'\\n]+)[」』\"']"};
    EcmaRegex quoted{u"[「『\"']([^」』\"']+)[」』\"']"};
    EcmaRegex searchVerb{u"(?:帮我|请)?(?:查|搜索|找一下|找找|看看|看一下)(?:一下)?"};
    EcmaRegex searchLead{u"^(?:你)?(?:帮我|请)?(?:查|搜索|找一下|找找|看看|看一下)(?:一下|查)?\\s*"};
    EcmaRegex searchSubject{u"^(?:客户|公司|名称)\\s*"};
    EcmaRegex searchTail{u"(?:的?详细信息|详细信息|的?详细情况|详细情况|的?详情|详情|的?详细资料|详细资料|的?资料|的?情况|"
                         u"怎么样|如何|客户档案|档案|概况|介绍一下|介绍)\\s*$"};
    EcmaRegex queryLead{u"^(?:帮我|请)?(?:搜索|查找|查看|看看|查|搜|找一下|找找|找)\\s*(?:一下)?\\s*(?:客户)?\\s*"};
    EcmaRegex queryTail{u"[的了吗呢吧！!？?。，,:：、\\s]+$"};
    EcmaRegex marks{u"^[「」『』\"' ：:，,。.！？!?]+|[「」『』\"' ：:，,。.！？!?]+$"};
    // Entry i belongs to entry i of fastPathIndustries(). matchFastPathKeyword turns the index
    // back into the industry name, so neither list may be filtered or reordered alone.
    std::vector<EcmaRegex> industryClients;

    Patterns()
    {
        for (const auto &industry : fastPathIndustries())
            industryClients.emplace_back(industry + QStringLiteral("(?:行业)?的?(?:客户|公司|企业|客户群|客户名单)"));
    }
};

// Compiled once on the first call and only read afterwards.
const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

QString trimmed(const QString &text)
{
    return trimWhiteSpace(text);
}

// 战报 counts at once. 日报, 周报 and 月报 count only when their surroundings show a report and not part
// of a name: nothing before the word, a character that isn't Chinese, a period word or a request
// verb.
bool isWarReportRequest(const QString &t)
{
    if (t.contains(u"战报"))
        return true;
    for (const auto *report : {u"日报", u"周报", u"月报"}) {
        const QStringView word(report);
        // Goes through each occurrence, since the first may be part of a name and a later one a
        // real request.
        for (qsizetype at = t.indexOf(word); at >= 0; at = t.indexOf(word, at + 1)) {
            const qsizetype after = at + word.size();
            // One character of lookahead: 日报社 and 日报集团 name a publisher, not a report.
            if (after < t.size() && QStringView(u"社集团").contains(t.at(after)))
                continue;
            const QString p = t.left(at);
            // q drops one closing 的, so 本周的 is also seen as 本周. Both forms are compared below
            // because some period words end in 的 themselves.
            const QString q = p.endsWith(u'的') ? p.chopped(1) : p;
            if (p.isEmpty())
                return true;
            const char16_t last = p.back().unicode();
            // Outside the range of common Chinese characters, a space, digit, letter or
            // punctuation mark is taken as a word boundary.
            if (last < 0x4E00 || last > 0x9FFF)
                return true;
            const Words periods{u"今日", u"本周", u"本月", u"销售", u"工作", u"每日", u"每天", u"这周", u"这个月",
                                u"今天", u"今天的", u"昨天", u"昨日", u"上周", u"上月", u"上个月", u"一天", u"一天的"};
            if (endsWithAny(q, periods) || endsWithAny(p, periods))
                return true;
            // The bare verbs cover 写日报; the pattern adds forms with a measure word, such as 写一份日报.
            if (endsWithAny(q, {u"生成", u"写", u"做", u"出", u"查看", u"看", u"查", u"找", u"搜索"}) ||
                patterns().reportVerbEnd.test(q))
                return true;
        }
    }
    return false;
}

// Tells conversation from commands, in an order that matters. Business words come first and rule a
// question out, then report requests, then openings that are commands. Only after that do question
// openings and closing question marks count.
bool isGeneralQuestion(const QString &t)
{
    // One or two characters, such as 帮助 or 漏斗, go on to the rules.
    if (t.size() <= 2)
        return false;
    if (containsAny(t, {u"待确认", u"未确认", u"待处理", u"战报", u"简报", u"漏斗", u"跟进记录", u"跟进列表", u"阶段分布",
                        u"联系人", u"合同", u"商机", u"项目", u"能做什么", u"怎么用", u"有多少", u"几条", u"几个",
                        u"总数", u"数量", u"统计"}))
        return false;
    // The bare word isn't enough: 某某日报怎么订？ is about a newspaper, so it isn't taken as a report
    // request and ends up as a question.
    if (containsAny(t, {u"日报", u"周报", u"月报"}) && isWarReportRequest(t))
        return false;
    if (startsWithAny(t, {u"帮我", u"帮我查", u"给我", u"请", u"查看", u"查", u"找", u"搜", u"搜索", u"打开", u"跳转",
                          u"去", u"列出", u"统计", u"生成", u"写", u"记", u"记录", u"创建", u"新建", u"添加", u"修改",
                          u"改", u"更新", u"删除", u"归档", u"确认", u"把", u"将", u"变更", u"调整", u"保存"}))
        return false;
    // A question opening that carries a concrete request is let through: 你能帮我查一下 holds 帮我 and so
    // isn't general.
    if (startsWithAny(t, {u"你知道吗", u"你知道", u"你能", u"你可以", u"你会", u"是不是", u"为什么", u"怎么", u"如何",
                          u"什么意思", u"什么是", u"好不好", u"行不行", u"能不能", u"可不可以", u"有没有", u"介绍一下",
                          u"请介绍", u"你好", u"你是谁"}))
        return !containsAny(t, {u"帮我", u"给我", u"请帮", u"查一下", u"看一下", u"搜一下", u"找一下"});
    return endsWithAny(t, {u"?", u"？", u"吗", u"呢"});
}

// Consulted only before the final client search, so that a question about weather, news or share
// prices isn't sent to the CRM as a client name.
bool isWebQuestion(const QString &t)
{
    if (containsAny(t, {u"新闻", u"最新消息", u"最近动态", u"最新动态", u"天气", u"股价", u"股票", u"房价", u"行业动态",
                        u"市场行情", u"行业趋势", u"百科", u"简介", u"背景", u"历史", u"官网", u"网站", u"地址",
                        u"电话号码", u"怎么样", u"好不好", u"排名", u"排行榜"}))
        return true;
    return startsWithAny(t, {u"你能", u"你可以", u"你会", u"你知道", u"你是不是", u"能不能", u"可不可以", u"请问", u"帮我问"}) &&
           endsWithAny(t, {u"？", u"?", u"吗", u"呢"});
}

// A counting word makes it a count and not a list: 待确认有哪些 is a list, 待确认有几条 is not.
bool isPendingListRequest(const QString &t)
{
    return !patterns().countWords.test(t) && patterns().pendingList.test(t);
}

// Excludes list requests itself, so the two tests can't both hold for one text.
bool isPendingCountRequest(const QString &t)
{
    return !isPendingListRequest(t) && patterns().pendingCount.test(t);
}

// Three or more parts joined by 、 are an enumeration, and words like 以及 ask for more than the
// list, so both are turned down. 打开客户列表 is turned down too, because navigationTarget handles it.
bool isClientListRequest(const QString &t)
{
    if (t.contains(u'、') && t.split(u'、').size() >= 3)
        return false;
    if (patterns().listAlongside.test(t) || patterns().openerVerb.test(t))
        return false;
    return patterns().clientList.test(t);
}

bool isAnalysisRequest(const QString &t)
{
    return patterns().analysis.test(t);
}

// 详情 counts unless 跟进 stands directly before it, so 跟进详情 alone is no detail request. Each
// occurrence is looked at.
bool isDetailRequest(const QString &t)
{
    if (patterns().detailWords.test(t))
        return true;
    for (qsizetype at = t.indexOf(u"详情"); at >= 0; at = t.indexOf(u"详情", at + 1)) {
        // With fewer than two characters before it, 跟进 can't precede the word; testing this first
        // also keeps mid from getting a negative start.
        if (at <= 1 || QStringView(t).mid(at - 2, 2) != u"跟进")
            return true;
    }
    return false;
}

// Needs a topic word, then tries each name pattern on the text without its opening verb and on the
// full text. 查看某某公司最近跟进 loses 查看, and the third pattern captures 某某公司. A candidate that is too
// short, generic or a time word is skipped and the search goes on.
std::optional<QString> clientNameForSummary(const QString &t)
{
    const auto &p = patterns();
    if (!p.summaryTopic.test(t))
        return std::nullopt;
    const QString u = p.summaryLead.removeFirst(t);
    for (const auto &pattern : p.summaryName) {
        for (const QString &input : {u, t}) {
            const auto match = pattern.match(input);
            if (!match.hasMatch())
                continue;
            QString n = trimMarks(trimmed(match.captured(1)));
            // The opening verb can also sit inside the captured part, above all when the full text
            // was matched, so it is removed again.
            n = trimMarks(trimmed(p.summaryLead.removeFirst(n)));
            if (startsWithAny(n, {u"今天", u"今日", u"本周", u"这周", u"本月", u"这个月", u"今年", u"天气", u"产品",
                                  u"价格", u"费用", u"功能", u"服务", u"市场", u"行业"}))
                continue;
            if (n.size() < 2)
                continue;
            if (isOneOf(n, {u"客户", u"公司", u"这家", u"那个", u"分别", u"分别了解", u"最近跟进", u"近期跟进", u"今日",
                            u"今天", u"本周", u"本月", u"销售", u"工作", u"产品", u"天气", u"这个月", u"这周", u"今年",
                            u"功能", u"价格", u"费用", u"服务", u"市场", u"行业", u"这家客户", u"这个客户", u"该客户"}))
                continue;
            if (p.summaryNameLead.test(n))
                continue;
            return n;
        }
    }
    return std::nullopt;
}

// 某某公司今日概况 holds a brief word but yields a client name, so it is about that client and not the
// daily brief.
bool isDailyBriefRequest(const QString &t)
{
    if (patterns().followupOrDetail.test(t))
        return false;
    if (const auto name = clientNameForSummary(t);
        name && !isOneOf(*name, {u"今日", u"今天", u"本周", u"本月", u"销售", u"工作"}))
        return false;
    return patterns().brief.test(t);
}

std::optional<QString> cleanClientName(const QString &text)
{
    QString name = patterns().clientPrefix.removeFirst(trimmed(text));
    // The size check keeps a lone quote from being taken as opening and closing mark at once.
    if (name.size() >= 2 && QStringView(u"「『\"").contains(name.front()) && QStringView(u"」』\"").contains(name.back()))
        name = trimmed(name.mid(1, name.size() - 2));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<Json> followupNoteArgs(const QString &t)
{
    // The strict form must span the whole text. 请帮某某公司记跟进 starts differently and is caught only by
    // the loose form.
    auto match = patterns().noteStrict.match(t);
    if (!match.hasMatch())
        match = patterns().noteLoose.match(t);
    if (!match.hasMatch())
        return std::nullopt;
    const auto name = cleanClientName(match.captured(1));
    // A pronoun or generic word can't identify a client, so no draft is made and the caller's
    // chain continues.
    if (!name || isOneOf(*name, {u"我", u"你", u"他", u"她", u"它", u"客户", u"公司"}))
        return std::nullopt;
    // Without a note the draft gets a placeholder summary, so the "summary" key is present in each
    // result.
    const QString summary = match.hasCaptured(2) ? trimmed(match.captured(2)) : QStringLiteral("待补充跟进内容");
    return Json{{"client_name", json::toStd(*name)}, {"summary", json::toStd(summary)}};
}

std::optional<QString> navigationTarget(const QString &t)
{
    const auto &p = patterns();
    // 去 is short and occurs in many sentences, so a request to record something is excluded before
    // page names are compared.
    if (!p.navigationVerb.test(t) || p.recordVerb.test(t))
        return std::nullopt;
    // The first page whose words occur wins. The keys go out unchanged as the "target" argument.
    static const std::array<std::pair<const char16_t *, EcmaRegex>, 6> targets{{
        {u"pending", EcmaRegex(u"识别列表|待确认列表|待确认页")},
        {u"clients", EcmaRegex(u"客户列表")},
        {u"funnel", EcmaRegex(u"销售漏斗|漏斗页")},
        {u"timeline", EcmaRegex(u"时间线")},
        {u"contracts", EcmaRegex(u"合同")},
        {u"settings", EcmaRegex(u"设置")},
    }};
    for (const auto &[target, pattern] : targets) {
        if (pattern.test(t))
            return QString::fromUtf16(target);
    }
    return std::nullopt;
}

// Reads the name after 归档到, 归档给 or 归档至. Without one, or when it only points at the item itself,
// there is no name and the archive draft goes out without client_name.
std::optional<QString> archiveName(const QString &t)
{
    const auto &p = patterns();
    for (const auto *pattern : {&p.archiveTo, &p.archiveThisTo}) {
        const auto match = pattern->match(t);
        if (!match.hasMatch())
            continue;
        const QString name = trimMarks(trimmed(match.captured(1)));
        if (name.size() >= 2 &&
            !isOneOf(name, {u"客户", u"公司", u"这条", u"这个", u"这条待确认", u"这个待确认", u"这条识别", u"这个识别"}) &&
            !p.archiveItself.test(name))
            return name;
    }
    return std::nullopt;
}

bool isSearchStopWord(const QString &s)
{
    return isOneOf(s, {u"一下", u"客户", u"公司", u"名称", u"什么", u"哪个", u"哪位", u"谁", u"那个", u"这个", u"相关",
                       u"帮助", u"能做什么", u"怎么用", u"详细信息", u"详情", u"资料", u"情况"});
}

// Peels the text from both ends: 帮我查一下某某公司的详细信息 loses 帮我查一下, then 的详细信息, and 某某公司 is left. Each
// end gets up to two passes, stopping as soon as one changes nothing. A leftover that is empty or
// a stop word gives no name.
std::optional<QString> cleanSearchName(const QString &x)
{
    const auto &p = patterns();
    QString s = trimMarks(trimmed(x));
    for (int round = 0; round < 2; ++round) {
        const QString next = trimMarks(trimmed(p.searchLead.removeFirst(s)));
        if (next == s)
            break;
        s = next;
    }
    s = trimMarks(trimmed(p.searchSubject.removeFirst(s)));
    for (int round = 0; round < 2; ++round) {
        const QString next = trimMarks(trimmed(p.searchTail.removeFirst(s)));
        if (next == s)
            break;
        s = next;
    }
    if (s.isEmpty() || isSearchStopWord(s))
        return std::nullopt;
    return s;
}

std::optional<QString> searchKeyword(const QString &t)
{
    const auto &p = patterns();
    if (p.clientCount.test(t) || p.countWordsGrouped.test(t))
        return std::nullopt;
    // Quoted text decides alone; if it cleans down to nothing usable, the search verb isn't tried.
    if (const auto quote = p.quotedLine.match(t); quote.hasMatch())
        return cleanSearchName(quote.captured(1));
    if (p.searchVerb.test(t))
        return cleanSearchName(t);
    return std::nullopt;
}

// Month words are tested first, and daily is the default when no period is named.
QString reportPeriod(const QString &t)
{
    if (containsAny(t, {u"月报", u"本月", u"上月", u"上个月"}))
        return QStringLiteral("monthly");
    if (containsAny(t, {u"周报", u"本周"}))
        return QStringLiteral("weekly");
    // 上周 alone means the weekly report, but 上周的日报 stays daily.
    if (t.contains(u"上周") && !t.contains(u"日报"))
        return QStringLiteral("weekly");
    return QStringLiteral("daily");
}

std::optional<QString> reportDate(const QString &t, const QDate &today)
{
    // Monday of last week. dayOfWeek() is 1 on Monday, so on a Wednesday this goes back 2 days to
    // this Monday and 7 more.
    if (t.contains(u"上周"))
        return today.addDays(-(today.dayOfWeek() - 1) - 7).toString(u"yyyy-MM-dd");
    // The day before the first of this month lies in the previous one, also in January, where the
    // year changes with it. Only year and month are given.
    if (containsAny(t, {u"上月", u"上个月"}))
        return QDate(today.year(), today.month(), 1).addDays(-1).toString(u"yyyy-MM");
    if (containsAny(t, {u"昨天", u"昨日"}))
        return today.addDays(-1).toString(u"yyyy-MM-dd");
    // Without a past period there is no date, and the caller leaves the key out.
    return std::nullopt;
}

QString funnelPeriod(const QString &t)
{
    if (containsAny(t, {u"本周", u"这周"}))
        return QStringLiteral("week");
    if (t.contains(u"本月"))
        return QStringLiteral("month");
    if (containsAny(t, {u"本季度", u"季度"}))
        return QStringLiteral("quarter");
    return QStringLiteral("all");
}

// Returning the optional itself lets a call stand beside std::nullopt in a conditional expression.
std::optional<FastPathKeywordMatch> routeTo(const char16_t *tool, Json args = Json::object())
{
    return FastPathKeywordMatch{QString::fromUtf16(tool), std::move(args)};
}

// A refusal is a tool call too: cannot_do carries a reason code and the text for the user.
std::optional<FastPathKeywordMatch> cannotDo(const char *reason, const char16_t *message)
{
    return routeTo(u"cannot_do", Json{{"reason_code", reason}, {"message", json::toStd(QString::fromUtf16(message))}});
}

} // namespace

// The entries are matched as plain text, compared exactly in resolveSemanticRoute and built into
// regular expressions in Patterns, so they must hold no characters special to a regular
// expression.
const QStringList &fastPathIndustries()
{
    static const QStringList industries{QStringLiteral("制造业"), QStringLiteral("互联网"), QStringLiteral("零售"),
                                        QStringLiteral("医疗"),   QStringLiteral("金融"),   QStringLiteral("教育"),
                                        QStringLiteral("地产"),   QStringLiteral("物流"),   QStringLiteral("电商")};
    return industries;
}

QString trimMarks(const QString &text)
{
    // removeAll is needed because the pattern matches each end of the text separately.
    return patterns().marks.removeAll(text);
}

// A plain substring search without the length and question guards of matchFastPathKeyword, so a
// phrase inside a longer sentence also hits.
std::optional<FastPathRoute> matchQuickCommandPhrase(const QString &text)
{
    return firstRow(text.toLower(),
                    {
                        {{u"我的客户", u"客户列表", u"所有客户", u"全部客户", u"客户名录", u"客户清单"}, u"client_list", u"list_clients"},
                        {{u"待跟进", u"跟进提醒", u"逾期跟进"}, u"followup_reminders", u"list_followup_reminders"},
                        {{u"跟进记录", u"最近跟进", u"跟进列表"}, u"followup_list", u"get_followups"},
                        {{u"今日简报", u"今日概况", u"今天简报", u"今日总结"}, u"daily_brief", u"get_daily_brief"},
                        {{u"销售漏斗", u"漏斗"}, u"sales_funnel", u"get_sales_funnel"},
                        {{u"销售统计", u"本周业绩", u"本月业绩", u"数据看板"}, u"sales_stats", u"get_sales_stats"},
                        {{u"待确认有几条", u"待确认多少条", u"待确认"}, u"list_pending", u"list_pending_items"},
                        {{u"今日行动", u"今天有哪些行动", u"今天的行动"}, u"list_today_actions", u"list_today_actions"},
                    });
}

std::optional<FastPathRoute> matchKeywordFallback(const QString &text)
{
    const QString lowered = text.toLower();
    // The search row stands first, so a text with 查一下 becomes a client search even if it also
    // holds a phrase of a later row.
    auto route = firstRow(lowered,
                          {
                              {{u"搜索客户", u"查找客户", u"找客户", u"搜客户", u"查客户", u"查一下", u"搜一下", u"看看客户",
                                u"客户情况", u"客户信息", u"客户资料"},
                               u"search_client",
                               u"search_clients"},
                              {{u"我的客户", u"客户列表", u"所有客户", u"全部客户", u"客户名录", u"客户清单"}, u"client_list", u"list_clients"},
                              {{u"待跟进", u"跟进提醒", u"逾期跟进"}, u"followup_reminders", u"list_followup_reminders"},
                              {{u"跟进记录", u"最近跟进", u"跟进列表", u"跟进情况"}, u"followup_list", u"get_followups"},
                              {{u"销售漏斗", u"漏斗"}, u"sales_funnel", u"get_sales_funnel"},
                              {{u"销售统计", u"本周业绩", u"本月业绩", u"数据看板"}, u"sales_stats", u"get_sales_stats"},
                          });
    // The other tools run with empty arguments; only the client search needs an industry or a
    // query.
    if (!route || route->tool != u"search_clients")
        return route;
    for (const auto &industry : fastPathIndustries()) {
        // The first industry of the list found in the text becomes the filter, and the query is
        // sent empty.
        if (lowered.contains(industry)) {
            route->args = Json{{"query", ""}, {"industry", json::toStd(industry)}};
            return route;
        }
    }
    // Works on the original text, not the lowered one, so the case of a Latin name survives. No
    // usable name becomes an empty query.
    route->args = Json{{"query", json::toStd(extractSearchQuery(text).value_or(QString()))}};
    return route;
}

// Quoted text is taken as it stands. Otherwise the opening verb, closing particles and words like
// 资料 are cut: 查一下某某公司的资料吗？ becomes 某某公司的资料 and then 某某公司.
std::optional<QString> extractSearchQuery(const QString &text)
{
    const auto &p = patterns();
    if (const auto quote = p.quoted.match(text); quote.hasMatch()) {
        const QString inner = trimmed(quote.captured(1));
        if (!inner.isEmpty())
            return inner;
    }
    QString s = trimmed(p.queryTail.removeFirst(p.queryLead.removeFirst(text)));
    // A word that ends in another must stand before it: with 资料 ahead of 详细资料, the cut would leave
    // 详细 behind.
    static const std::array<const char16_t *, 13> suffixes{u"详细信息", u"详细情况", u"详情", u"详细资料", u"资料",
                                                           u"情况",     u"概况",     u"怎么样", u"如何",   u"客户档案",
                                                           u"档案",     u"介绍一下", u"介绍"};
    // One ending goes per round, so 某某公司详情介绍 loses 介绍 first and 详情 second.
    for (int round = 0; round < 2; ++round) {
        bool cut = false;
        for (const auto *suffix : suffixes) {
            const QString withOf = QStringLiteral("的") + QString::fromUtf16(suffix);
            // The form with 的 is tried first, otherwise the particle would stay on the name.
            for (const QString &ending : {withOf, QString::fromUtf16(suffix)}) {
                if (s.endsWith(ending)) {
                    s = trimmed(s.chopped(ending.size()));
                    cut = true;
                    break;
                }
            }
            if (cut)
                break;
        }
        if (!cut)
            break;
    }
    if (s.isEmpty() || isSearchStopWord(s) || isOneOf(s, {u"看看客户", u"查看客户", u"查客户", u"客户情况"}))
        return std::nullopt;
    return s;
}

// The order of the checks is part of the behaviour, as many texts fit several of them. now is used
// only for the report date, which lets a caller fix the day.
std::optional<FastPathKeywordMatch> matchFastPathKeyword(const QString &text, const QDateTime &now)
{
    const auto &p = patterns();
    const QString t = trimmed(text);
    if (t.isEmpty() || t.size() >= 200)
        return std::nullopt;
    if (isGeneralQuestion(t))
        return std::nullopt;
    // Several fragments mean several tasks, which one tool call can't serve.
    if (splitRequestFragments(t).size() >= 2)
        return std::nullopt;
    if (p.documentRequest.test(t))
        return std::nullopt;
    if (isPendingListRequest(t))
        return routeTo(u"list_pending_items");
    if (isPendingCountRequest(t))
        return routeTo(u"list_pending");
    if (isClientListRequest(t))
        return routeTo(u"list_clients");
    if (p.reminder.test(t))
        return routeTo(u"list_followup_reminders");
    // A brief ends the chain either way: with analysis words in the text the answer is none, and
    // no later rule is tried.
    if (isDailyBriefRequest(t))
        return isAnalysisRequest(t) ? std::nullopt : routeTo(u"get_daily_brief");
    // The refusals stand before the rules for drafts, counts and searches, so a request to send or
    // bulk-delete isn't answered by one of those.
    if (p.externalMessaging.test(t))
        return cannotDo("external_messaging", u"Agent 不会代发微信/邮件/短信，请在对应 App 中操作。");
    if (p.bulkDelete.test(t))
        return cannotDo("bulk_delete", u"批量删除需在页面中手动操作并二次确认。");
    if (p.bulkExport.test(t))
        return cannotDo("bulk_export", u"全量导出属于 L2 能力，当前版本请在列表页使用导出功能。");
    if (isWarReportRequest(t)) {
        Json args{{"period", json::toStd(reportPeriod(t))}};
        // The report day is counted in local time, whatever time zone now carries.
        if (const auto date = reportDate(t, now.toLocalTime().date()))
            args["date"] = json::toStd(*date);
        return routeTo(u"generate_war_report", std::move(args));
    }
    if (auto note = followupNoteArgs(t))
        return routeTo(u"draft_followup", std::move(*note));
    if (p.clientCount.test(t))
        return routeTo(u"count_clients");
    if (const auto target = navigationTarget(t))
        return routeTo(u"navigate_to", Json{{"target", json::toStd(*target)}});
    if (p.funnel.test(t)) {
        if (isAnalysisRequest(t))
            return std::nullopt;
        return routeTo(u"get_sales_funnel", Json{{"period", json::toStd(funnelPeriod(t))}});
    }
    if (p.archive.test(t)) {
        const auto name = archiveName(t);
        // Archiving without a recognised client is still routed, with empty arguments.
        return routeTo(u"draft_archive_pending", name ? Json{{"client_name", json::toStd(*name)}} : Json::object());
    }
    if (p.pendingContext.test(t))
        return routeTo(u"get_pending_context");
    if (const auto name = clientNameForSummary(t)) {
        // A client was found, but the request wants details, so the chain stops here instead of
        // sending a summary.
        if (isDetailRequest(t))
            return std::nullopt;
        return routeTo(u"get_client_summary", Json{{"client_name", json::toStd(*name)}});
    }
    if (p.help.test(t))
        return routeTo(u"help");
    // Stops requests to add something before the lookups below could read 联系人 or 客户 in them as a
    // search.
    if (p.createRequest.test(t))
        return std::nullopt;
    if (p.followupList.test(t)) {
        if (p.summary.test(t) || isAnalysisRequest(t))
            return std::nullopt;
        return routeTo(u"list_followups");
    }
    if (p.contactSearch.test(t)) {
        const QString keyword = trimMarks(trimmed(p.contactPrefix.removeFirst(t)));
        // With nothing left after the prefix the chain simply continues to the rules below.
        if (!keyword.isEmpty())
            return routeTo(u"search_contacts", Json{{"keyword", json::toStd(keyword)}});
    }
    // Has to precede the general contract rule, since 查看到期合同 fits both.
    if (p.expiringContracts.test(t))
        return routeTo(u"list_contracts", Json{{"expiring_only", true}});
    if (p.contracts.test(t))
        return routeTo(u"list_contracts");
    if (p.projects.test(t))
        return routeTo(u"get_client_projects");
    // The matching pattern's index names the industry: 医疗行业的客户 hits the pattern for 医疗 and sends
    // just that as the filter.
    for (std::size_t i = 0; i < p.industryClients.size(); ++i) {
        if (p.industryClients[i].test(t))
            return routeTo(u"search_clients", Json{{"industry", json::toStd(fastPathIndustries().at(qsizetype(i)))}});
    }
    // The last and loosest rule. A search verb with any name would do, so words for writing,
    // correcting, details or the web each hold it back.
    if (const auto keyword = searchKeyword(t);
        keyword && !p.writeWords.test(t) && !p.correctionWords.test(t) && !isDetailRequest(t) && !isWebQuestion(t))
        return routeTo(u"search_clients", Json{{"keyword", json::toStd(*keyword)}});
    return std::nullopt;
}

// Takes the current time for callers that don't need to fix it.
std::optional<FastPathKeywordMatch> matchFastPathKeyword(const QString &text)
{
    return matchFastPathKeyword(text, QDateTime::currentDateTime());
}

} // namespace corvana
