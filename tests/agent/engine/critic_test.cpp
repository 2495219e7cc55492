/*
 * Tests the critic that reviews an agent's reply before it is accepted, from the cheap decision
 * whether to review up to a full call over a fake backend. Tool steps are written as short
 * strings, which stepFrom() and memoryWith() turn into a WorkingMemory; the rows then compare the
 * exact issues, trace lines or prompts that come out. A review first checks the reply against the
 * tool results and asks the model only if that finds nothing, and a failed call lets the reply
 * pass as skipped. init() and cleanup() rebuild the environment and backend around each row.
 */
#include "tests/agent/engine/critic_test.h"

#include "app/agent/engine/loop/critic.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/run/model_caller.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "tests/agent/engine/fake_model.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_llm_routes.h"
#include "tests/support/test_env.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>
#include <memory>

namespace corvana::test {

namespace {

// Filled by init() and emptied by cleanup(), so the helpers that dereference g_backend work only
// inside a test body. Qt Test calls the _data functions before init(), so rows must not use them.
std::unique_ptr<TestEnv> g_env;
std::unique_ptr<FakeBackend> g_backend;

// The finding texts are compared whole, so rewording one in the critic means changing it here as
// well.
const QString kFakeSave = QStringLiteral(
    "未执行任何写工具，回复却声称已完成保存/记录（假成功）。请调用相应工具真正执行，或如实说明无法完成。");
const QString kNoSource = QStringLiteral(
    "未调用任何工具获取数据，回复却包含具体业务数字/规模声明（无出处可核）。请先调用相应工具查询，或明确说明无法核实。");
const QString kUnsupportedReport = QStringLiteral(
    "回复呈现为基于客户数据的分析报告，但本轮未调用任何 CRM 查询工具（list_clients/search_clients/get_client_summary）"
    "——报告中的客户名与客户数无法核验，存在编造风险。请先调用查询工具获取真实客户数据，或明确说明报告内容非来自系统数据。");
const QString kAlarm = QStringLiteral("Critic 输出格式异常但检测到数据问题");
const QString kEmptyReply = QStringLiteral("Critic 审查跳过: LLM 返回空内容");

// A text of `length` characters that begins with `prefix`.
QString padded(const QString &prefix, qsizetype length)
{
    // The prefix must not be longer than `length`, as the filler count would turn negative. For
    // example, "共有12个客户" has 7 characters, so a length of 200 adds 193 fillers. The filler holds
    // no digit, so it brings in no figure of its own.
    return prefix + QString(length - prefix.size(), u'好');
}

// One step written as "tool=reply text", "tool#JSON value" or "tool!error";
// a leading "0:" makes it a step carried over from an earlier turn.
WorkingMemoryStep stepFrom(const QString &spec)
{
    // Starts as a step of the current turn; only the "0:" mark moves it to iteration 0.
    WorkingMemoryStep step;
    step.iteration = 1;
    // The first marker splits the text, so later ones belong to the value and JSON may contain any
    // of them. A tool name must not contain a marker, and a spec needs at least one, because
    // spec[at] is read below. For example, "0:search_clients=旧结果" gives iteration 0, the tool
    // search_clients and the text 旧结果.
    const qsizetype at = spec.indexOf(QRegularExpression(QStringLiteral("[=#!]")));
    QString tool = spec.left(at);
    if (tool.startsWith(u"0:")) {
        step.iteration = 0;
        tool = tool.mid(2);
    }
    step.tool = tool;
    const QString rest = spec.mid(at + 1);
    // "=" keeps the value as text even when it looks like JSON, while "#" stores the parsed value,
    // or null if it does not parse. This lets a row choose between a result held as a string and
    // one held as a map. "t=" is a successful step with an empty text, not an error.
    if (spec[at] == u'=')
        step.result = json::toStd(rest);
    else if (spec[at] == u'#')
        step.result = json::parse(rest).value_or(Json());
    else
        step.error = rest;
    return step;
}

// The default goal holds no digits and is short, so it neither supplies a figure nor counts as
// source material in the checks that look at the user's words.
WorkingMemory memoryWith(const QStringList &steps, const QString &goal = QStringLiteral("看看客户"))
{
    WorkingMemory memory = WorkingMemory::create(goal);
    for (const QString &spec : steps)
        memory.steps.push_back(stepFrom(spec));
    return memory;
}

// No verdict and a verdict without issues both read as an empty list, so an expected empty list
// means "nothing found" in either form.
QStringList issuesOf(const std::optional<CriticVerdict> &verdict)
{
    return verdict ? verdict->issues : QStringList();
}

std::shared_ptr<LlmClient> fakeClient()
{
    return fakeModelClient(*g_backend);
}

Json lastBody()
{
    return lastChatBody(*g_backend);
}

// The critic caller under the run's time limit, as the loop hands it over.
ModelCaller timedCritic(ModelCallHooks hooks, int timeoutSeconds)
{
    // The critic's own call is taken out and wrapped, so the hooks and the client stay as built
    // and only the time limit is added. The lambda captures the call by value because `critic` is
    // gone once this function returns.
    const ModelCaller critic = buildModelCaller([hooks] { return hooks; }, fakeClient(), ModelCallerUse::critic);
    const ModelCall call = critic.call();
    return ModelCaller(
        [call, timeoutSeconds](Json messages, ModelCallOptions options) {
            return timedModelCall(call, timeoutSeconds, std::move(messages), std::move(options));
        },
        {});
}

CriticVerdict reviewNow(const QString &answer, const ModelCaller &caller, const WorkingMemory &memory,
                        const QString &userInput = QStringLiteral("华兴怎么样"))
{
    // The 10 seconds are the test's own limit. They must stay above the call limits passed to
    // timedCritic(), 1 and 5 seconds here, so that a slow model shows up as a verdict and not as a
    // hung test.
    return runTaskValue(Critic::review(answer, QStringView(intent_id::crmRead).toString(), caller, userInput, memory),
                        std::chrono::seconds(10));
}

} // namespace

// Qt Test runs this before each data row too, so every row starts with a fresh backend and a call
// count of zero.
void CriticTest::init()
{
    g_env = std::make_unique<TestEnv>();
    g_backend = std::make_unique<FakeBackend>();
}

void CriticTest::cleanup()
{
    // Torn down in the reverse of the order in init(), so the environment outlives the backend.
    g_backend.reset();
    g_env.reset();
}

// --- when the critic runs ---

void CriticTest::criticNeeded_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("needed");

    // One real tool step takes the "save without a tool" rule out of play, leaving length and
    // figures to decide the rows that use it.
    const QStringList searched{QStringLiteral("search_clients=华兴科技")};
    // A reply with figures is reviewed only above 200 characters, so 200 and 201 stand on either
    // side of the limit.
    QTest::newRow("200 characters with figures") << padded(QStringLiteral("共有12个客户"), 200) << searched << false;
    QTest::newRow("201 characters with figures") << padded(QStringLiteral("共有12个客户"), 201) << searched << true;
    QTest::newRow("201 characters, a noun then a digit") << padded(QStringLiteral("合同第3"), 201) << searched << true;
    // Length alone is not enough: the same 201 characters without a figure need no review.
    QTest::newRow("201 characters without figures") << padded(QStringLiteral("建议先约见"), 201) << searched << false;
    // A claimed save needs a review however short the reply is, as long as no tool step stands
    // behind it.
    QTest::newRow("a save without a tool step") << QStringLiteral("已保存跟进。") << QStringList() << true;
    QTest::newRow("已为您记 without a tool step") << QStringLiteral("已为您记下了。") << QStringList() << true;
    // Steps such as __system__ are notes in the memory, so they must not count as proof that a
    // tool ran.
    QTest::newRow("notes are no tool steps") << QStringLiteral("已记录。") << QStringList{QStringLiteral("__system__!提醒")}
                                             << true;
    QTest::newRow("a save after a tool step") << QStringLiteral("已保存跟进。") << searched << false;
}

void CriticTest::criticNeeded()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, steps);
    QFETCH(bool, needed);
    // The namespace is spelled out because the test method of the same name hides the free
    // function inside this class.
    QCOMPARE(corvana::criticNeeded(answer, memoryWith(steps)), needed);
}

// --- fact check ---

void CriticTest::countClaims_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("issues");

    // A claim need not match exactly: 12 against 11 passes, while the rows below report 100
    // against 89 and 20 against 4.
    const QStringList count11{QStringLiteral(R"(count_clients={"count":11})")};
    QTest::newRow("12 against a count of 11") << QStringLiteral("您共有12个客户。") << count11 << QStringList();
    // The message names the fact nearest to the claim. 89 is 11 away from 100, whereas the three
    // listed results would be 97 away.
    QTest::newRow("100 against 89 names the closest fact")
        << QStringLiteral("您共有100个客户。")
        << QStringList{QStringLiteral(R"(search_clients={"results":[{"name":"甲"},{"name":"乙"},{"name":"丙"}]})"),
                       QStringLiteral(R"(count_clients={"count":89})")}
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回89（来源：count_clients.count）")};
    // 40 and 60 are both 10 away from 50, so the order of the steps decides and the first one is
    // named.
    QTest::newRow("a tie names the first fact")
        << QStringLiteral("共有50家公司。")
        << QStringList{QStringLiteral(R"(a={"total":40})"), QStringLiteral(R"(b={"count":60})")}
        << QStringList{QStringLiteral("数量不一致：回复声称50，工具返回40（来源：a.total）")};
    // Only the 100 is reported; the 12 in the same sentence is close enough to 11 and must not be
    // dragged along.
    QTest::newRow("each claim on its own")
        << QStringLiteral("您有100个客户，其中12个客户在谈判。") << count11
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回11（来源：count_clients.count）")};
    // "total" would match the claim exactly, but "count" comes first among the keys and ends the
    // search, so the fact is 5.
    QTest::newRow("a number after its noun; the first count key only")
        << QStringLiteral("客户总计100") << QStringList{QStringLiteral(R"(count_clients={"count":5,"total":100})")}
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回5（来源：count_clients.count）")};
    // A list gives its length as a fact, named after its key with "_len" added: two contacts
    // become list_contacts.contacts_len = 2.
    QTest::newRow("list sizes are facts")
        << QStringLiteral("您有20个联系人。") << QStringList{QStringLiteral(R"(list_contacts={"contacts":[{},{}]})")}
        << QStringList{QStringLiteral("数量不一致：回复声称20，工具返回2（来源：list_contacts.contacts_len）")};
    // 3, 5 and 20 all stand right after or near 客户 and are far from 50, so each would raise an
    // issue if its unit did not rule it out.
    QTest::newRow("月, 万 and % are no counts")
        << QStringLiteral("客户在3月签约，客户预算5万，客户增长20%。")
        << QStringList{QStringLiteral(R"(count_clients={"count":50})")} << QStringList();
    // The tool answered with prose that holds no count, so there is nothing to compare and the
    // claim stands.
    QTest::newRow("no facts accept every claim")
        << QStringLiteral("您共有100个客户。") << QStringList{QStringLiteral("get_sales_stats=本月业绩良好")}
        << QStringList();
    // 25 digits do not fit in 64 bits. That number is dropped without ending the scan, so the 100
    // after it is still checked.
    QTest::newRow("a 25-digit claim is no claim")
        << QStringLiteral("您共有1234567890123456789012345个客户，另有100个客户。") << count11
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回11（来源：count_clients.count）")};
    // 1e30 does not fit either. Were it kept as a fact, the claim of 100 would be reported against
    // it.
    QTest::newRow("a count beyond 64 bits is no fact")
        << QStringLiteral("您共有100个客户。") << QStringList{QStringLiteral(R"(count_clients={"count":1e30})")}
        << QStringList();
    // The results are read in one pass: the decoded map's rules still hold.
    QTest::newRow("a later duplicate key wins")
        << QStringLiteral("客户总计100") << QStringList{QStringLiteral(R"(count_clients={"count":100,"count":5})")}
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回5（来源：count_clients.count）")};
    // A number written as text is not taken as a count, even though "100" would agree with the
    // claim. The search goes on to "total" and finds 5.
    QTest::newRow("a count as text gives way to the next key")
        << QStringLiteral("客户总计100") << QStringList{QStringLiteral(R"(count_clients={"count":"100","total":5})")}
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回5（来源：count_clients.total）")};
    // Only the top level of a result is read. Taking the 5, the 7 or the two clients as facts
    // would report the 100.
    QTest::newRow("counts and lists nested deeper are no facts")
        << QStringLiteral("客户总计100")
        << QStringList{QStringLiteral(R"(count_clients={"data":{"count":5,"clients":[1,2]},"x":[{"count":7}]})")}
        << QStringList();
    // The list has four elements: a list, a map, a null and a text. What the inner list and map
    // hold must not be added to the length.
    QTest::newRow("a list counts every element, lists and maps alike")
        << QStringLiteral("您有20个联系人。")
        << QStringList{QStringLiteral(R"(list_contacts={"contacts":[[1,[2]],{"a":[3,4]},null,"x"]})")}
        << QStringList{QStringLiteral("数量不一致：回复声称20，工具返回4（来源：list_contacts.contacts_len）")};
    // The second "contacts" replaces the list with a number, so the length of 2 read earlier has
    // to be dropped again.
    QTest::newRow("a list replaced by a later value is none")
        << QStringLiteral("您有20个联系人。") << QStringList{QStringLiteral(R"(list_contacts={"contacts":[1,2],"contacts":3})")}
        << QStringList();
    // The same figures must come out whether the result is stored as JSON text or as a parsed map.
    QTest::newRow("a map result stored as a map")
        << QStringLiteral("客户总计100") << QStringList{QStringLiteral(R"(count_clients#{"count":5})")}
        << QStringList{QStringLiteral("数量不一致：回复声称100，工具返回5（来源：count_clients.count）")};
}

void CriticTest::countClaims()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, issues);
    const std::optional<CriticVerdict> verdict = Critic::factCheck(answer, memoryWith(steps));
    QCOMPARE(issuesOf(verdict), issues);
    // A finding is a hard rejection made without a model: it fails, is not marked as skipped and
    // costs no credit.
    if (verdict) {
        QVERIFY(!verdict->passed);
        QCOMPARE(verdict->severity, QStringLiteral("fail"));
        QVERIFY(!verdict->skipped);
        QCOMPARE(verdict->creditUsed, 0);
    }
}

// A review late in a run reads what the memory holds then, not what the
// ledger read before: a step the memory replaced is read again.
void CriticTest::factLedgerFollowsTheMemory()
{
    const QString answer = QStringLiteral("客户总计100");
    const QString source = QStringLiteral("数量不一致：回复声称100，工具返回%1（来源：count_clients.count）");
    // One ledger serves all the calls below while the memory changes underneath it, so each check
    // shows whether it noticed the change.
    WorkingMemory memory = memoryWith({QStringLiteral(R"(count_clients={"count":5})")});
    ToolFactLedger ledger;
    QCOMPARE(issuesOf(Critic::factCheck(answer, memory, ledger)), QStringList{source.arg(5)});

    // With 5 and 100 both known the claim matches the new fact exactly, so the older 5 no longer
    // raises an issue.
    memory.steps.push_back(stepFrom(QStringLiteral(R"(count_clients={"count":100})")));
    QCOMPARE(issuesOf(Critic::factCheck(answer, memory, ledger)), QStringList());

    // Replaced in place, so the number of steps stays at two and a ledger that only looked at the
    // count would miss it. The facts are now 5 and 7, and 7 is the nearer to 100.
    memory.steps[1].result = json::toStd(QStringLiteral(R"({"count":7})"));
    QCOMPARE(issuesOf(Critic::factCheck(answer, memory, ledger)), QStringList{source.arg(7)});

    // A step that was removed must take its fact with it, which leaves 5 as the only one.
    memory.steps.erase(memory.steps.begin() + 1);
    QCOMPARE(issuesOf(Critic::factCheck(answer, memory, ledger)), QStringList{source.arg(5)});

    // Bytes that are not UTF-8 read as their text reads, as before.
    memory.steps[0].result = std::string("{\"count\":9,\"note\":\"\xff\"}");
    // The bad byte sits in the note and must not cost the count beside it, so 9 is still read.
    QCOMPARE(issuesOf(Critic::factCheck(answer, memory, ledger)), QStringList{source.arg(9)});
    // The ledger has shrunk along with the memory and holds no entry for the erased step.
    QCOMPARE(ledger.steps().size(), std::size_t(1));

    // The same data again reads as before, under the tool that answered it.
    WorkingMemory repeated = memoryWith({QStringLiteral(R"(count_clients={"count":5})"),
                                         QStringLiteral(R"(count_clients={"count":5})"),
                                         QStringLiteral(R"(count_leads={"count":5})")});
    // The step now carries both an error and its old result. The error wins, so the 5 must not
    // count as a fact.
    repeated.steps[1].error = QStringLiteral("超时");
    ToolFactLedger again;
    again.sync(repeated);
    QCOMPARE(again.steps().size(), std::size_t(3));
    QVERIFY(again.steps()[1].failed);
    QVERIFY(again.steps()[1].figures.empty());
    QCOMPARE(again.steps()[2].figures.size(), std::size_t(1));
    // All three results hold the same text, but a figure carries its tool's name. Reusing what was
    // read from the first step must not give this one the wrong source.
    QCOMPARE(again.steps()[2].figures[0].key, QStringLiteral("count_leads.count"));
    // Only the error changes here, not the result, and that alone must make the ledger read the
    // step again.
    repeated.steps[1].error.reset();
    again.sync(repeated);
    QVERIFY(!again.steps()[1].failed);
    QCOMPARE(again.steps()[1].figures.size(), std::size_t(1));
    QCOMPARE(again.steps()[1].figures[0].key, QStringLiteral("count_clients.count"));
    QCOMPARE(again.steps()[1].figures[0].value, 5);
}

void CriticTest::stageClaims_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("issues");

    const QString negotiating = QStringLiteral(R"({"clients":[{"name":"华兴科技","stage":"谈判中"}]})");
    const QString wonIssue = QStringLiteral("阶段不一致：回复中华兴科技的阶段为'成交'，工具返回'谈判中'");
    // 谈判 is part of the recorded 谈判中, so the shorter label in the reply agrees with it.
    QTest::newRow("a label inside the recorded one") << QStringLiteral("华兴科技目前在谈判，进展顺利。") << negotiating
                                                     << QStringList();
    QTest::newRow("another label") << QStringLiteral("华兴科技已经成交。") << negotiating << QStringList{wonIssue};
    // The recorded stage is a key, which matches neither label. The reply's 谈判中 also contains 谈判,
    // so both labels are found and each gives its own issue. This row also reads a single map
    // without a list around it, through the keys company_name and sales_stage.
    QTest::newRow("a key against the labels")
        << QStringLiteral("华兴科技处于谈判中。") << QStringLiteral(R"({"company_name":"华兴科技","sales_stage":"negotiating"})")
        << QStringList{QStringLiteral("阶段不一致：回复中华兴科技的阶段为'谈判'，工具返回'negotiating'"),
                       QStringLiteral("阶段不一致：回复中华兴科技的阶段为'谈判中'，工具返回'negotiating'")};
    // The search window ends 20 characters after the name. 18 commas plus the two characters of 成交
    // reach exactly that far; with 19 commas the label ends at 21 and is cut off.
    QTest::newRow("ending 20 characters after the name")
        << QStringLiteral("华兴科技") + QString(18, u'，') + QStringLiteral("成交") << negotiating << QStringList{wonIssue};
    QTest::newRow("ending 21 characters after the name")
        << QStringLiteral("华兴科技") + QString(19, u'，') + QStringLiteral("成交") << negotiating << QStringList();
    // Before the name the window is 5 characters: 成交 plus three fillers just fits, and a fourth
    // filler pushes the start of the label out.
    QTest::newRow("5 characters before the name") << QStringLiteral("成交一二三华兴科技") << negotiating << QStringList{wonIssue};
    QTest::newRow("6 characters before the name") << QStringLiteral("成交一二三四华兴科技") << negotiating << QStringList();
    // An entry is compared only if its name appears in the reply, so another company's 成交 is no
    // contradiction.
    QTest::newRow("a name the answer leaves out") << QStringLiteral("星河集团已经成交。") << negotiating << QStringList();

    // Ten harmless clients come first, so the contradicting one is the eleventh entry. It would
    // give an issue if it were read.
    Json eleventh = Json::array();
    for (int i = 0; i < 10; ++i)
        eleventh.push_back({{"name", "客户" + std::to_string(i)}, {"stage", "初接触"}});
    eleventh.push_back({{"client_name", "华兴科技"}, {"stage", "谈判中"}});
    QTest::newRow("only the first ten entries")
        << QStringLiteral("华兴科技已经成交。") << json::dump(Json{{"items", eleventh}}) << QStringList();
    // Texts use up places among the first ten as well, although they hold no name or stage.
    // Counting only maps would reach the eleventh entry.
    Json afterTexts = Json::array({"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"});
    afterTexts.push_back({{"name", "华兴科技"}, {"stage", "谈判中"}});
    QTest::newRow("the first ten entries, maps or not")
        << QStringLiteral("华兴科技已经成交。") << json::dump(Json{{"items", afterTexts}}) << QStringList();
    // A key whose value is not text does not end the search: the name falls through from 7 to
    // client_name, the stage from a map to sales_stage.
    QTest::newRow("a name that is no text, then the next key")
        << QStringLiteral("华兴科技已经成交。")
        << QStringLiteral(R"({"clients":[{"name":7,"client_name":"华兴科技","stage":{"x":1},"sales_stage":"谈判中"}]})")
        << QStringList{wonIssue};
}

void CriticTest::stageClaims()
{
    QFETCH(QString, answer);
    QFETCH(QString, result);
    QFETCH(QStringList, issues);
    QCOMPARE(issuesOf(Critic::factCheck(answer, memoryWith({QStringLiteral("search_clients=") + result}))), issues);
}

void CriticTest::claimsWithoutData_data()
{
    QTest::addColumn<QString>("goal");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("issues");

    // This goal gives no figure and no long material, so the rows that use it depend on the reply
    // and the steps.
    const QString ask = QStringLiteral("看看客户");
    QTest::newRow("a save without any tool") << ask << QStringLiteral("已保存跟进记录。") << QStringList()
                                             << QStringList{kFakeSave};
    // As in criticNeeded(), a note in the memory is no tool call that could have saved anything.
    QTest::newRow("a save beside notes only") << ask << QStringLiteral("已保存跟进记录。")
                                              << QStringList{QStringLiteral("__system__!提醒")} << QStringList{kFakeSave};
    QTest::newRow("a save after a tool ran") << ask << QStringLiteral("已保存跟进记录。")
                                             << QStringList{QStringLiteral(R"(save_followup={"status":"success"})")}
                                             << QStringList();
    // The 100 also contradicts the carried-over count of 11, but the false save is reported alone.
    // The step from the earlier turn does not count as a tool run in this one.
    QTest::newRow("a claim stands alone")
        << ask << QStringLiteral("已记录，您共有100个客户。")
        << QStringList{QStringLiteral(R"(0:count_clients={"count":11})")} << QStringList{kFakeSave};
    // Here 5 appears neither in the question nor in a step, so it has no source. The next two rows
    // give it one, in the goal and then in a carried-over result.
    QTest::newRow("a figure without any tool") << QStringLiteral("我有几个客户") << QStringLiteral("您目前有5个客户。")
                                               << QStringList() << QStringList{kNoSource};
    QTest::newRow("a figure the user gave") << QStringLiteral("我有5个客户，怎么跟进")
                                            << QStringLiteral("您的5个客户都值得跟进。") << QStringList() << QStringList();
    QTest::newRow("a figure from the earlier turn") << ask << QStringLiteral("您目前有5个客户。")
                                                    << QStringList{QStringLiteral("0:search_clients=共5家客户")}
                                                    << QStringList();
    // A figure needs a source only when it is about the business; three meetings are not checked.
    QTest::newRow("a figure without a business word")
        << ask << QStringLiteral("今天有3个会议要开。") << QStringList() << QStringList();

    // Exactly 200 characters, the shortest length treated as a report, and without digits so that
    // no figure rule applies.
    const QString report = padded(QStringLiteral("以下是您的客户概况："), 200);
    // A tool did run, which rules out the findings for replies without tools. It reads no clients,
    // though, so the report is still unsupported.
    const QString stats = QStringLiteral(R"(get_sales_stats={"amount":1})");
    QTest::newRow("a report without a client read") << ask << report << QStringList{stats}
                                                    << QStringList{kUnsupportedReport};
    QTest::newRow("a report of 199 characters") << ask << report.left(199) << QStringList{stats} << QStringList();
    // An empty result still counts as a read: what matters is that the client query ran without an
    // error.
    QTest::newRow("a report after search_clients")
        << ask << report << QStringList{stats, QStringLiteral("search_clients=")} << QStringList();
    // get_followups is accepted as a client read although the finding's text does not list it.
    QTest::newRow("a report after get_followups")
        << ask << report << QStringList{QStringLiteral("get_followups=[]")} << QStringList();
    // A query that failed returned no clients, so it supports the report no better than no query
    // at all.
    QTest::newRow("a report after a failed search")
        << ask << report << QStringList{QStringLiteral("search_clients!超时")} << QStringList{kUnsupportedReport};
    // Enough text from the user can be the source of a report. The limit lies between 80
    // characters, which are too few, and 81.
    QTest::newRow("material of 81 characters in the goal")
        << padded(QStringLiteral("资料："), 81) << report << QStringList{stats} << QStringList();
    QTest::newRow("material of 80 characters in the goal")
        << padded(QStringLiteral("资料："), 80) << report << QStringList{stats} << QStringList{kUnsupportedReport};
    // Long text read in an earlier turn counts as material too, even though that step is not a
    // client query.
    QTest::newRow("material from the earlier turn")
        << ask << report << QStringList{stats, QStringLiteral("0:read_file=") + padded(QStringLiteral("资料"), 120)}
        << QStringList();
}

void CriticTest::claimsWithoutData()
{
    QFETCH(QString, goal);
    QFETCH(QString, answer);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, issues);
    QCOMPARE(issuesOf(Critic::factCheck(answer, memoryWith(steps, goal))), issues);
}

// --- the reviewer's reply ---

void CriticTest::parse_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("severity");
    QTest::addColumn<QStringList>("issues");
    QTest::addColumn<bool>("skipped");

    const QString pass = QStringLiteral("pass");
    const QString fail = QStringLiteral("fail");
    const QString warning = QStringLiteral("warning");
    QTest::newRow("plain JSON") << QStringLiteral(R"( {"passed": true, "issues": [], "severity": "pass"} )") << true << pass
                                << QStringList() << false;
    // The JSON is taken out of the fence, and the prose before and after it is ignored.
    QTest::newRow("a fenced json block")
        << QStringLiteral("结论如下：\n```json\n{\"passed\": false,\n \"issues\": [\"金额不符\"], \"severity\": \"fail\"}\n```\n以上。")
        << false << fail << QStringList{QStringLiteral("金额不符")} << false;
    QTest::newRow("a fenced block without the word")
        << QStringLiteral("```\n{\"passed\": true, \"severity\": \"warning\", \"issues\": [\"未标注来源\"]}\n```") << true
        << warning << QStringList{QStringLiteral("未标注来源")} << false;
    QTest::newRow("prose around one object")
        << QStringLiteral(R"(审查结果：{"passed": true, "severity": "pass"} 以上是结论。)") << true << pass << QStringList()
        << false;
    // The stray brace at the end is the point: cutting from the first opening brace to the last
    // closing one would not parse. The end must be the brace that balances the first, past the
    // nested ones.
    QTest::newRow("nested braces")
        << QStringLiteral(R"(结果 {"passed": false, "detail": {"a": {"b": 1}}, "issues": ["x"], "severity": "fail"} 完 })")
        << false << fail << QStringList{QStringLiteral("x")} << false;
    // The two fields contradict each other and the stricter one wins, so a fail severity overrides
    // passed.
    QTest::newRow("a fail severity rejects") << QStringLiteral(R"({"passed": true, "severity": "fail"})") << false << fail
                                             << QStringList() << false;
    // A rejection stays a rejection, but its severity is raised from pass to warning so that the
    // two fields agree.
    QTest::newRow("not passed with a pass severity warns")
        << QStringLiteral(R"({"passed": false, "severity": "pass"})") << false << warning << QStringList() << false;
    // Values of the wrong type are treated as absent, and the defaults are passed, no issues and
    // severity pass.
    QTest::newRow("fields of other types")
        << QStringLiteral(R"({"passed": "no", "issues": "x", "severity": 1})") << true << pass << QStringList() << false;
    // Entries that are not text are kept by writing them out, so the number 2 becomes "2".
    QTest::newRow("issues as texts") << QStringLiteral(R"({"passed": false, "issues": ["a", 2], "severity": "fail"})")
                                     << false << fail << QStringList{QStringLiteral("a"), QStringLiteral("2")} << false;
    QTest::newRow("JSON that is no map") << QStringLiteral("[1, 2]") << true << pass << QStringList() << false;
    // When no JSON can be read, alarm words in the raw text still block the reply, with a fixed
    // issue in place of the unreadable one. Without such a word, as in 看起来不错, the reply passes.
    QTest::newRow("unparsable with 编造") << QStringLiteral("回复编造了客户数据 {") << false << warning
                                         << QStringList{kAlarm} << false;
    QTest::newRow("unparsable with FAIL") << QStringLiteral("Verdict: FAIL") << false << warning << QStringList{kAlarm}
                                          << false;
    QTest::newRow("unparsable with 不一致") << QStringLiteral("金额不一致") << false << warning << QStringList{kAlarm}
                                           << false;
    QTest::newRow("unparsable without alarm words") << QStringLiteral("看起来不错") << true << pass << QStringList()
                                                    << false;
    // An empty reply is no judgement, so it passes but is marked as skipped and carries a warning.
    QTest::newRow("empty") << QString() << true << warning << QStringList{kEmptyReply} << true;
}

void CriticTest::parse()
{
    QFETCH(QString, reply);
    QFETCH(bool, passed);
    QFETCH(QString, severity);
    QFETCH(QStringList, issues);
    QFETCH(bool, skipped);

    // For the empty row the typed result has no content at all while the raw one holds an empty
    // string, and both must read as empty.
    LlmChatResult typed;
    if (!reply.isEmpty())
        typed.content = reply;
    const Json raw{{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", json::toStd(reply)}}}}})}};
    // Both overloads go through the same checks, so the typed result and the raw response cannot
    // drift apart.
    for (const CriticVerdict &verdict : {parseCriticVerdict(typed), parseCriticVerdict(raw)}) {
        QCOMPARE(verdict.passed, passed);
        QCOMPARE(verdict.severity, severity);
        QCOMPARE(verdict.issues, issues);
        QCOMPARE(verdict.skipped, skipped);
        QCOMPARE(verdict.creditUsed, 0);
    }
}

void CriticTest::consumedCredit_data()
{
    QTest::addColumn<QString>("response");
    QTest::addColumn<int>("credit");

    QTest::newRow("a whole number") << QStringLiteral(R"({"consumed_cents": 3})") << 3;
    // The fraction is cut, not rounded: 12.9 gives 12.
    QTest::newRow("a fraction is truncated") << QStringLiteral(R"({"consumed_cents": 12.9})") << 12;
    QTest::newRow("a negative number") << QStringLiteral(R"({"consumed_cents": -1})") << 0;
    QTest::newRow("a text") << QStringLiteral(R"({"consumed_cents": "5"})") << 0;
    QTest::newRow("absent") << QStringLiteral(R"({"choices": []})") << 0;
    QTest::newRow("no map") << QStringLiteral("[7]") << 0;
    // Clamped to the largest int, because converting 1e12 directly would overflow.
    QTest::newRow("beyond the integer range") << QStringLiteral(R"({"consumed_cents": 1e12})")
                                              << std::numeric_limits<int>::max();
}

void CriticTest::consumedCredit()
{
    QFETCH(QString, response);
    QFETCH(int, credit);
    // Qualified because this test method hides the function of the same name. A response that does
    // not parse would arrive as null.
    QCOMPARE(corvana::consumedCredit(json::parse(response).value_or(Json())), credit);

    // A typed result counts nothing, whatever it carries.
    LlmChatResult typed;
    typed.consumedCents = 7;
    QCOMPARE(corvana::consumedCredit(typed), 0);
}

// --- what the reviewer reads ---

void CriticTest::toolTraceLines_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("line");

    QTest::newRow("a reply text") << QStringLiteral("search_clients=华兴科技") << QStringLiteral("[search_clients] 华兴科技");
    QTest::newRow("a map") << QStringLiteral(R"(count_clients#{"count":3})") << QStringLiteral(R"([count_clients] {"count":3})");
    QTest::newRow("an error") << QStringLiteral("search_clients!超时") << QStringLiteral("[search_clients] 错误: 超时");
    // An empty text and an empty list both read as "no return", so the reviewer does not face a
    // bare tool name.
    QTest::newRow("an empty text") << QStringLiteral("t=") << QStringLiteral("[t] 无返回");
    QTest::newRow("an empty list") << QStringLiteral("t#[]") << QStringLiteral("[t] 无返回");
    // Up to 500 characters stay whole. At 501 the text is cut back to 500 and "..." is added, so a
    // cut line is longer than the limit.
    QTest::newRow("500 characters") << QStringLiteral("t=") + QString(500, u'x')
                                    << QStringLiteral("[t] ") + QString(500, u'x');
    QTest::newRow("501 characters") << QStringLiteral("t=") + QString(501, u'x')
                                    << QStringLiteral("[t] ") + QString(500, u'x') + QStringLiteral("...");
    // Notes are shown to the reviewer, although they do not count as tool steps when claims are
    // checked.
    QTest::newRow("a note") << QStringLiteral("__critic__!审查未通过") << QStringLiteral("[__critic__] 错误: 审查未通过");
    QTest::newRow("a carried-over step") << QStringLiteral("0:search_clients=旧结果")
                                         << QStringLiteral("[search_clients] 旧结果");
}

void CriticTest::toolTraceLines()
{
    QFETCH(QString, step);
    QFETCH(QString, line);
    QCOMPARE(toolTraceText(memoryWith({step})), line);
}

void CriticTest::toolTraceKeepsTheLastTen()
{
    // With no steps the reviewer gets a fixed phrase, not an empty section.
    QCOMPARE(toolTraceText(memoryWith({})), QStringLiteral("（无工具调用记录）"));

    QStringList steps;
    QStringList expected;
    // Of twelve steps the first two drop out, leaving t3 to t12 with the oldest first.
    for (int i = 1; i <= 12; ++i) {
        steps << QStringLiteral("t%1=r%1").arg(i);
        if (i > 2)
            expected << QStringLiteral("[t%1] r%1").arg(i);
    }
    QCOMPARE(toolTraceText(memoryWith(steps)).split(u'\n'), expected);
}

void CriticTest::reviewerPrompt_data()
{
    QTest::addColumn<QString>("intentId");
    QTest::addColumn<QString>("userInput");
    QTest::addColumn<QString>("supplement");

    const QString external = criticExternalInfoSupplement();
    const QString internal = criticInternalOnlySupplement();
    // The wording asks for internal data only, but the intent is looked at first and selects the
    // external supplement.
    QTest::newRow("hybrid intel, before any internal-only ask")
        << QStringView(intent_id::hybridIntel).toString() << QStringLiteral("只看系统内部数据") << external;
    QTest::newRow("explicit web") << QStringView(intent_id::explicitWeb).toString() << QStringLiteral("搜一下新闻") << external;
    // Words may stand between the parts of the phrase, here 里的 between 系统 and 数据.
    QTest::newRow("只看…系统…数据") << QStringView(intent_id::crmRead).toString() << QStringLiteral("只看系统里的数据") << internal;
    QTest::newRow("不要网上…信息") << QStringView(intent_id::crmRead).toString() << QStringLiteral("不要网上的信息") << internal;
    // The wording also decides when the intent is unknown.
    QTest::newRow("仅限CRM数据") << QStringView(intent_id::unknown).toString() << QStringLiteral("仅限CRM数据") << internal;
    QTest::newRow("an ordinary ask") << QStringView(intent_id::crmRead).toString() << QStringLiteral("帮我查华兴的情况") << QString();
}

void CriticTest::reviewerPrompt()
{
    QFETCH(QString, intentId);
    QFETCH(QString, userInput);
    QFETCH(QString, supplement);
    const QString prompt = criticSystemPrompt(intentId, userInput);
    // Compared whole, so an ordinary ask must get the base prompt with nothing added.
    QCOMPARE(prompt, criticReviewerPrompt() + supplement);
    QVERIFY(prompt.startsWith(
        QStringLiteral("你是一个回复质量审查员。请检查以下回复是否正确区分了数据来源，并且回答了用户的实际问题。")));
    QVERIFY(prompt.contains(QStringLiteral("审查规则（按优先级）：")));
    // The reviewer is told to answer in this shape, and parseCriticVerdict() reads these three
    // fields, so the two have to change together.
    QVERIFY(prompt.contains(
        QStringLiteral(R"({"passed": bool, "issues": ["问题描述1", "问题描述2"], "severity": "pass|warning|fail"})")));
}

// --- the review call ---

void CriticTest::reviewAsksTheCriticCaller()
{
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(
                                                  QStringLiteral(R"({"passed": false, "issues": ["遗漏了成交金额"], "severity": "fail"})"))});
    // One counter serves all three hooks, since a single call to any of them would show the
    // verdict to the user.
    int fired = 0;
    ModelCallHooks hooks;
    hooks.onContentDelta = [&fired](const QString &) { ++fired; };
    hooks.onReasoningDelta = [&fired](const QString &) { ++fired; };
    hooks.onFinalText = [&fired](const QString &) { ++fired; };

    // The result has no figures and the reply claims none, so the fact check finds nothing and the
    // model is asked.
    const WorkingMemory memory = memoryWith({QStringLiteral("search_clients=找到华兴科技")});
    const CriticVerdict verdict = reviewNow(QStringLiteral("华兴科技目前进展顺利。"), timedCritic(hooks, 5), memory);
    QVERIFY(!verdict.passed);
    QCOMPARE(verdict.severity, QStringLiteral("fail"));
    QCOMPARE(verdict.issues, QStringList{QStringLiteral("遗漏了成交金额")});
    QVERIFY(!verdict.skipped);
    QCOMPARE(verdict.creditUsed, 0);
    // A verdict never reaches the screen.
    QCOMPARE(fired, 0);

    const Json body = lastBody();
    // One review costs one request.
    QCOMPARE(g_backend->countTo(llm_routes::chatPath), 1);
    QCOMPARE(body.at("messages").size(), std::size_t(2));
    QCOMPARE(json::textOf(body.at("messages")[0].at("role")), QStringLiteral("system"));
    QCOMPARE(json::textOf(body.at("messages")[0].at("content")),
             criticSystemPrompt(QStringView(intent_id::crmRead).toString(), QStringLiteral("华兴怎么样")));
    // The order is fixed: the question, the tool data, the reply under review, and last the
    // request to go through the sub-questions.
    QCOMPARE(json::textOf(body.at("messages")[1].at("content")),
             QStringLiteral("用户问题：华兴怎么样\n\n工具数据摘要：\n[search_clients] 找到华兴科技\n\n待审查回复：\n"
                            "华兴科技目前进展顺利。\n\n请先列出用户问题中的每个子问题，然后逐个检查是否被回复覆盖。"));
    // Temperature 0 keeps the verdict as repeatable as the model allows. The reviewer is offered
    // no tools and does not stream, so it can only answer with a whole text.
    QCOMPARE(body.at("temperature").get<double>(), 0.0);
    QCOMPARE(body.at("max_tokens").get<int>(), 4096);
    QVERIFY(!body.contains("tools"));
    QVERIFY(!body.contains("tool_choice"));
    QVERIFY(!body.contains("stream"));
}

void CriticTest::factFindingSkipsTheModel()
{
    // The model would let the reply pass, so a fail verdict can come only from the fact check, and
    // the request count of zero confirms that.
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"passed": true})"))});
    const WorkingMemory memory = memoryWith({QStringLiteral(R"(count_clients={"count":89})")});
    const CriticVerdict verdict = reviewNow(QStringLiteral("您共有100个客户。"), timedCritic({}, 5), memory);
    QVERIFY(!verdict.passed);
    QCOMPARE(verdict.severity, QStringLiteral("fail"));
    QCOMPARE(verdict.issues,
             QStringList{QStringLiteral("数量不一致：回复声称100，工具返回89（来源：count_clients.count）")});
    QCOMPARE(g_backend->countTo(llm_routes::chatPath), 0);
}

void CriticTest::failedReviewIsSkipped_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("issueStart");

    // Only the start of the issue is compared, as the rest can depend on the provider or the
    // network. The cut reply pins nothing beyond the common prefix.
    QTest::newRow("a refusal") << QStringLiteral("refuse") << QStringLiteral("Critic 审查跳过: LLM API error (500)");
    QTest::newRow("a time-out") << QStringLiteral("slow") << QStringLiteral("Critic 审查跳过: AI 响应超时（1s）");
    QTest::newRow("a cut reply") << QStringLiteral("cut") << QStringLiteral("Critic 审查跳过: ");
    QTest::newRow("a switched conversation") << QStringLiteral("switched")
                                             << QStringLiteral("Critic 审查跳过: 本地对话已取消（会话已切换）");
    QTest::newRow("an empty reply") << QStringLiteral("empty") << kEmptyReply;
}

void CriticTest::failedReviewIsSkipped()
{
    QFETCH(QString, provider);
    QFETCH(QString, issueStart);

    // The default answer rejects the reply. If a failed or cancelled call were read as a normal
    // one, passed would be false and the checks below would catch it.
    llm_routes::ScriptedAnswer answer = llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"passed": false})"));
    if (provider == u"refuse")
        answer = llm_routes::ScriptedAnswer::refuse(500);
    else if (provider == u"slow")
        answer = llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"passed": false})"), 5000);
    else if (provider == u"cut")
        answer = llm_routes::ScriptedAnswer::cutSocket();
    else if (provider == u"empty")
        answer = llm_routes::ScriptedAnswer::say(QString());
    llm_routes::routeScriptedChat(*g_backend, {answer});
    ModelCallHooks hooks;
    // The provider would answer normally here; the probe alone reports the conversation as
    // switched and cancels the call.
    if (provider == u"switched")
        hooks.cancelProbe = [] { return true; };

    // The limit of 1 second is what the time-out row expects in its message, well below the slow
    // answer's 5000 ms.
    const CriticVerdict verdict = reviewNow(QStringLiteral("华兴科技目前进展顺利。"), timedCritic(hooks, 1),
                                            memoryWith({QStringLiteral("search_clients=找到华兴科技")}));
    // A reviewer that cannot answer must not block the reply, so it passes with a warning, and
    // `skipped` tells this apart from a real approval.
    QVERIFY(verdict.passed);
    QVERIFY(verdict.skipped);
    QCOMPARE(verdict.severity, QStringLiteral("warning"));
    QCOMPARE(verdict.creditUsed, 0);
    QCOMPARE(verdict.issues.size(), 1);
    QVERIFY2(verdict.issues.first().startsWith(issueStart), qPrintable(verdict.issues.first()));
}

} // namespace corvana::test

#include "moc_critic_test.cpp"
