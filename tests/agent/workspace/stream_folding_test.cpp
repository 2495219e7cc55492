/*
 * Folds server stream events, given as JSON pairs of type and data, into a FoldPage and compares
 * what comes out: chat messages, status texts, cards, sub-goals, credits and timers. In the table
 * tests the _data function supplies rows, and the function of the same name feeds each row to a
 * new page and compares short text descriptions. The other tests read the page and its state
 * directly between feeds. State carries over from one event to the next, so the order of events
 * within a row is part of the case. Flush and reveal timers are fired by hand, so no test waits
 * for real time.
 */
#include "tests/agent/workspace/stream_folding_test.h"

#include "app/agent/workspace/session/agent_stream.h"
#include "app/core/logger.h"
#include "tests/agent/workspace/fold_page.h"
#include "tests/support/clock_at.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>

namespace corvana::test {

namespace {

// Runs a pending timer's timeout now instead of waiting for it.
void fireFoldTimer(QTimer &timer)
{
    // A timer that was never started fails here, so callers also prove that the timer was pending.
    // QVERIFY returns from this helper only: the calling test goes on, though it is already marked
    // as failed.
    QVERIFY(timer.isActive());
    // Stopped first, as an expiring single-shot timer is, so that handlers see it inactive and the
    // real timeout cannot follow later.
    timer.stop();
    // QTimer::timeout is a private signal and cannot be emitted from outside, so it is invoked by
    // name. With everything in one thread the connected handlers have run when this returns.
    QVERIFY(QMetaObject::invokeMethod(&timer, "timeout"));
}

// The status text that thinking and tool calls bring. Rows expect it once even where thinking
// opens twice, as in the row with two iterations.
const QString kFoldWorking = QStringLiteral("正在处理...");

} // namespace

void StreamFoldingTest::cleanup()
{
    // Objects released with deleteLater wait for an event loop. Naming DeferredDelete as the type
    // delivers those events right here, so nothing from one test or row lives on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void StreamFoldingTest::foldEvents_data()
{
    // A JSON array of [type, data] pairs, fed in order.
    QTest::addColumn<QByteArray>("events");
    // The messages in list order, joined by " | ". The number after # is the iteration, an @ after
    // it gives the sub-goal index, and ✓ marks thinking that is done. Tool calls read name=status,
    // then =summary if there is one.
    QTest::addColumn<QString>("messages");
    // Status texts in the order they came, joined by " > ". No status at all joins to an empty
    // string, which is why some rows expect QString().
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<QString>("cards");
    // Each sub-goal as index:status, or "none" when there is no list of sub-goals.
    QTest::addColumn<QString>("subGoals");

    // Thinking.
    QTest::newRow("empty or missing delta changes nothing")
        << QByteArray(R"([["thinking_delta",{"delta":""}],["thinking_delta",{}],["thinking",{"text":""}]])")
        << QString() << kFoldWorking << QString() << QStringLiteral("none");
    // Deltas are fragments of one text and join without a separator: 先查 and 客户 give 先查客户.
    QTest::newRow("first delta opens thinking, later ones join it")
        << QByteArray(R"([["thinking_delta",{"delta":"先查"}],["thinking_delta",{"delta":"客户"}]])")
        << QStringLiteral("think#0:先查客户") << kFoldWorking << QString() << QStringLiteral("none");
    // Whole thinking texts are separate remarks, so a space goes between them, unlike deltas: 先查
    // and 再看 give "先查 再看".
    QTest::newRow("thinking text joins the open message after a space")
        << QByteArray(R"([["thinking",{"text":"先查"}],["thinking",{"text":"再看"}]])")
        << QStringLiteral("think#0:先查 再看") << kFoldWorking << QString() << QStringLiteral("none");
    // Being marked done does not close the message: the later delta 好 still joins 想 under the same
    // ✓ instead of opening a second message.
    QTest::newRow("streamed thinking is marked done and stays open")
        << QByteArray(R"([["thinking_delta",{"delta":"想"}],["thinking",{"streamed":true}],
                         ["thinking_delta",{"delta":"好"}]])")
        << QStringLiteral("think#0:想好✓") << kFoldWorking << QString() << QStringLiteral("none");
    // The count 2.9 is cut to 2, not rounded to 3. Message a gets its ✓ when the second iteration
    // arrives, and b opens a new message because the step before it has ended.
    QTest::newRow("first iteration ends no step, later ones do")
        << QByteArray(R"([["iteration",{"count":1}],["thinking",{"text":"a"}],["iteration",{"count":2.9}],
                         ["thinking",{"text":"b"}]])")
        << QStringLiteral("think#1:a✓ | think#2:b") << kFoldWorking << QString() << QStringLiteral("none");

    // Tool calls and observations.
    QTest::newRow("three tools: the phrase names the first two")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"search_clients","args":{"q":"王"}},{"tool":"get_followups"},
                         {"tool":"count_clients"}]}]])")
        << QStringLiteral("think#0:正在搜索客户信息和查询跟进记录 | "
                          "tools#0:search_clients=running,get_followups=running,count_clients=running")
        << kFoldWorking << QString() << QStringLiteral("none");
    // The observation settles a call of the newest tool_call, so "3 条" goes to get_followups.
    // search_clients is still running when iteration 2 ends the step, and is then settled as
    // success with the default summary 已完成. The second call adds no phrase, since the thinking
    // opened by the first is still open.
    QTest::newRow("a second tool_call replaces the active tools; the sweep settles the first")
        << QByteArray(R"([["iteration",{"count":1}],["tool_call",{"tools":[{"tool":"search_clients"}]}],
                         ["tool_call",{"tools":[{"tool":"get_followups"}]}],["observation",{"summary":"3 条"}],
                         ["iteration",{"count":2}]])")
        << QStringLiteral("think#1:正在搜索客户信息✓ | tools#1:search_clients=success=已完成 | "
                          "tools#1:get_followups=success=3 条 | obs#1:3 条")
        << kFoldWorking << QString() << QStringLiteral("none");
    // Two calls share a name, and one observation settles just the first running one. Without a
    // summary the call has no third part and no obs message follows.
    QTest::newRow("observation without summary settles a call and adds nothing")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"},{"tool":"help"}]}],["observation",{}]])")
        << QStringLiteral("think#0:正在查看帮助和查看帮助 | tools#0:help=success,help=running") << kFoldWorking
        << QString() << QStringLiteral("none");
    // The is_error value is text here, not a bool, and it does not stop the event: the message is
    // still added.
    QTest::newRow("observation with no running call only adds the message")
        << QByteArray(R"([["observation",{"summary":"找到 2 位","is_error":"yes"}]])")
        << QStringLiteral("obs#0:找到 2 位") << kFoldWorking << QString() << QStringLiteral("none");
    // The failure summary appears twice, on the call and as a message of its own. The result_items
    // leave no trace in the description.
    QTest::newRow("error observation fails the call")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"list_pending"}]}],
                         ["observation",{"summary":"查询失败","is_error":true,"result_items":[{"a":1}]}]])")
        << QStringLiteral("think#0:正在查询待确认数据 | tools#0:list_pending=failed=查询失败 | obs#0:查询失败")
        << kFoldWorking << QString() << QStringLiteral("none");
    // The phrase is built from 正在 and the display name 联网搜索, while the tool entry keeps the raw
    // name web_search.
    QTest::newRow("a tool without a phrase is named by its display name")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"web_search"}]}]])")
        << QStringLiteral("think#0:正在联网搜索 | tools#0:web_search=running") << kFoldWorking << QString()
        << QStringLiteral("none");
    // A phrase is written just to open a thinking message when there is none. Here 先查 is open, so
    // it stays as it is and the tools follow it.
    QTest::newRow("tool_call with open thinking adds no phrase")
        << QByteArray(R"([["thinking",{"text":"先查"}],["tool_call",{"tools":[{"tool":"help"}]}]])")
        << QStringLiteral("think#0:先查 | tools#0:help=running") << kFoldWorking << QString()
        << QStringLiteral("none");
    // The answer closes the step before it is appended: the thinking gets ✓, the running call
    // settles as success with 已完成, and the text comes last.
    QTest::newRow("assistant_message ends the step with its answer")
        << QByteArray(R"([["iteration",{"count":1}],["tool_call",{"tools":[{"tool":"help"}]}],
                         ["assistant_message",{"id":"srv_a","content":"这是帮助"}]])")
        << QStringLiteral("think#1:正在查看帮助✓ | tools#1:help=success=已完成 | text:这是帮助") << kFoldWorking
        << QString() << QStringLiteral("none");
    // Missing fields become empty strings, so the second event still adds a message, described as
    // "user::". Neither event sends a status.
    QTest::newRow("the server's echo of the user's turn")
        << QByteArray(R"([["user_message",{"id":"srv_u","content":"你好"}],["user_message",{}]])")
        << QStringLiteral("user:srv_u:你好 | user::") << QString() << QString() << QStringLiteral("none");

    // Values of the wrong kind stop their event only; unreadable list elements are skipped.
    QTest::newRow("tools not a list stops the event")
        << QByteArray(R"([["tool_call",{"tools":"search_clients"}],["thinking",{"text":5}],
                         ["thinking",{"text":"还在"}]])")
        << QStringLiteral("think#0:还在") << kFoldWorking << QString() << QStringLiteral("none");
    // The entry 1 is dropped, and both the phrase and the tools message are built from the one map
    // that remains.
    QTest::newRow("a tool entry that is not a map is skipped")
        << QByteArray(R"([["tool_call",{"tools":[1,{"tool":"help"}]}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=running") << kFoldWorking << QString()
        << QStringLiteral("none");
    // A wrong kind inside a map is stricter than an entry that is no map: the whole event stops
    // and adds no message. The status text still arrives, so it is sent before the names are read.
    QTest::newRow("a numeric tool name stops the event")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":7}]}]])") << QString() << kFoldWorking << QString()
        << QStringLiteral("none");
    // These events leave messages, cards and sub-goals alone and send no status either.
    QTest::newRow("unknown, routing and structured_output events are ignored")
        << QByteArray(R"([["routing",{"x":1}],["structured_output",{}],["heartbeat",{}]])") << QString()
        << QString() << QString() << QStringLiteral("none");

    // Sub-goals.
    const QByteArray decomposed = R"(["decomposition",{"sub_goals":[{"index":0,"goal_text":"a"},{"index":1},
                                     "bad",{"index":2}],"strategy":"parallel"}])";
    // The decomposition is spliced in as one element, hence the added outer brackets. The element
    // "bad" is skipped, and the sub-goals keep the indexes given in the event.
    QTest::newRow("decomposition makes pending sub-goals")
        << QByteArray("[" + decomposed + "]") << QString() << QString() << QString()
        << QStringLiteral("0:pending,1:pending,2:pending");
    // Sub-goal 0 becomes done without a completion event, because starting 1 ends it. Thinking
    // that follows carries the index of the running sub-goal, shown as @1.
    QTest::newRow("a started sub-goal ends the running one and marks its steps")
        << QByteArray("[" + decomposed + R"(,["sub_goal_start",{"index":0}],["sub_goal_start",{"index":1}],
                     ["thinking",{"text":"第二步"}]])")
        << QStringLiteral("think#0@1:第二步") << kFoldWorking << QString()
        << QStringLiteral("0:done,1:running,2:pending");
    // After the completion no sub-goal is current, so the thinking x has no @ part. Sub-goals that
    // were not named keep their pending status.
    QTest::newRow("a stale completion fails the sub-goal")
        << QByteArray("[" + decomposed + R"(,["sub_goal_start",{"index":1}],
                     ["sub_goal_complete",{"index":1,"plan_status":"stale","credit_used":2}],
                     ["thinking",{"text":"x"}]])")
        << QStringLiteral("think#0:x") << kFoldWorking << QString() << QStringLiteral("0:pending,1:failed,2:pending");
    // Completion and error find their sub-goal by index and need no start before them: 0 and 2 go
    // straight from pending to done and failed.
    QTest::newRow("a completion without plan status is done; an error fails")
        << QByteArray("[" + decomposed + R"(,["sub_goal_complete",{"index":0}],["sub_goal_error",{"index":2}]])")
        << QString() << QString() << QString() << QStringLiteral("0:done,1:pending,2:failed");
    // Synthesis settles just the running sub-goal 2; those that were never started stay pending.
    QTest::newRow("synthesis ends the running sub-goal")
        << QByteArray("[" + decomposed + R"(,["sub_goal_start",{"index":2}],["synthesis",{}]])") << QString()
        << QString() << QString() << QStringLiteral("0:pending,1:pending,2:done");
    // With no list to look in, the start does not become current either, so the thinking has no
    // @0.
    QTest::newRow("sub-goal events before a decomposition change nothing")
        << QByteArray(R"([["sub_goal_start",{"index":0}],["thinking",{"text":"x"}]])")
        << QStringLiteral("think#0:x") << kFoldWorking << QString() << QStringLiteral("none");
    // The whole list is dropped, not just reset to pending, and the user gets no notice.
    QTest::newRow("same_intent fallback appends nothing and clears the sub-goals")
        << QByteArray("[" + decomposed + R"(,["decomposition_fallback",{"reason":"same_intent"}]])") << QString()
        << QString() << QString() << QStringLiteral("none");
    // The notice is an ordinary text message, and ∅ is the one entry expected in the status
    // column.
    QTest::newRow("low-confidence fallback notice")
        << QByteArray(R"([["decomposition_fallback",{"reason":"llm_low_confidence"}]])")
        << QStringLiteral("text:你的请求包含多个意图，但我对拆分结果把握不大，所以这次按整体处理，我会尽量覆盖所有要点。")
        << QStringLiteral("∅") << QString() << QStringLiteral("none");
    // The same event with another reason selects another text, so the two notices must stay apart.
    QTest::newRow("parse fallback notice")
        << QByteArray(R"([["decomposition_fallback",{"reason":"llm_invalid_json"}]])")
        << QStringLiteral("text:你的请求包含多个意图，但拆分时遇到问题，这次按整体处理。如果某个意图没被覆盖，可以单独再问一次。")
        << QStringLiteral("∅") << QString() << QStringLiteral("none");
    // Without a notice there is no status entry either, unlike the two rows above.
    QTest::newRow("an unknown fallback reason gives no notice")
        << QByteArray(R"([["decomposition_fallback",{"reason":"other"}]])") << QString() << QString() << QString()
        << QStringLiteral("none");
    // The limit 3 is written into the text. The three sub-goals made just before are gone
    // afterwards, so this event clears the list as well.
    QTest::newRow("truncated notice names the limit")
        << QByteArray("[" + decomposed + R"(,["decomposition_truncated",{"max_sub_goals":3}]])")
        << QStringLiteral("text:你的请求包含较多意图，系统已按前 3 个子任务处理。如需完整覆盖，建议拆成多条消息分别提问。")
        << QStringLiteral("∅") << QString() << QStringLiteral("none");
    // A limit of 0 counts as no limit given, so the wording without a number is used rather than
    // "前 0 个".
    QTest::newRow("truncated notice without a limit")
        << QByteArray(R"([["decomposition_truncated",{"max_sub_goals":0}]])")
        << QStringLiteral("text:你的请求包含较多意图，系统已按上限处理部分子任务。如需完整覆盖，建议拆成多条消息分别提问。")
        << QStringLiteral("∅") << QString() << QStringLiteral("none");

    // Pause, resume, critic, budget, skills.
    QTest::newRow("pause for a confirmation ends the step; resume words the choice")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"save_followup"}]}],["loop_paused",{"reason":"confirm"}],
                         ["loop_resumed",{"action":"modified"}]])")
        << QStringLiteral("think#0:正在准备保存跟进记录✓ | tools#0:save_followup=success=已完成")
        << kFoldWorking + QStringLiteral(" > 等待确认... > 已修改，继续推理...") << QString() << QStringLiteral("none");
    // A missing reason gives 循环暂停 and a missing action gives the plain 继续推理.... With no step open,
    // the pauses add no messages.
    QTest::newRow("pause texts for clarify and other reasons")
        << QByteArray(R"([["loop_paused",{"reason":"clarify"}],["loop_resumed",{"action":"cancelled"}],
                         ["loop_paused",{}],["loop_resumed",{"action":"confirmed"}],["loop_resumed",{}]])")
        << QString()
        << QStringLiteral("需要更多信息... > 已取消 > 循环暂停 > 已确认，继续推理... > 继续推理...") << QString()
        << QStringLiteral("none");
    // The second event has no status field; passed being false is enough to report the rejection.
    QTest::newRow("critic checking, then rejected")
        << QByteArray(R"([["critic",{"status":"checking"}],["critic",{"passed":false}]])") << QString()
        << QStringLiteral("审查回复中... > 审查未通过，重新生成...") << QString() << QStringLiteral("none");
    // The running call is marked as degraded, but the step goes on: the thinking has no ✓ and no
    // further status is sent.
    QTest::newRow("critic degraded pass marks running tools")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"get_sales_funnel"}]}],["critic",{"status":"degraded_pass"}]])")
        << QStringLiteral("think#0:正在分析销售漏斗 | tools#0:get_sales_funnel=degraded=数据未经完全验证") << kFoldWorking
        << QString() << QStringLiteral("none");
    // The call stays running, which shows that a passed check does not settle tools.
    QTest::newRow("critic passed changes nothing")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],["critic",{"status":"passed","passed":true}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=running") << kFoldWorking << QString()
        << QStringLiteral("none");
    // Running out of credit shows in three places: on the running call, as a second status and as
    // a card. The step itself is not ended, so the thinking has no ✓.
    QTest::newRow("budget exceeded degrades tools and sends the credit card")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],
                         ["budget_exceeded",{"credit_used":12.5,"credit_cap":12}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=degraded=已达积分上限")
        << kFoldWorking + QStringLiteral(" > 积分不足，已基于可用数据生成部分结果") << QStringLiteral("credit_exhausted")
        << QStringLiteral("none");
    // The suggestion becomes a card and nothing else: no message and no status.
    QTest::newRow("skill suggestion goes to the card handler")
        << QByteArray(R"([["skill_suggestion",{"missing_tool":"send_mail","skills":[{"id":"s"}],"source":"x"}]])")
        << QString() << QString() << QStringLiteral("skill_suggestion") << QStringLiteral("none");
}

void StreamFoldingTest::foldEvents()
{
    QFETCH(QByteArray, events);
    QFETCH(QString, messages);
    QFETCH(QString, statuses);
    QFETCH(QString, cards);
    QFETCH(QString, subGoals);

    // A page of its own for each row, so ids, pending deltas and sub-goals start empty.
    FoldPage page;
    page.feed(events);
    // QCOMPARE leaves the function at the first mismatch, so when messages differ the later
    // columns of that row are not checked.
    QCOMPARE(page.describe(), messages);
    QCOMPARE(page.statuses.join(QStringLiteral(" > ")), statuses);
    QCOMPARE(page.cardTypes(), cards);
    QCOMPARE(page.describeSubGoals(), subGoals);
}

void StreamFoldingTest::stepsInOneMillisecondKeepTheirOwnIds()
{
    // Everything below folds in one frozen millisecond.
    ClockAt clock(DateTime::fromMillisecondsSinceEpoch(1'750'000'000'000));
    // Declared after the clock, so the page is destroyed first and lives entirely under the frozen
    // time.
    FoldPage page;
    page.feed(QByteArray(R"([["iteration",{"count":1}],["thinking",{"text":"a"}],
                             ["tool_call",{"tools":[{"tool":"search_clients"},{"tool":"get_followups"}]}],
                             ["observation",{"summary":"第一"}],["observation",{"summary":"第二"}],
                             ["iteration",{"count":2}],["thinking",{"text":"b"}]])"));
    // Observations settle calls in the order the calls were listed: 第一 goes to search_clients and
    // 第二 to get_followups.
    QCOMPARE(page.describe(),
             QStringLiteral("think#1:a✓ | tools#1:search_clients=success=第一,get_followups=success=第二 | "
                            "obs#1:第一 | obs#1:第二 | think#2:b"));
    // A set drops duplicates, so its size equals that of the message list only if all five ids
    // differ.
    QSet<QString> ids;
    for (const ChatMessage &m : std::as_const(page.messages))
        ids.insert(m.id);
    QCOMPARE(ids.size(), page.messages.size());
    // Messages 0 and 1 are the thinking and the tools, so index 2 is the first observation. The
    // stamp is the same for all messages here, so what follows it has to tell equal kinds apart.
    QVERIFY(page.messages.at(2).id.startsWith(QStringLiteral("_obs_1750000000000_")));
    QVERIFY(page.messages.at(0).id.startsWith(QStringLiteral("_think_1750000000000_")));

    // The replacement of the second thinking finds the second message, not the first.
    page.replacedIndexes.clear();
    page.feed(QByteArray(R"([["thinking",{"text":"c"}]])"));
    // There are five messages, so the expected index is 4. A shared id could have led to the first
    // thinking at index 0.
    QCOMPARE(page.replacedIndexes, QList<qsizetype>{page.messages.size() - 1});
}

void StreamFoldingTest::fastDeltasReplaceOncePerFlush()
{
    FoldPage page;
    // The first delta creates the message at once; those after it wait for the flush timer.
    page.feed(QStringLiteral("thinking_delta"), jsonOf(R"({"delta":"开"})"));
    QCOMPARE(page.messages.size(), 1);
    for (int i = 0; i < 50; ++i)
        page.feed(QStringLiteral("thinking_delta"), jsonOf(R"({"delta":"字"})"));
    // The text is live at once; the message waits for the flush.
    QCOMPARE(page.messages.first().thinking->text(), QStringLiteral("开") + QString(50, u'字'));
    QVERIFY(page.replacedIndexes.isEmpty());
    // 50 and not 51: the opening 开 went into the new message and was never pending.
    QCOMPARE(page.state.pendingDelta.size(), 50);
    // Milliseconds. The fifty deltas fall into one such interval and so cost one replacement
    // instead of fifty.
    QCOMPARE(page.state.flushTimer().interval(), 64);
    fireFoldTimer(page.state.flushTimer());
    // One replacement, of the message at index 0, covers all fifty deltas.
    QCOMPARE(page.replacedIndexes, QList<qsizetype>{0});
    QVERIFY(page.state.pendingDelta.isEmpty());
    QVERIFY(!page.state.flushPending());

    // A flush due after the step ended replaces nothing.
    page.feed(QStringLiteral("thinking_delta"), jsonOf(R"({"delta":"尾"})"));
    QVERIFY(page.state.flushPending());
    // Ending the step leaves the timer running, since fireFoldTimer below requires it to be
    // active. The late timeout must therefore cope with a step that is gone.
    page.builder().endStep();
    // Counted after endStep, because marking the thinking as done may itself replace the message.
    // Only replacements made by the late flush would change the number.
    const auto replacedAtEnd = page.replacedIndexes.size();
    fireFoldTimer(page.state.flushTimer());
    QCOMPARE(page.replacedIndexes.size(), replacedAtEnd);
    QVERIFY(page.messages.first().thinking->done());

    // finishThinking flushes what waits and cancels the timer.
    FoldPage streamed;
    // Delta a opens the message and b waits. The streamed event then has to write b before marking
    // the message as done, or the last text would be missing.
    streamed.feed(QByteArray(R"([["thinking_delta",{"delta":"a"}],["thinking_delta",{"delta":"b"}],
                                 ["thinking",{"streamed":true}]])"));
    QVERIFY(!streamed.state.flushPending());
    QVERIFY(streamed.state.pendingDelta.isEmpty());
    QCOMPARE(streamed.replacedIndexes.size(), 2); // the flush, then done
    QVERIFY(streamed.messages.first().thinking->done());
}

void StreamFoldingTest::serverPlanFollowsPlanEvents()
{
    FoldPage page;
    // A step without a plan has nothing to update, so it creates no plan and reports no change.
    page.feed(QByteArray(R"([["plan_step",{"seq":1,"status":"done"}]])"));
    QVERIFY(!page.serverPlan);
    QCOMPARE(page.planChanges, 0);

    // The steps start as pending whatever status the plan event gives: step 1 arrives as done and
    // is stored as pending. Step 2 has no status, gets pending, and is then set to running by its
    // plan_step. The entry "x" is kept as it is.
    page.feed(QByteArray(R"([["plan",{"goal":"g","steps":[{"seq":1,"status":"done"},{"seq":2},"x"]}],
                             ["plan_step",{"seq":2,"status":"running"}],["plan_step",{"seq":3}]])"));
    QVERIFY(page.serverPlan);
    QCOMPARE(json::dump(*page.serverPlan),
             QStringLiteral(R"({"goal":"g","steps":[{"seq":1,"status":"pending"},{"seq":2,"status":"running"},"x"]})"));
    // One change for the plan and one for step 2. The plan_step for 3 matches no step, so it does
    // not count.
    QCOMPARE(page.planChanges, 2);
}

void StreamFoldingTest::unreadableElementsAreSkippedWithOneWarningEach()
{
    // The warnings are counted below, so lines logged by earlier tests must be out of the way
    // first.
    Logger::resetForTests();
    FoldPage page;
    // Each of the three events holds one good and one unreadable element, at positions 1, 1 and 0.
    // The good ones must still take effect.
    page.feed(QByteArray(R"([["tool_call",{"tools":[{"tool":"help"},[1]]}],
                             ["decomposition",{"sub_goals":[{"index":4},7]}],
                             ["done",{"content":"x","cards":[null,{"type":"war_report"}]}]])"));
    QCOMPARE(page.describe(), QStringLiteral("think#0:正在查看帮助✓ | tools#0:help=success=已完成 | text:x"));
    QCOMPARE(page.cardTypes(), QStringLiteral("war_report"));
    const QStringList warnings = Logger::ringLines().filter(QStringLiteral("跳过无法读取的"));
    // One warning for each bad element, in event order. Each names its list and the position
    // within it, as in tools[1].
    QCOMPARE(warnings.size(), 3);
    QVERIFY(warnings.at(0).contains(QStringLiteral("tools[1]")));
    QVERIFY(warnings.at(1).contains(QStringLiteral("sub_goals[1]")));
    QVERIFY(warnings.at(2).contains(QStringLiteral("cards[0]")));
}

void StreamFoldingTest::resetEndsTheRun()
{
    FoldPage page;
    // These events leave an iteration of 3, a pause, a running sub-goal and a waiting flush, so
    // the reset has something to clear.
    page.feed(QByteArray(R"([["iteration",{"count":3}],["tool_call",{"tools":[{"tool":"help"}]}],
                             ["thinking_delta",{"delta":"x"}],["loop_paused",{"reason":"confirm"}],
                             ["decomposition",{"sub_goals":[{"index":0}]}],["sub_goal_start",{"index":0}],
                             ["thinking_delta",{"delta":"y"}]])"));
    // The pause outlasts the later sub-goal and thinking events. These checks come before the
    // reset, since otherwise the ones after it could pass on a state that was never filled.
    QVERIFY(page.state.paused);
    QCOMPARE(page.watchdogPauses, 1);
    QVERIFY(page.state.flushPending());
    page.state.resetWorkspaceRunState();
    // The timer has to go along with the text: left running, it could fire into the next run.
    QVERIFY(!page.state.flushPending());
    QVERIFY(!page.state.thinkingId && !page.state.thinking && !page.state.activeTools && !page.state.subGoals);
    QVERIFY(!page.state.currentSubGoal && !page.state.paused && !page.state.cancelled);
    // Back to 0, the number that messages carry before any iteration event.
    QCOMPARE(page.state.iteration, 0);
    QVERIFY(page.state.pendingDelta.isEmpty());
}

// ---- answers and cards ----

void StreamAnswersTest::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void StreamAnswersTest::foldAnswers_data()
{
    QTest::addColumn<QByteArray>("events");
    // As in foldEvents, with two additions: $3 after an answer is the credit stamped on it, and
    // card:type#n numbers the appended card messages from 0.
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QByteArray>("cards"); // what the card handler received, as JSON
    QTest::addColumn<QString>("credits");  // "counter …; answer …"

    // Reply cards.
    QTest::newRow("draft_null")
        << QByteArray(R"([["assistant_message",{"id":"a1","content":"好的","cards":[
                         {"type":"followup_draft","client_name":"王总","summary":"回访"}]}]])")
        << QStringLiteral("text:好的")
        << QByteArray(R"([{"type":"plan_confirm","plan_id":"draft_null","tool":"save_followup",
                         "args":{"client_id":"","client_name":"王总","summary":"回访"},"preview":"回访"}])")
        << QString();
    // The draft is turned into a plan_confirm card for the handler, and the other two become
    // messages numbered 0 and 1. The client_id stays the number 7 in args and also ends the plan
    // id, draft_7. A missing client_name becomes an empty string.
    QTest::newRow("a followup draft and two other cards")
        << QByteArray(R"([["assistant_message",{"id":"a1","content":"好的","cards":[{"type":"artifact"},
                         {"type":"followup_draft","client_id":7,"summary":"s"},{"type":"war_report"}]}]])")
        << QStringLiteral("text:好的 | card:artifact#0 | card:war_report#1")
        << QByteArray(R"([{"type":"plan_confirm","plan_id":"draft_7","tool":"save_followup",
                         "args":{"client_id":7,"client_name":"","summary":"s"},"preview":"s"}])")
        << QString();
    // The mode selects the tool, reschedule_action, and together with the action id forms the plan
    // id. The args start with mode and type, then repeat the card's other fields.
    QTest::newRow("draft_action_reschedule_42")
        << QByteArray(R"([["assistant_message",{"content":"改期","cards":[
                         {"type":"action_draft","mode":"reschedule","action_id":42,"title":"改到周五"}]}]])")
        << QStringLiteral("text:改期")
        << QByteArray(R"([{"type":"plan_confirm","plan_id":"draft_action_reschedule_42","tool":"reschedule_action",
                         "args":{"mode":"reschedule","type":"action_draft","action_id":42,"title":"改到周五"},
                         "preview":"改到周五"}])")
        << QString();
    // A missing mode counts as create and is written into args. The plan id then leaves out the
    // action id: draft_action_create, although action_id 5 stays in args.
    QTest::newRow("an action draft without mode creates")
        << QByteArray(R"([["assistant_message",{"content":"x","cards":[{"type":"action_draft","action_id":5}]}]])")
        << QStringLiteral("text:x")
        << QByteArray(R"([{"type":"plan_confirm","plan_id":"draft_action_create","tool":"create_action",
                         "args":{"mode":"create","type":"action_draft","action_id":5},"preview":""}])")
        << QString();
    // Pending ids all become text, so the number 3 turns into "3" beside "p4". The missing
    // company_label becomes an empty string.
    QTest::newRow("archive_draft without data is its own data")
        << QByteArray(R"([["assistant_message",{"content":"x","cards":[{"type":"archive_draft","client_id":"c1",
                         "client_name":"甲","pending_ids":[3,"p4"],"summary":"归档 2 条"}]}]])")
        << QStringLiteral("text:x")
        << QByteArray(R"([{"type":"plan_confirm","plan_id":"draft_archive_c1","tool":"archive_pending",
                         "args":{"client_id":"c1","client_name":"甲","company_label":"","pending_ids":["3","p4"]},
                         "preview":"归档 2 条"}])")
        << QString();
    // With data present its client_id c2 wins over the outer one, in args and in the plan id. A
    // missing pending_ids becomes an empty list.
    QTest::newRow("archive_draft reads its data")
        << QByteArray(R"([["assistant_message",{"content":"x","cards":[{"type":"archive_draft","client_id":"outer",
                         "data":{"client_id":"c2","company_label":"乙公司"}}]}]])")
        << QStringLiteral("text:x")
        << QByteArray(R"([{"type":"plan_confirm","plan_id":"draft_archive_c2","tool":"archive_pending",
                         "args":{"client_id":"c2","client_name":"","company_label":"乙公司","pending_ids":[]},
                         "preview":""}])")
        << QString();
    // A single card gets no card message, so the list holds the answer text alone.
    QTest::newRow("one ordinary card goes to the card handler only")
        << QByteArray(R"([["assistant_message",{"content":"战报","cards":[{"type":"war_report","report":"r"}]}]])")
        << QStringLiteral("text:战报") << QByteArray(R"([{"type":"war_report","report":"r"}])") << QString();
    // Position does not decide here: plan_confirm is second but goes to the handler, and the
    // artifact before it becomes a message.
    QTest::newRow("a plan_confirm card is picked before earlier cards")
        << QByteArray(R"([["assistant_message",{"content":"x","cards":[{"type":"artifact"},
                         {"type":"plan_confirm","plan_id":"p"}]}]])")
        << QStringLiteral("text:x | card:artifact#0") << QByteArray(R"([{"type":"plan_confirm","plan_id":"p"}])")
        << QString();
    // Without a plan_confirm or a draft the first readable card goes to the handler. The skipped
    // element takes no number, so the remaining card is #0.
    QTest::newRow("a card that is not a map is skipped")
        << QByteArray(R"([["assistant_message",{"content":"x","cards":["bad",{"type":"artifact"},{"type":"x"}]}]])")
        << QStringLiteral("text:x | card:x#0") << QByteArray(R"([{"type":"artifact"}])") << QString();
    // Not even the answer text x is added, so the cards are checked before anything is appended.
    QTest::newRow("cards not a list stop the answer")
        << QByteArray(R"([["assistant_message",{"content":"x","cards":{"type":"artifact"}}]])") << QString()
        << QByteArray("[]") << QString();

    // Done.
    QTest::newRow("done answer, then its cards")
        << QByteArray(R"([["done",{"content":"结果","credit_consumed":3,"credit_used":5,
                         "cards":[{"type":"war_report"},{"type":"artifact"}]}]])")
        << QStringLiteral("text:结果$3 | card:artifact#0") << QByteArray(R"([{"type":"war_report"}])")
        << QStringLiteral("counter 3; credit 3; answer 3");
    // An iteration reports its credit without touching the counter or the answer. The text count
    // stops the second iteration before it ends the step, so a has no ✓.
    QTest::newRow("an iteration reports its credit; a text count stops the event")
        << QByteArray(R"([["iteration",{"count":1,"credit_used":4}],["thinking",{"text":"a"}],
                         ["iteration",{"count":"2"}]])")
        << QStringLiteral("think#1:a") << QByteArray("[]") << QStringLiteral("counter ; credit 4; answer ");
    // credit_used stands in when credit_consumed is missing; in the row above both are given and
    // the consumed 3 wins over 5. The credit is reported although this event adds no message.
    QTest::newRow("done credit from credit_used")
        << QByteArray(R"([["done",{"credit_used":2}]])") << QString() << QByteArray("[]")
        << QStringLiteral("counter 2; credit 2; answer 2");
    // Zero goes to the counter and the credit callback, but the answer gets neither a callback nor
    // a $0.
    QTest::newRow("credit 0 never stamps the answer")
        << QByteArray(R"([["done",{"content":"x","credit_consumed":0}]])") << QStringLiteral("text:x")
        << QByteArray("[]") << QStringLiteral("counter 0; credit 0; answer ");
    // Missing credit fields count as 0, which is still reported to the counter.
    QTest::newRow("a done without content ends the step")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],["done",{"status":"completed"}]])")
        << QStringLiteral("think#0:正在查看帮助✓ | tools#0:help=success=已完成") << QByteArray("[]")
        << QStringLiteral("counter 0; credit 0; answer ");
    // While a confirmation is awaited the call is not finished: it stays running and the thinking
    // has no ✓, even though the text is already appended.
    QTest::newRow("a held done keeps the step open")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"save_client"}]}],
                         ["done",{"status":"awaiting_confirm","content":"请确认"}]])")
        << QStringLiteral("think#0:正在准备创建客户 | tools#0:save_client=running | text:请确认") << QByteArray("[]")
        << QStringLiteral("counter 0; credit 0; answer ");
    // The status clarifying holds the step open in the same way, and without content no message is
    // added.
    QTest::newRow("a held done without content only reports the credit")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],["done",{"status":"clarifying","credit_used":1}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=running") << QByteArray("[]")
        << QStringLiteral("counter 1; credit 1; answer 1");

    // Error events.
    QTest::newRow("an error with credit in the message degrades running tools")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],["error",{"message":"credit limit reached"}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=degraded=已达积分上限")
        << QByteArray(R"([{"type":"error_boundary","category":"credit","message":"credit limit reached",
                         "retry_hint":"可点击重试重新发送上一句","retry_kind":"resend"}])")
        << QString();
    // The card's category is inferred without regard to case, yet the call stays running. Marking
    // tools therefore does not follow the inferred category; compare the next row, where the
    // category is given.
    QTest::newRow("Timeout with a capital T marks nothing")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],["error",{"message":"Timeout"}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=running")
        << QByteArray(R"([{"type":"error_boundary","category":"timeout","message":"Timeout",
                         "retry_hint":"可点击重试重新发送上一句","retry_kind":"resend"}])")
        << QString();
    // The message itself has no timeout word, so the given category alone marks the call. The hint
    // from the event replaces the default one, and detail is passed on.
    QTest::newRow("a timeout category marks running tools")
        << QByteArray(R"([["tool_call",{"tools":[{"tool":"help"}]}],
                         ["error",{"message":"失败","category":"timeout","detail":"d","retry_hint":"再试"}]])")
        << QStringLiteral("think#0:正在查看帮助 | tools#0:help=timeout=思考超时（超过 120s）")
        << QByteArray(R"([{"type":"error_boundary","category":"timeout","message":"失败","detail":"d",
                         "retry_hint":"再试","retry_kind":"resend"}])")
        << QString();
    // An empty detail is left out of the card rather than sent as an empty string, while message,
    // category and hint are filled with defaults.
    QTest::newRow("error defaults")
        << QByteArray(R"([["error",{"detail":""}]])") << QString()
        << QByteArray(R"([{"type":"error_boundary","category":"unknown","message":"消息处理失败",
                         "retry_hint":"可点击重试重新发送上一句","retry_kind":"resend"}])")
        << QString();
}

void StreamAnswersTest::foldAnswers()
{
    QFETCH(QByteArray, events);
    QFETCH(QString, messages);
    QFETCH(QByteArray, cards);
    QFETCH(QString, credits);

    FoldPage page;
    page.feed(events);
    QCOMPARE(page.describe(), messages);
    // Collected into one array so that the number and order of the cards are compared together
    // with their content.
    Json received = Json::array();
    for (const Json &card : std::as_const(page.cards))
        received.push_back(card);
    // Parsing and dumping the expected text removes its spaces and line breaks. Key order still
    // counts, because Json keeps the order of insertion.
    QCOMPARE(json::dump(received), json::dump(jsonOf(cards)));
    auto joined = [](const QList<int> &values) {
        QStringList out;
        for (int v : values)
            out.append(QString::number(v));
        return out.join(u',');
    };
    // Rows without any credit report expect an empty string. As soon as one list has a value all
    // three are written, so a lone iteration credit reads "counter ; credit 4; answer ".
    const QString creditText = page.creditCounter.isEmpty() && page.credits.isEmpty()
        ? QString()
        : QStringLiteral("counter ") + joined(page.creditCounter) + QStringLiteral("; credit ") + joined(page.credits)
            + QStringLiteral("; answer ") + joined(page.answerCredits);
    QCOMPARE(creditText, credits);
    // Messages of every kind made here must animate in; a failure prints the id of the one that
    // does not.
    for (const ChatMessage &m : std::as_const(page.messages))
        QVERIFY2(m.animateIn, qPrintable(m.id));
}

void StreamAnswersTest::revealTimerEndsTheTypewriter_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("duration");

    // The durations fit 1000 ms for 30 characters, held between 800 and 5000. Ten characters would
    // take 333 ms and are raised to 800, 60 take 2000, 100 take 3333 with the fraction cut, and
    // 1000 would take 33333 and are held at 5000.
    QTest::newRow("10 characters") << 10 << 800;
    QTest::newRow("60 characters") << 60 << 2000;
    QTest::newRow("100 characters") << 100 << 3333;
    QTest::newRow("1000 characters") << 1000 << 5000;
}

void StreamAnswersTest::revealTimerEndsTheTypewriter()
{
    QFETCH(int, length);
    QFETCH(int, duration);
    // The pattern matches any warning with text, so a complaint from Qt about timers or
    // connections fails the test too.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    FoldPage page;
    Json data = jsonOf(R"({"id":"srv_a","execution_trace_id":"tr1"})");
    // ASCII, so one byte is one character and the length holds after conversion to QString.
    data["content"] = std::string(std::size_t(length), 'x');
    page.feed(QStringLiteral("assistant_message"), data);
    QCOMPARE(page.messages.size(), 1);
    QVERIFY(page.messages.first().typewriter);
    // Reveal timers are looked up by message id, here the one the server gave.
    QTimer *timer = page.reveals.timerFor(QStringLiteral("srv_a"));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), duration);
    QVERIFY(timer->isSingleShot());
    // The timer pointer is not used after this, since the set drops the timer once it has fired.
    fireFoldTimer(*timer);
    QVERIFY(!page.messages.first().typewriter);
    // Ending the typewriter replaces the message, and its trace id must survive that.
    QCOMPARE(page.messages.first().executionTraceId, std::optional<QString>(QStringLiteral("tr1")));
    QCOMPARE(page.reveals.pendingCount(), 0);

    // The next send drops the pending reveals; their answers keep the typewriter.
    page.feed(QStringLiteral("done"), jsonOf(R"({"content":"第二个答案"})"));
    QCOMPARE(page.reveals.pendingCount(), 1);
    // Cancelling runs no timeout, so the typewriter flag of the second answer is still set below.
    page.reveals.cancelAll();
    QCOMPARE(page.reveals.pendingCount(), 0);
    QVERIFY(page.messages.last().typewriter);
    // The event brought no id, so one was made with this prefix.
    QVERIFY(page.messages.last().id.startsWith(QStringLiteral("done_")));

    // A fired timer among pending ones is dropped without touching the others.
    FoldPage three;
    three.feed(QByteArray(R"([["assistant_message",{"id":"r1","content":"一"}],
                              ["assistant_message",{"id":"r2","content":"二"}]])"));
    // Fired while r2 is still pending. Adding r3 afterwards must leave exactly r2 and r3, hence
    // the count of 2.
    fireFoldTimer(*three.reveals.timerFor(QStringLiteral("r1")));
    three.feed(QStringLiteral("assistant_message"), jsonOf(R"({"id":"r3","content":"三"})"));
    QCOMPARE(three.reveals.pendingCount(), 2);
    QVERIFY(!three.reveals.timerFor(QStringLiteral("r1")));
    QVERIFY(three.reveals.timerFor(QStringLiteral("r2"))->isActive());
    QVERIFY(three.messages.at(1).typewriter);

    // An empty answer is not typed out.
    FoldPage empty;
    empty.feed(QStringLiteral("assistant_message"), jsonOf(R"({"id":"e"})"));
    QVERIFY(!empty.messages.first().typewriter);
    // A timer exists even for an empty answer, with the shortest duration of 800 ms.
    QCOMPARE(empty.reveals.timerFor(QStringLiteral("e"))->interval(), 800);
}

void StreamAnswersTest::answersWithoutRevealTimersComeWhole()
{
    // Without a set to keep them, nothing could stop reveal timers before
    // their page is gone: the answers come whole and nothing holds the page.
    FoldPage page;
    // Serves as a probe: its use count tells how many copies of the callback below are still
    // alive.
    const auto pageHeld = std::make_shared<int>(0);
    RunCallbacks callbacks = page.callbacks();
    // The capture copies the old onReplace before the assignment overwrites it, so the page still
    // gets its replacements through the wrapper.
    callbacks.onReplace = [pageHeld, replace = callbacks.onReplace](const ChatMessage &message) { replace(message); };
    StreamHooks hooks = page.hooks();
    // The null pointer is the case under test: there is no owner for reveal timers.
    hooks.revealTimers = nullptr;
    auto fold = [&](const QString &type, const QByteArray &data) {
        handleStreamEvent(SseEvent{type, jsonOf(data)}, page.state, callbacks, hooks);
    };
    fold(QStringLiteral("assistant_message"), R"({"id":"srv_a","content":"已为你约好。","execution_trace_id":"tr1"})");
    fold(QStringLiteral("done"), R"({"content":"第二个答案","credit_consumed":2})");

    QCOMPARE(page.describe(), QStringLiteral("text:已为你约好。 | text:第二个答案$2"));
    for (const ChatMessage &m : std::as_const(page.messages))
        QVERIFY2(!m.typewriter && m.animateIn, qPrintable(m.id));
    QCOMPARE(page.messages.first().executionTraceId, std::optional<QString>(QStringLiteral("tr1")));
    // Drops this test's own copy of the wrapper first. A count of 1 then means that only pageHeld
    // is left and that no timer kept a callback.
    callbacks = RunCallbacks();
    QCOMPARE(pageHeld.use_count(), 1);
    QCOMPARE(page.reveals.pendingCount(), 0);
    // The trace id checked above was therefore set when the message was added, not by a later
    // replacement.
    QVERIFY(page.replacedIndexes.isEmpty());
}

void StreamAnswersTest::inferErrorCategory_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("category");

    // Upper case on purpose: the keywords match in any case.
    QTest::newRow("Credit") << QStringLiteral("No CREDIT left") << QStringLiteral("credit");
    QTest::newRow("积分") << QStringLiteral("积分不足") << QStringLiteral("credit");
    QTest::newRow("Timeout") << QStringLiteral("Request Timeout") << QStringLiteral("timeout");
    QTest::newRow("超时") << QStringLiteral("模型超时") << QStringLiteral("timeout");
    // This text contains 超限 but not 超时, so it needs a keyword of its own.
    QTest::newRow("时间已超限") << QStringLiteral("运行时间已超限") << QStringLiteral("timeout");
    QTest::newRow("Tool") << QStringLiteral("Tool crashed") << QStringLiteral("tool_error");
    QTest::newRow("工具") << QStringLiteral("工具调用失败") << QStringLiteral("tool_error");
    QTest::newRow("anything else") << QStringLiteral("网络错误") << QStringLiteral("unknown");
}

void StreamAnswersTest::inferErrorCategory()
{
    QFETCH(QString, message);
    QFETCH(QString, category);
    // Qualified because inside the class the plain name means this test method, which hides the
    // function under test.
    QCOMPARE(corvana::inferErrorCategory(message), category);
}

void StreamAnswersTest::errorCardKeysInOrder()
{
    // The fields are filled in another order than the keys come out, so the order below must come
    // from errorBoundaryCard.
    ErrorCardRetry retry;
    retry.userModifications = jsonOf(R"({"summary":"改"})");
    retry.planId = QStringLiteral("p1");
    retry.userAction = QStringLiteral("modify");
    retry.args = jsonOf(R"({"a":1})");
    // The empty category is inferred from the message: 工具 gives tool_error. No retry_hint key is
    // expected, unlike in cards from error events, which get a default hint.
    const Json card = errorBoundaryCard(QStringLiteral("工具失败"), QString(), QStringLiteral("confirm"),
                                        QStringLiteral("详情"), std::nullopt, retry);
    // Compared as text, because comparing parsed values might not show a change in key order.
    QCOMPARE(json::dump(card),
             QStringLiteral(R"({"type":"error_boundary","category":"tool_error","message":"工具失败","detail":"详情",)"
                            R"("retry_kind":"confirm","retry_plan_id":"p1","retry_args":{"a":1},)"
                            R"("retry_user_action":"modify","retry_user_modifications":{"summary":"改"}})"));
}

} // namespace corvana::test

#include "moc_stream_folding_test.cpp"
