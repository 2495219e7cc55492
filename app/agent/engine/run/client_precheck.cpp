#include "app/agent/engine/run/client_precheck.h"

#include "app/core/ecma_regex.h"

#include <QRegularExpressionMatch>

namespace corvana {

namespace {

const QString writeTemplate =
    QStringLiteral("要执行「{action}」操作需要指定客户。请先在左侧选中一个客户，或者告诉我为哪个客户操作。");
const QString readTemplate =
    QStringLiteral("要查看「{action}」需要指定客户。请先在左侧选中一个客户，或者告诉我查看哪个客户的信息。");
const QString vagueTemplate =
    QStringLiteral("您提到的「{ref}」需要明确指向哪个客户。请先在左侧选中一个客户，或者告诉我具体的客户名称。");

// A client named in the text once the vague references are taken out.
bool namesConcreteClient(const QString &t)
{
    const QString s = vagueReferencePattern().removeAll(t);
    if (trimWhiteSpace(s).isEmpty())
        return false;
    return concreteClientPattern().test(s);
}

ClientReferenceCheck question(const QString &templateText, const QString &placeholder, const QString &phrase)
{
    QString message = templateText;
    message.replace(placeholder, phrase);
    return ClientReferenceCheck{true, message};
}

} // namespace

const EcmaRegex &writeActionPattern()
{
    static const EcmaRegex pattern(u"记跟进|写跟进|录入跟进|添加联系人|新增联系人|创建联系人|加联系人|起草跟进|记拜访|写战报|保存战报");
    return pattern;
}

const EcmaRegex &readActionPattern()
{
    static const EcmaRegex pattern(
        u"查看.*跟进|跟进记录|跟进列表|客户详情|客户档案|查看.*合同|合同列表|(?:项目|商机)列表|查看.*(?:项目|商机)");
    return pattern;
}

const EcmaRegex &vagueReferencePattern()
{
    static const EcmaRegex pattern(
        u"那个(?:客户|公司|商机|合同)|那家(?:公司|客户)|这(?:个|家)(?:客户|公司|商机|合同)"
        u"|他(?:们)?(?:公司|客户)?(?:的)?(?:联系|跟进|合同|商机|项目)"
        u"|刚才(?:说|提|聊)的(?:那个|那家|这|这个)?(?:客户|公司)?"
        // A pronoun that starts a clause and is its subject ("他说", "他们已经").
        u"|(?:^|[,，。；\\s])他(?:们)?(?:的)?(?:是|有|在|跟|给|让|要|会|能|和|也|都|就|还|已经|刚|说|觉得|认为|希望|想|表示|告诉|问|去|来|做|给|叫)"
        u"|(?:^|[,，。；\\s])她(?:的)?(?:是|有|在|跟|给|让|要|会|能|和|也|都|就|还|已经|刚|说|觉得|认为|希望|想|表示|告诉|问|去|来|做|给|叫)"
        u"|(?:^|[,，。；\\s])它(?:们)?(?:的)?(?:是|有|在|跟|给|让|要|会|能|和|也|都|就|还|已经|刚|说|觉得|认为|希望|想|表示|告诉|问|去|来|做|给|叫)");
    return pattern;
}

const EcmaRegex &pronounStatementPattern()
{
    static const EcmaRegex pattern(
        u"(?:他|她|他们|她们|它们)(?:的)?(?:说|觉得|认为|希望|想|表示|告诉|问|聊|提到|介绍|建议|推荐|分享|解释|最近|昨天|今天|明天|上周|这周|本月|以前|之前|以后|之后|很|也|还|又|都|已经|刚|正|在|不|没)");
    return pattern;
}

const EcmaRegex &concreteClientPattern()
{
    static const EcmaRegex pattern(
        u"[\\u4e00-\\u9fff]{2,8}(?:有限公司|股份|集团)|[\\u4e00-\\u9fff]{1,4}(?:科技|网络|信息|数据|智能|软件|互联网)"
        u"|(?:给|为|帮|对)([\\u4e00-\\u9fff]{2,8})(?:记|写|添加|新增|创建|查看|看)");
    return pattern;
}

ClientReferenceCheck clientReferencePrecheck(const QString &text)
{
    const QString t = trimWhiteSpace(text);
    if (t.isEmpty() || namesConcreteClient(t))
        return {};
    const QRegularExpressionMatch w = writeActionPattern().match(t);
    const QRegularExpressionMatch r = readActionPattern().match(t);
    const QRegularExpressionMatch v = vagueReferencePattern().match(t);
    if (!v.hasMatch()) {
        if (w.hasMatch())
            return question(writeTemplate, QStringLiteral("{action}"), w.captured());
        if (r.hasMatch())
            return question(readTemplate, QStringLiteral("{action}"), r.captured());
        return {};
    }
    // "他们说下周签约" reports what a client said; it points at no record.
    if (!pronounStatementPattern().test(t) && (w.hasMatch() || r.hasMatch()))
        return question(vagueTemplate, QStringLiteral("{ref}"), v.captured());
    return {};
}

} // namespace corvana
