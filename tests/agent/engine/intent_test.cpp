/*
 * Pins down how a message is routed by rule: the intent and confidence its text earns, the
 * settings the table holds for that intent, and what those settings do to web search and to the
 * tool list. Each _data slot fills the rows that Qt Test feeds one by one to the slot of the same
 * name. The web and tool checks take their settings from IntentTable::lookup, so a change in the
 * table can fail them as well as a change in the rules.
 */
#include "engine_tests.h"

#include "app/agent/engine/routing/intent_classifier.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/working_memory.h"

#include <QTest>

using namespace corvana;
using namespace Qt::StringLiterals;

void IntentTest::classify_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("intent");
    QTest::addColumn<double>("confidence");

    // Blank and unmatched text share INT-UNKNOWN, and only the confidence tells them apart: 0.0
    // here, 0.5 in the next row.
    QTest::newRow("blank") << u"   "_s << u"INT-UNKNOWN"_s << 0.0;
    QTest::newRow("今天天气") << u"今天天气"_s << u"INT-UNKNOWN"_s << 0.5;
    QTest::newRow("查一下华为公司") << u"查一下华为公司"_s << u"INT-CRM-ENTITY"_s << 0.9;
    QTest::newRow("客户有多少") << u"客户有多少"_s << u"INT-CRM-READ"_s << 0.85;
    // A visit told as a plain statement, with no request to record it, still counts as a write and
    // scores 0.88 against 0.8 for the explicit request below.
    QTest::newRow("visit report") << u"张总是我的客户，明天去拜访"_s << u"INT-WRITE-FLOW"_s << 0.88;
    QTest::newRow("帮我记一条跟进") << u"帮我记一条跟进"_s << u"INT-WRITE-FLOW"_s << 0.8;
    QTest::newRow("SPIN") << u"什么是SPIN销售法"_s << u"INT-GENERAL-KNOWLEDGE"_s << 0.75;
    QTest::newRow("Hello!") << u"Hello!"_s << u"INT-CHITCHAT"_s << 0.95;
    QTest::newRow("谢谢。") << u"谢谢。"_s << u"INT-CHITCHAT"_s << 0.95;
    // A greeting must fill the whole message apart from closing punctuation. With a request behind
    // it the text is no longer chitchat, and falls to unknown at 0.5.
    QTest::newRow("greeting then a request") << u"hello 帮我查客户"_s << u"INT-UNKNOWN"_s << 0.5;
    QTest::newRow("你知道新华日报吗") << u"你知道新华日报吗"_s << u"INT-GENERAL-KNOWLEDGE"_s << 0.85;
    // A company in the same kind of question as the row above moves it from general knowledge at
    // 0.85 to the CRM entity at 0.9.
    QTest::newRow("know question with a company") << u"你知道华为科技公司吗"_s << u"INT-CRM-ENTITY"_s << 0.9;
    QTest::newRow("meeting news") << u"明天见华为，有什么新闻"_s << u"INT-HYBRID-INTEL"_s << 0.88;
    QTest::newRow("advice with 客户") << u"给出客户A的跟进建议"_s << u"INT-CRM-ANALYSIS"_s << 0.82;
    QTest::newRow("advice alone") << u"给出跟进建议"_s << u"INT-GENERAL-KNOWLEDGE"_s << 0.75;
    // Holds the advice wording of the row above too, so this fixes the order: a write beats
    // advice.
    QTest::newRow("advice and a write") << u"写跟进，给出跟进建议"_s << u"INT-WRITE-FLOW"_s << 0.8;
    QTest::newRow("leading pronoun") << u"他们最近怎么样"_s << u"INT-UNKNOWN"_s << 0.5;
    QTest::newRow("recent status") << u"华为最近怎么样"_s << u"INT-HYBRID-INTEL"_s << 0.85;
    // 搜索 as part of 统一搜索 is no search request. The row "second 搜索 counts" shows that such a hit
    // must not end the scan, since a real request can follow it.
    QTest::newRow("搜索 after 一") << u"统一搜索平台的价格，"_s << u"INT-UNKNOWN"_s << 0.5;
    QTest::newRow("搜索 news") << u"搜索华为的新闻"_s << u"INT-EXPLICIT-WEB"_s << 0.92;
    QTest::newRow("second 搜索 counts") << u"统一搜索平台，搜索华为，"_s << u"INT-EXPLICIT-WEB"_s << 0.92;
    QTest::newRow("analysis") << u"分析一下华兴的风险"_s << u"INT-CRM-ANALYSIS"_s << 0.88;
    QTest::newRow("company list") << u"新能源领域有哪些龙头公司"_s << u"INT-GENERAL-KNOWLEDGE"_s << 0.85;
    QTest::newRow("introduce") << u"介绍一下华兴机械"_s << u"INT-CRM-ENTITY"_s << 0.9;
    QTest::newRow("company name without a question") << u"华兴科技"_s << u"INT-UNKNOWN"_s << 0.5;
}

void IntentTest::classify()
{
    QFETCH(QString, text);
    QFETCH(QString, intent);
    QFETCH(double, confidence);
    const auto result = RuleIntentClassifier::classify(text);
    QCOMPARE(result.intentId, intent);
    QCOMPARE(result.confidence, confidence);
}

void IntentTest::table()
{
    // An id the table lacks, even an empty one, gets the INT-UNKNOWN entry, so callers can read
    // settings from the result without a check.
    QCOMPARE(IntentTable::lookup(u"INT-FOO").intentId, u"INT-UNKNOWN"_s);
    QCOMPARE(IntentTable::lookup(u"").intentId, u"INT-UNKNOWN"_s);
    QCOMPARE(IntentTable::lookup(u"INT-UNKNOWN").allowedTools->size(), 19);
    const auto &entity = IntentTable::lookup(u"INT-CRM-ENTITY");
    QVERIFY(entity.crmFirst && entity.webAfterCrmMiss && entity.lightweight);
    QCOMPARE(entity.firstCallToolChoice, std::optional<QString>(u"required"_s));
    QCOMPARE(entity.historyWindow, 8);
    // No list at all means no restriction, which differs from a list with few names. toolFilter()
    // relies on this when INT-CRM-READ is shown every tool.
    QVERIFY(!IntentTable::lookup(u"INT-CRM-READ").allowedTools);
    QCOMPARE(IntentTable::lookup(u"INT-CRM-ANALYSIS").observationLimit, 3000);
    QVERIFY(!IntentTable::lookup(u"INT-CHITCHAT").useRetrievalContext);

    // The pair is a lower and an upper step count. An id that is not known gets 2 to 5 instead of
    // an error.
    QCOMPARE(intentStepRange(u"INT-CRM-ANALYSIS"), std::pair(4, 7));
    QCOMPARE(intentStepRange(u"INT-FOO"), std::pair(2, 5));
    QCOMPARE(intentLabel(u"INT-HYBRID-INTEL"), u"客户动态洞察"_s);
    QCOMPARE(intentLabel(u""), u"处理请求"_s);
}

void IntentTest::webSwitch_data()
{
    QTest::addColumn<QString>("intent");
    QTest::addColumn<int>("iteration");
    QTest::addColumn<QString>("steps"); // tool:result, "!" for a failed call, "-" for none
    QTest::addColumn<bool>("enabled");

    QTest::newRow("explicit web") << u"INT-EXPLICIT-WEB"_s << 1 << u""_s << true;
    QTest::newRow("hybrid, first call") << u"INT-HYBRID-INTEL"_s << 1 << u""_s << false;
    QTest::newRow("hybrid, second call") << u"INT-HYBRID-INTEL"_s << 2 << u""_s << true;
    // The miss is already in memory, yet iteration 1 keeps the web closed. The next row has the
    // same step at iteration 2 and opens it.
    QTest::newRow("entity, first call after a miss") << u"INT-CRM-ENTITY"_s << 1 << uR"(search_clients:{"results": []})"_s << false;
    QTest::newRow("entity, empty results") << u"INT-CRM-ENTITY"_s << 2 << uR"(search_clients:{"results": []})"_s << true;
    QTest::newRow("entity, count 0") << u"INT-CRM-ENTITY"_s << 2 << uR"(list_followup_reminders:{"count": 0})"_s << true;
    // A step with neither result nor error counts as a miss, like empty results or a count of 0. A
    // failed lookup does so too, two rows down.
    QTest::newRow("entity, null result") << u"INT-CRM-ENTITY"_s << 2 << u"get_client_summary:-"_s << true;
    QTest::newRow("entity, found") << u"INT-CRM-ENTITY"_s << 2 << uR"(search_clients:{"results": [1]})"_s << false;
    QTest::newRow("entity, failed lookup") << u"INT-CRM-ENTITY"_s << 2 << u"search_clients:!"_s << true;
    // Only a CRM lookup can miss. A web_search step proves nothing about the client, so even
    // iteration 3 stays closed.
    QTest::newRow("entity, no lookup") << u"INT-CRM-ENTITY"_s << 3 << u"web_search:x"_s << false;
    QTest::newRow("general default") << u"INT-GENERAL-KNOWLEDGE"_s << 1 << u""_s << true;
    QTest::newRow("read default") << u"INT-CRM-READ"_s << 2 << u""_s << false;
}

void IntentTest::webSwitch()
{
    QFETCH(QString, intent);
    QFETCH(int, iteration);
    QFETCH(QString, steps);
    QFETCH(bool, enabled);
    auto memory = WorkingMemory::create(u"g"_s);
    if (!steps.isEmpty()) {
        WorkingMemoryStep step;
        step.iteration = 1;
        step.tool = steps.section(u':', 0, 0);
        // Takes everything after the first colon, because the JSON has colons of its own:
        // search_clients:{"results": []} gives the tool search_clients and the result {"results":
        // []}.
        const QString result = steps.section(u':', 1, -1);
        // "-" matches neither branch and leaves result and error both unset.
        if (result == u"!")
            step.error = u"失败"_s;
        else if (result != u"-")
            step.result = json::toStd(result);
        memory.steps.push_back(step);
    }
    QCOMPARE(webSearchEnabledForStep(IntentTable::lookup(intent), iteration, memory), enabled);
}

void IntentTest::toolFilter()
{
    auto tool = [](const char *name) { return Json{{"type", "function"}, {"function", {{"name", name}}}}; };
    const Json all = {tool("search_clients"), tool("mcp_crm_query"), tool("skill_x"), tool("save_memory"),
                      tool("custom_x"), tool("clarify"), tool("get_daily_brief")};
    // The list names one tool, but four others pass as well: the mcp_ and skill_ names,
    // save_memory and clarify. custom_x and get_daily_brief are dropped. The comparison below also
    // fixes that the input order is kept.
    const Json filtered = filterToolsForIntent(all, {u"search_clients"_s});
    QStringList names;
    for (const auto &definition : filtered)
        names << json::toQString(definition["function"]["name"].get<std::string>());
    QCOMPARE(names, (QStringList{u"search_clients"_s, u"mcp_crm_query"_s, u"skill_x"_s, u"save_memory"_s, u"clarify"_s}));

    // Only engine tools left: the model sees the whole list.
    const Json engineOnly = {tool("clarify"), tool("propose_write"), tool("get_daily_brief")};
    QVERIFY(toolsShownForIntent(engineOnly, IntentTable::lookup(u"INT-CRM-ENTITY")) == engineOnly);
    // Here the list comes from the table: five of the seven tools remain, so the fallback to the
    // whole list does not apply.
    QCOMPARE(toolsShownForIntent(all, IntentTable::lookup(u"INT-CRM-ENTITY")).size(), std::size_t(5));
    QVERIFY(toolsShownForIntent(all, IntentTable::lookup(u"INT-CRM-READ")) == all);
}
