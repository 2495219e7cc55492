/*
 * Checks, mostly from data tables, the texts and statuses a run ends with when it has no accepted
 * answer, and how a run's result turns into the reply that the layer above reads. Qt Test calls
 * each _data slot first and then the test once per row, where QFETCH picks the columns by name.
 * The answer tests build a WorkingMemory from short JSON through memoryOf and stepsOf, hand it to
 * budgetExceededResult or staleResult, and compare the whole text, so one changed word in an
 * answer fails a row. The status and trace to expect follow from the expected text: a bare refusal
 * keeps the opening trace, while a partial answer means a degraded run with one more trace entry.
 */
#include "tests/agent/runs/partial_answers_test.h"

#include "app/agent/engine/run/llm_error_text.h"
#include "app/agent/engine/run/partial_answers.h"
#include "app/agent/engine/working_memory.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace corvana::test {

namespace {

// Closes each expected text in creditCap_data that has something to show; the bare limit text goes
// without it.
const QString creditNote = u"\n\n---\n已达本轮 credit 上限，以上为已获取信息。"_s;
const QString visitNote =
    u"\n\n---\n说明：系统暂未能匹配到完整 CRM 客户资料，以上基于你描述的场景整理；若客户正式名称不同或需要落库跟进，补充准确名称后我可以继续处理。"_s;
// The whole answer when neither the last answer nor a step gives anything to show. creditCap()
// also compares against it to know which status and trace to expect.
const QString creditExceeded = u"已超出本次任务的 credit 限额。"_s;
const QString staleText = u"我尝试了多种方式但未能获取足够的信息。请提供更具体的关键词或分步提问。"_s;

// Six lines in all: a heading, a lead-in and four numbered points. quotationFrame() counts on that
// number, so a line added here moves the index it reads the quotation frame from.
const QString adviceText = u"### 沟通建议\n"
                           "基于你描述的拜访进展，明天向业务部门介绍时可按此节奏：\n"
                           "1. **开场对齐**：复述与决策人共识（对澜序感兴趣、希望业务侧了解产品），说明本次目标是帮团队判断是否值得试点。\n"
                           "2. **痛点切入**：围绕「散落截图/名片难沉淀、跟进靠个人记忆、交接易丢」讲澜序如何把销售数据资产化。\n"
                           "3. **场景演示**：用 1～2 个贴近对方日常的流程（采集→客户→跟进→简报），避免堆功能清单。\n"
                           "4. **推进下一步**：约定试点范围（部门/人数）、成功标准与回访时间。"_s;

// A last answer that reads as advice: long enough, with list markers.
const QString adviceLikeAnswer =
    u"拜访前建议准备以下内容：\n- 客户近期的采购计划与预算情况\n- 我方同类行业的成功案例两到三个\n- 试点方案与报价区间的初稿"_s;

// Steps from a JSON list of {"tool", "result", "error"}; a result given as an
// object or a list is the JSON text a tool answers.
std::vector<WorkingMemoryStep> stepsOf(const QString &listText)
{
    std::vector<WorkingMemoryStep> steps;
    // Text that does not parse becomes an empty list, so a typo in a row shows up as a run without
    // steps and not as a parse error.
    const Json list = json::parse(listText).value_or(Json::array());
    int iteration = 0;
    for (const Json &item : list) {
        WorkingMemoryStep step;
        // Iterations count from 1 in list order, failed steps included.
        step.iteration = ++iteration;
        step.tool = json::stringAt(item, "tool").value_or(QString());
        const Json result = item.value("result", Json());
        // is_structured() holds for objects and arrays alone. A string or a number is stored as it
        // is, and a missing result stays null.
        step.result = result.is_structured() ? Json(json::toStd(json::dump(result))) : result;
        step.error = json::stringAt(item, "error");
        steps.push_back(std::move(step));
    }
    return steps;
}

WorkingMemory memoryOf(const QString &goal, const QString &lastAnswer, const QString &steps = {})
{
    WorkingMemory memory = WorkingMemory::create(goal);
    // A null QString leaves the field as create() made it, while an empty but non-null one would
    // be set as an answer.
    if (!lastAnswer.isNull())
        memory.lastAnswer = lastAnswer;
    // stalled() passes no steps; the empty default then reads as an empty list.
    memory.steps = stepsOf(steps.isEmpty() ? u"[]"_s : steps);
    return memory;
}

// Stands for what the run had traced before it ended. The tests compare with it to see whether the
// trace came back as it was or with one entry added.
const Json openingTrace = Json::array({Json{{"action", "intent_resolved"}}});

} // namespace

// The rows cover where a partial answer can come from: a last answer that is long enough, a client
// summary, the names of a search, or the last few results of other tools. With none of these the
// bare limit text is left.
void PartialAnswersTest::creditCap_data()
{
    QTest::addColumn<QString>("lastAnswer"); // null: none
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("text");
    const QString fifty = QString(50, u'字');
    const QString long250 = QString(250, u'长');
    const QString search = uR"({"tool": "search_clients", "result": {"results": [{"name": "华为"}, {"client_name": "小米"}]}})"_s;

    // The length counts after the outer spaces are trimmed: 50 times 字 and one 尾 make 51, which is
    // enough. The next row has exactly 50 and is turned down.
    QTest::newRow("last answer of 51") << (u"  "_s + fifty + u"尾  "_s) << u"[]"_s << (fifty + u"尾"_s + creditNote);
    QTest::newRow("last answer of 50, nothing found") << fifty << u"[]"_s << creditExceeded;
    // A step with an error and a step with an empty result both count as nothing found, so three
    // steps still end in the bare limit text.
    QTest::newRow("only failed steps")
        << QString() << uR"([{"tool": "search_clients", "error": "连接中断"},
                             {"tool": "get_client_summary", "result": "", "error": "超时"},
                             {"tool": "list_clients", "result": ""}])"_s
        << creditExceeded;
    QTest::newRow("search names, name first")
        << QString() << (u"["_s + search + u"]"_s) << (u"在 CRM 中找到 2 个相关客户：华为、小米。"_s + creditNote);
    // The first five entries are 甲, a bare string, an empty name, 丁 and 戊. The string and the
    // empty name give nothing, so the text counts 3 names, and 己 in sixth place is not reached.
    QTest::newRow("only the first five entries")
        << QString()
        << uR"([{"tool": "search_clients", "result": {"results": [{"name": "甲"}, "乙", {"name": ""}, {"client_name": "丁"},
                {"name": "戊"}, {"name": "己"}]}}])"_s
        << (u"在 CRM 中找到 3 个相关客户：甲、丁、戊。"_s + creditNote);
    // With no name to list, the step's own text is shown. stepsOf() stored it as compact JSON,
    // hence no space after the colon.
    QTest::newRow("search without names")
        << QString() << uR"([{"tool": "search_clients", "result": {"results": []}}])"_s
        << (u"客户搜索结果：\n{\"results\":[]}"_s + creditNote);
    // The search step stands first in the list, yet the summary is used and the search names are
    // left out: the tool decides, not the position.
    QTest::newRow("summary wins over search")
        << QString()
        << (u"["_s + search + uR"(, {"tool": "get_client_summary", "result": {"client_name": "华为", "followup_count": 3}}])"_s)
        << (u"根据 CRM 数据：\n客户：华为；跟进记录：3 条。"_s + creditNote);
    QTest::newRow("no follow-ups counted")
        << QString() << uR"([{"tool": "get_client_summary", "result": {"client_name": "华为", "followup_count": 0}}])"_s
        << (u"根据 CRM 数据：\n客户：华为。"_s + creditNote);
    // The two count keys are not treated alike. followup_count at 0 alone, as in the row above,
    // leaves the follow-up part out; with followups_count present, also 0, the text says 0 条.
    QTest::newRow("zero follow-ups in the other key")
        << QString()
        << uR"([{"tool": "get_client_summary", "result": {"name": "华为", "followup_count": 0, "followups_count": 0,
                "sales_stage": "谈判中"}}])"_s
        << (u"根据 CRM 数据：\n客户：华为；阶段：谈判中；跟进记录：0 条。"_s + creditNote);
    // Text that is no JSON object has no fields to pick from, so it is shown as it stands under a
    // heading that names the tool.
    QTest::newRow("summary as plain text")
        << QString() << uR"([{"tool": "get_client_summary", "result": "华为：制造业，3 条跟进"}])"_s
        << (u"根据 CRM 数据（get_client_summary）：\n华为：制造业，3 条跟进"_s + creditNote);
    // An object without any of the keys the summary line is built from falls back to its text, and
    // still wins over the search after it.
    QTest::newRow("summary without known keys, as text")
        << QString()
        << (u"[{\"tool\": \"get_client_summary\", \"result\": {\"industry\": \"制造\"}}, "_s + search + u"]"_s)
        << (u"根据 CRM 数据（get_client_summary）：\n{\"industry\":\"制造\"}"_s + creditNote);
    // Five steps, one of them failed. The failed web_search does not take up one of the three
    // places, so get_followups, list_contacts and web_fetch are listed and 第一条 drops out. The
    // blank line with its spaces, and the full-width space, each shrink to one plain space. The
    // 250 characters are cut to 200 with no mark of the cut. The last answer, 太短, is too short to
    // be used.
    QTest::newRow("last three results, white space folded, cut at 200")
        << u"太短"_s
        << (uR"([{"tool": "list_clients", "result": "第一条"}, {"tool": "get_followups", "result": "两条\n\n  跟进　记录"},
                {"tool": "web_search", "error": "失败"}, {"tool": "list_contacts", "result": {"items": [1, 2]}},
                {"tool": "web_fetch", "result": ")"_s
            + long250 + uR"("}])"_s)
        << (u"已获取以下信息：\n- get_followups：两条 跟进 记录\n- list_contacts：{\"items\":[1,2]}\n- web_fetch："_s
            + QString(200, u'长') + creditNote);
}

void PartialAnswersTest::creditCap()
{
    QFETCH(QString, lastAnswer);
    QFETCH(QString, steps);
    QFETCH(QString, text);
    WorkingMemory memory = memoryOf(u"这个月的情况"_s, lastAnswer, steps);
    // No loop runs here: the result function is called directly, and the figure has to come back
    // as creditUsed.
    memory.creditUsed = 200;
    const ReactRunResult result = budgetExceededResult(3, openingTrace, memory);
    QCOMPARE(result.text, text);
    QCOMPARE(result.iterations, 3);
    QCOMPARE(result.creditUsed, 200);
    QVERIFY(result.cards.empty());
    if (text == creditExceeded) {
        QCOMPARE(result.status, u"budget_exceeded"_s);
        QVERIFY(result.trace == openingTrace);
    } else {
        QCOMPARE(result.status, u"degraded"_s);
        // Checked before trace[1] is read, as a failed QCOMPARE leaves the function and so keeps
        // the index in range.
        QCOMPARE(result.trace.size(), std::size_t(2));
        QVERIFY(result.trace[1] == (Json{{"action", "budget_exceeded_degraded"}, {"credit_cap", 200}}));
    }
}

void PartialAnswersTest::stalled_data()
{
    QTest::addColumn<QString>("goal");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("lastAnswer");
    QTest::addColumn<QString>("text");
    const QString visit = u"明天去见客户，应该准备哪些资料？"_s;
    QTest::newRow("visit request") << visit << visit << QString() << (adviceText + visitNote);
    // A short last answer without list markers does not count as advice; it is dropped, not put in
    // front of the fixed text.
    QTest::newRow("visit request, short last answer") << visit << visit << u"好的，我来整理。"_s << (adviceText + visitNote);
    // The request says nothing of a visit, but the last answer reads as advice, so that answer is
    // returned, trimmed, in place of the fixed text.
    QTest::newRow("advice in the last answer")
        << u"华兴的情况"_s << u"华兴的情况"_s << (u"\n"_s + adviceLikeAnswer + u"  "_s) << (adviceLikeAnswer + visitNote);
    // The turn's own word, 继续, tells nothing; the goal kept in the memory is what shows that a
    // visit is meant.
    QTest::newRow("goal names the visit") << visit << u"继续"_s << QString() << (adviceText + visitNote);
    // Neither the request nor the last answer points to a visit, so no advice is offered.
    QTest::newRow("unrelated request") << u"找一下华兴"_s << u"找一下华兴"_s << u"没找到。"_s << staleText;
}

void PartialAnswersTest::stalled()
{
    QFETCH(QString, goal);
    QFETCH(QString, input);
    QFETCH(QString, lastAnswer);
    QFETCH(QString, text);
    WorkingMemory memory = memoryOf(goal, lastAnswer);
    memory.creditUsed = 4;
    // 5 goes in as an argument and 4 through the memory; as they differ, a mix-up of the two
    // figures would fail the checks below.
    const ReactRunResult result = staleResult(openingTrace, 5, input, memory);
    QCOMPARE(result.text, text);
    QCOMPARE(result.iterations, 5);
    QCOMPARE(result.creditUsed, 4);
    if (text == staleText) {
        QCOMPARE(result.status, u"stale"_s);
        QVERIFY(result.trace == openingTrace);
        // Asked directly, the fallback has nothing to offer either, which ties the stale text to
        // the lack of advice.
        QVERIFY(!visitAdviceFallback(input, memory));
    } else {
        QCOMPARE(result.status, u"degraded"_s);
        QCOMPARE(result.trace.size(), std::size_t(2));
        QVERIFY(result.trace[1] == (Json{{"action", "stale_partial_answer"}}));
    }
}

// A row gives just the two lines that depend on the user's figure; the fixed lines of the frame
// stand in quotationFrame().
void PartialAnswersTest::quotationFrame_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("seatLines"); // empty: no quotation frame
    // Pricing without a usable count still brings the frame, but it says the number of seats is to
    // be confirmed.
    const QStringList unknown{u"用户规模尚未确认，建议报价材料至少包含："_s, u"- 席位规模：待确认（是否含管理员、只读席需确认）"_s};
    // The figure appears in the lead-in and again in the seat line, so one argument fills both.
    const auto named = [](const QString &n) {
        return QStringList{u"对方提到约 **"_s + n + u" 个用户** 使用澜序企业版，建议报价材料至少包含："_s,
                           u"- 席位规模："_s + n + u" 席（是否含管理员、只读席需确认）"_s};
    };
    QTest::newRow("30个用户") << u"明天去见客户谈报价，他们有30个用户"_s << named(u"30"_s);
    QTest::newRow("30 用户, enterprise edition") << u"企业版给 30 用户怎么讲"_s << named(u"30"_s);
    // Two counts fit here; the first in the text, 12, is taken and 40 is passed over.
    QTest::newRow("first figure") << u"报价：先 12 个用户，明年 40 个用户"_s << named(u"12"_s);
    QTest::newRow("no figure") << u"明天拜访要讲企业版报价，怎么准备"_s << unknown;
    // The 3 is followed by 天 and not by 用户, so it is not read as a number of seats.
    QTest::newRow("a figure of something else") << u"报价要在 3 天内给出"_s << unknown;
    // A pattern that took every Unicode digit, and not just 0 to 9, would fail this row.
    QTest::newRow("full-width digits are no figure") << u"报价，３０个用户"_s << unknown;
    // A count of users alone does not call for the frame; the request has to speak of pricing.
    QTest::newRow("no pricing asked") << u"明天去见 30 个用户的客户，应该准备什么"_s << QStringList();
}

void PartialAnswersTest::quotationFrame()
{
    QFETCH(QString, request);
    QFETCH(QStringList, seatLines);
    const QString answer = visitAdviceAnswer(request);
    QVERIFY(answer.startsWith(adviceText));
    QVERIFY(answer.endsWith(visitNote));
    // The note comes off first because it has line breaks of its own that would add to the count.
    // The check above has made sure that the answer ends with it.
    const QStringList lines = answer.chopped(visitNote.size()).split(u'\n');
    if (seatLines.isEmpty()) {
        QCOMPARE(lines.size(), 6);
        return;
    }
    // The empty string is the blank line between the advice and the heading of the frame.
    const QStringList expected = QStringList{QString(), u"### 企业版报价框架"_s} + seatLines
                                 + QStringList{u"- 计费周期：按年 / 按席位；是否含实施、培训、专属支持"_s,
                                               u"- 交付边界：租户隔离、权限、数据归属（企业空间 vs 个人空间）"_s,
                                               u"- 需对方确认：上线部门、采购主体、发票与合同主体、期望上线时间"_s,
                                               u"- 下一步：正式报价前先用一页纸确认上述假设，避免口径反复"_s};
    QCOMPARE(lines.mid(6), expected);
    // No figure the user did not give.
    QVERIFY(!answer.contains(u"100"));
}

// An object counts as a map, whether it comes as a value or as text; everything else in these rows
// turns into {}. The result column is JSON itself, so a text result is written with its own quotes
// inside the raw literal.
void PartialAnswersTest::stepResultAsMap_data()
{
    QTest::addColumn<QString>("result"); // JSON of the step's result
    QTest::addColumn<QString>("map");
    QTest::newRow("no result") << u"null"_s << u"{}"_s;
    QTest::newRow("a map") << uR"({"name": "华为"})"_s << uR"({"name": "华为"})"_s;
    // After one parse the step holds a string with spaces and a line break around an object, and
    // that string has to be parsed a second time.
    QTest::newRow("object text, padded") << uR"("  {\"name\": \"华为\"}\n")"_s << uR"({"name": "华为"})"_s;
    // Valid JSON, but a list: the object inside it is not picked out.
    QTest::newRow("list text") << uR"("[{\"name\": \"华为\"}]")"_s << u"{}"_s;
    QTest::newRow("number text") << uR"("42")"_s << u"{}"_s;
    QTest::newRow("plain text") << uR"("找到 1 个客户")"_s << u"{}"_s;
    QTest::newRow("blank text") << uR"("  ")"_s << u"{}"_s;
    QTest::newRow("a number") << u"3"_s << u"{}"_s;
}

void PartialAnswersTest::stepResultAsMap()
{
    QFETCH(QString, result);
    QFETCH(QString, map);
    WorkingMemoryStep step;
    step.tool = u"get_client_summary"_s;
    // The dereference counts on each row being valid JSON.
    step.result = *json::parse(result);
    // The namespace has to be written out: the slot has the same name and would hide the free
    // function inside this class.
    QVERIFY(corvana::stepResultAsMap(step) == *json::parse(map));
}

// status is the run's own and type is what the reply carries. done becomes stop, awaiting_confirm
// becomes propose_write, clarifying becomes clarify and interrupted becomes failed, while
// degraded, budget_exceeded, stale and failed keep their names.
void PartialAnswersTest::replyFromResult_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("data"); // empty: none
    QTest::addColumn<QString>("pausedAction"); // empty: none
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("replyData");
    // A run without data of its own still gets planStatus, cards and creditUsed.
    QTest::newRow("done") << u"done"_s << QString() << QString() << u"stop"_s
                          << uR"({"planStatus": "done", "cards": [], "creditUsed": 7})"_s;
    // type and pausedAction are added to what the run handed over. The clarifying row gets type as
    // well, but no pausedAction, since none was set.
    QTest::newRow("awaiting confirmation")
        << u"awaiting_confirm"_s
        << uR"({"write_tool": "save_followup", "write_args": {"client_id": "c1"}, "preview": "记一条跟进",
               "working_memory_id": "w1"})"_s
        << uR"({"write_tool": "save_followup", "write_args": {"client_id": "c1"}})"_s << u"propose_write"_s
        << uR"({"planStatus": "awaiting_confirm", "cards": [], "creditUsed": 7, "write_tool": "save_followup",
               "write_args": {"client_id": "c1"}, "preview": "记一条跟进", "working_memory_id": "w1",
               "type": "propose_write", "pausedAction": {"write_tool": "save_followup", "write_args": {"client_id": "c1"}}})"_s;
    QTest::newRow("clarifying") << u"clarifying"_s << uR"({"question": "哪个客户？"})"_s << QString() << u"clarify"_s
                                << uR"({"planStatus": "clarifying", "cards": [], "creditUsed": 7, "question": "哪个客户？",
                                       "type": "clarify"})"_s;
    QTest::newRow("degraded") << u"degraded"_s << QString() << QString() << u"degraded"_s
                              << uR"({"planStatus": "degraded", "cards": [], "creditUsed": 7})"_s;
    QTest::newRow("budget exceeded") << u"budget_exceeded"_s << QString() << QString() << u"budget_exceeded"_s
                                     << uR"({"planStatus": "budget_exceeded", "cards": [], "creditUsed": 7})"_s;
    QTest::newRow("stale") << u"stale"_s << QString() << QString() << u"stale"_s
                           << uR"({"planStatus": "stale", "cards": [], "creditUsed": 7})"_s;
    QTest::newRow("failed with a status code")
        << u"failed"_s << uR"({"statusCode": 429})"_s << QString() << u"failed"_s
        << uR"({"planStatus": "failed", "cards": [], "creditUsed": 7, "statusCode": 429})"_s;
    // The reply says failed, yet planStatus keeps interrupted, so a reader of the data can still
    // tell a stop from a failure.
    QTest::newRow("interrupted") << u"interrupted"_s << QString() << QString() << u"failed"_s
                                 << uR"({"planStatus": "interrupted", "cards": [], "creditUsed": 7})"_s;
    // The run's own entries go on top of the figures.
    QTest::newRow("data over the figures") << u"done"_s << uR"({"creditUsed": 9})"_s << QString() << u"stop"_s
                                           << uR"({"planStatus": "done", "cards": [], "creditUsed": 9})"_s;
}

void PartialAnswersTest::replyFromResult()
{
    QFETCH(QString, status);
    QFETCH(QString, data);
    QFETCH(QString, pausedAction);
    QFETCH(QString, type);
    QFETCH(QString, replyData);
    WorkingMemory memory = WorkingMemory::create(u"记一条跟进"_s);
    memory.creditUsed = 7;
    if (!pausedAction.isEmpty())
        memory.pausedAction = json::parse(pausedAction);
    // Stays unset for an empty column, which is not the same as an empty object.
    std::optional<Json> runData;
    if (!data.isEmpty())
        runData = json::parse(data);
    // The 7 credits come in through the memory, which is why they stand in each row's data but the
    // one that puts 9 over them.
    const ReactRunResult result = ReactRunResult::simple(u"答复"_s, 4, status, openingTrace, memory, runData);
    const LoopRunReply reply = runReplyFromResult(result);
    QCOMPARE(reply.text, u"答复"_s);
    QCOMPARE(reply.iterations, qint64(4));
    QCOMPARE(reply.status, type);
    QVERIFY(reply.trace == openingTrace);
    QVERIFY(reply.data);
    // Comparing the dumps and not the values makes a failed row print both texts.
    QCOMPARE(json::dump(*reply.data), json::dump(*json::parse(replyData)));
}

// A code is found when lower-case error is followed by three digits, with a space, an opening
// bracket or both between them. A colon in between, a capital E or a number of two digits gives
// none.
void PartialAnswersTest::errorStatus_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status"); // 0: none
    QTest::newRow("error (429)") << u"API error (429): rate limited"_s << 429;
    QTest::newRow("error 503") << u"upstream error 503 Service Unavailable"_s << 503;
    QTest::newRow("error:429") << u"error:429"_s << 0;
    QTest::newRow("error(500), no space") << u"error(500)"_s << 500;
    QTest::newRow("case-sensitive") << u"Error 503"_s << 0;
    QTest::newRow("two digits") << u"error 42"_s << 0;
}

void PartialAnswersTest::errorStatus()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    const std::optional<int> found = statusCodeFromErrorText(text);
    QCOMPARE(found.value_or(0), status);
}

} // namespace corvana::test

#include "moc_partial_answers_test.cpp"
