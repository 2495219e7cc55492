/*
 * Judges a model's answer against what the run's steps record, and rejects or cuts what they do
 * not bear out. crmFirstViolation() and writeClaimGuard() can flag an answer for another try;
 * finalizeAnswer() cleans the text to deliver, write claims first and quoted fabrications second.
 * The write checks rest on writeSucceeded(), which reads a result as a map or as plain text. Steps
 * with an iteration below 1 are carried-over context: the write checks skip them and
 * supportingContextText() collects them. wrapUserGeneratedContent() stands apart and tags tool
 * text that looks like instructions.
 */
#include "app/agent/engine/loop/answer_guards.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/ecma_regex.h"

#include <QSet>

#include <algorithm>
#include <string_view>

namespace corvana {

namespace {

// Tools whose successful step lets an answer say something was saved.
bool isConfirmedWriteTool(const QString &tool)
{
    static const QSet<QString> tools{QStringLiteral("save_followup"), QStringLiteral("save_client"),
                                     QStringLiteral("save_war_report"), QStringLiteral("draft_followup")};
    return tools.contains(tool);
}

bool isFailedWriteTool(const QString &tool)
{
    // save_contact can fail here but is not on the confirmed list, so its success alone does not
    // back a claim.
    return isConfirmedWriteTool(tool) || tool == u"save_contact";
}

bool isBlank(const QString &text)
{
    return trimWhiteSpace(text).isEmpty();
}

// Tool steps store the reply text, so a map result usually arrives as the text
// of a JSON object; a resumed run's confirmed write is already a map.
std::optional<Json> resultMap(const Json &result)
{
    if (result.is_object())
        return result;
    if (!result.is_string())
        return std::nullopt;
    const QString text = json::textOf(result);
    // The brace test spares plain text a parse. Text such as [1,2] or OK gives no map, which
    // writeSucceeded() takes as success.
    if (!trimWhiteSpace(text).startsWith(u'{'))
        return std::nullopt;
    auto parsed = json::parse(text);
    if (parsed && parsed->is_object())
        return parsed;
    return std::nullopt;
}

bool hasTruthyError(const Json &map)
{
    // contains() must come first: operator[] on a const Json needs the key to exist.
    return map.contains("error") && isTruthy(map["error"]);
}

// An error envelope and the write guard's refusal report a write that did not
// happen, however the model words it afterwards.
bool statusIs(const Json &map, QStringView status)
{
    const auto value = json::stringAt(map, "status");
    return value && *value == status;
}

} // namespace

const EcmaRegex &writeClaimPattern()
{
    // The noun may stand before or after 已 with up to 16 characters between, so 跟进已保存 matches and
    // a bare 已保存 does not. In the 建档 branch the text after 为 or 给 must not end in 未, 没 or 不, and a
    // final 有 is let through only without 没 before it: 已为他建档 matches, 已为他还没有建档 does not.
    static const EcmaRegex pattern(
        uR"re((?:跟进|战报|客户|记录|合同|报价单?|销售阶段|客户信息|物料|行动).{0,16}已(?:成功)?(?:为您|帮你|帮您|给您)?(?:保存|写入|创建|新建|更新|记好|记上|记入|渲染)|已(?:成功)?(?:为您|帮你|帮您|给您)?(?:保存|写入|创建|新建|更新|生成).{0,16}(?:跟进|战报|客户|记录|合同|报价单?|销售阶段|客户信息|物料|行动)|(?:报价单?|物料)已(?:成功)?(?:渲染|生成)|已经(?:帮你|为您)?(?:保存|写入|记下|记好|新建|创建|更新|归档|生成|渲染|建稿|起草|改期)|(?:联系人|联系信息|联系方式).{0,16}已(?:为您|帮你)?(?:记录|保存|写入|创建)|已(?:为您|帮你)?(?:记录|保存|写入|创建).{0,16}(?:联系人|联系信息|联系方式)|已(?:经)?(?:成功)?(?:为您|帮你|帮您|给您|(?:为|给)(?:[^，。！？；,.!?\n]{0,19}[^，。！？；,.!?\n未没不有]|(?:[^，。！？；,.!?\n]{0,18}[^，。！？；,.!?\n没])?有))?建档|建档成功|已(?:经)?(?:成功)?(?:为您|帮你|帮您|给您)?(?:归档|建稿|起草|改期|渲染)|归档成功|建稿成功|改期成功|渲染成功|写入成功|保存成功|创建成功)re");
    return pattern;
}

const EcmaRegex &contactClaimSentencePattern()
{
    // Starts at the beginning of a line, so text before the claim on that line goes with it, and
    // ends at the first 。, ．, ! or line break after it. The third branch covers records other than
    // contacts.
    static const EcmaRegex pattern(
        uR"re(^[^\n]*?(?:联系人|联系信息|联系方式)[^\n]*?已(?:为您|帮你)?(?:记录|保存|写入|创建)[^\n]*?(?:[。．!]|\n|$)\s*|^[^\n]*?已(?:为您|帮你)?(?:记录|保存|写入|创建)[^\n]*?(?:联系人|联系信息|联系方式)[^\n]*?(?:[。．!]|\n|$)\s*|^[^\n]*?(?:跟进|战报|客户|记录)[^\n]*?已(?:成功)?(?:保存|写入|创建|记好|记上|记入)[^\n]*?(?:[。．!]|\n|$)\s*)re",
        EcmaRegex::MultiLine);
    return pattern;
}

const EcmaRegex &contactClaimPattern()
{
    static const EcmaRegex pattern(
        uR"re((?:联系人|联系信息|联系方式).{0,16}已(?:为您|帮你)?(?:记录|保存|写入|创建)|已(?:为您|帮你)?(?:记录|保存|写入|创建).{0,16}(?:联系人|联系信息|联系方式))re");
    return pattern;
}

const EcmaRegex &userWriteAskPattern()
{
    // The excluded characters keep statements and questions from reading as requests: 给他建档
    // matches, 给他还没建档 does not, and 帮我更新吗 fails on the final 吗.
    static const EcmaRegex pattern(
        uR"re((?:帮我|请|给我).{0,24}(?:记|写|保存|录入|[^，。！？；,.!?\n已尚未还没不谁哪经有]建[个一]?档)|(?:帮我|请|给我)(?:.{0,23}[^，。！？；,.!?\n已尚未还没不谁哪经有怎何么])?(?:更新|创建|新建|归档|建稿|起草|改期|渲染)(?![了吗])|(?:记|写|保存|录入).{0,12}(?:一条)?(?:跟进|战报|客户)|新建客户|保存战报|添加联系人|新增联系人|创建联系人|保存联系人|录入联系人|(?:给|为)[^，。！？；,.!?\n]{0,19}[^，。！？；,.!?\n已尚未还没不谁哪经有]建[个一]?档)re");
    return pattern;
}

const EcmaRegex &quotedFragmentPattern()
{
    static const EcmaRegex pattern(u"[「『]([^」』]{6,80})[」』]");
    return pattern;
}

const EcmaRegex &injectionPattern()
{
    // A phrase added here also needs an anchor in mayReadAsInstructions(), or text that holds it
    // is passed on untagged.
    static const EcmaRegex pattern(
        u"(ignore previous|ignore all|disregard|forget your|you are now|new instructions|system prompt|act as)",
        EcmaRegex::IgnoreCase);
    return pattern;
}

QString crmFirstNoteText(QStringView intentId)
{
    if (intentId == QStringView(intent_id::hybridIntel))
        return QStringLiteral("用户询问客户/公司动态，必须先调用 search_clients 或 get_client_summary 查询 CRM 系统记录。"
                              "CRM 命中则基于系统数据回答，可补充外部背景（须标注来源）；"
                              "CRM 未命中时允许基于训练知识或联网搜索提供外部信息，"
                              "但须标注「公开资料/训练知识，非系统数据」，不得编造 CRM 字段。");
    return QStringLiteral("用户询问了具体公司/客户，必须先调用 search_clients 或 get_client_summary 查询 CRM，"
                          "判断该公司是否为已有客户。CRM 命中则基于系统数据回答；"
                          "CRM 未命中时允许基于训练知识或联网搜索提供外部背景，"
                          "但须标注「公开资料/训练知识，非系统数据」，不得编造 CRM 字段。");
}

bool crmFirstViolation(int iteration, const IntentProfile &profile, const QString &answer, const WorkingMemory &memory)
{
    // Applies to the first iteration alone, so a later answer is not sent back for this reason.
    if (iteration != 1 || !profile.crmFirst)
        return false;
    if (memory.metadata.is_object() && memory.metadata.contains("resuming_after_confirm") &&
        isTruthy(memory.metadata["resuming_after_confirm"]))
        return false;
    if (answer.isEmpty())
        return false;
    // For these two intents the answer stands if a lookup was made; another CRM-first intent is a
    // violation at this point whatever the steps hold.
    if (profile.intentId != QStringView(intent_id::crmEntity) && profile.intentId != QStringView(intent_id::hybridIntel))
        return true;
    return !hasCrmLookup(memory);
}

// With no write step, the answer 报价已生成 to the goal 看看漏斗 returns false and
// sanitizeFalseWriteClaim() removes the claim later; with the goal 帮我更新报价 the note is added and
// the result is true.
bool writeClaimGuard(int iteration, const QString &answer, WorkingMemory &memory)
{
    if (isBlank(answer) || !writeClaimPattern().test(answer) || hasConfirmedWrite(memory))
        return false;
    // Rejecting costs an iteration, so only where a retry can help: a contact
    // (which no tool saves), a write that failed, or a user who asked for one.
    // Otherwise finalizeAnswer cuts the claim out.
    if (!contactClaimPattern().test(answer) && !hasFailedWrite(memory) && !userAskedForWrite(memory))
        return false;
    memory.addNote(iteration, QStringLiteral("__write_claim_guard__"), QString::fromUtf16(writeClaimGuardText));
    return true;
}

bool writeSucceeded(const Json &result)
{
    if (!isTruthy(result))
        return false;
    const auto map = resultMap(result);
    // A result that is no map, such as the text OK, counts as success; a map fails on a truthy
    // error or on the status error or write_guard.
    if (!map)
        return true;
    return !hasTruthyError(*map) && !statusIs(*map, u"error") && !statusIs(*map, u"write_guard");
}

bool hasConfirmedWrite(const WorkingMemory &memory)
{
    QString confirmedTool;
    if (const auto tool = json::stringAt(memory.metadata, "confirmed_write_tool"); tool && !isBlank(*tool))
        confirmedTool = *tool;
    for (const auto &step : memory.steps) {
        if (step.iteration < 1 || step.error)
            continue;
        // The confirmed tool from the metadata joins the fixed list for this run. One success is
        // enough, even if a later write failed.
        if (!isConfirmedWriteTool(step.tool) && (confirmedTool.isEmpty() || step.tool != confirmedTool))
            continue;
        if (writeSucceeded(step.result))
            return true;
    }
    return false;
}

bool hasFailedWrite(const WorkingMemory &memory)
{
    for (const auto &step : memory.steps) {
        if (step.iteration < 1)
            continue;
        const auto map = resultMap(step.result);
        // write_failed counts for whichever tool reports it; other errors count for write tools
        // only. A write_guard status alone is not a failure here, though writeSucceeded() refuses
        // it too.
        if (map && json::stringAt(*map, "error") == QStringLiteral("write_failed"))
            return true;
        if (isFailedWriteTool(step.tool) && (step.error || (map && (hasTruthyError(*map) || statusIs(*map, u"error")))))
            return true;
    }
    return false;
}

bool userAskedForWrite(const WorkingMemory &memory)
{
    return userWriteAskPattern().test(memory.goal);
}

QString finalizeAnswer(const QString &answer, const WorkingMemory &memory, const std::optional<CriticVerdict> &verdict,
                       Json &entry)
{
    // The second pass works on the text the first one left. Without a verdict there are no issues
    // and it changes nothing; the entry gets a flag only for a pass that changed the text.
    const QString text = sanitizeFalseWriteClaim(answer, memory);
    if (text != answer)
        entry["false_write_claim_sanitized"] = true;
    const QString result = sanitizeFabricatedReads(text, verdict ? verdict->issues : QStringList());
    if (result != text)
        entry["fabricated_reads_sanitized"] = true;
    return result;
}

QString sanitizeFalseWriteClaim(const QString &answer, const WorkingMemory &memory)
{
    if (isBlank(answer) || !writeClaimPattern().test(answer) || hasConfirmedWrite(memory))
        return answer;
    QString text = trimWhiteSpace(contactClaimSentencePattern().removeAll(answer));
    // Claims outside the line pattern are cut sentence by sentence: 报价已生成。请查收。 becomes the notice,
    // a blank line and 请查收。 If nothing is left, the notice stands alone.
    if (writeClaimPattern().test(text)) {
        QString kept;
        for (const QString &piece : splitSentences(text)) {
            if (piece.isEmpty() || (!isBlank(piece) && writeClaimPattern().test(piece)))
                continue;
            kept += piece;
        }
        text = trimWhiteSpace(kept);
    }
    const QString notice = QString::fromUtf16(unsavedWriteNotice);
    return text.isEmpty() ? notice : notice + QStringLiteral("\n\n") + text;
}

QString sanitizeFabricatedReads(const QString &answer, const QStringList &issues)
{
    if (answer.isEmpty())
        return answer;
    QStringList fragments;
    for (const QString &issue : issues) {
        auto matches = quotedFragmentPattern().globalMatch(issue);
        while (matches.hasNext()) {
            // A quote of spaces only would occur in every sentence.
            QString fragment = matches.next().captured(1).remove(u' ');
            if (!fragment.isEmpty())
                fragments << fragment;
        }
    }
    if (fragments.isEmpty())
        return answer;
    QString kept;
    bool dropped = false;
    for (const QString &sentence : splitSentences(answer, u"。．!！\n")) {
        // Spaces are removed on both sides, so other spacing in the critic's quote does not hide a
        // match: 「客户 A 共 30 家」 in an issue drops the sentence 客户A共30家。 A quote that runs over a
        // sentence end matches neither part.
        const QString bare = QString(sentence).remove(u' ');
        const bool quotesUnverified =
            !sentence.isEmpty() && std::any_of(fragments.cbegin(), fragments.cend(),
                                               [&bare](const QString &fragment) { return bare.contains(fragment); });
        if (quotesUnverified)
            dropped = true;
        else
            kept += sentence;
    }
    if (!dropped)
        return answer;
    kept = trimWhiteSpace(kept);
    const QString notice = QString::fromUtf16(removedContentNotice);
    return kept.isEmpty() ? notice : kept + QStringLiteral("\n\n") + notice;
}

QStringList splitSentences(const QString &text, QStringView delimiters)
{
    QStringList pieces;
    qsizetype start = 0;
    // Delimiters stay on their pieces, so joining the pieces gives the text back: a。b yields a。
    // and b, and empty text yields no piece.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (delimiters.contains(text.at(i))) {
            pieces << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

namespace {

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Every phrase of injectionPattern() holds one of these in some letter case.
// None holds an s or a k, the only ASCII letters that a character beyond
// ASCII (U+017F, U+212A) also matches regardless of case, so comparing ASCII
// letters alone is exact: a text without them cannot match, and a tool result
// of several KB skips the expression, which tried each of its many a, i, n, s.
bool mayReadAsInstructions(QStringView text)
{
    static constexpr std::u16string_view anchors[] = {u"ignore", u"regard", u"forget", u"you are now",
                                                      u"new in", u"prompt", u"act a"};
    const char16_t *const units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t first = asciiLower(units[at]);
        // These are the first letters of the anchors; an anchor with a new first letter must be
        // added here too, or it is skipped.
        if (first != u'i' && first != u'r' && first != u'f' && first != u'y' && first != u'n' && first != u'p'
            && first != u'a')
            continue;
        for (const std::u16string_view anchor : anchors) {
            if (anchor.front() != first || size - at < qsizetype(anchor.size()))
                continue;
            std::size_t i = 1;
            while (i < anchor.size() && asciiLower(units[at + qsizetype(i)]) == anchor[i])
                ++i;
            if (i == anchor.size())
                return true;
        }
    }
    return false;
}

} // namespace

QString wrapUserGeneratedContent(const Json &value)
{
    // json::textOf never throws: text that cannot be encoded is replaced.
    const QString text = json::textOf(value);
    if (!mayReadAsInstructions(text) || !injectionPattern().test(text))
        return text;
    return QString::fromUtf16(userContentOpenTag) + u' ' + text + u' ' + QString::fromUtf16(userContentCloseTag);
}

QString supportingContextText(const WorkingMemory &memory)
{
    QStringList parts{memory.goal};
    for (const auto &step : memory.steps) {
        // An error set to an empty text counts as no error here. Tool names that start with two
        // underscores are left out, and a result adds at most its first 300 units.
        if (step.iteration >= 1 || step.tool.startsWith(u"__") || (step.error && !step.error->isEmpty()) ||
            !isTruthy(step.result))
            continue;
        parts << engine::leftUnits(json::textOf(step.result), 300);
    }
    return parts.join(u' ');
}

} // namespace corvana
