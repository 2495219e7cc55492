/*
 * Runs one table of inputs and expected texts through the functions that name, describe, cut and
 * time tool calls. The first column names the function and texts() picks the call by that name, so
 * a new function needs both its rows and a branch there. Inputs are kept as text, and a card or a
 * number of microseconds is parsed from it just before the call.
 */
#include "tests/agent/workspace/tool_texts_test.h"

#include "app/agent/workspace/session/tool_texts.h"

#include <QTest>

#include <chrono>

using namespace corvana;
using namespace Qt::StringLiterals;

namespace {

// Builds previews longer than the limit of 40 without long literals. A count of zero or less gives
// an empty text.
QString toolRepeatedText(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The card in the table's "input" column, or none for an empty input.
std::optional<Json> toolCardOf(const QString &input)
{
    if (input.isEmpty())
        return std::nullopt;
    return json::parse(input);
}

} // namespace

void ToolTextsTest::texts_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const char *function, const QString &input, const QString &expected) {
        QTest::newRow(name) << QString::fromLatin1(function) << input << expected;
    };
    // Names: catalogue label first, then the alias, then the step name.
    row("display catalogue label", "display", u"search_clients"_s, u"客户搜索"_s);
    // The same id has two names: the alias is shown here, while the step name in the next row
    // differs from it.
    row("display alias", "display", u"save_contract"_s, u"保存合同"_s);
    row("step of that alias", "step", u"save_contract"_s, u"创建合同"_s);
    row("display alias not in catalogue", "display", u"create_followup"_s, u"新建跟进"_s);
    row("display falls back to step name", "display", u"get_followups"_s, u"查询跟进记录"_s);
    row("display of a prefixed id", "display", u"mcp_crm_lookup"_s, u"调用外部工具"_s);
    // Step names and progress texts, with the prefix rules for unknown ids.
    row("progress of the default form", "progress", u"search_clients"_s, u"正在搜索客户列表..."_s);
    row("progress given in full", "progress", u"clarify"_s, u"正在整理问题向你确认..."_s);
    row("progress given for save_memory", "progress", u"save_memory"_s, u"正在保存记忆..."_s);
    // The id also begins with "web_", so this fails if the prefix rule is asked before the table.
    row("table before prefix rule", "step", u"web_search"_s, u"联网搜索"_s);
    row("table progress before prefix rule", "progress", u"web_fetch"_s, u"正在抓取网页内容..."_s);
    row("web prefix step", "step", u"web_translate"_s, u"联网获取外部信息"_s);
    row("web prefix progress", "progress", u"web_translate"_s, u"正在联网获取外部信息..."_s);
    row("mcp prefix step", "step", u"mcp_weather"_s, u"调用外部工具"_s);
    row("mcp prefix progress", "progress", u"mcp_weather"_s, u"正在调用外部工具..."_s);
    row("skill prefix step", "step", u"skill_quote_helper"_s, u"调用技能"_s);
    row("skill prefix progress", "progress", u"skill_quote_helper"_s, u"正在调用技能..."_s);
    row("unknown step", "step", u"do_something"_s, u"执行工具操作"_s);
    row("unknown progress", "progress", u"do_something"_s, u"正在执行操作..."_s);
    row("empty id step", "step", QString(), u"执行工具操作"_s);
    row("critic step", "step", u"__critic__"_s, u"审查数据准确性"_s);
    // Cuts count user-perceived characters, not UTF-16 units.
    row("cut longer text", "truncate3", u"销售漏斗分析"_s, u"销售漏..."_s);
    // A text that just fits gets no ellipsis.
    row("text of exactly n", "truncate3", u"销售漏"_s, u"销售漏"_s);
    // The first three characters take five UTF-16 units: two for the emoji, two for the letter
    // with its accent and one for the ideograph. A cut after three units would leave the letter
    // without its accent.
    row("surrogate pair and combining mark count once", "truncate3", u"😀e\u0301字1234"_s, u"😀e\u0301字..."_s);
    row("negative n keeps nothing", "truncate-1", u"ab"_s, u"..."_s);
    // Confirm-trace labels.
    row("preview with tool", "preview",
        u"{\"tool\":\"update_client\",\"preview\":\""_s + toolRepeatedText(u"字"_s, 50) + u"\"}"_s,
        u"更新客户："_s + toolRepeatedText(u"字"_s, 40));
    // 45 letters are cut to 40 without an ellipsis. The row above shows that the tool's name is
    // not counted in the 40.
    row("preview without tool", "preview", u"{\"preview\":\""_s + toolRepeatedText(u"a"_s, 45) + u"\"}"_s,
        toolRepeatedText(u"a"_s, 40));
    row("preview tool only", "preview", u"{\"tool\":\"save_contract\"}"_s, u"保存合同"_s);
    // A tool that is not a text is treated as absent and does not spoil the preview.
    row("preview tool not a text", "preview", u"{\"tool\":7,\"preview\":\"改期\"}"_s, u"改期"_s);
    row("preview empty tool", "preview", u"{\"tool\":\"\",\"preview\":\"改期\"}"_s, u"改期"_s);
    row("preview neither", "preview", u"{}"_s, QString());
    // The pending card lookup answers the card itself.
    row("pending plan_confirm", "pending", u"{\"type\":\"plan_confirm\",\"id\":\"c1\"}"_s,
        u"{\"type\":\"plan_confirm\",\"id\":\"c1\"}"_s);
    row("pending clarify", "pending", u"{\"type\":\"clarify\",\"q\":1}"_s, u"{\"type\":\"clarify\",\"q\":1}"_s);
    // Of the card types tried here only plan_confirm and clarify count as pending. A write card is
    // passed over as if there were none.
    row("pending write card", "pending", u"{\"type\":\"write_confirm\"}"_s, u"none"_s);
    row("no pending card", "pending", QString(), u"none"_s);
    // Durations in microseconds, every division truncating.
    row("850 ms", "duration", u"850000"_s, u"850ms"_s);
    // 999999 µs stays below the second because the last 999 µs are cut off and not rounded up.
    row("999 ms", "duration", u"999999"_s, u"999ms"_s);
    row("1000 ms", "duration", u"1000000"_s, u"1s"_s);
    // A full second is printed as "1s", but anything beyond it brings in the tenth, even when that
    // is zero: 2.05 s gives "2.0s".
    row("2.05 s", "duration", u"2050000"_s, u"2.0s"_s);
    row("2.95 s", "duration", u"2950000"_s, u"2.9s"_s);
    // Rounding would give "60.0s" here. Cutting keeps values under a minute from showing 60
    // seconds.
    row("59.99 s", "duration", u"59990000"_s, u"59.9s"_s);
    row("60 s", "duration", u"60000000"_s, u"1m0s"_s);
    row("75.3 s", "duration", u"75300000"_s, u"1m15s"_s);
}

void ToolTextsTest::texts()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QString actual;
    if (function == u"display") {
        actual = toolDisplayName(input);
    } else if (function == u"step") {
        actual = toolStepName(input);
    } else if (function == u"progress") {
        actual = toolProgressText(input);
    } else if (function == u"truncate3") {
        actual = truncateWithEllipsis(input, 3);
    } else if (function == u"truncate-1") {
        actual = truncateWithEllipsis(input, -1);
    } else if (function == u"preview") {
        const auto card = toolCardOf(input);
        // Guards the dereference below, as an empty or unreadable input gives no card.
        QVERIFY(card);
        actual = toolPreviewText(*card);
    } else if (function == u"pending") {
        // The card is compared as dumped text, so the order of its keys has to survive parsing and
        // dumping.
        const auto card = pendingConfirmCardType(toolCardOf(input));
        actual = card ? json::dump(*card) : u"none"_s;
    } else if (function == u"duration") {
        actual = formatToolDuration(std::chrono::microseconds(input.toLongLong()));
    } else {
        // Without this a misspelt function name would compare an empty text, and pass wherever an
        // empty text is expected.
        QFAIL("unknown function in the table");
    }
    QCOMPARE(actual, expected);
}

#include "moc_tool_texts_test.cpp"
