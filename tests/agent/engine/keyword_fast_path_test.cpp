/*
 * Checks the routes that are found from the words of a message alone. Three matchers each turn
 * text into a tool name with JSON arguments, or into nothing, and the matcher column of a row
 * picks which one runs. The other tests cover the date arguments of reports under different time
 * zones, the helpers that cut a search term out of a sentence, and the reading of an intent answer
 * that should hold a JSON object. Many rows come in pairs, one that routes and a near miss that
 * must not, so read neighbours together before changing a rule.
 */
#include "engine_tests.h"

#include "app/agent/engine/routing/intent_answer.h"
#include "app/agent/engine/routing/keyword_fast_path.h"

#include <QTest>

#include <ctime>

using namespace corvana;
using namespace Qt::StringLiterals;

void KeywordFastPathTest::matchers_data()
{
    QTest::addColumn<QString>("matcher");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tool"); // empty: no route
    QTest::addColumn<QString>("args");

    // A row that gives only a tool also asserts that the arguments are an empty object. With an
    // empty tool the arguments are not looked at.
    auto row = [](const char *name, const char *matcher, const QString &text, const char *tool, const char *args = "{}") {
        QTest::newRow(name) << QString::fromLatin1(matcher) << text << QString::fromUtf8(tool) << QString::fromUtf8(args);
    };
    // The composer's six chips, and the quick-command table.
    row("chip 客户列表", "quick", u"客户列表"_s, "list_clients");
    row("chip 查待跟进", "quick", u"查待跟进"_s, "list_followup_reminders");
    // The matchers may disagree on the same text: the keyword matcher sends 待确认有几条 to
    // list_pending, as "pending count" below shows.
    row("chip 待确认有几条", "quick", u"待确认有几条"_s, "list_pending_items");
    row("chip 今日简报", "quick", u"今日简报"_s, "get_daily_brief");
    row("chip 销售漏斗", "quick", u"销售漏斗"_s, "get_sales_funnel");
    row("chip 今日行动", "quick", u"今日行动"_s, "list_today_actions");
    row("quick 最近跟进", "quick", u"最近跟进"_s, "get_followups");
    row("quick 本月业绩", "quick", u"看下本月业绩"_s, "get_sales_stats");
    // No quick route here, while the keyword matcher answers the same word with help.
    row("quick 帮助", "quick", u"帮助"_s, "");

    // The industry goes into its own field and query stays present but empty. The keyword
    // matcher's row for 制造业的客户 expects the industry field alone.
    row("fallback industry", "fallback", u"查一下制造业的客户"_s, "search_clients", R"({"query":"","industry":"制造业"})");
    row("fallback quoted", "fallback", u"查客户「示例机械」"_s, "search_clients", R"({"query":"示例机械"})");
    row("fallback detail suffix", "fallback", u"搜索客户 示例机械的详细资料"_s, "search_clients", R"({"query":"示例机械"})");
    // A search without a name still routes, with an empty query, rather than giving no route.
    row("fallback no name", "fallback", u"查客户"_s, "search_clients", R"({"query":""})");
    row("fallback follow-ups", "fallback", u"跟进情况"_s, "get_followups");
    row("fallback greeting", "fallback", u"你好"_s, "");

    // The run layer's rules.
    row("client list", "keyword", u"客户列表"_s, "list_clients");
    row("pending count", "keyword", u"待确认有几条"_s, "list_pending");
    row("pending list", "keyword", u"列出今天的待确认有哪些"_s, "list_pending_items");
    row("reminders", "keyword", u"查待跟进"_s, "list_followup_reminders");
    row("daily brief", "keyword", u"今日简报"_s, "get_daily_brief");
    row("brief with analysis", "keyword", u"今日简报分析一下"_s, "");
    // 日报 is found inside 日报社 here, so the bare substring must not be enough for a brief or a
    // report.
    row("newspaper office", "keyword", u"去日报社怎么走"_s, "");
    row("war report by 战报", "keyword", u"生成今日战报"_s, "generate_war_report", R"({"period":"daily"})");
    row("周报 after a verb", "keyword", u"帮我写周报"_s, "generate_war_report", R"({"period":"weekly"})");
    // The clock in matchers() stands at Wednesday 2025-03-12. That week's Monday is 03-10, so last
    // week is named by its Monday, 2025-03-03. The next rows give last month as 2025-02, without a
    // day, and yesterday as 2025-03-11.
    row("last week's report", "keyword", u"上周的周报"_s, "generate_war_report", R"({"period":"weekly","date":"2025-03-03"})");
    row("last month's report", "keyword", u"上个月月报"_s, "generate_war_report", R"({"period":"monthly","date":"2025-02"})");
    row("yesterday's report", "keyword", u"昨天的日报"_s, "generate_war_report", R"({"period":"daily","date":"2025-03-11"})");
    row("what can you do", "keyword", u"你能做什么"_s, "help");
    row("help", "keyword", u"帮助"_s, "help");
    row("general question", "keyword", u"你知道示例机械吗"_s, "");
    row("follow-up note", "keyword", u"帮我给示例机械记一条跟进：明天报价"_s, "draft_followup",
        R"({"client_name":"示例机械","summary":"明天报价"})");
    // With no text for the note the draft is still made, and the summary carries a fixed
    // placeholder. A missing client name is different: in the next row 客户 is a general word, not a
    // name, and nothing is routed.
    row("follow-up note without text", "keyword", u"帮我给「示例机械」记跟进"_s, "draft_followup",
        R"({"client_name":"示例机械","summary":"待补充跟进内容"})");
    row("note for 客户", "keyword", u"给客户记跟进"_s, "");
    row("navigate", "keyword", u"打开识别列表"_s, "navigate_to", R"({"target":"pending"})");
    row("no navigation to a record", "keyword", u"去记一条跟进"_s, "");
    row("client summary", "keyword", u"示例机械最近跟进"_s, "get_client_summary", R"({"client_name":"示例机械"})");
    row("detail request", "keyword", u"示例机械的详细信息怎么样"_s, "");
    // 195 filler characters and the four of 客户列表 make 199, which still routes. One more makes 200
    // and the same phrase is ignored, so the limit itself is already too long.
    row("199 characters", "keyword", QString(195, u'x') + u"客户列表"_s, "list_clients");
    row("200 characters", "keyword", QString(196, u'x') + u"客户列表"_s, "");
    row("three names", "keyword", u"列出甲公司、乙公司、丙公司这些客户"_s, "");
    // A refusal is a route too: cannot_do carries a reason code and the message text, and both are
    // compared exactly.
    row("bulk export", "keyword", u"导出全部客户"_s, "cannot_do",
        R"({"reason_code":"bulk_export","message":"全量导出属于 L2 能力，当前版本请在列表页使用导出功能。"})");
    row("bulk delete", "keyword", u"删掉所有客户"_s, "cannot_do",
        R"({"reason_code":"bulk_delete","message":"批量删除需在页面中手动操作并二次确认。"})");
    row("messaging", "keyword", u"发微信给张总"_s, "cannot_do",
        R"({"reason_code":"external_messaging","message":"Agent 不会代发微信/邮件/短信，请在对应 App 中操作。"})");
    row("document word", "keyword", u"查一下word"_s, "");
    row("document Word is case-sensitive", "keyword", u"查一下Word"_s, "search_clients", R"({"keyword":"Word"})");
    row("client count", "keyword", u"客户有多少"_s, "count_clients");
    row("funnel this week", "keyword", u"本周销售漏斗"_s, "get_sales_funnel", R"({"period":"week"})");
    row("funnel quarter", "keyword", u"季度阶段分布"_s, "get_sales_funnel", R"({"period":"quarter"})");
    row("funnel analysis", "keyword", u"漏斗分析"_s, "");
    row("archive to a client", "keyword", u"把这条识别归档到华兴机械"_s, "draft_archive_pending",
        R"({"client_name":"华兴机械"})");
    // Unlike a follow-up note, an archive draft without a client name still routes, with the name
    // left out of the arguments.
    row("archive without a name", "keyword", u"归档这条识别"_s, "draft_archive_pending");
    row("pending context", "keyword", u"这条识别是什么"_s, "get_pending_context");
    row("create request", "keyword", u"添加联系人"_s, "");
    row("follow-up list", "keyword", u"查看跟进记录"_s, "list_followups");
    row("follow-up summary", "keyword", u"总结一下跟进记录"_s, "");
    row("contact search", "keyword", u"查找联系人 王总"_s, "search_contacts", R"({"keyword":"王总"})");
    row("expiring contracts", "keyword", u"即将到期的合同"_s, "list_contracts", R"({"expiring_only":true})");
    row("contracts", "keyword", u"合同列表"_s, "list_contracts");
    row("projects", "keyword", u"查看商机"_s, "get_client_projects");
    row("industry", "keyword", u"制造业的客户"_s, "search_clients", R"({"industry":"制造业"})");
    row("search keyword", "keyword", u"查一下华兴机械"_s, "search_clients", R"({"keyword":"华兴机械"})");
    row("quoted keyword", "keyword", u"查「华兴机械」"_s, "search_clients", R"({"keyword":"华兴机械"})");
    row("web question", "keyword", u"查一下华兴机械的新闻"_s, "");
    row("correction", "keyword", u"帮我查一下华兴的电话填错了"_s, "");
    // A lone carriage return separates the lines, with no line feed. Each line would be a request
    // of its own, and a message with several must not be answered by the first match.
    row("CR-only numbered lines", "keyword", u"1. 客户列表\r2. 销售漏斗"_s, "");
    row("two requests", "keyword", u"客户列表；销售漏斗"_s, "");
    // A full-width space ends the word 客户 just as a plain one would. In the next row 吧 follows
    // directly and there is no route.
    row("U+3000 after 客户", "keyword", u"列出客户\u3000吧"_s, "list_clients");
    row("a word after 客户", "keyword", u"列出客户吧"_s, "");
    row("trailing line feed", "keyword", u"列出客户\n"_s, "list_clients");
    row("blank", "keyword", u" \u3000 "_s, "");
}

void KeywordFastPathTest::matchers()
{
    QFETCH(QString, matcher);
    QFETCH(QString, text);
    QFETCH(QString, tool);
    QFETCH(QString, args);

    // Brings the three route results into one form, so the checks below are the same for each
    // matcher.
    std::optional<std::pair<QString, Json>> got;
    if (matcher == u"quick") {
        if (const auto route = matchQuickCommandPhrase(text))
            got = std::pair(route->tool, route->args);
    } else if (matcher == u"fallback") {
        if (const auto route = matchKeywordFallback(text))
            got = std::pair(route->tool, route->args);
    } else {
        // A Wednesday, local time.
        if (const auto route = matchFastPathKeyword(text, QDateTime(QDate(2025, 3, 12), QTime(10, 0))))
            got = std::pair(route->tool, route->args);
    }
    if (tool.isEmpty()) {
        // The message shows the route that was found. The condition keeps got from being read when
        // it is empty, which is the passing case.
        QVERIFY2(!got, got ? qPrintable(got->first + u' ' + json::dump(got->second)) : "");
        return;
    }
    QVERIFY(got);
    QCOMPARE(got->first, tool);
    // The expected text is parsed and dumped again, so its spacing does not matter, only its
    // content.
    QCOMPARE(json::dump(got->second), json::dump(*json::parse(args)));
}

void KeywordFastPathTest::reportDatesFollowTheDeviceZone()
{
    // A null array means TZ was not set at all, which is not the same as set to an empty value.
    // The end of the test chooses between unsetting and writing back on that basis.
    const QByteArray saved = qgetenv("TZ");
    // 2025-03-01 02:00 UTC: already March in UTC+8, still February in UTC-8.
    const QDateTime instant(QDate(2025, 3, 1), QTime(2, 0), Qt::UTC);
    // Shanghai reads the instant as 1 March 10:00, so last month is February and yesterday the
    // 28th. The sign in Etc/GMT+8 is reversed and means UTC-8: there it is 28 February 18:00, so
    // last month is January and yesterday the 27th.
    const struct
    {
        const char *zone;
        const char *lastMonth;
        const char *yesterday;
    } zones[] = {{"Asia/Shanghai", "2025-02", "2025-02-28"}, {"Etc/GMT+8", "2025-01", "2025-02-27"}};
    for (const auto &zone : zones) {
        qputenv("TZ", zone.zone);
        // Changing the variable is not enough: tzset() makes the C library read TZ again before
        // local dates are worked out.
        tzset();
        const auto monthly = matchFastPathKeyword(u"上个月月报"_s, instant);
        QVERIFY(monthly);
        QCOMPARE(json::textOf(monthly->args["date"]), QString::fromLatin1(zone.lastMonth));
        const auto daily = matchFastPathKeyword(u"昨天的日报"_s, instant);
        QVERIFY(daily);
        QCOMPARE(json::textOf(daily->args["date"]), QString::fromLatin1(zone.yesterday));
    }
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

void KeywordFastPathTest::helpers()
{
    // Marks and spaces go from both ends, but the curly quotes “” are not among them and stay in
    // the result.
    QCOMPARE(trimMarks(u"「 “示例”：!?"_s), u"“示例”"_s);
    QCOMPARE(trimMarks(u"，。"_s), QString());
    // The request words, the word 客户, the detail suffix, the particle and the question mark all
    // have to go for the bare name to remain. If nothing remains, as with 查客户情况, the result is
    // nullopt and not an empty string.
    QCOMPARE(extractSearchQuery(u"帮我查一下客户 华兴机械的详细信息吗？"_s), std::optional<QString>(u"华兴机械"_s));
    QCOMPARE(extractSearchQuery(u"找华兴机械的资料情况"_s), std::optional<QString>(u"华兴机械"_s));
    QCOMPARE(extractSearchQuery(u"查客户情况"_s), std::nullopt);
    QCOMPARE(extractSearchQuery(u"查一下"_s), std::nullopt);
    QCOMPARE(extractSearchQuery(u"查 ' 华兴 ' 吧"_s), std::optional<QString>(u"华兴"_s));
    QCOMPARE(fastPathIndustries().size(), 9);
    QCOMPARE(fastPathIndustries().front(), u"制造业"_s);
}

void KeywordFastPathTest::intentAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("parsed"); // empty: none

    QTest::newRow("code fence") << u"```json\n{\"intent\":\"client_list\",\"confidence\":0.9,\"extract\":{}}\n```"_s
                                << uR"({"intent":"client_list","confidence":0.9,"extract":{}})"_s;
    QTest::newRow("confidence as text") << uR"({"intent":"search_clients","confidence":"0.8","extract":{"query":"示例"}})"_s
                                        << uR"({"intent":"search_clients","confidence":0.8,"extract":{"query":"示例"}})"_s;
    // A field of the wrong type or a missing one does not reject the answer: intent becomes null,
    // confidence 0.0 and extract an empty object.
    QTest::newRow("intent of another type") << uR"({"intent":5})"_s << uR"({"intent":null,"confidence":0.0,"extract":{}})"_s;
    QTest::newRow("unparsable confidence") << uR"({"intent":"complex","confidence":"high","extract":[1]})"_s
                                           << uR"({"intent":"complex","confidence":0.0,"extract":{}})"_s;
    // Both braces are there but in the wrong order, so no object can lie between them.
    QTest::newRow("braces reversed") << u"}{"_s << QString();
    QTest::newRow("no object") << u"complex"_s << QString();
    QTest::newRow("not JSON") << u"{intent: complex}"_s << QString();
}

void KeywordFastPathTest::intentAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, parsed);
    const auto result = parseIntentAnswer(answer);
    // Must come first: it returns on a mismatch, so below a result always has expected text to
    // parse.
    QCOMPARE(result.has_value(), !parsed.isEmpty());
    if (result)
        QCOMPARE(json::dump(*result), json::dump(*json::parse(parsed)));
}
