/*
 * Builds the answer for a run that ends without a proper final one, from what its working memory
 * already holds. budgetExceededResult and staleResult each ask for a partial answer, from
 * creditCapPartialAnswer or visitAdviceFallback. With one, the run ends as "degraded" with an
 * extra trace entry; without one, it ends with a fixed text and its own status. runReplyFromResult
 * then translates any finished run's status into the reply type and merges its data.
 */
#include "app/agent/engine/run/partial_answers.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/engine/loop/react_loop.h"
#include "app/agent/engine/loop/write_flow.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/ecma_regex.h"

#include <QStringList>

#include <vector>

namespace corvana {

namespace {

const QString creditCapNote = QStringLiteral("\n\n---\n已达本轮 credit 上限，以上为已获取信息。");
const QString visitNote = QStringLiteral(
    "\n\n---\n说明：系统暂未能匹配到完整 CRM 客户资料，以上基于你描述的场景整理；若客户正式名称不同或需要落库跟进，补充准确名称后我可以继续处理。");
const QString creditExceededText = QStringLiteral("已超出本次任务的 credit 限额。");
const QString staleText = QStringLiteral("我尝试了多种方式但未能获取足够的信息。请提供更具体的关键词或分步提问。");

QString lastAnswerOf(const WorkingMemory &memory)
{
    return trimWhiteSpace(memory.lastAnswer.value_or(QString()));
}

// The order of the keys is the order of preference. A key whose value is falsy is passed over like
// a missing one, and null means that none was usable.
Json firstTruthy(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && isTruthy(*it))
            return *it;
    }
    return Json();
}

// Null stands for a missing key as well as for a stored null.
Json valueAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() ? *it : Json();
}

QString collapsedWhiteSpace(const QString &text)
{
    static const EcmaRegex runs(u"\\s+");
    return runs.replaceAll(text, QStringLiteral(" "));
}

ReactRunResult endedWith(QString text, QString status, int iteration, Json trace, const WorkingMemory &memory)
{
    return ReactRunResult::simple(std::move(text), iteration, std::move(status), std::move(trace), memory);
}

} // namespace

// Group 1 holds the number: "50 个用户", "50个用户" and "50用户" all give "50".
const EcmaRegex &userCountPattern()
{
    static const EcmaRegex pattern(u"(\\d+)\\s*个?\\s*用户");
    return pattern;
}

// An empty error text counts as no error, but a step with a real error is useless even when it
// also carries a result.
bool isUsefulStep(const WorkingMemoryStep &step)
{
    const bool failed = step.error && !step.error->isEmpty();
    return !failed && isTruthy(step.result);
}

// Answers an object in every case, so callers can look up keys without checking the type. A text
// result is parsed: "{\"name\": \"A\"}" gives that map, while "[1]" or plain prose gives an empty
// one.
Json stepResultAsMap(const WorkingMemoryStep &step)
{
    if (step.result.is_null())
        return Json::object();
    if (step.result.is_object())
        return step.result;
    const QString text = trimWhiteSpace(json::textOf(step.result));
    if (text.isEmpty())
        return Json::object();
    std::optional<Json> value = json::parse(text);
    if (!value || !value->is_object())
        return Json::object();
    return std::move(*value);
}

std::optional<QString> clientSearchDigest(const WorkingMemoryStep &step)
{
    const Json m = stepResultAsMap(step);
    const Json results = valueAt(m, "results");
    if (results.is_array() && !results.empty()) {
        QStringList names;
        // Looks at no more than the first five entries, and the number in the sentence is that of
        // the names collected: five results of which two have no name give 3.
        for (std::size_t i = 0; i < results.size() && i < 5; ++i) {
            const Json &entry = results[i];
            if (!entry.is_object())
                continue;
            const Json name = isTruthy(valueAt(entry, "name")) ? valueAt(entry, "name") : valueAt(entry, "client_name");
            if (isTruthy(name))
                names << json::textOf(name);
        }
        if (!names.isEmpty()) {
            return QStringLiteral("在 CRM 中找到 ") + QString::number(names.size()) + QStringLiteral(" 个相关客户：")
                   + names.join(u'、') + u'。';
        }
    }
    // Reached when there is no result list or no entry in it has a name. The start of the raw
    // result is then shown, unless it is blank.
    const QString s = engine::leftUnits(json::textOf(step.result), 300);
    if (trimWhiteSpace(s).isEmpty())
        return std::nullopt;
    return QStringLiteral("客户搜索结果：\n") + s;
}

std::optional<QString> clientSummaryDigest(const WorkingMemoryStep &step)
{
    const Json m = stepResultAsMap(step);
    if (!m.empty()) {
        const Json name = firstTruthy(m, {"client_name", "name", "company_name"});
        const Json stage = firstTruthy(m, {"stage", "sales_stage", "stage_label"});
        // The second key is used when the first is missing or falsy. The check below is for null
        // only, so {"followups_count": 0} still prints a count of 0.
        const Json count = isTruthy(valueAt(m, "followup_count")) ? valueAt(m, "followup_count")
                                                                  : valueAt(m, "followups_count");
        QStringList parts;
        if (isTruthy(name))
            parts << QStringLiteral("客户：") + json::textOf(name);
        if (isTruthy(stage))
            parts << QStringLiteral("阶段：") + json::textOf(stage);
        if (!count.is_null())
            parts << QStringLiteral("跟进记录：") + json::textOf(count) + QStringLiteral(" 条");
        if (!parts.isEmpty())
            return QStringLiteral("根据 CRM 数据：\n") + parts.join(u'；') + u'。';
    }
    // A map with none of the known keys ends up here too, as does a result that is not a map.
    const QString s = engine::leftUnits(json::textOf(step.result), 400);
    if (trimWhiteSpace(s).isEmpty())
        return std::nullopt;
    return QStringLiteral("根据 CRM 数据（") + step.tool + QStringLiteral("）：\n") + s;
}

std::optional<QString> creditCapPartialAnswer(const WorkingMemory &memory)
{
    const QString last = lastAnswerOf(memory);
    // A last answer of more than 50 UTF-16 units is taken as substantial and spares the digests.
    // One of exactly 50 falls through to the steps.
    if (last.size() > 50)
        return last + creditCapNote;

    // Holds pointers into memory.steps, which is valid because the memory is const here and
    // outlives the vector.
    std::vector<const WorkingMemoryStep *> useful;
    for (const WorkingMemoryStep &step : memory.steps)
        if (isUsefulStep(step))
            useful.push_back(&step);
    // Having no answer is what makes budgetExceededResult report "budget_exceeded" instead of
    // "degraded".
    if (useful.empty())
        return std::nullopt;

    // A client's summary says more than a search that found it.
    for (const WorkingMemoryStep *step : useful)
        if (step->tool == u"get_client_summary")
            if (const std::optional<QString> digest = clientSummaryDigest(*step))
                return *digest + creditCapNote;
    // Search steps are tried only when no summary step gave a digest. In both loops the earliest
    // step that yields one wins.
    for (const WorkingMemoryStep *step : useful)
        if (step->tool == u"search_clients")
            if (const std::optional<QString> digest = clientSearchDigest(*step))
                return *digest + creditCapNote;

    QStringList lines;
    // Starts at the last three useful steps: five give a start of 2, two give 0. The comparison is
    // needed because size() is unsigned and 2 - 3 would wrap to a huge index.
    for (std::size_t i = useful.size() > 3 ? useful.size() - 3 : 0; i < useful.size(); ++i) {
        const WorkingMemoryStep &step = *useful[i];
        // White space is collapsed before the cut, so a result with line breaks stays on its own
        // bullet line and the 200 units go to its content.
        lines << QStringLiteral("- ") + step.tool + QStringLiteral("：")
                     + engine::leftUnits(collapsedWhiteSpace(json::textOf(step.result)), 200);
    }
    return QStringLiteral("已获取以下信息：\n") + lines.join(u'\n') + creditCapNote;
}

ReactRunResult budgetExceededResult(int iteration, const Json &trace, const WorkingMemory &memory)
{
    const std::optional<QString> text = creditCapPartialAnswer(memory);
    if (!text)
        return endedWith(creditExceededText, QStringLiteral("budget_exceeded"), iteration, trace, memory);
    // The caller's trace is const, so it is copied, and only on this path, where an entry marks
    // the degraded ending.
    Json closed = trace;
    closed.push_back(Json{{"action", "budget_exceeded_degraded"}, {"credit_cap", ReactBudgets::creditCap}});
    return endedWith(*text, QStringLiteral("degraded"), iteration, std::move(closed), memory);
}

ReactRunResult staleResult(const Json &trace, int iteration, const QString &input, const WorkingMemory &memory)
{
    const std::optional<QString> answer = visitAdviceFallback(input, memory);
    if (!answer)
        return endedWith(staleText, QStringLiteral("stale"), iteration, trace, memory);
    Json closed = trace;
    closed.push_back(Json{{"action", "stale_partial_answer"}});
    return endedWith(*answer, QStringLiteral("degraded"), iteration, std::move(closed), memory);
}

std::optional<QString> visitAdviceFallback(const QString &input, const WorkingMemory &memory)
{
    const QString last = lastAnswerOf(memory);
    // Advice the model has already written is preferred to the template further down, whatever the
    // request was.
    if (looksLikeAdvice(last))
        return last + visitNote;
    const QString t = trimWhiteSpace(memory.goal.isEmpty() ? input : memory.goal);
    // Either text is enough, because the goal kept in memory may be worded differently from the
    // input. With an empty goal, t is the trimmed input itself.
    if (!isVisitOrAdviceRequest(t) && !isVisitOrAdviceRequest(input))
        return std::nullopt;
    // The input comes first because visitAdviceAnswer searches this text for quotation words and a
    // number of users.
    return visitAdviceAnswer(input.isEmpty() ? t : input);
}

QString visitAdviceAnswer(const QString &text)
{
    QStringList lines{
        QStringLiteral("### 沟通建议"),
        QStringLiteral("基于你描述的拜访进展，明天向业务部门介绍时可按此节奏："),
        QStringLiteral("1. **开场对齐**：复述与决策人共识（对澜序感兴趣、希望业务侧了解产品），说明本次目标是帮团队判断是否值得试点。"),
        QStringLiteral("2. **痛点切入**：围绕「散落截图/名片难沉淀、跟进靠个人记忆、交接易丢」讲澜序如何把销售数据资产化。"),
        QStringLiteral("3. **场景演示**：用 1～2 个贴近对方日常的流程（采集→客户→跟进→简报），避免堆功能清单。"),
        QStringLiteral("4. **推进下一步**：约定试点范围（部门/人数）、成功标准与回访时间。"),
    };
    // The quotation part is added only when the user's text asks for one by either word; otherwise
    // the answer ends after the four steps.
    if (text.contains(u"报价") || text.contains(u"企业版")) {
        lines << QString() << QStringLiteral("### 企业版报价框架");
        // Only a figure the user gave is quoted back; an invented one would
        // end up in the quotation.
        const QRegularExpressionMatch users = userCountPattern().match(text);
        if (users.hasMatch()) {
            // The digits are kept as typed and never converted, so no figure can overflow. "30
            // 个用户" puts 30 into both the sentence and the seat line.
            const QString n = users.captured(1);
            lines << QStringLiteral("对方提到约 **") + n + QStringLiteral(" 个用户** 使用澜序企业版，建议报价材料至少包含：")
                  << QStringLiteral("- 席位规模：") + n + QStringLiteral(" 席（是否含管理员、只读席需确认）");
        } else {
            lines << QStringLiteral("用户规模尚未确认，建议报价材料至少包含：")
                  << QStringLiteral("- 席位规模：待确认（是否含管理员、只读席需确认）");
        }
        lines << QStringLiteral("- 计费周期：按年 / 按席位；是否含实施、培训、专属支持")
              << QStringLiteral("- 交付边界：租户隔离、权限、数据归属（企业空间 vs 个人空间）")
              << QStringLiteral("- 需对方确认：上线部门、采购主体、发票与合同主体、期望上线时间")
              << QStringLiteral("- 下一步：正式报价前先用一页纸确认上述假设，避免口径反复");
    }
    return trimWhiteSpace(lines.join(u'\n')) + visitNote;
}

// The raw status is mapped to the reply's type, which becomes reply.status, while the raw one
// remains in the data as "planStatus". For example, "done" gives "stop" and "clarifying" gives
// "clarify"; a status not listed gives "failed".
LoopRunReply runReplyFromResult(const ReactRunResult &result)
{
    const QString &status = result.status;
    const bool paused = status == u"awaiting_confirm" || status == u"clarifying";
    QString type = QStringLiteral("failed");
    if (status == u"awaiting_confirm")
        type = QStringLiteral("propose_write");
    else if (status == u"clarifying")
        type = QStringLiteral("clarify");
    else if (status == u"done")
        type = QStringLiteral("stop");
    else if (status == u"degraded" || status == u"budget_exceeded" || status == u"stale")
        type = status;

    Json data{{"planStatus", json::toStd(status)}, {"cards", result.cards}, {"creditUsed", result.creditUsed}};
    // The order of the writes decides who wins. The run's own data may replace the three keys
    // above, whereas "type" for a paused run and "pausedAction" are written afterwards and replace
    // whatever the data held under those names.
    if (result.data && result.data->is_object())
        for (const auto &[key, value] : result.data->items())
            data[key] = value;
    if (paused)
        data["type"] = json::toStd(type);
    if (result.workingMemory.pausedAction && !result.workingMemory.pausedAction->is_null())
        data["pausedAction"] = *result.workingMemory.pausedAction;

    LoopRunReply reply;
    reply.text = result.text;
    reply.iterations = result.iterations;
    reply.status = type;
    reply.data = std::move(data);
    reply.trace = result.trace;
    return reply;
}

} // namespace corvana
