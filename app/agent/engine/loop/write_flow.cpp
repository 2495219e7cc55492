/*
 * Holds the checks and small tables that the proposal and clarify steps consult before anything is
 * shown to the user. The text checks match Chinese phrases with regular expressions; the memory
 * checks read the run's metadata, goal and steps and change none of them. needsAdvisory joins both
 * kinds: it holds back a new client while the goal speaks of a visit and the step text does not
 * yet read like advice. Patterns and tables are function-local statics, built on first use and
 * shared by later calls.
 */
#include "app/agent/engine/loop/write_flow.h"

#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/ecma_regex.h"

#include <QRandomGenerator>
#include <QHash>
#include <QStringList>

namespace corvana {

namespace {

QString intentOf(const WorkingMemory &memory)
{
    // A missing or non-string intent_id gives the empty text, which equals none of the intents
    // compared in this code.
    const auto it = memory.metadata.find("intent_id");
    return it != memory.metadata.end() && it->is_string() ? json::textOf(*it) : QString();
}

bool metadataTruthy(const WorkingMemory &memory, const char *key)
{
    const auto it = memory.metadata.find(key);
    return it != memory.metadata.end() && isTruthy(*it);
}

const EcmaRegex &visitOrAdvicePattern()
{
    // The customer and date branches need both halves in the written order with at least one
    // character between them, while 应该准备 or 怎么讲解 matches alone. The quote branches bound the gap:
    // 出一份报价 matches, as two characters fit into the four allowed.
    static const EcmaRegex pattern(
        u"(?:是我的客户|我们客户|我的客户|是我客户).+(?:演示|拜访|见面|跟进|约|会议|电话|会见|准备)|(?:今天|明天|后天|即将|马上).+"
        u"(?:演示|拜访|见面|跟进|会见|会议|电话)|(?:演示|拜访|见面|跟进|会见).+(?:是我的客户|我们客户|我的客户)|应该准备|做哪些准备|"
        u"准备一些什么|怎么讲解|讲解产品|怎么沟通|如何沟通|有什么建议|给点建议|做.{0,6}报价|需要.{0,6}报价|出.{0,4}报价");
    return pattern;
}

} // namespace

bool claimsClientNotFound(const QString &message)
{
    static const EcmaRegex pattern(
        u"未找到|没有.{0,12}客户记录|系统中.{0,8}未|系统中.{0,8}没有|库里.{0,8}没有|可能此前录入未生效");
    return !message.isEmpty() && pattern.test(message);
}

bool isPrematureCrmNotFoundClaim(const QString &message, int iteration, const WorkingMemory &memory)
{
    if (hasCrmLookup(memory))
        return false;
    const QString intent = intentOf(memory);
    // In the first iteration of these two intents the message is not read at all: without a lookup
    // even an empty question counts as premature. From iteration 2 on, only the wording decides.
    if ((intent == u"INT-CRM-ENTITY" || intent == u"INT-HYBRID-INTEL") && iteration == 1)
        return true;
    return claimsClientNotFound(message);
}

bool hasEmptyClarifyWarning(const WorkingMemoryStep &step)
{
    // The phrase is a part of emptyQuestionText in write_proposals.cpp, so the two wordings have
    // to change together.
    return step.tool == u"__system__" && step.error.value_or(QString()).contains(u"clarify 必须附带具体问题");
}

bool hasSuccessfulSaveClient(const WorkingMemory &memory)
{
    for (const WorkingMemoryStep &step : memory.steps) {
        if (step.tool != u"save_client" || step.error || !isTruthy(step.result))
            continue;
        // A step without an error of its own can still answer an error envelope: {"error": "..."}
        // is a failed save, and the search goes on to later steps.
        if (step.result.is_object()) {
            const auto error = step.result.find("error");
            if (error != step.result.end() && isTruthy(*error))
                continue;
        }
        return true;
    }
    return false;
}

namespace writeFlowIntent {

bool needsAdvisory(const QString &stepText, const WorkingMemory &memory, const QString &writeTool)
{
    if (intentOf(memory) != u"INT-WRITE-FLOW")
        return false;
    // Advice already recorded, or a run resumed after a confirmation, lets the proposal through;
    // without this it would be held back again.
    if (metadataTruthy(memory, "advisory_emitted") || metadataTruthy(memory, "resuming_after_confirm"))
        return false;
    // Only a new client waits for advice; an empty tool name is treated like one.
    if (!writeTool.isEmpty() && writeTool != u"save_client")
        return false;
    if (hasSuccessfulSaveClient(memory))
        return false;
    return mentionsVisitOrAdvice(memory.goal) && !looksLikeAdvice(stepText);
}

Json stepInfo(const QString &writeTool, const WorkingMemory &memory)
{
    const QString title = writeToolTitle(writeTool);
    int index = 1;
    int total = 1;
    // A new client is step 1 of 2 and the follow-up after its successful save step 2 of 2. A
    // follow-up without such a save is 1 of 1, and so is any other write.
    if (intentOf(memory) == u"INT-WRITE-FLOW") {
        if (writeTool == u"save_client") {
            total = 2;
        } else if (writeTool == u"save_followup") {
            index = total = hasSuccessfulSaveClient(memory) ? 2 : 1;
        }
    }
    return Json{{"step_index", index}, {"step_total", total}, {"step_title", json::toStd(title)}};
}

} // namespace writeFlowIntent

QString writeToolTitle(const QString &writeTool)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("save_client"), QStringLiteral("新建客户")},
        {QStringLiteral("save_followup"), QStringLiteral("记录跟进")},
        {QStringLiteral("update_client"), QStringLiteral("更新客户")},
        {QStringLiteral("save_war_report"), QStringLiteral("保存战报")},
        {QStringLiteral("update_sales_stage"), QStringLiteral("更新销售阶段")},
    };
    // A tool without an entry is shown under its own name.
    return titles.value(writeTool, writeTool);
}

const QStringList &writableTools()
{
    // No sales-artifact rendering: it has no executor on the device. A memory
    // is saved only once the user confirms it, like every other write.
    static const QStringList tools{
        QStringLiteral("archive_pending"),   QStringLiteral("complete_action"),   QStringLiteral("create_action"),
        QStringLiteral("create_calendar_event"), QStringLiteral("reschedule_action"), QStringLiteral("save_client"),
        QStringLiteral("save_contract"),     QStringLiteral("save_followup"),     QStringLiteral("save_memory"),
        QStringLiteral("save_war_report"),   QStringLiteral("update_client"),     QStringLiteral("update_sales_stage"),
    };
    return tools;
}

bool isSupportedWriteTool(const QString &name)
{
    // The mcp_ prefix alone is enough, so a refusal that lists writableTools does not name these
    // tools.
    return !name.isEmpty() && (writableTools().contains(name) || name.startsWith(u"mcp_"));
}

QString capAdvisoryText(const QString &text)
{
    return text.size() > 4000 ? text.left(4000) : text;
}

QString newWorkingMemoryId()
{
    quint8 bytes[16];
    for (quint8 &byte : bytes)
        byte = static_cast<quint8>(QRandomGenerator::global()->bounded(256));
    // Sets the version digit to 4 and the variant bits to binary 10 while keeping the other random
    // bits: 0xAB in byte 6 becomes 0x4B, 0xFF in byte 8 becomes 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    QString hex;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            hex += QLatin1Char('-');
        // Two digits with zero fill keep a byte such as 0x0A as "0a"; without the fill the groups
        // would be too short for entityIdPattern.
        hex += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    }
    return hex;
}

const EcmaRegex &entityIdPattern()
{
    // Only the shape is checked: any version digit passes, and upper case as well.
    static const EcmaRegex pattern(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$",
                                   EcmaRegex::IgnoreCase);
    return pattern;
}

bool mentionsVisitOrAdvice(const QString &text)
{
    return !text.isEmpty() && visitOrAdvicePattern().test(text);
}

bool isVisitOrAdviceRequest(const QString &text)
{
    static const EcmaRegex adviceWord(
        u"建议|怎么沟通|如何沟通|应该怎么|准备|资料|报价|怎么讲|如何介绍|怎么介绍|沟通|话术|方案");
    // A bare word such as 报价 is enough here, while mentionsVisitOrAdvice wants one of its longer
    // phrases.
    return !trimWhiteSpace(text).isEmpty() && (mentionsVisitOrAdvice(text) || adviceWord.test(text));
}

bool looksLikeAdvice(const QString &text)
{
    static const EcmaRegex listMarker(u"[-\\*•、]|\\d+[\\.\\)、]");
    static const EcmaRegex adviceKeyword(u"建议|准备|讲解|要点|清单|策略");
    if (text.isEmpty())
        return false;
    const QString trimmed = trimWhiteSpace(text);
    // Below 50 characters after trimming, even a proper list is not advice.
    if (trimmed.size() < 50)
        return false;
    int markers = 0;
    // Markers count anywhere in the text, not just at the start of a line: the two 、 in "A、B、C"
    // already reach the limit, and counting stops there.
    for (auto it = listMarker.globalMatch(trimmed); it.hasNext() && markers < 2; it.next())
        ++markers;
    return markers >= 2 || adviceKeyword.test(trimmed);
}

} // namespace corvana
