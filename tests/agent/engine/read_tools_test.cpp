/*
 * Seeds a small client database and checks the exact replies of the tools that read it, together
 * with the helpers that parse numbers, word due times and look up a client. A test adds clients,
 * follow-ups, actions or contracts through the fixture, calls a tool by name and compares the
 * reply, so the Chinese wording, the punctuation and the order of JSON keys are part of what is
 * checked. Methods ending in _data supply the rows for the test of the same name. The tests share
 * the fixture in m_fx and a clock held at noon, both set up before a test or row runs. Several
 * tests ask a tool first on the empty database and seed afterwards, so the order of calls inside a
 * test matters.
 */
#include "tool_executor_test.h"

#include "engine_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"

#include <QTest>

namespace corvana::test {

namespace {

// Mid-day, so "3 hours ago" and "tomorrow" stay on their own dates.
const DateTime noon = DateTime::local(2024, 6, 12, 12);

// A reply without "data", such as the error form with "message", reads as empty text, so it fails
// a comparison with the expected wording.
QString dataOf(const Json &reply)
{
    return QString::fromStdString(reply.value("data", std::string()));
}

// For tools that wrap their text as {"status":"success","data":...}. Tools that answer with bare
// text, such as search_clients or list_today_actions, are read through runTool instead.
QString envelopeText(const QString &tool, const Json &args = Json::object())
{
    return dataOf(runToolJson(tool, args));
}

// Skipping empty parts keeps the newline at the end of a list reply from counting as a line:
// "a\nb\n" gives two. The line counts in the tests below, written as header plus entries, rely on
// this.
QStringList linesOf(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Clients made without a date share one creation time, 1 May, so a test that checks newest-first
// order has to pass its own dates. The default also lies well before the fixed day, so such
// clients do not count as new today.
ClientSeed client(const QString &id, const QString &name, const std::optional<QString> &industry = {},
                  const DateTime &created = DateTime::local(2024, 5, 1, 9))
{
    // City, level, stage, phone and project are left as the seed has them. An untouched stage
    // shows up in the replies as 初接触.
    ClientSeed seed{id, name, industry};
    seed.createdAt = created;
    return seed;
}

} // namespace

void ReadToolsTest::init()
{
    // Qt Test calls this before each data row as well as before each plain test, so rows can reuse
    // ids such as c1 without meeting the clients of the row before.
    m_fx = std::make_unique<SyncFixture>();
    // Overdue times, reminder windows and the counts for today or this week are measured from the
    // current time. With a running clock the literal replies would stop matching.
    fixClock(noon);
}

void ReadToolsTest::cleanup()
{
    // Qt Test also gets here when a failed QCOMPARE has left the test early, so the fixture is
    // gone before the next init builds another.
    m_fx.reset();
}

void ReadToolsTest::toIntArg_data()
{
    // Values are held as JSON text, so one column can carry a number, a string, a boolean or null.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("integer") << QByteArray("5") << 5;
    // The fraction is cut off, not rounded: 3.9 gives 3 where rounding would give 4. The next row
    // shows that the cut goes toward zero, as flooring -3.9 would give -4.
    QTest::newRow("decimal truncated") << QByteArray("3.9") << 3;
    QTest::newRow("negative toward zero") << QByteArray("-3.9") << -3;
    QTest::newRow("text decimal") << QByteArray(R"("12.9")") << 12;
    QTest::newRow("text integer") << QByteArray(R"(" 3 ")") << 3;
    QTest::newRow("text of no number") << QByteArray(R"("abc")") << 7;
    // A boolean is not read as 1 or 0; like null, it takes the fallback.
    QTest::newRow("boolean") << QByteArray("true") << 7;
    QTest::newRow("null") << QByteArray("null") << 7;
    // The range has to be checked before the value is narrowed, because converting a double that
    // does not fit into an int is undefined behaviour in C++. The text 99999999999 in the next row
    // is above 2147483647 and gets the fallback too.
    QTest::newRow("too large a number") << QByteArray("1e30") << 7;
    QTest::newRow("too large a text") << QByteArray(R"("99999999999")") << 7;
}

void ReadToolsTest::toIntArg()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    // 7 is the fallback, and no row holds 7 as its value, so a result of 7 shows that the input
    // was turned down.
    QCOMPARE(corvana::toIntArg(*json::parse(value), 7), expected);
}

void ReadToolsTest::actionDueText_data()
{
    // Seconds from now to the due time; a negative offset means the action is overdue.
    QTest::addColumn<qint64>("offsetSeconds");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("59 minutes ago") << qint64(-59 * 60) << QByteArray("逾期 59 分钟");
    // Units are whole and cut down: 5400 seconds is 1 hour, and 60 hours in the next row is 2
    // days, not 3.
    QTest::newRow("90 minutes ago") << qint64(-90 * 60) << QByteArray("逾期 1 小时");
    QTest::newRow("two and a half days ago") << qint64(-60 * 3600) << QByteArray("逾期 2 天");
    // Due at this very moment still counts as ahead, with 0 minutes left, and not as overdue.
    QTest::newRow("now") << qint64(0) << QByteArray("0 分钟后到期");
    // 86340 seconds is one minute short of a day, so the text stays in hours. The switch to days
    // comes at exactly 24 hours, as the next row shows.
    QTest::newRow("23:59 ahead") << qint64(23 * 3600 + 59 * 60) << QByteArray("23 小时后到期");
    QTest::newRow("24 hours ahead") << qint64(24 * 3600) << QByteArray("1 天后到期");
    QTest::newRow("25 hours ahead") << qint64(25 * 3600) << QByteArray("1 天后到期");
}

void ReadToolsTest::actionDueText()
{
    QFETCH(qint64, offsetSeconds);
    QFETCH(QByteArray, text);
    // The current time is passed in as the second argument, so the wording depends on the two
    // times given here.
    QCOMPARE(corvana::actionDueText(noon.addSeconds(offsetSeconds), noon), QString::fromUtf8(text));
}

void ReadToolsTest::findLocalClient_data()
{
    // The position in this list becomes the id, starting at id0, which is what the "by id" row
    // relies on.
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("found"); // a name, empty for none
    QTest::newRow("the key holds the name") << QByteArrayList{"华兴", "远航"} << QByteArray("华兴机械") << QByteArray("华兴");
    QTest::newRow("the name holds the key") << QByteArrayList{"华兴机械", "远航"} << QByteArray("华兴") << QByteArray("华兴机械");
    // With two candidates the lookup returns nothing instead of picking one, so a tool cannot
    // answer about the wrong client.
    QTest::newRow("two names hold the key") << QByteArrayList{"华兴机械", "华兴电子"} << QByteArray("华兴") << QByteArray("");
    // Both names contain the key, which would be ambiguous by the row above. The exact match has
    // to be settled before the partial ones are counted.
    QTest::newRow("exact name beats the others") << QByteArrayList{"华兴机械", "华兴"} << QByteArray("华兴") << QByteArray("华兴");
    // An empty string is contained in every string, so without a guard the unnamed client would
    // match this key as well and compete with the right one.
    QTest::newRow("an empty name is no match") << QByteArrayList{"", "华兴"} << QByteArray("华兴机械") << QByteArray("华兴");
    // A blank name held by every key with spaces, a blank key held by every name: neither is a match.
    QTest::newRow("a blank name is no match") << QByteArrayList{" ", "华兴"} << QByteArray("华兴 机械") << QByteArray("华兴");
    // The stored name has a space in it, so a plain containment test on the untrimmed key would
    // find it.
    QTest::newRow("a blank key finds nothing") << QByteArrayList{"华 兴"} << QByteArray(" ") << QByteArray("");
    QTest::newRow("an empty key finds nothing") << QByteArrayList{"华兴"} << QByteArray("") << QByteArray("");
    QTest::newRow("by id") << QByteArrayList{"华兴", "远航"} << QByteArray("id1") << QByteArray("远航");
    QTest::newRow("case counts") << QByteArrayList{"ABC"} << QByteArray("abc") << QByteArray("");
    QTest::newRow("no client") << QByteArrayList{} << QByteArray("华兴") << QByteArray("");
}

void ReadToolsTest::findLocalClient()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, found);
    QFETCH(QByteArrayList, names);
    for (int i = 0; i < names.size(); ++i)
        addClient(*m_fx, client(QStringLiteral("id%1").arg(i), QString::fromUtf8(names[i])));
    const auto row = runTaskValue(LocalToolExecutor::instance().findLocalClient(QString::fromUtf8(key)));
    QCOMPARE(row ? row->get(LocalClientsTable::name) : QString(), QString::fromUtf8(found));
    // The name alone cannot tell a missing row from a found client whose name is empty, since both
    // compare as an empty string. This check separates the two.
    QCOMPARE(bool(row), !found.isEmpty());
}

void ReadToolsTest::searchClients_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("reply");
    // A query of blanks counts as no query, so the reply speaks of having no clients and not of a
    // name that was not found.
    QTest::newRow("blank query, no clients")
        << false << QByteArray(R"({"query":"   "})") << QByteArray("您当前还没有客户记录。可以通过截图识别或手动添加客户。");
    // A single match by name gets its own ending, which repeats the client's name in suggested
    // follow-up phrases.
    QTest::newRow("one match")
        << true << QByteArray(R"({"query":"华"})") << QByteArray("找到 1 家客户：华兴机械（制造业）。可以说「华兴机械概况」或「查一下详细情况」。");
    QTest::newRow("no match") << true << QByteArray(R"({"query":"不存在"})")
                              << QByteArray("未找到名称包含「不存在」的客户。可以说全称再试，或先截图识别建档。");
    // A client without an industry is listed by its bare name, with no empty brackets after it.
    QTest::newRow("several, newest first")
        << true << QByteArray(R"({"query":"科技"})") << QByteArray("找到 2 家客户：远航科技（软件）、蓝海科技。告诉我全称或点选一家可看概况。");
    // The total is taken before the limit: 4 clients are reported and 2 are named.
    QTest::newRow("limit as text") << true << QByteArray(R"({"limit":"2"})")
                                   << QByteArray("共有 4 家客户：远航科技（软件）、蓝海科技。告诉我全称或点选一家可看概况。");
    QTest::newRow("limit of no number uses 10")
        << true << QByteArray(R"({"limit":"x"})")
        << QByteArray("共有 4 家客户：远航科技（软件）、蓝海科技、华兴机械（制造业）、丰泽 100%_ 商贸。告诉我全称或点选一家可看概况。");
    // Both characters are wildcards in an SQL LIKE pattern. Read that way, "%_" would match all
    // four seeded names instead of the one that contains it.
    QTest::newRow("percent and underscore are literal")
        << true << QByteArray(R"({"query":"%_"})") << QByteArray("找到 1 家客户：丰泽 100%_ 商贸。可以说「丰泽 100%_ 商贸概况」或「查一下详细情况」。");
    // The comma separates alternatives, so a client in either city passes, and the level must
    // match as well. Without a query, one hit still gets the list wording, unlike the single match
    // by name above.
    QTest::newRow("city and level filters")
        << true << QByteArray(R"({"city":"苏州,杭州","level":"A"})") << QByteArray("共有 1 家客户：华兴机械（制造业）。告诉我全称或点选一家可看概况。");
    // Part of the stored industry is enough: 制造 finds 制造业.
    QTest::newRow("industry")
        << true << QByteArray(R"({"industry":"制造"})") << QByteArray("「制造」行业的 客户共 1 家：华兴机械（制造业）。告诉我全称或点选一家可看概况。");
    QTest::newRow("industry without match")
        << true << QByteArray(R"({"industry":"能源"})") << QByteArray("没有找到「能源」行业的 客户。可调整行业筛选或先截图识别建档。");
}

void ReadToolsTest::searchClients()
{
    QFETCH(bool, seeded);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, reply);
    if (seeded) {
        // Creation dates run from 1 to 4 May for c0 to c3, so newest first means c3, c2, c1, c0,
        // the order the expected lists follow.
        ClientSeed hx = client(QStringLiteral("c1"), QStringLiteral("华兴机械"), QStringLiteral("制造业"),
                               DateTime::local(2024, 5, 2));
        hx.city = QStringLiteral("苏州");
        hx.level = QStringLiteral("A");
        addClient(*m_fx, client(QStringLiteral("c0"), QStringLiteral("丰泽 100%_ 商贸"), {}, DateTime::local(2024, 5, 1)));
        addClient(*m_fx, hx);
        addClient(*m_fx, client(QStringLiteral("c2"), QStringLiteral("蓝海科技"), {}, DateTime::local(2024, 5, 3)));
        addClient(*m_fx, client(QStringLiteral("c3"), QStringLiteral("远航科技"), QStringLiteral("软件"), DateTime::local(2024, 5, 4)));
    }
    QCOMPARE(runTool(QStringLiteral("search_clients"), *json::parse(args)), QString::fromUtf8(reply));
}

void ReadToolsTest::industryFilterReachesOlderClients()
{
    // The matching client is the oldest of thirteen: a filter after a short
    // read of the newest rows would never see it.
    addClient(*m_fx, client(QStringLiteral("old"), QStringLiteral("老厂"), QStringLiteral("机械制造"), DateTime::local(2024, 1, 1)));
    for (int i = 0; i < 12; ++i)
        addClient(*m_fx, client(QStringLiteral("n%1").arg(i), QStringLiteral("新客户%1").arg(i), QStringLiteral("零售"),
                                DateTime::local(2024, 3, 1 + i)));
    QCOMPARE(runTool(QStringLiteral("search_clients"), {{"industry", "制造"}, {"limit", 2}}),
             QStringLiteral("「制造」行业的 客户共 1 家：老厂（机械制造）。告诉我全称或点选一家可看概况。"));
    // Clamped: a limit far beyond 50 does not read every row.
    const QString many = runTool(QStringLiteral("search_clients"), {{"limit", 500}});
    QVERIFY(many.startsWith(QStringLiteral("共有 13 家客户：")));
    // Thirteen names are joined by twelve separators, so none was dropped, although the default
    // limit of 10 would have cut three.
    QCOMPARE(many.count(QStringLiteral("、")), 12);
}

void ReadToolsTest::listAndDetail()
{
    QCOMPARE(runTool(QStringLiteral("list_clients")), QStringLiteral("您当前还没有客户记录。可以通过截图识别或手动添加客户。"));
    ClientSeed hx = client(QStringLiteral("c1"), QStringLiteral("华兴机械"), QStringLiteral("制造业"));
    hx.phone = QStringLiteral("0512-1");
    addClient(*m_fx, hx);
    addClient(*m_fx, client(QStringLiteral("c2"), QStringLiteral("远航"), QStringLiteral("软件"), DateTime::local(2024, 6, 1)));
    addContact(*m_fx, QStringLiteral("k1"), QStringLiteral("王经理"), QStringLiteral("138"), QStringLiteral("华兴机械"),
               QStringLiteral("c1"));
    // The second client was created on 1 June, a month after the first, and therefore comes first.
    QCOMPARE(runTool(QStringLiteral("list_clients")), QStringLiteral("共有 2 家客户：远航、华兴机械。"));

    const Json detail = runToolJson(QStringLiteral("get_client_detail"), {{"client_id", "c1"}});
    // Both sides are dumped to JSON text, so the type counts too: the string "1" keeps its quotes
    // and differs from the number 1.
    QCOMPARE(json::dump(detail["client"]["name"]), json::dump(Json("华兴机械")));
    QCOMPARE(json::dump(detail["client"]["phone"]), json::dump(Json("0512-1")));
    QCOMPARE(json::dump(detail["client"]["contacts_brief"][0]["name"]), json::dump(Json("王经理")));
    QVERIFY(detail["client"].contains("custom_fields"));
    QVERIFY(detail["client"]["owner_id"].is_null());
    // The id is compared as given, without trimming, and the error echoes it back with its space.
    // A missing client_id is treated as an empty one, as the next check shows.
    QCOMPARE(runTool(QStringLiteral("get_client_detail"), {{"client_id", " c1"}}),
             QStringLiteral(R"({"error":"client not found","client_id":" c1"})"));
    QCOMPARE(runTool(QStringLiteral("get_client_detail")), QStringLiteral(R"({"error":"client not found","client_id":""})"));
}

void ReadToolsTest::summaryAndProjects_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("reply");
    // The key is longer than the stored name 华兴机械 and still finds it, because a name contained in
    // the key counts as a match.
    QTest::newRow("summary by a longer name")
        << QByteArray("get_client_summary") << QByteArray(R"({"client_name":"华兴机械有限公司"})")
        << QByteArray(R"({"status":"success","data":"「华兴机械」概况：\n阶段 需求确认 · 制造业 · 苏州\n共 2 条跟进。\n最近动态：二次报价\n完整跟进可说「查看跟进记录」。\n"})");
    // Missing fields are written out as unknown, while the line for the latest activity is left
    // out altogether when there are no follow-ups.
    QTest::newRow("summary without follow-ups")
        << QByteArray("get_client_summary") << QByteArray(R"({"keyword":"远航"})")
        << QByteArray(R"({"status":"success","data":"「远航」概况：\n阶段 初接触 · 未知行业 · 未知城市\n共 0 条跟进。\n完整跟进可说「查看跟进记录」。\n"})");
    // A null client_name is passed over, so client_id decides, and the reply is about c2 although
    // name points to another client.
    QTest::newRow("first key present wins")
        << QByteArray("get_client_summary") << QByteArray(R"({"client_name":null,"client_id":"c2","name":"华兴机械"})")
        << QByteArray(R"({"status":"success","data":"「远航」概况：\n阶段 初接触 · 未知行业 · 未知城市\n共 0 条跟进。\n完整跟进可说「查看跟进记录」。\n"})");
    // Blanks count as no key at all, which gives a different error from a key that matches no
    // client.
    QTest::newRow("missing key") << QByteArray("get_client_summary") << QByteArray(R"({"client_name":"  "})")
                                 << QByteArray(R"({"status":"error","message":"缺少客户名或 client_id"})");
    QTest::newRow("unknown client") << QByteArray("get_client_projects") << QByteArray(R"({"name":"没有这家"})")
                                    << QByteArray(R"({"status":"error","message":"未找到客户「没有这家」"})");
    // The deal shown comes from the project id on the client's own row, and its stage is the
    // client's stage. The client in the next row has no project id and so has no deal.
    QTest::newRow("default deal") << QByteArray("get_client_projects") << QByteArray(R"({"client_name":"华兴机械"})")
                                  << QByteArray(R"({"status":"success","data":"「华兴机械」商机（1 个）：默认商机 · 阶段 需求确认。"})");
    QTest::newRow("no default deal") << QByteArray("get_client_projects") << QByteArray(R"({"client_id":"c2"})")
                                     << QByteArray(R"({"status":"success","data":"「远航」暂无商机记录。"})");
}

void ReadToolsTest::summaryAndProjects()
{
    QFETCH(QByteArray, tool);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, reply);
    ClientSeed hx = client(QStringLiteral("c1"), QStringLiteral("华兴机械"), QStringLiteral("制造业"));
    hx.city = QStringLiteral("苏州");
    // Stored stages are codes; the replies show this one as 需求确认.
    hx.stage = QStringLiteral("qualifying");
    hx.projectId = QStringLiteral("p1");
    addClient(*m_fx, hx);
    addClient(*m_fx, client(QStringLiteral("c2"), QStringLiteral("远航")));
    // Inserted newest first: "latest" goes by created_at, not by table order.
    addFollowup(*m_fx, {QStringLiteral("f2"), QStringLiteral("c1"), QStringLiteral("二次报价"), DateTime::local(2024, 6, 2)});
    addFollowup(*m_fx, {QStringLiteral("f1"), QStringLiteral("c1"), QStringLiteral("初次拜访"), DateTime::local(2024, 6, 1)});
    QCOMPARE(runTool(QString::fromUtf8(tool), *json::parse(args)), QString::fromUtf8(reply));
}

void ReadToolsTest::countsAndFunnel()
{
    QCOMPARE(envelopeText(QStringLiteral("count_clients")), QStringLiteral("您当前共有 0 个客户。"));
    QCOMPARE(envelopeText(QStringLiteral("get_sales_funnel")), QStringLiteral("当前漏斗无数据（0 个客户）。"));

    ClientSeed won = client(QStringLiteral("c1"), QStringLiteral("甲"), QStringLiteral("制造业"));
    won.stage = QStringLiteral("won");
    won.city = QStringLiteral("苏州");
    addClient(*m_fx, won);
    addClient(*m_fx, client(QStringLiteral("c2"), QStringLiteral("乙"), QStringLiteral("制造业")));
    addClient(*m_fx, client(QStringLiteral("c3"), QStringLiteral("丙")));
    // The total includes the won client, so the shares are 2 of 3 = 66.7% and 1 of 3 = 33.3%.
    // Stages without clients keep their line at 0.
    QCOMPARE(envelopeText(QStringLiteral("get_sales_funnel")),
             QStringLiteral("销售漏斗（共 3 个进行中）：\n· 初接触: 2 (66.7%)\n· 需求确认: 0 (0.0%)\n· 方案报价: 0 (0.0%)\n"
                            "· 谈判中: 0 (0.0%)\n· 已成交: 1 (33.3%)\n· 已流失: 0 (0.0%)\n"));
    // Clients with no industry or city form groups of their own, 未分类 and 未知, and larger groups
    // come first.
    QCOMPARE(envelopeText(QStringLiteral("count_clients")),
             QStringLiteral("您当前共有 3 个客户。行业分布（前5）：制造业 2、未分类 1。\n城市分布（前5）：未知 2、苏州 1。\n"));

    // Only five groups are named.
    for (int i = 0; i < 6; ++i)
        addClient(*m_fx, client(QStringLiteral("x%1").arg(i), QStringLiteral("行业%1").arg(i), QStringLiteral("行业%1").arg(i)));
    // Six more clients with an industry each make 9 clients in 8 industry groups.
    const QString text = envelopeText(QStringLiteral("count_clients"));
    QVERIFY(text.startsWith(QStringLiteral("您当前共有 9 个客户。行业分布（前5）：制造业 2、")));
    // Five names take four separators. The count looks at the first line alone, because the city
    // line that follows has separators too.
    QCOMPARE(linesOf(text).front().count(QStringLiteral("、")), 4);
}

void ReadToolsTest::salesStats()
{
    for (int i = 0; i < 3; ++i) {
        ClientSeed c = client(QStringLiteral("c%1").arg(i), QStringLiteral("客户%1").arg(i));
        // The first client has no level and is counted under "unknown" in the reply.
        c.level = i == 0 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("A"));
        // Counted back from 12 June, the dates are 12 June, 23 May and 3 May.
        c.createdAt = noon.addSeconds(-qint64(i) * 20 * 86400); // today, 20 and 40 days ago
        addClient(*m_fx, c);
    }
    addFollowup(*m_fx, {QStringLiteral("f1"), QStringLiteral("c1")});
    QCOMPARE(runTool(QStringLiteral("get_sales_stats"), {{"period", "year"}}),
             QStringLiteral(R"({"period":"year","stats":{"total_clients":3,"new_clients_in_period":2,"total_followups":1,)"
                            R"("clients_by_level":{"A":2,"unknown":1}}})"));
    // The week takes in just the client created today, while the quarter in the next check reaches
    // back past 40 days and takes in all three.
    QCOMPARE(json::dump(runToolJson(QStringLiteral("get_sales_stats"), {{"period", "week"}})["stats"]["new_clients_in_period"]), json::dump(Json(1)));
    QCOMPARE(json::dump(runToolJson(QStringLiteral("get_sales_stats"), {{"period", "quarter"}})["stats"]["new_clients_in_period"]), json::dump(Json(3)));
    QCOMPARE(json::dump(runToolJson(QStringLiteral("get_sales_stats"))["period"]), json::dump(Json("month")));
}

void ReadToolsTest::followupLists()
{
    QCOMPARE(envelopeText(QStringLiteral("list_followups_all")), QStringLiteral("暂无跟进记录。"));
    addClient(*m_fx, client(QStringLiteral("c1"), QStringLiteral("华兴机械")));
    addClient(*m_fx, client(QStringLiteral("c2"), QStringLiteral("远航")));
    // Entries are one second apart, all about two hours before noon, so a higher number is newer
    // and f119 is the newest. Odd numbers belong to c1 and even ones to c2.
    for (int i = 0; i < 120; ++i)
        addFollowup(*m_fx, {QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? QStringLiteral("c1") : QStringLiteral("c2"),
                            i == 119 ? QStringLiteral("   ") : QStringLiteral("跟进 %1").arg(i), noon.addSeconds(-7200 + i)});

    const QStringList lines = linesOf(envelopeText(QStringLiteral("list_followups_all")));
    // The header gives the number of stored follow-ups, not the number of lines below it.
    QCOMPARE(lines.front(), QStringLiteral("最近 120 条跟进记录："));
    // The newest has only blanks: it takes its place among the 20 and writes no line.
    QCOMPARE(lines.size(), 1 + 19);
    QCOMPARE(lines.at(1), QStringLiteral("· 跟进 118"));
    // A limit of 0 is raised to 1. The one entry taken is the blank one, so the header stands
    // alone.
    QCOMPARE(linesOf(envelopeText(QStringLiteral("list_followups_all"), {{"limit", 0}})).size(), 1);
    // 2.7 is cut to 2: the blank entry and 118, which leaves the header and one line.
    QCOMPARE(linesOf(envelopeText(QStringLiteral("list_followups_all"), {{"limit", 2.7}})).size(), 2);
    // 500 is lowered to 50, and the blank entry uses up one of those places: 50 - 1 = 49 lines.
    QCOMPARE(linesOf(envelopeText(QStringLiteral("list_followups_all"), {{"limit", 500}})).size(), 1 + 49);

    const Json mine = runToolJson(QStringLiteral("get_followups"), {{"client_id", "c1"}, {"limit", 2}});
    QCOMPARE(mine["followups"].size(), 2u);
    // Unlike the text list, this tool returns the rows themselves, so the entry with blank content
    // is kept and comes first.
    QCOMPARE(json::dump(mine["followups"][0]["id"]), json::dump(Json("f119")));
    QCOMPARE(json::dump(mine["followups"][0]["company_id"]), json::dump(Json("c1")));
    QVERIFY(mine["followups"][0]["next_action"].is_null());
    QVERIFY(mine["followups"][0].contains("created_at"));
    // Without a client_id the follow-ups of both clients are returned, again with at most 50 rows;
    // a limit of -1 is raised to 1.
    QCOMPARE(runToolJson(QStringLiteral("get_followups"), {{"limit", 500}})["followups"].size(), 50u);
    QCOMPARE(runToolJson(QStringLiteral("get_followups"), {{"limit", -1}})["followups"].size(), 1u);
    QCOMPARE(json::dump(runToolJson(QStringLiteral("get_followups"))["followups"][0]["id"]), json::dump(Json("f119")));
}

void ReadToolsTest::reminders_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("reply");
    // Days overdue are calendar days: due on 11 June at 18:00 is 18 hours before noon but reads as
    // 1 day, while due today at 09:00 is overdue by 0 days.
    QTest::newRow("default week")
        << QByteArray("{}")
        << QByteArray("待跟进提醒：逾期 2 家，7 天内到期 1 家：\n"
                      "• 华兴机械 — 已逾期 1天：寄样品\n"
                      "• 远航 — 已逾期 0天：回电话\n"
                      "• （未知客户） — 即将到期 6月14日：（未写下一步）");
    // The shorter window drops the entry of 14 June. The one due on 13 June is inside the window
    // but adds nothing to the count, because its client is already listed with an earlier date.
    QTest::newRow("within_days as text")
        << QByteArray(R"({"within_days":"1"})")
        << QByteArray("待跟进提醒：逾期 2 家，1 天内到期 0 家：\n"
                      "• 华兴机械 — 已逾期 1天：寄样品\n"
                      "• 远航 — 已逾期 0天：回电话");
}

void ReadToolsTest::reminders()
{
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, reply);
    QCOMPARE(runTool(QStringLiteral("list_followup_reminders")),
             QStringLiteral("未来 7 天内（含逾期）没有待跟进提醒。可说「帮我给某某记一条跟进」并写上下一步行动日期。"));
    addClient(*m_fx, client(QStringLiteral("c1"), QStringLiteral("华兴机械")));
    addClient(*m_fx, client(QStringLiteral("c2"), QStringLiteral("远航")));
    // One client, due yesterday and tomorrow: only the earlier is listed.
    addFollowup(*m_fx, {QStringLiteral("f1"), QStringLiteral("c1"), QStringLiteral("报价"), noon, QStringLiteral("寄样品"),
                        DateTime::local(2024, 6, 11, 18)});
    addFollowup(*m_fx, {QStringLiteral("f2"), QStringLiteral("c1"), QStringLiteral("报价"), noon, QStringLiteral("签约"),
                        DateTime::local(2024, 6, 13, 10)});
    addFollowup(*m_fx, {QStringLiteral("f3"), QStringLiteral("c2"), {}, noon, QStringLiteral("回电话"), DateTime::local(2024, 6, 12, 9)});
    // The client id points to no stored client. The reminder is still listed, under a placeholder
    // name and with a note that no next step was written.
    addFollowup(*m_fx, {QStringLiteral("f4"), QStringLiteral("gone"), QStringLiteral(""), noon, {}, DateTime::local(2024, 6, 14, 8)});
    // With no client id at all the follow-up is left out, although it is due this morning.
    addFollowup(*m_fx, {QStringLiteral("f5"), std::nullopt, QStringLiteral("无客户"), noon, {}, DateTime::local(2024, 6, 12, 8)});
    addFollowup(*m_fx, {QStringLiteral("f6"), QStringLiteral("c2"), {}, noon, QStringLiteral("太远"), DateTime::local(2024, 7, 30)});
    QCOMPARE(runTool(QStringLiteral("list_followup_reminders"), *json::parse(args)), QString::fromUtf8(reply));
}

void ReadToolsTest::todayActions()
{
    QCOMPARE(runTool(QStringLiteral("list_today_actions")),
             QStringLiteral("今天没有待执行的行动。可以说「帮我记一条明天下午拜访某某」来创建。"));
    // A scheduled action is listed however far ahead it is. From noon on 12 June to 09:00 on 10
    // July is 27 days and 21 hours, shown as 27 days.
    addAction(*m_fx, {QStringLiteral("a1"), QStringLiteral("下月拜访"), QStringLiteral("scheduled"), DateTime::local(2024, 7, 10, 9),
                      QStringLiteral("visit"), QStringLiteral("华兴机械")});
    addAction(*m_fx, {QStringLiteral("a2"), QStringLiteral("逾期电话"), QStringLiteral("doing"), noon.addSeconds(-59 * 60),
                      QStringLiteral("call")});
    // Drafts are listed when they are due soon: this one, 3 hours ahead, appears, while the draft
    // 50 hours ahead and the one without a date do not.
    addAction(*m_fx, {QStringLiteral("a3"), QStringLiteral("近草稿"), QStringLiteral("draft"), noon.addSeconds(3 * 3600),
                      QStringLiteral("wechat_follow")});
    addAction(*m_fx, {QStringLiteral("a4"), QStringLiteral("远草稿"), QStringLiteral("draft"), noon.addSeconds(50 * 3600)});
    addAction(*m_fx, {QStringLiteral("a5"), QStringLiteral("无期草稿"), QStringLiteral("draft")});
    for (const char *status : {"done", "skipped", "rescheduled"})
        addAction(*m_fx, {QStringLiteral("x-") + QLatin1String(status), QLatin1String(status), QLatin1String(status), noon});
    // Scheduled but undated, this one is listed without a due text, after the overdue call and
    // before the actions still to come. Its type has no Chinese label and is printed as it is
    // stored.
    ActionSeed undated{QStringLiteral("a6"), QStringLiteral("无期会议"), QStringLiteral("scheduled"), std::nullopt,
                       QStringLiteral("demo")};
    undated.createdAt = noon.addSeconds(-3600);
    addAction(*m_fx, undated);

    QCOMPARE(runTool(QStringLiteral("list_today_actions")),
             QStringLiteral("今日行动（共 4 条，其中逾期 1 条）：\n"
                            "· 逾期电话（电话 · 逾期 59 分钟）\n"
                            "· 无期会议（demo）\n"
                            "· 近草稿（微信跟进 · 3 小时后到期）\n"
                            "· 下月拜访（华兴机械 · 拜访 · 27 天后到期）\n"));

    // Eight more scheduled actions make 4 + 8 = 12. The header counts them all, while the list
    // below it stops at ten.
    for (int i = 0; i < 8; ++i)
        addAction(*m_fx, {QStringLiteral("b%1").arg(i), QStringLiteral("批量%1").arg(i), QStringLiteral("scheduled"),
                          noon.addSeconds(86400 * (i + 1))});
    const QStringList lines = linesOf(runTool(QStringLiteral("list_today_actions")));
    QCOMPARE(lines.front(), QStringLiteral("今日行动（共 12 条，其中逾期 1 条）："));
    QCOMPARE(lines.size(), 1 + 10);
}

void ReadToolsTest::pendingContractsAndBrief()
{
    QCOMPARE(envelopeText(QStringLiteral("list_pending_items")), QStringLiteral("当前没有待确认项。"));
    QCOMPARE(envelopeText(QStringLiteral("list_contracts")), QStringLiteral("暂无合同记录。"));
    QCOMPARE(runTool(QStringLiteral("get_daily_brief")), QStringLiteral("今日销售简报：\n• 暂无紧急待办，可截图识别或使用下方指令开始"));

    // The missing company of the second item is shown as 未知, and the archived third item is
    // neither counted nor listed.
    addPending(*m_fx, QStringLiteral("p1"), QStringLiteral("华兴机械"), QStringLiteral("王经理"), QStringLiteral("pending"));
    addPending(*m_fx, QStringLiteral("p2"), std::nullopt, QStringLiteral("李工"), QStringLiteral("pending"));
    addPending(*m_fx, QStringLiteral("p3"), QStringLiteral("远航"), QStringLiteral("赵总"), QStringLiteral("archived"));
    QCOMPARE(envelopeText(QStringLiteral("list_pending_items")),
             QStringLiteral("共 2 条待确认：\n· 华兴机械 · 王经理 · pending\n· 未知 · 李工 · pending\n"));

    // Eleven contracts are one more than the list shows, so the total of 11 and the ten lines can
    // be told apart. The second has no amount, to bring out the text for a missing one.
    for (int i = 0; i < 11; ++i)
        addContract(*m_fx, QStringLiteral("k%1").arg(i), QStringLiteral("合同%1").arg(i),
                    i == 1 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("1000")), QStringLiteral("draft"));
    const QStringList contracts = linesOf(envelopeText(QStringLiteral("list_contracts")));
    QCOMPARE(contracts.size(), 1 + 10);
    QCOMPARE(contracts.at(0), QStringLiteral("共 11 份合同："));
    QCOMPARE(contracts.at(1), QStringLiteral("· 合同0 · 金额 1000 · 状态 draft"));
    QCOMPARE(contracts.at(2), QStringLiteral("· 合同1 · 金额 未填 · 状态 draft"));

    ClientSeed quiet = client(QStringLiteral("c1"), QStringLiteral("华兴机械"));
    // Eight days without activity is long enough to be suggested for a follow-up. The client with
    // activity today is not suggested, and neither is c3, which has no activity date.
    quiet.lastActivityAt = addCalendarDays(noon, -8);
    addClient(*m_fx, quiet);
    ClientSeed active = client(QStringLiteral("c2"), QStringLiteral("远航"), {}, DateTime::local(2024, 6, 12, 8));
    active.lastActivityAt = noon;
    addClient(*m_fx, active);
    addClient(*m_fx, client(QStringLiteral("c3"), QStringLiteral("从未活动")));
    // Midnight belongs to the new day, so this follow-up counts for today and the one a minute
    // earlier does not: the brief reports 1.
    addFollowup(*m_fx, {QStringLiteral("f1"), QStringLiteral("c2"), QStringLiteral("今天"), DateTime::local(2024, 6, 12, 0)});
    addFollowup(*m_fx, {QStringLiteral("f2"), QStringLiteral("c2"), QStringLiteral("昨天"), DateTime::local(2024, 6, 11, 23, 59)});
    // The one new client is c2, created at 08:00 today; the other two carry the default date in
    // May.
    QCOMPARE(runTool(QStringLiteral("get_daily_brief")),
             QStringLiteral("今日销售简报：\n• 今日新增客户 1 家，跟进 1 条\n• 建议跟进 1 家：华兴机械"));
}

void ReadToolsTest::fixedTexts_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("reply");
    // The target is trimmed before it is checked, so blanks are an error, and the next row shows
    // the trimmed name in the reply.
    QTest::newRow("blank navigation target") << QByteArray("navigate_to") << QByteArray(R"({"target":"  "})")
                                             << QByteArray(R"({"status":"error","message":"缺少导航目标"})");
    QTest::newRow("navigation") << QByteArray("navigate_to") << QByteArray(R"({"target":" 客户 "})")
                                << QByteArray(R"({"status":"success","data":"请引导用户点击左侧导航「客户」打开对应页面。"})");
    QTest::newRow("cannot_do")
        << QByteArray("cannot_do") << QByteArray(R"({"what":"发邮件"})")
        << QByteArray(R"({"status":"success","data":"抱歉，发邮件 暂不支持。我目前可以帮您查询客户/跟进/统计/合同/待确认，以及记录跟进/新建客户/保存战报等。"})");
    // Without "what" the sentence falls back to a general word for the action, so it still reads
    // as a whole.
    QTest::newRow("cannot_do without what")
        << QByteArray("cannot_do") << QByteArray("{}")
        << QByteArray(R"({"status":"success","data":"抱歉，该操作 暂不支持。我目前可以帮您查询客户/跟进/统计/合同/待确认，以及记录跟进/新建客户/保存战报等。"})");
    QTest::newRow("help")
        << QByteArray("help") << QByteArray("{}")
        << QByteArray(R"({"status":"success","data":"我可以帮您：查客户/搜客户/看跟进/销售统计/销售漏斗/今日简报/待确认项/合同列表/记跟进/建客户/保存战报/修改阶段/创建行动/联网搜索。直接说出您的需求即可。"})");
}

void ReadToolsTest::fixedTexts()
{
    QFETCH(QByteArray, tool);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, reply);
    // Nothing is seeded here, as the expected replies hold no client data. The raw reply is
    // compared, envelope included, so a change in status or key order fails too.
    QCOMPARE(runTool(QString::fromUtf8(tool), *json::parse(args)), QString::fromUtf8(reply));
}

} // namespace corvana::test
