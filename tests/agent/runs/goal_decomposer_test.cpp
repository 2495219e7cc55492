/*
 * Drives a request split into parts, from the joining of its answers up to the routed reply. Some
 * cases hand made-up goals and results straight to the joining functions; others run the parts
 * over a fake engine that answers from a script, then read back the requests it recorded. The rest
 * go through the router, once with scripted outcomes and once with the real engine over a scripted
 * chat backend. Those share the global fixture, and cleanup drops it and the installed model
 * reader after each case.
 */
#include "tests/agent/runs/goal_decomposer_test.h"

#include "app/agent/engine/goals/goal_decomposer.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/selected_local_model.h"
#include "app/core/api_client.h"
#include "app/core/preferences_store.h"
#include "app/core/trace_consent.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_llm_routes.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using corvana::test::llm_routes::ScriptedAnswer;

using PartAnswer = std::function<corvana::EngineRunOutcome()>;
// Qt Test carries table values as meta-types, so both column types have to be declared. The macro
// specialises a Qt template and therefore stands outside the namespaces below.
Q_DECLARE_METATYPE(corvana::Json)
Q_DECLARE_METATYPE(PartAnswer)

namespace corvana::test {

namespace {

// Stands between two sections. None follows the last section unless the truncation hint comes
// after it.
const QString rule = u"\n\n---\n\n"_s;
const QString truncationHint = u"> 提示：您的请求包含较多子任务，已按上限截断。建议拆成多条消息发送。"_s;
// Two parts: a write for a named client, then a read.
const QString writeThenRead = u"给华兴科技记跟进。另外客户有多少"_s;

// Indexes count from 0 while the headings count from 1, so the goal with index 1 shows as 第 2 部分.
std::vector<SubGoal> goalsOf(const QStringList &texts)
{
    std::vector<SubGoal> goals;
    for (int i = 0; i < texts.size(); ++i)
        goals.push_back(SubGoal{i, texts[i], u"INT-CRM-READ"_s});
    return goals;
}

// The statuses decide how many results there are, so texts needs at least as many entries. Fewer
// results than goals stand for parts that never ran.
std::vector<SubGoalResult> resultsOf(const QStringList &texts, const QStringList &statuses)
{
    std::vector<SubGoalResult> results;
    for (int i = 0; i < statuses.size(); ++i)
        results.push_back(SubGoalResult{i, u"部分%1"_s.arg(i + 1), u"INT-CRM-READ"_s, texts[i], statuses[i]});
    return results;
}

EngineRunOutcome outcomeOf(const QString &status, const QString &planStatus, const QString &text,
                           qint64 iterations = 1, Json data = Json::object())
{
    EngineRunOutcome outcome;
    outcome.status = status;
    outcome.planStatus = planStatus;
    outcome.text = text;
    outcome.iterations = iterations;
    // The same cost for each outcome lets a sum tell how many parts were counted: 30 for three, 20
    // when one of three threw.
    outcome.creditUsed = 10;
    outcome.data = std::move(data);
    return outcome;
}

EngineRunOutcome done(const QString &text, qint64 iterations = 1)
{
    return outcomeOf(u"stop"_s, u"done"_s, text, iterations);
}

// The engine answers the parts in turn; a part past the script throws.
void script(FakeEngine &engine, QList<PartAnswer> answers)
{
    engine.answer = [&engine, answers](const EngineRunRequest &) {
        // This relies on the engine recording the request before it asks for the answer: at the
        // first part the size is 1 and answer 0 is taken. A throw does not end the test, because
        // the plan turns it into a failed part; the checks on statuses and requested texts then
        // show it.
        const qsizetype n = engine.requests.size() - 1;
        if (n >= answers.size())
            throw std::runtime_error("unexpected part");
        return answers[n]();
    };
}

// The base carries the whole request as its text, the parts joined by ；, with one session and one
// history message. The plan is expected to replace only the text for each part.
EngineRunOutcome runParts(FakeEngine &engine, const QStringList &texts, bool truncated = false)
{
    EngineRunRequest base;
    base.text = texts.join(u'；');
    base.sessionId = u"local-agent"_s;
    base.history = Json::array({Json{{"role", "user"}, {"content", "早上好"}}});
    return runTaskValue(GoalDecomposer::runSubGoals(&engine, goalsOf(texts), std::move(base), truncated));
}

QStringList requestedTexts(const FakeEngine &engine)
{
    QStringList texts;
    for (const EngineRunRequest &r : engine.requests)
        texts << r.text;
    return texts;
}

// Reads the plan's own record, which has entries only for parts that were started, so comparing
// the list also checks how far the plan got.
QStringList resultStatuses(const Json &data)
{
    QStringList statuses;
    for (const Json &r : data["sub_goal_results"])
        statuses << json::textOf(r["plan_status"]);
    return statuses;
}

QString section(int n, const QString &goal, const QString &body)
{
    // Only the heading goes through arg, so a percent sign in a goal or a body is left as it is.
    return u"### 第 %1 部分："_s.arg(n) + goal + u"\n\n"_s + body;
}

// The router with the real run layer over the scripted engine.
class RunLayerRouter : public TestRouter
{
protected:
    std::unique_ptr<LocalAgentRunner> makeRunner(FastPathExecutor *fastPath, ReactEngine *engine) override
    {
        return std::make_unique<LocalAgentRunner>(fastPath, engine, false);
    }
};

// Kept outside the cases so that cleanup can release it after the model reader, also when a failed
// check leaves a slot early.
std::unique_ptr<RouterFixture> g_fx;

} // namespace

// Qt Test calls this after each case and each table row. The reader goes first because it hands
// out the address of the fixture's backend.
void GoalDecomposerTest::cleanup()
{
    installSelectedLocalModelReader({});
    g_fx.reset();
}

void GoalDecomposerTest::answersJoined_data()
{
    // May be larger than the number of results; the difference is what never ran. The last status
    // is a column of its own, so the row without results can still pass one in.
    QTest::addColumn<int>("parts");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("lastStatus");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("overall");

    // The blanks around the first answer are expected to be trimmed.
    QTest::newRow("all done") << 2 << QStringList{u" 共 3 个客户 "_s, u"华为发布了新品"_s}
                              << QStringList{u"done"_s, u"done"_s} << u"done"_s << false
                              << section(1, u"部分1"_s, u"共 3 个客户"_s) + rule
                                     + section(2, u"部分2"_s, u"华为发布了新品"_s)
                              << u"done"_s;
    // One stale part in the middle degrades the whole although the last part is done. Its answer 乙
    // is kept below the warning.
    QTest::newRow("stale second of three")
        << 3 << QStringList{u"甲"_s, u"乙"_s, u"丙"_s} << QStringList{u"done"_s, u"stale"_s, u"done"_s} << u"done"_s
        << false
        << section(1, u"部分1"_s, u"甲"_s) + rule
               + section(2, u"部分2"_s, u"⚠️ 第 2 部分未能完成（多次尝试无进展）。\n\n乙"_s) + rule
               + section(3, u"部分3"_s, u"丙"_s)
        << u"degraded"_s;
    // An answer of only white space counts as empty and gets the placeholder. The last status,
    // budget_exceeded, is not passed up as it is but becomes degraded.
    QTest::newRow("empty failed answer keeps only the warning")
        << 2 << QStringList{u"甲"_s, u" "_s} << QStringList{u"done"_s, u"budget_exceeded"_s}
        << u"budget_exceeded"_s << false
        << section(1, u"部分1"_s, u"甲"_s) + rule
               + section(2, u"部分2"_s, u"⚠️ 第 2 部分未能完成（credit 限额）。\n\n（该部分未生成有效回复）"_s)
        << u"degraded"_s;
    // A degraded answer gets a note but is no failure: with done and degraded the whole is still
    // done, even though the last status handed in is degraded.
    QTest::newRow("empty and degraded answers")
        << 2 << QStringList{u""_s, u"乙"_s} << QStringList{u"done"_s, u"degraded"_s} << u"degraded"_s << false
        << section(1, u"部分1"_s, u"（该部分未生成有效回复）"_s) + rule
               + section(2, u"部分2"_s, u"（该部分为降级回复）\n\n乙"_s)
        << u"done"_s;
    QTest::newRow("cut to four")
        << 4 << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s} << QStringList{u"done"_s, u"done"_s, u"done"_s, u"done"_s}
        << u"done"_s << true
        << section(1, u"部分1"_s, u"1"_s) + rule + section(2, u"部分2"_s, u"2"_s) + rule
               + section(3, u"部分3"_s, u"3"_s) + rule + section(4, u"部分4"_s, u"4"_s) + rule + truncationHint
        << u"done"_s;
    // Three goals but two results: the third section says it has not run, and the interrupted end
    // makes the whole degraded.
    QTest::newRow("stopped: the rest never ran")
        << 3 << QStringList{u"甲"_s, u"本地对话已取消"_s} << QStringList{u"done"_s, u"interrupted"_s}
        << u"interrupted"_s << false
        << section(1, u"部分1"_s, u"甲"_s) + rule
               + section(2, u"部分2"_s, u"⚠️ 第 2 部分未能完成（已中断）。\n\n本地对话已取消"_s) + rule
               + section(3, u"部分3"_s, u"（该部分尚未执行）"_s)
        << u"degraded"_s;
    QTest::newRow("no result") << 2 << QStringList{} << QStringList{} << u"failed"_s << false
                               << u"未能处理您的请求，请尝试分步提问。"_s << u"failed"_s;
    // The waiting status passes through, although the failed first part would otherwise have made
    // the whole degraded. The paused answer itself gets no warning.
    QTest::newRow("a pause wins over a failed part")
        << 2 << QStringList{u"甲"_s, u"请确认"_s} << QStringList{u"failed"_s, u"awaiting_confirm"_s}
        << u"awaiting_confirm"_s << false
        << section(1, u"部分1"_s, u"⚠️ 第 1 部分未能完成（执行失败）。\n\n甲"_s) + rule
               + section(2, u"部分2"_s, u"请确认"_s)
        << u"awaiting_confirm"_s;
}

void GoalDecomposerTest::answersJoined()
{
    QFETCH(int, parts);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, statuses);
    QFETCH(QString, lastStatus);
    QFETCH(bool, truncated);
    QStringList goals;
    for (int i = 0; i < parts; ++i)
        goals << u"部分%1"_s.arg(i + 1);
    QFETCH(QString, text);
    QFETCH(QString, overall);
    const std::vector<SubGoalResult> results = resultsOf(texts, statuses);
    QCOMPARE(synthesizeSubGoalAnswers(goalsOf(goals), results, truncated), text);
    QCOMPARE(overallPlanStatus(lastStatus, results), overall);
}

void GoalDecomposerTest::iterationBudgets_data()
{
    QTest::addColumn<QList<int>>("used");
    QTest::addColumn<QList<int>>("budgets");
    // The first part may take the whole turn; later ones what is left of 8,
    // never fewer than 2, the last never fewer than 4, even past 8 in all.
    QTest::newRow("7 then 2") << QList<int>{7, 2, 1} << QList<int>{8, 2, 4};
    // 8 - 1 = 7, then 8 - 2 = 6, both above the floors.
    QTest::newRow("1 then 1") << QList<int>{1, 1, 1} << QList<int>{8, 7, 6};
    QTest::newRow("all 8 at once") << QList<int>{8, 0, 0} << QList<int>{8, 2, 4};
    // 8 - 5 leaves 3, but the second part is also the last, so the floor of 4 applies and not that
    // of 2.
    QTest::newRow("two parts") << QList<int>{5, 1} << QList<int>{8, 4};
}

void GoalDecomposerTest::iterationBudgets()
{
    QFETCH(QList<int>, used);
    FakeEngine engine;
    QList<PartAnswer> answers;
    QStringList texts;
    for (int n : used) {
        // The count is copied, since the answer is called after the loop has ended.
        answers << [n] { return done(u"好"_s, n); };
        texts << u"部分%1"_s.arg(texts.size() + 1);
    }
    script(engine, answers);
    const EngineRunOutcome outcome = runParts(engine, texts);
    QList<int> given;
    // No part sees the answer of an earlier one: each gets just the history of the base, and none
    // starts as a resumed run.
    for (const EngineRunRequest &r : engine.requests) {
        given << r.maxIterations;
        QCOMPARE(r.sessionId, u"local-agent"_s);
        QVERIFY(r.history == (Json::array({Json{{"role", "user"}, {"content", "早上好"}}})));
        QVERIFY(!r.resumeState);
    }
    QFETCH(QList<int>, budgets);
    QCOMPARE(given, budgets);
    QCOMPARE(requestedTexts(engine), texts);
    // The total is what the parts used, not what they were allowed: 7 + 2 + 1 = 10 in the first
    // row, more than the 8 of a turn.
    int total = 0;
    for (int n : used)
        total += n;
    QCOMPARE(outcome.iterations, total);
    QCOMPARE(outcome.creditUsed, 10 * used.size());
    QCOMPARE(outcome.status, u"stop"_s);
    QCOMPARE(outcome.planStatus, u"done"_s);
    // The map of the plan, in its keys' order.
    QCOMPARE(QString::fromStdString(outcome.data.begin().key()), u"decomposition"_s);
    QVERIFY(outcome.data["sub_goal_count"] == used.size());
    // Entry 1 is the second part, as the record counts from 0. It names the goal and its end but
    // leaves out the answer.
    QVERIFY(outcome.data["sub_goal_results"][1]
            == (Json{{"index", 1}, {"goal_text", "部分2"}, {"intent_id", "INT-CRM-READ"}, {"plan_status", "done"}}));
}

void GoalDecomposerTest::failedPartLetsTheRestRun_data()
{
    QTest::addColumn<PartAnswer>("second");
    // What stands under the warning in the joined text: the part's own answer, or the exception's
    // message behind a prefix.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("lastReply"); // when the failed part is the last one
    QTest::addColumn<int>("credit");

    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit PartAnswer.
    QTest::newRow("throws") << PartAnswer([]() -> EngineRunOutcome {
        throw std::runtime_error("连接中断");
    }) << u"子目标执行失败：连接中断"_s << u"error"_s << 20;
    // The engine's guard answers these without a plan status of their own.
    const QString timeout = u"抱歉，AI 响应超时（90s），请稍后重试。"_s;
    QTest::newRow("timed out") << PartAnswer([timeout] {
        return outcomeOf(u"timeout"_s, u"done"_s, timeout);
    }) << timeout << u"timeout"_s << 30;
    // With 503 this is a failure of the part; 499 in the same place means a stop and is covered by
    // stopEndsThePlan.
    QTest::newRow("model failed") << PartAnswer([] {
        return outcomeOf(u"llm_error"_s, u"done"_s, u"模型服务繁忙"_s, 1, Json{{"statusCode", 503}});
    }) << u"模型服务繁忙"_s << u"llm_error"_s << 30;
    // The plan status is empty here, and the part still has to be recorded as failed.
    QTest::newRow("unknown error") << PartAnswer([] {
        return outcomeOf(u"error"_s, QString(), u"抱歉，处理过程中发生未知错误：x"_s);
    }) << u"抱歉，处理过程中发生未知错误：x"_s << u"error"_s << 30;
    QTest::newRow("loop failed") << PartAnswer([] {
        return outcomeOf(u"failed"_s, u"failed"_s, u"已达到最大步数"_s);
    }) << u"已达到最大步数"_s << u"failed"_s << 30;
}

void GoalDecomposerTest::failedPartLetsTheRestRun()
{
    QFETCH(PartAnswer, second);
    QFETCH(QString, body);
    QFETCH(QString, lastReply);
    QFETCH(int, credit);
    FakeEngine engine;
    // The failing part stands in the middle, so a third request proves that the plan went on after
    // it.
    script(engine, {[] { return done(u"甲"_s); }, second, [] { return done(u"丙"_s); }});
    const QStringList texts{u"客户有多少"_s, u"华为最近怎么样"_s, u"今天做什么"_s};
    const EngineRunOutcome outcome = runParts(engine, texts);
    QCOMPARE(requestedTexts(engine), texts);
    QCOMPARE(outcome.planStatus, u"degraded"_s);
    // The reply type is that of the last part, here the stop of 丙. The failure in the middle shows
    // only in the plan status.
    QCOMPARE(outcome.status, u"stop"_s);
    // A part that threw counts no credit.
    QCOMPARE(outcome.creditUsed, credit);
    QCOMPARE(resultStatuses(outcome.data), (QStringList{u"done"_s, u"failed"_s, u"done"_s}));
    QCOMPARE(outcome.text, section(1, texts[0], u"甲"_s) + rule
                               + section(2, texts[1], u"⚠️ 第 2 部分未能完成（执行失败）。\n\n"_s + body)
                               + rule + section(3, texts[2], u"丙"_s));

    // Failing last, it still leaves the whole degraded, with its reply type.
    FakeEngine last;
    script(last, {[] { return done(u"甲"_s); }, second});
    const EngineRunOutcome ended = runParts(last, texts.mid(0, 2));
    QCOMPARE(ended.planStatus, u"degraded"_s);
    // With no part after it, the failing part's own type reaches the reply, such as timeout.
    QCOMPARE(ended.status, lastReply);
}

void GoalDecomposerTest::stopEndsThePlan_data()
{
    QTest::addColumn<PartAnswer>("second");
    QTest::addColumn<QString>("secondStatus");

    // The cancel probe's status, through the loop or through the engine's guard.
    QTest::newRow("loop stopped") << PartAnswer([] {
        return outcomeOf(u"failed"_s, u"failed"_s, u"本地对话已取消"_s, 1, Json{{"statusCode", 499}});
    }) << u"interrupted"_s;
    QTest::newRow("call stopped") << PartAnswer([] {
        return outcomeOf(u"llm_error"_s, u"done"_s, u"本地对话已取消"_s, 1, Json{{"statusCode", 499}});
    }) << u"interrupted"_s;
    // The part ended before the stop: it keeps its answer, the next never starts.
    QTest::newRow("stopped after the part") << PartAnswer([] { return done(u"乙"_s); })
                                            << u"done"_s;
}

void GoalDecomposerTest::stopEndsThePlan()
{
    QFETCH(PartAnswer, second);
    QFETCH(QString, secondStatus);
    FakeEngine engine;
    bool stopped = false;
    // The second part raises the flag itself, so the stop falls after that part has started and
    // before the third could.
    engine.cancelProbe = [&stopped] { return stopped; };
    script(engine, {[] { return done(u"甲"_s); },
                    [&stopped, second] {
                        stopped = true;
                        return second();
                    },
                    [] { return done(u"丙"_s); }});
    const QStringList texts{u"客户有多少"_s, u"华为最近怎么样"_s, u"今天做什么"_s};
    const EngineRunOutcome outcome = runParts(engine, texts);
    QCOMPARE(requestedTexts(engine), texts.mid(0, 2));
    QCOMPARE(resultStatuses(outcome.data), (QStringList{u"done"_s, secondStatus}));
    // Counts the parts that ran, 2 of the 3 planned.
    QVERIFY(outcome.data["sub_goal_count"] == 2);
    // This holds also for the row where both recorded parts are done: a part left unrun is enough
    // to degrade the plan.
    QCOMPARE(outcome.planStatus, u"degraded"_s);
    QVERIFY(outcome.text.endsWith(section(3, texts[2], u"（该部分尚未执行）"_s)));
}

void GoalDecomposerTest::pausedPartReachesItsCard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("planStatus");
    QTest::addColumn<Json>("partData");

    const Json confirmCard{{"type", "plan_confirm"}, {"tool", "save_followup"}};
    QTest::newRow("confirmation")
        << u"propose_write"_s << u"awaiting_confirm"_s
        << Json{{"planStatus", "awaiting_confirm"},
                {"cards", Json::array({confirmCard})},
                {"creditUsed", 10},
                {"write_tool", "save_followup"},
                {"write_args", {{"client_name", "华兴科技"}, {"content", "电话沟通"}}},
                {"preview", "为华兴科技记一条跟进"},
                {"working_memory_id", "wm-1"},
                {"type", "propose_write"},
                {"pausedAction", {{"tool", "save_followup"}}}};
    const Json clarifyCard{{"type", "clarify"}, {"message", "记在哪个项目下？"}, {"options", {"一期", "二期"}}};
    QTest::newRow("question") << u"clarify"_s << u"clarifying"_s
                              << Json{{"planStatus", "clarifying"},
                                      {"cards", Json::array({clarifyCard})},
                                      {"creditUsed", 10},
                                      {"type", "clarify"}};
}

void GoalDecomposerTest::pausedPartReachesItsCard()
{
    QFETCH(QString, kind);
    QFETCH(QString, planStatus);
    QFETCH(Json, partData);
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    RunLayerRouter router;
    router.engineAnswer = [kind, planStatus, partData](const EngineRunRequest &r) {
        // The resume state tells the two runs apart: the first pauses with the row's data, the one
        // after the confirmation finishes.
        if (r.resumeState)
            return done(u"已记录，另外你共有 3 个客户。"_s);
        return outcomeOf(kind, planStatus, u"请确认"_s, 2, partData);
    };
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(turnOf(writeThenRead)));
    QVERIFY(reply);
    QCOMPARE(reply->kind, kind);
    // The paused part's text comes through bare, without a section heading around it.
    QCOMPARE(reply->text, u"请确认"_s);
    // The part's proposal or question over the plan's map; the second part never ran.
    QCOMPARE(requestedTexts(*router.lastEngine), QStringList{u"给华兴科技记跟进。"_s});
    const Json &data = *reply->data;
    QVERIFY(data["decomposition"] == true);
    // One part ran of the two in the request, so the count is 1.
    QVERIFY(data["sub_goal_count"] == 1);
    QCOMPARE(resultStatuses(data), QStringList{planStatus});
    QVERIFY(data["cards"] == partData["cards"]);
    // Checked in both directions: a key is in the reply exactly when the part set it, with the
    // same value. The question row must not gain a write_tool, and the confirmation row must not
    // lose its arguments.
    for (const char *key : {"write_tool", "write_args", "preview", "working_memory_id", "type", "pausedAction"})
        QVERIFY2(data.contains(key) == partData.contains(key) && (!data.contains(key) || data[key] == partData[key]),
                 key);
    if (kind == u"clarify") {
        // Two plain strings in braces build a JSON array, not a key with its value.
        QVERIFY(data["cards"][0]["options"] == (Json{"一期", "二期"}));
        return;
    }

    // Once the write ran, the resumed run carries the whole request as the user's task.
    router.prepareResumeAfterConfirm(writeThenRead, Json{{"status", "success"}}, u"save_followup"_s);
    // The hint ends with the two-part request again, yet it has to run as one resumed turn and not
    // be split a second time.
    const QString hint = u"[系统提示] 用户已确认执行写操作 save_followup（执行成功）。请继续完成用户的原任务（不要重复已完成的写操作），全部完成后给出最终回复。\n用户原任务："_s
                         + writeThenRead;
    const std::optional<LocalAgentReply> resumed = runTaskValue(router.route(turnOf(hint)));
    QCOMPARE(resumed->text, u"已记录，另外你共有 3 个客户。"_s);
    const EngineRunRequest &last = router.lastEngine->requests.last();
    // This is how the unrun second part still reaches the engine: it is in the task of the resumed
    // run, and the reply then answers it too.
    QCOMPARE(last.resumeState->userTask, writeThenRead);
    QCOMPARE(last.resumeState->tool, u"save_followup"_s);
    QVERIFY(last.text.endsWith(u"用户原任务："_s + writeThenRead));
}

void GoalDecomposerTest::singleTurnIsNotDecomposed()
{
    FakeEngine engine;
    QVERIFY(!runTaskValue(GoalDecomposer::tryDecompose(&engine, false, u"客户有多少"_s, Json::array(), newTraceId())));
    QVERIFY(engine.requests.isEmpty());

    // An empty plan answers without asking the engine.
    const EngineRunOutcome none =
        runTaskValue(GoalDecomposer::runSubGoals(&engine, {}, EngineRunRequest{}, false));
    QCOMPARE(none.text, u"未能处理您的请求，请尝试分步提问。"_s);
    // The reply type is still stop, though no part ran.
    QCOMPARE(none.status, u"stop"_s);
    QVERIFY(none.data == (Json{{"decomposition", true}, {"sub_goal_count", 0}}));
    QVERIFY(engine.requests.isEmpty());
}

void GoalDecomposerTest::partsRunOnTheRealEngine()
{
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    const QString base = g_fx->backend().baseUrl() + u"/v1"_s;
    // The address is captured by value, because the reader stays installed after this slot
    // returns, until cleanup clears it.
    installSelectedLocalModelReader([base]() -> QCoro::Task<std::optional<LocalModelConfig>> {
        co_return LocalModelConfig{base, u"sk-fake"_s, u"fake-model"_s, u"openai"_s, false};
    });
    const QString tracePath = u"/api/v1/agent/traces"_s;
    g_fx->backend().route("POST", tracePath, FakeReply::json("{}"));
    ApiClient::instance().setDeviceId(u"dev-1"_s);
    PreferencesStore::instance().setBool(traceConsentKey(), true);

    auto calling = [](const QString &name) {
        ScriptedAnswer answer;
        // The words beside the tool call are what the progress check below looks for.
        answer.text = u"先调用 "_s + name;
        answer.toolCalls.push_back(Json{{"name", json::toStd(name)}, {"arguments", Json::object()}});
        return answer;
    };
    // The order has to follow the calls of the turn: first an intent verdict, too vague to name an
    // intent, then for each part a tool call and its closing answer. One model call more or less
    // would shift all later answers.
    llm_routes::routeScriptedChat(g_fx->backend(),
                                  {ScriptedAnswer::say(uR"({"intent": "unknown", "confidence": 0.3})"_s),
                                   calling(u"count_clients"_s), ScriptedAnswer::say(u"你共有 0 个客户。"_s),
                                   calling(u"list_today_actions"_s), ScriptedAnswer::say(u"今天没有待办。"_s)});
    AgentRouter router(true, {});
    AgentTurn turn = turnOf(u"客户有多少；今天有什么待办"_s);
    QStringList thoughts;
    turn.onThinking = [&thoughts](const QString &text) { thoughts << text; };
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(std::move(turn)), std::chrono::seconds(30));
    QVERIFY(reply);
    // Each part's tool calls show as the turn's progress.
    QCOMPARE(thoughts, (QStringList{u"先调用 count_clients"_s, u"先调用 list_today_actions"_s}));
    QCOMPARE(reply->text, section(1, u"客户有多少"_s, u"你共有 0 个客户。"_s) + rule
                              + section(2, u"今天有什么待办"_s, u"今天没有待办。"_s));
    QVERIFY((*reply->data)["sub_goal_count"] == 2);

    // The trace may arrive after the reply, so the check waits for it. The whole turn sends one
    // trace, not one per part.
    QTRY_COMPARE(g_fx->backend().countTo(tracePath), 1);
    const Json body = *json::parse(g_fx->backend().requestsTo(tracePath)[0].body);
    QVERIFY(body["routingSource"] == "decomposed");
    // The trace holds the message as the user sent it, before the split.
    QVERIFY(body["userInput"] == "客户有多少；今天有什么待办");
    // The client is a shared instance, so the id is taken back for the cases that follow.
    ApiClient::instance().setDeviceId(std::nullopt);
}

} // namespace corvana::test

#include "moc_goal_decomposer_test.cpp"
