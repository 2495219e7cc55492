/*
 * Gives a request an intent and a fixed confidence by trying patterns one after another. classify
 * trims the text and returns at the first rule that matches, so the order of the rules decides
 * between overlapping patterns. isExplicitWebRequest and isEntityLookup are steps of that chain
 * and can also be called alone, in which case the text isn't trimmed. They share one set of
 * patterns, built on first use.
 */
#include "app/agent/engine/routing/intent_classifier.h"

#include "app/agent/engine/routing/intent_table.h"
#include "app/core/ecma_regex.h"

namespace corvana {

namespace {

struct IntentPatterns
{
    // Anchored at both ends: 你好！ is a greeting, while 你好 followed by a request is not.
    EcmaRegex greeting{u"^(你好|您好|嗨|hello|hi|谢谢|感谢)[\\s!！。.?？]*$", EcmaRegex::IgnoreCase};
    EcmaRegex knowQuestion{u"(?:你知道|你了解|你听说过|听说过|了解|知道).{2,}[吗\\?？]"};
    EcmaRegex companyName{u"[\\u4e00-\\u9fffA-Za-z0-9]{2,}(?:公司|集团|科技|网络|有限|股份|企业)"};
    EcmaRegex meetingNews{u"(?:要去见|准备见|即将见|马上见|今天见|明天见).+(?:新闻|资讯|动态|消息|报道)"};
    EcmaRegex followupAdvice{u"跟进建议|跟进计划|跟进策略|怎么跟进|如何跟进|可执行的跟进|下一步.{0,6}跟进|跟进提醒|给出?.{0,4}跟进"};
    EcmaRegex writeRequest{
        u"记跟进|写跟进|生成.{0,4}战报|保存.{0,4}战报|起草跟进|帮我记|录入跟进|写一条|记一条|拜访纪要|记拜访|写战报|"
        u"阶段改成|改阶段|改成签约|写.{0,3}战报|生成.{0,3}(?:战报|周报|月报|日报)|添加联系人|新增联系人|创建联系人|"
        u"加联系人|录入联系人|添加客户|新增.{0,3}客户|创建客户|录入客户|建(?:个)?档案|建档|录入档案|创建档案|加档案"};
    EcmaRegex crmRead{u"待确认|今日简报|今天简报|简报|漏斗|客户详情|有多少客户|客户列表|客户数量|有几个客户|多少个客户|"
                      u"客户有多少|查.{0,8}客户数|有哪些客户|列出.{0,4}客户|展示客户|我的客户|我有多少|销售阶段|阶段分布|"
                      u"查阅?.{0,8}跟进|查.{0,8}跟进"};
    // The lookaheads keep 跟进建议, 跟进计划 and 跟进策略 from counting as a visit or a follow-up that took
    // place.
    EcmaRegex visitReport{
        u"(?:是我的客户|我们客户|我的客户|是我客户).+(?:演示|拜访|见面|跟进(?!建议|计划|策略)|约|会议|电话|会见|见面谈)|"
        u"(?:今天|明天|后天|即将|马上|刚|刚刚|本周|这周|上周).+(?:演示|拜访|见面|见了面|跟进(?!建议|计划|策略)|会见|会议|"
        u"电话|讲解|介绍了?|聊了|谈了|沟通了|讲过|推介)|(?:演示|拜访|见面|跟进(?!建议|计划|策略)|会见).+"
        u"(?:是我的客户|我们客户|我的客户)"};
    EcmaRegex recentStatus{u"(.+?)(最近怎么样|有什么动态|近况如何|最近如何|最新动态|最近情况|最近消息)"};
    EcmaRegex leadingPronoun{u"^(他们|它们|它|他|她)\\s*"};
    EcmaRegex webPhrase{u"搜一下|搜索一下|网上查|查一下网上|联网查|google|Google|百度一下|最近新闻|最近.{0,2}新闻|新闻信息|"
                        u"最新资讯|实时资讯|近期新闻|行业动态|网上搜|帮我搜|去网上|查一下.{0,8}新闻|(?:有没有|有哪些|有什么)"
                        u".{0,6}(?:新闻|动态|消息|资讯|报道|动向)|最近.{0,4}(?:有没有|有什么|有哪些).{0,6}"
                        u"(?:新闻|动态|消息|资讯)"};
    EcmaRegex searchPhrase{u"搜索[^，；\\n?？]{1,20}(?:$|[，；\\n])"};
    EcmaRegex analysis{u"分析.+风险|客户评估|全面分析|深度分析|风险评估|商机分析|分析.{0,8}(?:整体|全面)?情况|整体情况分析?|"
                       u"客户整体情况|梳理.{0,6}客户|盘点.{0,6}客户"};
    EcmaRegex companyList{u"有哪些.{0,12}(?:公司|企业|厂商|机构|单位)|推荐.{0,8}(?:公司|企业|厂商)|.{2,8}(?:领域|行业|赛道)"
                          u".{0,6}(?:公司|企业|厂商|知名|龙头|头部)|(?:知名|著名|头部|龙头|前列|优秀).{0,6}(?:公司|企业|厂商)"
                          u".{0,6}(?:有哪些|有哪几家|是哪些|名单|列表|排名)|(?:列举|列出|盘点|汇总).{0,8}(?:公司|企业|厂商)"};
    EcmaRegex lookupPhrase{u"查一下.{1,24}(?:公司|客户)(?!新闻)|查阅.{0,12}(?:公司|客户|跟进|详情)"};
    EcmaRegex introduce{u"介绍一下.+|请介绍.+|帮我介绍.+"};
    EcmaRegex questionMarker{u"[吗\\?？]"};
    EcmaRegex conceptQuestion{u"什么是|什么叫|解释一下|介绍.*方法|SPIN|销售法|方法论"};
};

// A function-local static is initialised once, even when several threads arrive together.
const IntentPatterns &intentPatterns()
{
    static const IntentPatterns compiled;
    return compiled;
}

IntentClassification result(const char16_t *id, double confidence)
{
    return {QString::fromUtf16(id), confidence};
}

} // namespace

bool isExplicitWebRequest(const QString &text)
{
    const auto &p = intentPatterns();
    if (p.webPhrase.test(text))
        return true;
    auto matches = p.searchPhrase.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // 搜索 right after 一 belongs to 统一搜索 and the like, so it doesn't count; later matches are
        // still tried. Position 0 is tested first because it has no character before it.
        if (match.capturedStart() == 0 || text.at(match.capturedStart() - 1) != u'一')
            return true;
    }
    return false;
}

bool isEntityLookup(const QString &text)
{
    const auto &p = intentPatterns();
    // A question for companies of a kind, such as 有哪些芯片公司, names no single entity, so it is ruled
    // out before the lookup phrases.
    if (text.isEmpty() || p.companyList.test(text))
        return false;
    if (p.lookupPhrase.test(text) || p.introduce.test(text))
        return true;
    // A company name alone isn't enough; the text must also hold 吗 or a question mark.
    return p.companyName.test(text) && p.questionMarker.test(text);
}

IntentClassification RuleIntentClassifier::classify(const QString &text)
{
    const auto &p = intentPatterns();
    const QString t = trimWhiteSpace(text);
    if (t.isEmpty())
        return result(intent_id::unknown, 0.0);
    if (p.greeting.test(t))
        return result(intent_id::chitchat, 0.95);
    // With a company name in the question, the later rules get a chance to look that company up.
    if (p.knowQuestion.test(t) && !p.companyName.test(t))
        return result(intent_id::generalKnowledge, 0.85);
    if (p.meetingNews.test(t))
        return result(intent_id::hybridIntel, 0.88);
    if (p.followupAdvice.test(t) && !p.writeRequest.test(t)) {
        // 怎么跟进客户 becomes an analysis at 0.82, while 怎么跟进 alone is a general question at 0.75.
        if (t.contains(u"客户") || p.crmRead.test(t))
            return result(intent_id::crmAnalysis, 0.82);
        return result(intent_id::generalKnowledge, 0.75);
    }
    if (p.visitReport.test(t))
        return result(intent_id::writeFlow, 0.88);
    // 他们最近怎么样 names nobody, so a leading pronoun leaves the text to the rules below.
    if (p.recentStatus.test(t) && !p.leadingPronoun.test(t))
        return result(intent_id::hybridIntel, 0.85);
    // Must precede the entity rule: 网上查一下某某公司 would also pass as a lookup, but asks for the web.
    if (isExplicitWebRequest(t))
        return result(intent_id::explicitWeb, 0.92);
    if (p.analysis.test(t))
        return result(intent_id::crmAnalysis, 0.88);
    if (p.companyList.test(t))
        return result(intent_id::generalKnowledge, 0.85);
    if (isEntityLookup(t))
        return result(intent_id::crmEntity, 0.9);
    if (p.crmRead.test(t))
        return result(intent_id::crmRead, 0.85);
    if (p.writeRequest.test(t))
        return result(intent_id::writeFlow, 0.8);
    if (p.conceptQuestion.test(t))
        return result(intent_id::generalKnowledge, 0.75);
    // No rule matched; 0.5 sets this apart from the 0.0 of an empty request.
    return result(intent_id::unknown, 0.5);
}

} // namespace corvana
