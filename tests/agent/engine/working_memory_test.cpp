/*
 * Checks the text WorkingMemory builds from its goal, steps and metadata, and the folding that
 * shortens it when the token estimate grows too large. Steps with iteration 0 are carried over
 * from the previous turn and are handled apart from the steps of the current run. The later tests
 * cover the helpers behind that text: cuts counted in UTF-16 units, one-line list summaries and
 * the rule block chosen by intent. Most expectations are whole strings, so a change in wording or
 * line order shows up here.
 */
#include "engine_tests.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/engine/working_memory.h"

#include <QTest>

using namespace corvana;
using namespace Qt::StringLiterals;

namespace {

// Builds one step. Iteration 0 marks it as carried from the previous turn, and a set error makes
// it show as failed.
WorkingMemoryStep step(int iteration, const QString &tool, Json result, std::optional<QString> error = std::nullopt)
{
    WorkingMemoryStep s;
    s.iteration = iteration;
    s.tool = tool;
    s.result = std::move(result);
    s.error = std::move(error);
    return s;
}

// Stands in for the real digest and wraps its input in angle brackets, so the folded lines show
// which texts went through it.
QString digestMark(const QString &text)
{
    return u"<"_s + text + u">"_s;
}

} // namespace

// Fills every optional block at once and compares the whole text, which fixes the order of the
// blocks as well as their wording.
void WorkingMemoryTest::stateText()
{
    auto memory = WorkingMemory::create(u"查华兴机械"_s);
    memory.iteration = 2;
    memory.creditUsed = 5;
    memory.staleCount = 2;
    memory.metadata["compressed_summary"] = "[iter1] a: x";
    memory.metadata["previous_turn_summary"] = ""; // not truthy: no block
    // Two limits show here: three of the four client ids are printed, and the empty client_names
    // list gets no line at all.
    memory.metadata["sub_goal_context"] = {{"note", "第二步"},
                                           {"key_entities",
                                            {{"client_ids", {"c1", "c2", "c3", "c4"}},
                                             {"client_names", Json::array()},
                                             {"completed_previews", {"已查客户"}}}}};
    // Six carried steps: the heading counts all 6, but only the last five, old1 to old5, are
    // listed.
    for (int i = 0; i < 6; ++i)
        memory.steps.push_back(step(0, u"old%1"_s.arg(i), "r"));
    // An empty list as result prints as 无返回, the same text used for a step that returned nothing.
    memory.steps.push_back(step(1, u"search_clients"_s, Json::array()));
    memory.steps.push_back(step(2, u"get_followups"_s, nullptr, u"超时"_s));
    memory.steps.push_back(step(2, u"__system__"_s, nullptr, u"请直接回答"_s));

    const QString expected = u"目标: 查华兴机械\n"
                             "当前第 2 轮迭代, 已消耗 5 credit (预估总计 0)\n"
                             "早期观察摘要:\n[iter1] a: x\n"
                             "[子任务上下文] 第二步\n已知客户ID: c1, c2, c3\n前序: 已查客户\n"
                             "上一轮已获取的上下文（6条）:\n"
                             "  [上一轮] old1: r\n  [上一轮] old2: r\n  [上一轮] old3: r\n  [上一轮] old4: r\n  [上一轮] old5: r\n"
                             "[第1轮] search_clients: 无返回\n"
                             "[第2轮] get_followups 失败: 超时\n"
                             "[第2轮] __system__ 失败: 请直接回答\n"
                             "警告: 已连续 2 轮未取得新进展，请评估是否应直接回复用户。"_s;
    QCOMPARE(memory.stateText(), expected);

    // Of nine steps, the six carried ones and the __system__ note do not count as tool steps,
    // which leaves two.
    QCOMPARE(memory.toolSteps().size(), std::size_t(2));
    QCOMPARE(memory.toolSteps().front().tool, u"search_clients"_s);

    // Only the last ten run steps are shown.
    auto many = WorkingMemory::create(u"g"_s);
    for (int i = 1; i <= 12; ++i)
        many.steps.push_back(step(i, u"t"_s, "ok"));
    const QString text = many.stateText();
    // The opening bracket belongs to the search text: without it, 第12轮 would contain 2轮 and the
    // check would mean less.
    QVERIFY(!text.contains(u"[第2轮]"));
    QVERIFY(text.contains(u"[第3轮] t: ok"));
    QVERIFY(text.endsWith(u"[第12轮] t: ok"));
}

// The rows sit on both edges. 8000 tokens is still within the limit and 8001 is not, while a run
// of three steps has nothing to fold at any size.
void WorkingMemoryTest::compression_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("stepCount");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("exactly the limit") << 8000 << 4 << false;
    QTest::newRow("one above") << 8001 << 4 << true;
    QTest::newRow("three steps stay") << 9000 << 3 << false;
}

void WorkingMemoryTest::compression()
{
    QFETCH(int, target);
    QFETCH(int, stepCount);
    QFETCH(bool, compressed);
    auto memory = WorkingMemory::create(QString());
    for (int i = 1; i <= stepCount; ++i)
        memory.steps.push_back(step(i, u"t"_s, "ok"));
    // Four Latin letters make one token, so this length brings the estimate close to the target in
    // one go. The loop then adds single letters, because rounding makes the last token hard to
    // compute directly.
    memory.goal = QString((target - memory.estimateTokens() - 1) * 4, u'a');
    while (memory.estimateTokens() < target)
        memory.goal += u'a';
    // Confirms the loop did not step past the target, without which the edge rows would prove
    // nothing.
    QCOMPARE(memory.estimateTokens(), target);
    memory.compressIfNeeded(digestMark);
    QCOMPARE(memory.metadata.contains("compressed_summary"), compressed);
    QCOMPARE(memory.steps.size(), std::size_t(compressed ? 3 : stepCount));

    // Twelve run steps and a carried one: the last three stay, nine lines fold,
    // after the summary already there; carried context is kept.
    auto big = WorkingMemory::create(QString(40000, u'a'));
    big.metadata["compressed_summary"] = "earlier";
    big.steps.push_back(step(0, u"carried"_s, "c"));
    for (int i = 1; i <= 12; ++i)
        big.steps.push_back(i == 2 ? step(i, u"t"_s, nullptr, u"坏了"_s) : step(i, u"t"_s, i == 3 ? Json("") : Json("r")));
    // The goal's 40000 letters alone come to about 10000 tokens, above the limit of 8000, so this
    // call folds steps.
    big.compressIfNeeded(digestMark);
    // Thirteen steps become four: the carried one and iterations 10, 11 and 12.
    QCOMPARE(big.steps.size(), std::size_t(4));
    QCOMPARE(big.steps[0].tool, u"carried"_s);
    QCOMPARE(big.steps[1].iteration, 10);
    const QString summary = json::toQString(big.metadata["compressed_summary"].get<std::string>());
    const QStringList lines = summary.split(u'\n');
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines[0], u"earlier"_s);
    QCOMPARE(lines[1], u"[iter1] t: <r>"_s);
    // A failed step keeps its error text as it is. Without angle brackets around 坏了, it did not
    // pass through the digest.
    QCOMPARE(lines[2], u"[iter2] t 失败: 坏了"_s);
    // The empty string result is replaced by 无返回 first, and that placeholder then goes through the
    // digest.
    QCOMPARE(lines[3], u"[iter3] t: <无返回>"_s);
    QCOMPARE(lines[9], u"[iter9] t: <r>"_s);
}

// Subtracts the estimate of an empty goal, so only the text is measured: 1000 Chinese characters
// add 1500 tokens and 1000 Latin letters add 250. U+3400 checks that the rarer ideographs of
// Extension A weigh the same as common ones.
void WorkingMemoryTest::tokenEstimate()
{
    const int base = WorkingMemory::create(QString()).estimateTokens();
    QCOMPARE(WorkingMemory::create(QString(1000, u'中')).estimateTokens() - base, 1500);
    QCOMPARE(WorkingMemory::create(QString(1000, u'a')).estimateTokens() - base, 250);
    QCOMPARE(WorkingMemory::create(QString(1000, QChar(0x3400))).estimateTokens() - base, 1500);
}

// After a confirmed write, the goal is the one held in the resume state and not the user's short
// 好的. The write itself appears as a finished step of iteration 1, so the run starts with its
// result in view.
void WorkingMemoryTest::resumeForm()
{
    const auto memory = WorkingMemory::create(u"好的"_s, ResumeState{u"save_followup"_s, "success", u"给华兴记跟进"_s});
    QCOMPARE(memory.goal, u"给华兴记跟进"_s);
    QVERIFY(memory.metadata["resuming_after_confirm"] == Json(true));
    QVERIFY(memory.metadata["confirmed_write_tool"] == Json("save_followup"));
    QCOMPARE(memory.steps.size(), std::size_t(1));
    QCOMPARE(memory.steps[0].iteration, 1);
    QCOMPARE(memory.steps[0].tool, u"save_followup"_s);
    QVERIFY(memory.steps[0].result == Json("success"));
    QVERIFY(!memory.steps[0].error);
}

// An emoji takes two UTF-16 units, and a cut must not leave half of it. Carried results are cut at
// 200 units and run results at 300.
void WorkingMemoryTest::cutsKeepSurrogatePairs()
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    auto memory = WorkingMemory::create(u"g"_s);
    memory.steps.push_back(step(0, u"c"_s, json::toStd(QString(199, u'x') + emoji + u"tail"_s)));
    memory.steps.push_back(step(1, u"r"_s, json::toStd(QString(299, u'y') + emoji + u"tail"_s)));
    memory.steps.push_back(step(2, u"s"_s, json::toStd(QString(298, u'z') + emoji + u"tail"_s)));
    const QStringList lines = memory.stateText().split(u'\n');
    // The emoji would fill units 200 and 201, so the cut at 200 drops it whole and leaves 199
    // letters.
    QCOMPARE(lines[3], u"  [上一轮] c: "_s + QString(199, u'x'));
    QCOMPARE(lines[4], u"[第1轮] r: "_s + QString(299, u'y'));
    // Here the emoji fills units 299 and 300, fits exactly and stays.
    QCOMPARE(lines[5], u"[第2轮] s: "_s + QString(298, u'z') + emoji);
}

// The cuts that read only part of a stored result give what decoding it
// whole and cutting gives, malformed bytes included.
void WorkingMemoryTest::cutsOfStoredResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("units");
    const QByteArray cjk = QString(3000, QChar(0x4E2D)).toUtf8();
    const QByteArray emoji = QString::fromUcs4(U"\U0001F600").toUtf8();
    QTest::newRow("long ascii") << QByteArray(5000, 'a') << 300;
    QTest::newRow("long cjk") << cjk << 300;
    QTest::newRow("long cjk, observation cut") << cjk << 2000;
    // Each 中 is three bytes in UTF-8, so 299 * 3 bytes are 299 characters, and the emoji then
    // takes units 300 and 301. With 298 in the next row it ends exactly at the cut.
    QTest::newRow("pair across the cut") << cjk.left(299 * 3) + emoji + cjk << 300;
    QTest::newRow("pair before the cut") << cjk.left(298 * 3) + emoji + cjk << 300;
    QTest::newRow("shorter than the cut") << QByteArray("短文本") << 300;
    QTest::newRow("cut at zero") << QByteArray("abc") << 0;
    QTest::newRow("bad byte before the cut") << QByteArray("ab\xFF") + cjk << 300;
    // The bad byte is at position 401, beyond the 300 units asked for, so it must not affect the
    // result.
    QTest::newRow("bad byte after the cut") << QByteArray(400, 'a') + "\xC3" << 300;
    QTest::newRow("truncated sequence at the end") << QByteArray("ab\xE4\xB8") << 300;
    QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80") + cjk << 300;
    QTest::newRow("overlong") << QByteArray("a\xC0\x80") + cjk << 300;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + cjk << 300;
}

void WorkingMemoryTest::cutsOfStoredResults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, units);
    // The bytes go into the JSON string undecoded, so the malformed rows reach the cutting
    // functions as they are.
    const Json value = bytes.toStdString();
    const QString expected = engine::leftUnits(json::textOf(value), units);
    QCOMPARE(engine::leftUnitsOf(value, units), expected);
    QCOMPARE(QByteArray::fromStdString(engine::leftUnitsUtf8(value, units)), expected.toUtf8());
    // Decoded first, which replaces bad bytes, so the object holds valid UTF-8 and can be written
    // out as JSON text even for the malformed rows.
    const Json object{{"rows", json::toStd(QString::fromUtf8(bytes))}};
    QCOMPARE(engine::leftUnitsOf(object, units), engine::leftUnits(json::textOf(object), units));
}

// A summary gives the item count and up to three names. The rows fix where a name comes from and
// when the dots follow.
void WorkingMemoryTest::listSummaries_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("summary");
    QTest::newRow("empty") << u"[]"_s << u"空列表"_s;
    QTest::newRow("five maps") << uR"([{"name":"A"},{"name":"B"},{"name":"C"},{"name":"D"},{"name":"E"}])"_s
                               << u"5条: A, B, C..."_s;
    QTest::newRow("numbers") << u"[1,2]"_s << u"2条"_s;
    // The empty name falls through to client_name, the map without a known key adds nothing, and
    // the 21-character text is cut to 20. Three items get no dots.
    QTest::newRow("fallback keys and texts")
        << uR"([{"name":"","client_name":"华兴"},{"x":1},"一二三四五六七八九十一二三四五六七八九十多"])"_s
        << u"3条: 华兴, 一二三四五六七八九十一二三四五六七八九十"_s;
    // The dots depend on the item count and not on the names: four items give one name and still
    // end in dots.
    QTest::newRow("four items") << uR"([{"contact_name":"王"},2,3,4])"_s << u"4条: 王..."_s;
}

void WorkingMemoryTest::listSummaries()
{
    QFETCH(QString, list);
    QFETCH(QString, summary);
    QCOMPARE(listSummary(*json::parse(list)), summary);
}

void WorkingMemoryTest::intentRules_data()
{
    QTest::addColumn<QString>("intent");
    QTest::addColumn<QString>("title");
    QTest::newRow("knowledge") << u"INT-GENERAL-KNOWLEDGE"_s << u"通用知识/媒体询问规则（必须遵守）："_s;
    QTest::newRow("chitchat") << u"INT-CHITCHAT"_s << u"通用知识/媒体询问规则（必须遵守）："_s;
    QTest::newRow("write flow") << u"INT-WRITE-FLOW"_s << u"客户归属 + 销售活动规则（必须遵守）："_s;
    QTest::newRow("entity") << u"INT-CRM-ENTITY"_s << u"CRM 实体查询规则（必须遵守）："_s;
    // An intent without rules of its own gets the entity block, so the result never lacks rules.
    QTest::newRow("unknown") << u"INT-UNKNOWN"_s << u"CRM 实体查询规则（必须遵守）："_s;
}

void WorkingMemoryTest::intentRules()
{
    QFETCH(QString, intent);
    QFETCH(QString, title);
    // The prompt ends in an ideographic space, line breaks and a plain space. All are trimmed
    // before the block is added, so exactly one blank line separates the two.
    const QString block = intentRuleBlock(u"系统提示\u3000\n \n"_s, intent);
    QVERIFY(block.startsWith(u"系统提示\n\n"_s + title + u'\n'));
    QVERIFY(block.endsWith(u"\n"_s));
    QVERIFY(!block.endsWith(u"\n\n"_s));
}
