/*
 * Exercises the chat workspace's reply footer, war report card, action log and daily brief against
 * a fake backend. The backend fixture is a file-level pointer that both test classes rebuild in
 * init and drop in cleanup, so requests counted in one test never include another's. Tests set a
 * canned answer on the routes, drive the widget or its coroutine, then compare widget state,
 * notices, recorded requests and log lines. Time is kept out of it where possible: retry waits are
 * recorded instead of slept, timers are fired by hand and the action log's deadline is checked
 * against a settable clock. A few tests also save pictures of the cards for light and dark looks.
 */
#include "tests/agent/workspace/reply_footer_test.h"

#include "app/agent/workspace/cards/action_log.h"
#include "app/agent/workspace/cards/reply_footer.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toast.h"
#include "tests/agent/workspace/card_test_support.h"
#include "tests/agent/workspace/workspace_backend_fixture.h"
#include "tests/support/clock_at.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

namespace corvana::test {

namespace {

// Owned here and used by both test classes. It is null between tests, so only code that runs
// between init and cleanup may dereference it.
std::unique_ptr<WorkspaceBackendFixture> g_footerBackend;
// Delays asked for by the rating retries, in milliseconds and in call order.
QList<qint64> g_ratingWaits;

// Stands in for the real delay between rating attempts. It notes the requested time and finishes
// at once, so a 300 ms and a 600 ms backoff cost the test nothing but can still be checked.
QCoro::Task<> recordRatingWait(std::chrono::milliseconds delay)
{
    g_ratingWaits.append(delay.count());
    co_return;
}

// Builds the reply most footer tests start from. The message type follows the text: with text it
// is agentText even if a card is given too, without text it is a card. The defaults matter to the
// expectations elsewhere: trace "tr-1" appears in request bodies and log lines, and the 9:05
// timestamp is the "09:05" the footer must show.
ChatMessage replyWith(const std::optional<QString> &text, const std::optional<Json> &card = std::nullopt,
                      const std::optional<QString> &trace = QStringLiteral("tr-1"), std::optional<int> credit = std::nullopt)
{
    ChatMessage m(QStringLiteral("m1"), text ? ChatMessageType::agentText : ChatMessageType::card,
                  DateTime::local(2025, 3, 3, 9, 5), MessageStatus::sent);
    m.text = text;
    m.card = card;
    m.executionTraceId = trace;
    m.credit = credit;
    return m;
}

// A footer in a shown window, so its notices have a window to rise over.
ReplyFooter *shownFooter(QWidget &window, const ChatMessage &message)
{
    // The footer is a child of the window, so the window deletes it unless a test does so first.
    // The result is null when the window is not exposed in time, which is why callers verify the
    // pointer before using it.
    window.resize(400, 200);
    auto *footer = new ReplyFooter(message, &window);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? footer : nullptr;
}

// Text that does not parse turns into a default Json instead of stopping the test, so a typo in a
// literal shows up later as a failed expectation.
Json jsonOf(const char *text)
{
    return json::parse(QString::fromUtf8(text)).value_or(Json());
}

// Goes through the same fromReader path as a server record, so tests can leave fields out of the
// JSON and see how their absence is handled.
agent_api::AgentActionRecord recordOf(const char *text)
{
    return agent_api::AgentActionRecord::fromReader(JsonReader(jsonOf(text), QStringLiteral("action")));
}

} // namespace

// Qt Test calls this before each test function and again for each data row, so the recorded waits
// of one row cannot add to the next.
void ReplyFooterTest::init()
{
    g_footerBackend = std::make_unique<WorkspaceBackendFixture>();
    g_ratingWaits.clear();
    ReplyFooter::setRatingWaitForTests(recordRatingWait);
}

void ReplyFooterTest::cleanup()
{
    // The wait hook is static and would outlive the test, so it is emptied here. Qt Test runs
    // cleanup even when a check has failed and left the test early.
    ReplyFooter::setRatingWaitForTests({});
    g_footerBackend.reset();
}

void ReplyFooterTest::warReportMeta_data()
{
    // The meta line joins only the parts that are present: "weekly" becomes 本周, an unknown period
    // such as "quarterly" is shown as it came, and a count sent as the string "3" reads like the
    // number 3. An empty report counts as no report.
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<bool>("reportShown");
    QTest::newRow("weekly with count") << R"({"period":"weekly","company_count":12,"report":"r"})"
                                       << QStringLiteral("本周 · 覆盖公司 12 家") << true;
    QTest::newRow("other period") << R"({"period":"quarterly"})" << QStringLiteral("quarterly") << false;
    QTest::newRow("count only") << R"({"company_count":"3"})" << QStringLiteral("覆盖公司 3 家") << false;
    QTest::newRow("nothing") << R"({"report":""})" << QString() << false;
}

void ReplyFooterTest::warReportMeta()
{
    QFETCH(QString, card);
    QFETCH(QString, meta);
    QFETCH(bool, reportShown);
    WarReportCard view(json::parse(card).value_or(Json()));
    QCOMPARE(view.metaLine(), meta);
    // findChild gives null when nothing has that name, so these two checks prove that the report
    // text and meta label are absent, not merely blank, when there is nothing to show.
    QCOMPARE(bool(view.findChild<QWidget *>(QStringLiteral("war_report_text"))), reportShown);
    QCOMPARE(bool(view.findChild<QLabel *>(QStringLiteral("war_report_meta"))), !meta.isEmpty());
}

void ReplyFooterTest::copyText_data()
{
    // The marker "-" keeps "no text" apart from text that is blank, which has its own row. The
    // card column uses an empty string for "no card" instead.
    QTest::addColumn<QString>("text"); // "-" for none
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("copied"); // "-" for no copy button
    QTest::newRow("text kept untrimmed") << QStringLiteral(" 答复 ") << QString() << QStringLiteral(" 答复 ");
    QTest::newRow("blank text, blank report") << QStringLiteral("   ") << R"({"type":"war_report","report":"  "})"
                                              << QStringLiteral("-");
    QTest::newRow("report") << QStringLiteral("-") << R"({"type":"war_report","report":"战报全文"})"
                            << QStringLiteral("战报全文");
    // A summary of only spaces is passed over and the title is taken; in the next row a real
    // summary wins over the title.
    QTest::newRow("structured title") << QStringLiteral("-")
                                      << R"({"type":"structured_output","data":{"summary":" ","title":"客户盘点"}})"
                                      << QStringLiteral("客户盘点");
    QTest::newRow("structured summary") << QStringLiteral("-")
                                        << R"({"type":"structured_output","data":{"summary":"总结","title":"t"}})"
                                        << QStringLiteral("总结");
    QTest::newRow("structured data not a map") << QStringLiteral("-") << R"({"type":"structured_output","data":[1]})"
                                               << QStringLiteral("-");
}

void ReplyFooterTest::copyText()
{
    QFETCH(QString, text);
    QFETCH(QString, card);
    QFETCH(QString, copied);
    const ChatMessage m = replyWith(text == u"-" ? std::nullopt : std::optional<QString>(text),
                                    card.isEmpty() ? std::nullopt : json::parse(card));
    // The static function and the built footer are checked on the same message, because the button
    // must exist exactly when there is something to copy.
    QCOMPARE(ReplyFooter::copyText(m), copied == u"-" ? std::nullopt : std::optional<QString>(copied));
    ReplyFooter footer(m);
    QCOMPARE(bool(footer.copyButton()), copied != u"-");
}

void ReplyFooterTest::copyShowsCopiedForTwoSeconds()
{
    ReplyFooter footer(replyWith(QStringLiteral("整段回答")));
    QCOMPARE(footer.timeText(), QStringLiteral("09:05"));
    QCOMPARE(footer.copyButton()->accessibleName(), QStringLiteral("复制"));
    footer.copyButton()->activate();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("整段回答"));
    QVERIFY(footer.copied());
    QCOMPARE(footer.copyButton()->accessibleName(), QStringLiteral("已复制"));
    // The two seconds are checked as the timer's interval, so the test need not wait for them.
    QCOMPARE(footer.copiedTimer()->interval(), 2000);
    QVERIFY(footer.copiedTimer()->isActive());
    // The timer is driven directly: its end clears the state.
    footer.copiedTimer()->stop();
    // Emits the signal by name, which runs whatever is connected to it. The timer was stopped
    // first so that its own timeout cannot arrive as well.
    QMetaObject::invokeMethod(footer.copiedTimer(), "timeout");
    QVERIFY(!footer.copied());
    QCOMPARE(footer.copyButton()->accessibleName(), QStringLiteral("复制"));
}

// Choosing the same rating twice clears it again on the footer. Positive is sent as 5 and negative
// as 1.
void ReplyFooterTest::ratingToggles()
{
    g_footerBackend->routes.routeFeedback({200});
    QWidget window;
    ReplyFooter *footer = shownFooter(window, replyWith(QStringLiteral("答")));
    QVERIFY(footer);
    QVERIFY(runTask(footer->rate(ReplyFooter::Rating::positive)));
    QCOMPARE(footer->rating(), std::optional<ReplyFooter::Rating>(ReplyFooter::Rating::positive));
    QVERIFY(!footer->submitting());
    QVERIFY(runTask(footer->rate(ReplyFooter::Rating::positive)));
    QCOMPARE(footer->rating(), std::nullopt);
    // Read after both taps: a single request shows that clearing the rating sends nothing. The
    // list is a snapshot, so later checks ask the backend again.
    const QList<RecordedRequest> sent = g_footerBackend->backend.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath());
    QCOMPARE(sent.size(), 1);
    QVERIFY(FakeAgentWorkspaceRoutes::bodyOf(sent.first()) == (Json{{"trace_id", "tr-1"}, {"rating", 5}}));
    QCOMPARE(sent.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("Agent feedback submitted: traceId=tr-1, rating=5")), 1);
    // Negative then goes out as 1.
    QVERIFY(runTask(footer->rate(ReplyFooter::Rating::negative)));
    QVERIFY(FakeAgentWorkspaceRoutes::bodyOf(g_footerBackend->backend.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath()).last())
            == (Json{{"trace_id", "tr-1"}, {"rating", 1}}));
    // Without a trace nothing is sent; a thank-you shows instead.
    auto *untraced = new ReplyFooter(replyWith(QStringLiteral("答"), std::nullopt, std::nullopt), &window);
    QVERIFY(runTask(untraced->rate(ReplyFooter::Rating::negative)));
    // Still the two requests from the first footer, one with 5 and one with 1, so the untraced
    // rating added none.
    QCOMPARE(g_footerBackend->backend.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath()).size(), 2);
    QVERIFY(noticeTexts(&window).join(u'|').contains(QStringLiteral("感谢反馈，我们会持续改进")));
}

void ReplyFooterTest::ratingSurvivesANewBubbleWidth()
{
    // A scroll bar coming or going gives every bubble a new width; a card's
    // bubble keeps its card and footer, and so the rating the user chose.
    g_footerBackend->routes.routeFeedback({200});
    QWidget window;
    window.resize(700, 400);
    MessageBubbleInputs in;
    in.message = replyWith(std::nullopt, jsonOf(R"({"type":"war_report","report":"本周跟进 12 家公司。"})"));
    in.maxWidth = 600;
    in.showActions = true;
    auto *bubble = new MessageBubble(in, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ReplyFooter *footer = bubble->footer();
    QVERIFY(footer);
    QWidget *card = bubble->card();
    QVERIFY(runTask(footer->rate(ReplyFooter::Rating::positive)));
    // Counted after the rating is set, so the comparisons below measure only what the new inputs
    // cause.
    const int builds = bubble->buildCount();
    in.maxWidth = 480;
    bubble->setInputs(in);
    QCOMPARE(bubble->buildCount(), builds);
    // Comparing pointers proves the same widgets were kept. A rebuilt footer could look alike but
    // would have lost the chosen rating.
    QCOMPARE(bubble->footer(), footer);
    QCOMPARE(bubble->card(), card);
    QCOMPARE(card->maximumWidth(), 480);
    QCOMPARE(footer->rating(), std::optional<ReplyFooter::Rating>(ReplyFooter::Rating::positive));
    // Anything else about the message still builds it again.
    in.showActions = false;
    bubble->setInputs(in);
    QCOMPARE(bubble->buildCount(), builds + 1);
    QVERIFY(!bubble->footer());
}

void ReplyFooterTest::ratingAttempts_data()
{
    // The fake route answers with the statuses in turn and goes on repeating the last, so {404}
    // alone serves three attempts. A 404 is tried again up to three attempts in all, with waits of
    // 300 and then 600 ms between them; a 500 ends the matter after the first attempt, with no
    // wait.
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QList<qint64>>("waits");
    QTest::addColumn<QString>("logged");
    QTest::newRow("404 404 200") << QList<int>{404, 404, 200} << true << 3 << QList<qint64>{300, 600} << QString();
    QTest::newRow("404 three times") << QList<int>{404} << false << 3 << QList<qint64>{300, 600}
                                     << QStringLiteral("Agent 反馈 HTTP 404: traceId=tr-1 attempt=3");
    QTest::newRow("500 at once") << QList<int>{500} << false << 1 << QList<qint64>{}
                                 << QStringLiteral("Agent 反馈 HTTP 500: traceId=tr-1 attempt=1");
    QTest::newRow("201 is a success") << QList<int>{201} << true << 1 << QList<qint64>{} << QString();
}

void ReplyFooterTest::ratingAttempts()
{
    QFETCH(QList<int>, statuses);
    QFETCH(bool, success);
    QFETCH(int, attempts);
    QFETCH(QList<qint64>, waits);
    QFETCH(QString, logged);
    g_footerBackend->routes.routeFeedback(statuses);
    // Calls the submit function without a footer and hands it the recorder as an argument, so the
    // hook set in init plays no part here.
    const bool sent = runTaskValue(agent_api::submitTraceRating(QStringLiteral("tr-1"), 5, recordRatingWait));
    QCOMPARE(sent, success);
    QCOMPARE(g_footerBackend->backend.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath()).size(), attempts);
    QCOMPARE(g_ratingWaits, waits);
    // An empty string means the row makes no claim about the log, not that the log must be empty.
    if (!logged.isEmpty())
        QCOMPARE(WorkspaceBackendFixture::logLinesWith(logged), 1);
}

void ReplyFooterTest::failedRatingKeepsChoice()
{
    g_footerBackend->routes.routeFeedback({500});
    QWidget window;
    ReplyFooter *footer = shownFooter(window, replyWith(QStringLiteral("答")));
    QVERIFY(footer);
    QVERIFY(runTask(footer->rate(ReplyFooter::Rating::negative)));
    // The choice stays marked although the server refused it, and the buttons are usable again so
    // the user can retry.
    QCOMPARE(footer->rating(), std::optional<ReplyFooter::Rating>(ReplyFooter::Rating::negative));
    QVERIFY(footer->helpfulButton()->isEnabled());
    const QString notices = noticeTexts(&window).join(u'|');
    // Nothing records a failed rating on the device, so the notice does not say it does.
    QVERIFY2(notices.contains(QStringLiteral("反馈同步失败")), qPrintable(notices));
    QVERIFY(!notices.contains(QStringLiteral("已记录本地")));
}

void ReplyFooterTest::closedFooterShowsNothing()
{
    g_footerBackend->routes.routeFeedback({500});
    QWidget window;
    ReplyFooter *footer = shownFooter(window, replyWith(QStringLiteral("答")));
    QVERIFY(footer);
    // The task is kept and not waited for, which leaves the request in flight. The submitting
    // state and the disabled buttons can be seen only before the event loop runs on.
    auto rating = footer->rate(ReplyFooter::Rating::positive);
    QVERIFY(footer->submitting());
    QVERIFY(!footer->helpfulButton()->isEnabled() && !footer->unhelpfulButton()->isEnabled());
    // Deleted while its rating is still under way; the coroutine must cope with its widget being
    // gone when the 500 comes back. The window stays alive so that a stray notice would have
    // somewhere to appear.
    delete footer;
    QVERIFY(waitUntil([] {
        return g_footerBackend->backend.requestsTo(FakeAgentWorkspaceRoutes::feedbackPath()).size() == 1;
    }));
    // The backend having the request does not mean the answer has been handled. This pause gives
    // the reply time to arrive, without which the check for no notices could pass too early.
    QTest::qWait(50);
    QVERIFY(noticeTexts(&window).isEmpty());
}

void ReplyFooterTest::creditsAndLook_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void ReplyFooterTest::creditsAndLook()
{
    QFETCH(bool, dark);
    g_footerBackend->routes.routeFeedback({200});
    // A cost of 0 gets no label at all, while the 3 below gives "消耗 3 积分".
    ReplyFooter none(replyWith(QStringLiteral("答"), std::nullopt, QStringLiteral("tr-1"), 0));
    QVERIFY(!none.creditLabel());
    CardSheet sheet(dark, 460);
    sheet.add(new WarReportCard(jsonOf(R"({"period":"weekly","company_count":12,"report":"本周跟进 12 家公司，新增 3 个商机。"})")));
    auto *footer = sheet.add(new ReplyFooter(replyWith(QStringLiteral("答"), std::nullopt, QStringLiteral("tr-1"), 3)));
    QVERIFY(footer->creditLabel());
    QCOMPARE(footer->creditLabel()->text(), QStringLiteral("消耗 3 积分"));
    QVERIFY(sheet.show());
    // Rating and copying before the save puts both the chosen and the copied state into the
    // picture.
    QVERIFY(runTask(footer->rate(ReplyFooter::Rating::positive)));
    footer->copy();
    QVERIFY(footer->helpfulButton()->isVisible() && footer->helpfulButton()->isEnabled());
    QVERIFY(sheet.save(QStringLiteral("cards_war_report_footer"), dark));
}

// ---- action log and brief ----

void ActionLogBriefTest::init()
{
    // No rating wait is installed here, as these tests send no ratings.
    g_footerBackend = std::make_unique<WorkspaceBackendFixture>();
}

void ActionLogBriefTest::cleanup()
{
    // Local mode and the user tier are global state that the brief tests change. Left set, they
    // would turn the next brief card into its local-mode form.
    FeatureFlags::resetAll();
    UserTierState::reset();
    g_footerBackend.reset();
}

void ActionLogBriefTest::subtitles_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // A missing routing source leaves its place empty, hence the two separators in a row in the
    // expected subtitle.
    QTest::newRow("no origin") << R"({"id":"a","trigger_tool":"save_followup","status":"committed","item_count":3,
        "created_at":"2025-03-03T09:05:00"})" << QStringLiteral("写入跟进") << QStringLiteral("已提交 ·  · 3 项 · 3/3 09:05");
    // A step count of 0 drops the steps part, while a missing item count is still written as 0 项.
    QTest::newRow("zero steps") << R"({"id":"a","intent_summary":"归档截图","status":"failed","routing_source":"planner",
        "plan_step_count":0,"created_at":"2025-12-20T18:30:00"})" << QStringLiteral("归档截图")
        << QStringLiteral("失败 · Planner · 0 项 · 12/20 18:30");
    // A rollback time overrides the committed status in the subtitle. A tool or source without a
    // known label is shown under its raw name.
    QTest::newRow("steps and rollback") << R"({"id":"a","trigger_tool":"odd_tool","status":"committed","routing_source":"x",
        "plan_step_count":4,"rolled_back_at":"2025-03-03T10:00:00","created_at":"2025-03-03T09:05:00"})"
        << QStringLiteral("odd_tool") << QStringLiteral("已撤销 · x · 4 步 · 0 项 · 3/3 09:05");
}

void ActionLogBriefTest::subtitles()
{
    QFETCH(QString, record);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    const agent_api::AgentActionRecord r = agent_api::AgentActionRecord::fromReader(
        JsonReader(json::parse(record).value_or(Json()), QStringLiteral("action")));
    AgentActionLog log({r}, {}, {}, false);
    const QStringList texts = cardLabelTexts(&log);
    QVERIFY2(texts.contains(title), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.contains(subtitle), qPrintable(texts.join(u'|')));
    // No plan id: no "步骤".
    QVERIFY(log.stepButtons().isEmpty());
}

void ActionLogBriefTest::undoUntilDeadline()
{
    // Freezes "now" at 09:05, one minute before the deadlines below. It must be in place before
    // the log is built, because the log works out its buttons and timer from the current time.
    ClockAt clock(DateTime::local(2025, 3, 3, 9, 5));
    QStringList undone;
    const auto open = recordOf(R"({"id":"a1","status":"committed","quick_undo_deadline":"2025-03-03T09:06:00",
        "created_at":"2025-03-03T09:05:00"})");
    const auto rolled = recordOf(R"({"id":"a2","status":"committed","quick_undo_deadline":"2025-03-03T09:06:00",
        "rolled_back_at":"2025-03-03T09:05:30"})");
    AgentActionLog log({open, rolled}, [&undone](const QString &id) { undone << id; }, {}, false);
    // Two records share the same open deadline, but the one already rolled back offers no undo, so
    // only a1 has a button.
    QCOMPARE(log.undoButtons().size(), 1);
    QVERIFY(cardLabelTexts(&log).join(u'|').contains(QStringLiteral("已撤销")));
    log.undoButtons().first()->activate();
    QCOMPARE(undone, QStringList{QStringLiteral("a1")});
    QVERIFY(log.deadlineTimer()->isActive());
    // From 09:05 to 09:06 is 60000 ms, and the timer is set one millisecond beyond, so the
    // deadline has really passed when it fires. The tolerance of 1 allows for rounding of the
    // interval.
    QVERIFY(qAbs(log.deadlineTimer()->interval() - 60001) <= 1);
    // With the last argument true the button is still there but inactive, so the row keeps its
    // shape while an undo is running.
    AgentActionLog busy({open}, [&undone](const QString &id) { undone << id; }, {}, true);
    QVERIFY(!busy.undoButtons().first()->isActive());
    // The deadline passes: the timer's redraw alone hides "撤销".
    ClockAt::set(DateTime::local(2025, 3, 3, 9, 6, 1));
    log.deadlineTimer()->stop();
    QMetaObject::invokeMethod(log.deadlineTimer(), "timeout");
    QVERIFY(log.undoButtons().isEmpty());
    // With no deadline left ahead, the redraw must not start the timer again.
    QVERIFY(!log.deadlineTimer()->isActive());
}

void ActionLogBriefTest::steps()
{
    const auto withPlan = recordOf(R"({"id":"a1","status":"committed","plan_id":"pl-1","plan_step_count":2})");
    const auto emptyPlan = recordOf(R"({"id":"a2","status":"committed","plan_id":"pl-2"})");
    g_footerBackend->routes.routePlanDetail(QStringLiteral("pl-1"), jsonOf(R"({"id":"pl-1","intent_summary":"归档截图",
        "steps":[{"index":0,"tool":"search_clients","status":"done"},{"index":1,"tool":"odd","status":"skipped"}]})"));
    g_footerBackend->routes.routePlanDetail(QStringLiteral("pl-2"), jsonOf(R"({"id":"pl-2","steps":[]})"));
    // The id is taken by value and moved on, so the fetch does not depend on a string belonging to
    // the caller while it is suspended.
    AgentActionLog::FetchPlan fetch = [](QString id) { return agent_api::fetchPlanTrace(std::move(id)); };
    CardSheet sheet(false, 520);
    auto *log = sheet.add(new AgentActionLog({withPlan, emptyPlan}, {}, fetch, false));
    QVERIFY(sheet.show());
    QCOMPARE(log->stepButtons().size(), 2);
    QCOMPARE(log->stepButtons().first()->label(), QStringLiteral("步骤"));
    // Held without waiting so the loading state can be seen. The label changes to 收起 only once the
    // plan has arrived.
    auto toggling = log->toggleSteps(withPlan);
    QVERIFY(log->loading());
    QVERIFY(waitUntil([log] { return !log->loading(); }));
    QCOMPARE(log->stepButtons().first()->label(), QStringLiteral("收起"));
    const QStringList texts = cardLabelTexts(log);
    QVERIFY(texts.contains(QStringLiteral("Plan · 归档截图")));
    // Step indexes count from 0 and are shown from 1. A known tool gets its label, so
    // search_clients reads 搜索客户, and an unknown one such as "odd" keeps its name.
    QVERIFY(texts.contains(QStringLiteral("1. 搜索客户 — 已完成")));
    QVERIFY(texts.contains(QStringLiteral("2. odd — 已跳过")));
    QVERIFY(sheet.save(QStringLiteral("cards_action_log"), false));
    // A plan that loads with no steps shows a placeholder instead of an empty area. The second
    // toggle folds it away again, and the button at index 1 belongs to this record.
    QVERIFY(runTask(log->toggleSteps(emptyPlan)));
    QVERIFY(log->findChild<QLabel *>(QStringLiteral("agent_action_no_steps")));
    QVERIFY(runTask(log->toggleSteps(emptyPlan)));
    QCOMPARE(log->stepButtons().at(1)->label(), QStringLiteral("步骤"));
    QVERIFY(!cardLabelTexts(log).contains(QStringLiteral("暂无步骤详情")));
}

void ActionLogBriefTest::briefStates()
{
    g_footerBackend->routes.routeBrief(FakeAgentWorkspaceRoutes::mistypedBrief());
    DailyBriefCard card(false, std::nullopt, {});
    // Not loading and without a brief is the failure form, so the retry button is there before any
    // request has been made.
    QVERIFY(card.retryButton());
    QVERIFY(runTask(card.reload()));
    // A text where a number belongs fails the whole brief: still the failure form.
    QVERIFY(card.retryButton());
    QVERIFY(cardLabelTexts(&card).contains(QStringLiteral("今日简报加载失败")));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("获取 Agent 简报")), 1);
    // Bullets are more lenient than the number fields: the bare 3 in the list becomes the line "•
    // 3" and does not fail the brief.
    g_footerBackend->routes.routeBrief(jsonOf(R"({"pending_count":2,"total_clients":12,"bullets":["有 2 条待确认",3],
        "quick_actions":[{"id":"q","label":"今天先跟进谁？"}]})"));
    auto first = card.reload();
    QVERIFY(card.loading());
    // "重试" while a load runs starts nothing.
    QVERIFY(runTask(card.reload()));
    QVERIFY(waitUntil([&card] { return !card.loading(); }));
    // One request for the mistyped brief and one for the good one; the reload made during loading
    // added none.
    QCOMPARE(g_footerBackend->backend.requestsTo(FakeAgentWorkspaceRoutes::briefPath()).size(), 2);
    QVERIFY(cardLabelTexts(&card).contains(QStringLiteral("• 有 2 条待确认")));
    QVERIFY(cardLabelTexts(&card).contains(QStringLiteral("• 3")));
    // A new workspace load drops the card's own brief for the one that comes.
    card.setInputs(true, std::nullopt);
    card.setInputs(false, std::nullopt);
    QVERIFY(card.retryButton());

    // Local mode on the free tier replaces the failure form with a plain message and no retry, as
    // there is no brief to fetch.
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    DailyBriefCard local(false, std::nullopt, {});
    QVERIFY(!local.retryButton());
    QVERIFY(cardLabelTexts(&local).contains(QStringLiteral("本地数据模式下暂不支持今日简报")));
    // Built under the same flags, yet it shows the busy ring: loading takes precedence over the
    // local-mode message.
    DailyBriefCard loading(true, std::nullopt, {});
    QVERIFY(!loading.retryButton());
    QVERIFY(loading.findChild<BusyRing *>());
}

void ActionLogBriefTest::briefSendsLabel()
{
    // The label and the text differ on purpose, so the check shows which of them is sent: the
    // label the user saw on the button.
    agent_api::AgentBrief brief = agent_api::readAgentBrief(
        jsonOf(R"({"bullets":["b"],"quick_actions":[{"id":"q","label":"今天先跟进谁？","text":"另一段文字"}]})"));
    QStringList sent;
    DailyBriefCard card(false, brief, [&sent](const QString &t) { sent << t; });
    QCOMPARE(card.quickActions().size(), 1);
    card.quickActions().first()->activate();
    QCOMPARE(sent, QStringList{QStringLiteral("今天先跟进谁？")});
}

void ActionLogBriefTest::briefPngs_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void ActionLogBriefTest::briefPngs()
{
    QFETCH(bool, dark);
    CardSheet sheet(dark, 380);
    sheet.add(new DailyBriefCard(false,
                                 agent_api::readAgentBrief(jsonOf(R"({"bullets":["有 3 条待确认的截图信息","今天新增 2 位客户"],
                                     "quick_actions":[{"id":"a","label":"今天先跟进谁？"},{"id":"b","label":"总结一下待确认"}]})")),
                                 {}));
    // Has to be built before local mode is switched on below, or it would take the local-mode form
    // too. The sheet then shows the filled, failed and local forms together.
    sheet.add(new DailyBriefCard(false, std::nullopt, {}));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    sheet.add(new DailyBriefCard(false, std::nullopt, {}));
    QVERIFY(sheet.show());
    QVERIFY(sheet.save(QStringLiteral("cards_daily_brief"), dark));
}

} // namespace corvana::test
