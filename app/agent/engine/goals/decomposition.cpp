/*
 * Turns one request text into two to four sub-goals or an empty plan, with regular expressions and
 * the rule classifier alone. planDecomposition first cuts at general separators; for a text that
 * reads like a customer meeting it can fall back to the visit split. Candidates from either way
 * end in applyOwnershipRoutes, which can veto the split, merges repeats and caps the list. The
 * functions share one set of compiled patterns that is not changed after it is built.
 */
#include "app/agent/engine/goals/decomposition.h"

#include "app/agent/engine/routing/intent_classifier.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/core/ecma_regex.h"

#include <algorithm>

namespace corvana {

namespace {

struct SplitPatterns
{
    EcmaRegex separator{u"[；\\n]+"};
    EcmaRegex connective{u"另外|还有|顺便|以及|同时|并且|再帮我|然后再|先"};
    EcmaRegex commaConnective{u"[，,]\\s*(?:再|然后|并|并且|另外|还有|顺便|再帮我)\\s*"};
    EcmaRegex numberedItemStart{u"^\\s*(?=\\d+[.、．]\\s*\\S)", EcmaRegex::MultiLine};
    EcmaRegex listNumber{u"^\\d+[.、．]\\s*"};
    EcmaRegex docGeneration{u"word|docx|excel|xlsx|pdf|ppt|幻灯片|演示文稿|(?:导出|输出|制作|整理成?|生成).{0,12}(?:文件|格式)",
                            EcmaRegex::IgnoreCase};
    EcmaRegex meetingContext{u"(?:是我的客户|我们客户|我的客户|是我客户).+(?:演示|拜访|见面|跟进|约|会议|电话|会见|见面谈)|"
                             u"(?:今天|明天|后天|即将|马上|刚|刚刚|本周|这周|上周).+(?:演示|拜访|见面|见了面|跟进|会见|会议|"
                             u"电话|讲解|介绍了?|聊了|谈了|沟通了|讲过|推介|讲解产品)"};
    EcmaRegex newsWord{u"(?:新闻|动态|消息|资讯|报道|动向|近况|最新情况)"};
    EcmaRegex prepQuestion{u"(?:应该|要).{0,8}准备|(?:准备|带).{0,8}(?:哪些|什么).{0,8}(?:资料|材料)|怎么讲|如何讲|应该怎么讲|"
                           u"怎么介绍|如何介绍|怎么沟通|如何沟通|应该怎么沟通|有什么建议|给(?:我|点)?建议|做.{0,6}报价|"
                           u"需要.{0,6}报价|出.{0,4}报价|企业版.{0,8}报价|公司在哪|地址在哪|办公室在哪"};
    EcmaRegex writeVerb{u"帮我记|帮我创建|帮我保存|记一下|创建客户|保存跟进|写跟进|新建客户|登记一下|录入跟进|录入客户|记跟进|"
                        u"起草跟进|记拜访|拜访纪要|写拜访"};
    EcmaRegex visitQuestion{
        u"(?:他们|它|这家|该公司|此公司)?.{0,6}(?:最近|近期|最新|现在)?.{0,4}(?:有没有|有没有什么|有哪些|有啥|有没有些)"
        u".{0,6}(?:新闻|动态|消息|资讯|报道|动向|情况|变化|新动作)|(?:他们|它).{0,6}(?:最近|近期|最新).{0,6}"
        u"(?:怎么样|如何|啥情况)|应该.{0,6}准备(?:些什么|什么|哪些).{0,6}(?:资料|材料|内容|东西|方案)|准备.{0,6}"
        u"(?:见|拜访|见客户|去见).{0,10}(?:资料|材料|内容|方案|攻略)"};
    EcmaRegex commaBeforeRequest{u"[，,]\\s*(?=我应该|我需要|帮我|麻烦)"};
    EcmaRegex questionEnd{u"[?？][ \\t\\n\\r\\f\\v]*"};
};

// Compiled at the first call and kept for the life of the process; the language runs this
// initialization once even when threads arrive together.
const SplitPatterns &splitPatterns()
{
    static const SplitPatterns compiled;
    return compiled;
}

// A half-open range in UTF-16 units; an empty one divides the text without removing anything.
struct Cut
{
    qsizetype start;
    qsizetype end;
};

// The text around the cuts (which are removed), trimmed, empty pieces dropped.
QStringList piecesAround(const QString &text, const std::vector<Cut> &cuts)
{
    QStringList pieces;
    qsizetype from = 0;
    auto add = [&](qsizetype to) {
        const QString piece = trimWhiteSpace(text.mid(from, to - from));
        if (!piece.isEmpty())
            pieces << piece;
    };
    // Cuts must come in ascending order without overlap, since each piece runs from the end of one
    // cut to the start of the next. In "ab；；cd" the cut 2 to 4 leaves "ab" and "cd".
    for (const auto &cut : cuts) {
        add(cut.start);
        from = cut.end;
    }
    add(text.size());
    return pieces;
}

std::vector<Cut> matchCuts(const QString &text, const EcmaRegex &pattern)
{
    std::vector<Cut> cuts;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        cuts.push_back({match.capturedStart(), match.capturedEnd()});
    }
    return cuts;
}

QStringList splitBy(const QString &text, const EcmaRegex &pattern)
{
    return piecesAround(text, matchCuts(text, pattern));
}

// Connectives split only where a sentence or line begins.
QStringList splitAtConnectives(const QString &p)
{
    static const QString before = QStringLiteral("；\n。！？!?");
    std::vector<Cut> cuts;
    for (const auto &cut : matchCuts(p, splitPatterns().connective)) {
        // In "查客户。另外写日报" the connective starts at 4 and the character before it is "。", so the
        // pieces are "查客户。" and "写日报". After a comma or a blank the same word does not cut.
        if (cut.start == 0 || before.contains(p.at(cut.start - 1)))
            cuts.push_back(cut);
    }
    return piecesAround(p, cuts);
}

using Candidate = std::optional<std::vector<SubGoal>>; // an empty list: one turn

Candidate candidateFromFragments(const QStringList &fragments)
{
    std::vector<SubGoal> goals;
    QStringList ids;
    double lowest = 1.0;
    for (const auto &fragment : fragments) {
        const auto classified = RuleIntentClassifier::classify(fragment);
        goals.push_back({int(goals.size()), fragment, classified.intentId});
        ids << classified.intentId;
        lowest = std::min(lowest, classified.confidence);
    }
    // The least certain fragment decides for the whole list: confidences 0.9 and 0.4 give 0.4 and
    // no split, while exactly 0.5 passes.
    if (!isWorthSplitting(ids) || lowest < 0.5)
        return std::vector<SubGoal>{};
    return goals;
}

DecompositionPlan applyOwnershipRoutes(const QString &p, const Candidate &candidate)
{
    const auto route = detectOwnershipRoute(p);
    // The advice route overrules a split that was already found. The other route value does not
    // stop one, so fragments can still become sub-goals.
    if (route == u"ownership_sales_visit_prep_advice")
        return {};
    if (!candidate || candidate->size() < 2)
        return {};
    std::vector<SubGoal> merged = mergeAdjacentDuplicates(*candidate);
    if (merged.size() < 2)
        return {};
    QStringList ids;
    for (const auto &goal : merged)
        ids << goal.intentId;
    // Merging may have removed the goal whose intent differed, so the test made on the fragments
    // has to be repeated on what is left.
    if (!isWorthSplitting(ids))
        return {};
    DecompositionPlan plan;
    // The cap comes after merging, so repeats take no place: six goals with one adjacent repeat
    // become five, then four with truncated set.
    if (merged.size() > 4) {
        merged.resize(4);
        plan.truncated = true;
    }
    plan.subGoals = std::move(merged);
    return plan;
}

} // namespace

// Tries one kind of cut after another, each on the whole trimmed text, and goes on only while
// exactly one piece results. A request already divided by line breaks is therefore not divided
// further at connectives.
QStringList splitRequestFragments(const QString &text)
{
    const auto &patterns_ = splitPatterns();
    const QString p = trimWhiteSpace(text);
    if (p.isEmpty())
        return {};
    QStringList pieces = splitBy(p, patterns_.separator);
    if (pieces.size() == 1)
        pieces = splitAtConnectives(p);
    if (pieces.size() == 1)
        pieces = splitBy(p, patterns_.commaConnective);
    if (pieces.size() == 1) {
        pieces = splitBy(p, patterns_.numberedItemStart);
        for (auto &piece : pieces)
            piece = patterns_.listNumber.removeFirst(piece);
    }
    // Fewer than two pieces gives back the trimmed request itself, so "1. abc" keeps its number
    // although the step above stripped it. A text made only of separators has no pieces and also
    // ends here.
    if (pieces.size() < 2)
        return {p};
    return pieces;
}

// Returns either nothing or at least two parts. The cut before a request phrase may give more than
// two; the question and clause cuts below give exactly two.
QStringList splitVisitRequest(const QString &text)
{
    const auto &patterns_ = splitPatterns();
    if (!patterns_.visitQuestion.test(text))
        return {};
    const QStringList byRequest = splitBy(text, patterns_.commaBeforeRequest);
    if (byRequest.size() >= 2)
        return byRequest;

    // Cut after each question mark, keeping the mark with its question.
    QStringList questions;
    qsizetype from = 0;
    auto marks = patterns_.questionEnd.globalMatch(text);
    while (marks.hasNext()) {
        const auto mark = marks.next();
        // The match covers the mark and the blanks after it, and start + 1 keeps only the mark. In
        // "A? B" it spans 1 to 3, so "A?" is taken and the next piece starts at B.
        questions << text.mid(from, mark.capturedStart() + 1 - from);
        from = mark.capturedEnd();
    }
    questions << text.mid(from);
    QStringList kept;
    for (const auto &question : questions) {
        const QString piece = trimWhiteSpace(question);
        if (!piece.isEmpty())
            kept << piece;
    }
    if (kept.size() >= 2) {
        // The last piece stands alone and the ones before it are joined again: "A?B?C" gives
        // "A?B?" and "C".
        const QString last = kept.takeLast();
        return {kept.join(QString()), last};
    }

    QStringList pieces;
    for (const auto &piece : QString(text).replace(u'，', u',').split(u',')) {
        const QString trimmed = trimWhiteSpace(piece);
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    if (pieces.size() >= 2) {
        // The first clause that matches the visit question opens the second part: clauses a, b, c
        // with a match at b give "a" and "b,c". A match at the first clause leaves nothing before
        // it, so there is no split.
        for (qsizetype j = 0; j < pieces.size(); ++j) {
            if (!patterns_.visitQuestion.test(pieces[j]))
                continue;
            if (j > 0)
                return {pieces.mid(0, j).join(u','), pieces.mid(j).join(u',')};
            break;
        }
    }
    return {};
}

std::optional<QString> detectOwnershipRoute(const QString &text)
{
    const auto &patterns_ = splitPatterns();
    const QString t = trimWhiteSpace(text);
    if (t.isEmpty() || !patterns_.meetingContext.test(t))
        return std::nullopt;
    const QString advice = QStringLiteral("ownership_sales_visit_prep_advice");
    if (!patterns_.newsWord.test(t) && !patterns_.writeVerb.test(t) && patterns_.prepQuestion.test(t))
        return advice;
    const QStringList parts = splitVisitRequest(t);
    if (parts.size() < 2)
        return QStringLiteral("ownership_sales_action_single");
    // Reads only the first two parts, even when the request was cut into more.
    if (patterns_.prepQuestion.test(parts[1]) && !patterns_.newsWord.test(parts[1]) && !patterns_.writeVerb.test(parts[0]))
        return advice;
    return std::nullopt;
}

std::vector<SubGoal> mergeAdjacentDuplicates(const std::vector<SubGoal> &subGoals)
{
    std::vector<SubGoal> kept;
    for (const auto &goal : subGoals) {
        if (!kept.empty()) {
            const auto &last = kept.back();
            // Only neighbours are compared, so a, a, b, a becomes a, b, a. Write-flow goals are
            // kept even when their text is the same.
            if (last.intentId == goal.intentId && goal.intentId != QStringView(intent_id::writeFlow) &&
                trimWhiteSpace(last.goalText) == trimWhiteSpace(goal.goalText))
                continue;
        }
        kept.push_back(goal);
    }
    // The index must equal the position again after goals were dropped: the goal decomposer
    // numbers its headings and finds its results by it.
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i].index = int(i);
    return kept;
}

bool isWorthSplitting(const QStringList &intentIds)
{
    if (intentIds.size() < 2)
        return false;
    const bool allEqual = std::all_of(intentIds.begin(), intentIds.end(),
                                      [&](const QString &id) { return id == intentIds.front(); });
    // Equal intents are still worth splitting unless all of them are the write flow: two questions
    // of the same kind pass, two writes do not.
    return !allEqual || intentIds.front() != QStringView(intent_id::writeFlow);
}

DecompositionPlan planDecomposition(const QString &text)
{
    const auto &patterns_ = splitPatterns();
    const QString p = trimWhiteSpace(text);
    // A request that mentions a document format or export stays one turn, however many parts it
    // lists.
    if (p.isEmpty() || patterns_.docGeneration.test(p))
        return {};
    const QStringList fragments = splitRequestFragments(p);
    if (!patterns_.meetingContext.test(p)) {
        if (fragments.size() < 2)
            return {};
        return applyOwnershipRoutes(p, candidateFromFragments(fragments));
    }
    Candidate candidate;
    if (fragments.size() >= 2)
        candidate = candidateFromFragments(fragments);
    // An empty list means the fragments failed the worth or confidence test. The visit split then
    // gets its chance, and its parts are classified without a confidence limit.
    if (!candidate || candidate->empty()) {
        candidate.reset();
        const QStringList parts = splitVisitRequest(p);
        if (parts.size() >= 2) {
            std::vector<SubGoal> goals;
            for (const auto &part : parts)
                goals.push_back({int(goals.size()), part, RuleIntentClassifier::classify(part).intentId});
            candidate = std::move(goals);
        }
    }
    return applyOwnershipRoutes(p, candidate);
}

} // namespace corvana
