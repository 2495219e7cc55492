/*
 * Drives the confirm cards, the plan board, the stop and the undo of a workspace session, and
 * checks what reaches the backend, the local database and the user. Cloud cases build the fixture
 * with false and answer through fake routes or captured streams; on-device cases build it with
 * true and script the agent's reply. A typical case seeds a pending card or confirmation, runs the
 * confirm coroutine to its end, then reads the model, toasts and requests. The tool executor with
 * its undo list, its hooks, the feature flags and the MCP store are process-wide, so cases that
 * touch them put them back.
 */
#include "tests/agent/workspace/write_calls_test.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/plan_board.h"
#include "app/agent/workspace/session/plan_mode.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/local_write_undo_banner.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "tests/agent/workspace/card_test_support.h"
#include "tests/agent/workspace/session_fixture.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_agent_workspace_routes.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/fake_mcp_server.h"

#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace corvana::test {

namespace {

// Gives the first message, in list order, whose id starts with the prefix, or null. The pointer
// leads into the session's message list, so read it before the list changes. Prefixes can overlap:
// "local_write_" also finds an id that starts with "local_write_err_".
const ChatMessage *writeCallsMessage(const WorkspaceSession &session, const QString &prefix)
{
    for (const ChatMessage &m : session.model()->messages())
        if (m.id.startsWith(prefix))
            return &m;
    return nullptr;
}

// A cloud session whose confirm streams are captured instead of opened. Each confirmation appends
// one entry to streams, so streams[0] belongs to the first one, and the test plays the server by
// sending events or the end on it.
struct CloudHarness
{
    CloudHarness()
    {
        fx.ready();
        // The opener captures this, so a harness has to stay at its address while the session can
        // still open a stream.
        fx.session->confirmCards()->setStreamOpener(
            [this](const QString &, const QString &, const std::optional<Json> &, CloudStreamSinks sinks) {
                auto stream = std::make_shared<FakeStream>();
                stream->sinks = std::move(sinks);
                streams.append(stream);
                StreamSubscription subscription;
                // Cancelling only sets a flag that the test can read; it sends no end event. The
                // lambda shares ownership, so the flag stays valid however long the session keeps
                // the subscription.
                subscription.cancel = [stream] { stream->cancelled = true; };
                return subscription;
            });
    }
    SessionFixture fx{false};
    QList<std::shared_ptr<FakeStream>> streams;
};

// Resolves every name to c-1, running `during` first (a stop while the write runs).
class ResolveDuringWrite : public LocalToolHooks
{
public:
    explicit ResolveDuringWrite(std::function<void()> during)
        : m_during(std::move(during))
    {
    }
    // Ignores the name it is given, so a text such as 客户c-1 also leads to the client that
    // LocalSpace adds. The callback runs inside the coroutine body before the answer, which places
    // a stop after the write began but before its client is known.
    QCoro::Task<std::optional<QString>> resolveClientId(std::shared_ptr<LocalDatabase>, QString) override
    {
        if (m_during)
            m_during();
        co_return QStringLiteral("c-1");
    }

private:
    std::function<void()> m_during;
};

// The on-device session over a temporary space with client c-1, its page shown.
struct LocalSpace
{
    // The page is given a size and shown because the banner cases click at the place where a
    // control is visible, which needs a laid-out window.
    LocalSpace()
    {
        addClient(sync, QStringLiteral("c-1"));
        fx.ready();
        fx.context.resize(900, 600);
        fx.context.show();
        // The executor is a singleton, so its undo list outlives a test. It is emptied here and
        // again in the destructor; otherwise an entry of an earlier case would count in
        // undoEntries() and could bring up a banner.
        LocalToolExecutor::instance().clearUndo();
    }
    ~LocalSpace() { LocalToolExecutor::instance().clearUndo(); }
    SessionFixture fx{true};
    SyncFixture sync;
};

} // namespace

// The route column names the fake endpoint to install. An empty route means the arguments are
// refused before a request is made, so the status of 0 in those rows goes unused. The plan id
// separates the kinds of write: draft_1 for follow-ups, draft_archive_1 for archiving and
// draft_action_1 for sales actions.
void WriteCallsTest::toolCalls_data()
{
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");  // empty: success
    QTest::addColumn<QByteArray>("sent"); // a key and value the request body carries
    QTest::newRow("follow-up saved") << "draft_1" << QByteArray(R"({"client_id":"c","summary":"谈妥"})") << "followup"
                                     << 200 << QString() << QByteArray(R"("summary":"谈妥")");
    QTest::newRow("follow-up refused") << "draft_1" << QByteArray(R"({"client_id":"c","summary":"谈妥"})")
                                       << "followup" << 500 << QStringLiteral("写入跟进失败") << QByteArray();
    QTest::newRow("follow-up without summary") << "draft_1" << QByteArray(R"({"client_id":"c"})") << "" << 0
                                               << QStringLiteral("缺少必要参数") << QByteArray();
    // A single id given as text is accepted and sent as a list with one element: "abc" becomes
    // ["abc"].
    QTest::newRow("archive one id as text") << "draft_archive_1" << QByteArray(R"({"client_id":"c","pending_ids":"abc"})")
                                            << "archive" << 200 << QString() << QByteArray(R"("pending_ids":["abc"])");
    QTest::newRow("archive empty list") << "draft_archive_1" << QByteArray(R"({"client_id":"c","pending_ids":[]})")
                                        << "" << 0 << QStringLiteral("缺少归档参数") << QByteArray();
    // The route answers 200 here, but with the number 5 as batch_id where the good row has a text.
    // A success status alone must not count as an archive that went through.
    QTest::newRow("archive answer of the wrong shape")
        << "draft_archive_1" << QByteArray(R"({"client_id":"c","pending_ids":["p"]})") << "archive-bad" << 200
        << QStringLiteral("归档失败") << QByteArray();
    // The minutes go out as a whole number, rounded to the nearest: 12.6 is sent as 13, where
    // cutting the fraction off would give 12.
    QTest::newRow("action created, minutes rounded")
        << "draft_action_1" << QByteArray(R"({"title":"拜访","est_minutes":12.6})") << "create" << 200 << QString()
        << QByteArray(R"("est_minutes":13)");
    QTest::newRow("action without title") << "draft_action_1" << QByteArray("{}") << "" << 0
                                          << QStringLiteral("缺少行动标题") << QByteArray();
    // A due_at is present but "下周" is no date, so it gets the same refusal as a missing one and
    // nothing is sent.
    QTest::newRow("reschedule without a date")
        << "draft_action_1" << QByteArray(R"({"mode":"reschedule","action_id":"a1","due_at":"下周"})") << "" << 0
        << QStringLiteral("缺少新时间") << QByteArray();
    QTest::newRow("complete without id") << "draft_action_1" << QByteArray(R"({"mode":"complete"})") << "" << 0
                                         << QStringLiteral("缺少行动 ID") << QByteArray();
    QTest::newRow("complete refused") << "draft_action_1" << QByteArray(R"({"mode":"complete","action_id":"a1"})")
                                      << "complete" << 500 << QStringLiteral("完成行动失败") << QByteArray();
}

void WriteCallsTest::toolCalls()
{
    QFETCH(QString, planId);
    QFETCH(QByteArray, args);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QByteArray, sent);
    SessionFixture fx(false);
    fx.ready();
    FakeAgentWorkspaceRoutes routes(fx.backend);
    // Installs at most one fake route, with the status of the row. For a row without a route
    // nothing matches, and the later check on the request list proves that the backend was left
    // alone.
    if (route == u"followup")
        routes.routeSaveFollowup(status);
    else if (route == u"archive")
        routes.routeArchivePending(Json{{"batch_id", "b1"}}, status);
    else if (route == u"archive-bad")
        routes.routeArchivePending(Json{{"batch_id", 5}}, status);
    else if (route == u"create")
        deal_routes::routeCreateSalesAction(fx.backend, json::dumpBytes(deal_routes::salesActionJson(QStringLiteral("n1"))), status);
    else if (route == u"complete")
        deal_routes::routeCompleteSalesAction(fx.backend, QStringLiteral("a1"), "{}", status);
    const Json card{{"type", "plan_confirm"}, {"plan_id", json::toStd(planId)}};
    // The card is put up by hand so that both outcomes show: success has to take it away, a
    // failure has to leave it for another try.
    fx.session->model()->setPendingCard(card);
    AgentWorkspace *ws = fx.session->controller();
    const int revision = ws->salesActionRevision();
    // Drops what the start-up of the fixture recorded, so the calls and requests checked below
    // come from this confirmation alone.
    fx.calls.clear();
    fx.backend.clearRequests();
    // The parse result is dereferenced without a check, so args has to be valid JSON in each new
    // row; a row for missing fields uses an object such as {}.
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(planId, *json::parse(args))));
    QVERIFY(!fx.session->model()->running());
    QVERIFY(!fx.session->model()->statusText());
    // Success clears the card, reloads the brief and the actions and shows the done toast. A
    // failure shows its own text, keeps the card and must not reload the brief, since nothing
    // changed on the backend.
    if (error.isEmpty()) {
        QVERIFY(!fx.session->model()->pendingCard());
        QVERIFY(fx.calls.contains(QStringLiteral("brief")));
        QVERIFY(fx.calls.contains(QStringLiteral("actions")));
        QVERIFY(fx.toasts.contains(QStringLiteral("已确认执行")));
    } else {
        QVERIFY(fx.toasts.contains(error));
        QVERIFY(fx.session->model()->pendingCard().has_value());
        QVERIFY(!fx.calls.contains(QStringLiteral("brief")));
    }
    // The revision rises by one when an action was created and stays put otherwise. A saved
    // follow-up, for example, is a success that leaves it unchanged.
    QCOMPARE(ws->salesActionRevision(), revision + (error.isEmpty() && route == u"create" ? 1 : 0));
    if (route.isEmpty())
        QVERIFY(fx.backend.requests().isEmpty());
    // Exactly one request may go out, so a write that is sent twice fails here. The body is
    // searched as raw bytes, hence the expected pieces have no space after the colon and keep
    // Chinese text unescaped.
    if (!sent.isEmpty()) {
        QCOMPARE(fx.backend.requests().size(), 1);
        QVERIFY2(fx.backend.requests()[0].body.contains(sent), fx.backend.requests()[0].body.constData());
    }
}

// Rolls the same action back twice, refused with 500 and then accepted. The id x/1 contains a
// slash, so the test also covers an id that would break the request path if it were pasted in raw.
void WriteCallsTest::rollbackRefused()
{
    SessionFixture fx(false);
    fx.ready();
    FakeAgentWorkspaceRoutes routes(fx.backend);
    routes.routeRollback(QStringLiteral("x/1"), 500);
    QVERIFY(runTask(fx.session->confirmCards()->rollbackAgentAction(QStringLiteral("x/1"))));
    QVERIFY(fx.toasts.contains(QStringLiteral("撤销操作失败")));
    QVERIFY(!fx.toasts.contains(QStringLiteral("已撤销操作")));
    QCOMPARE(routes.requestsTo(FakeAgentWorkspaceRoutes::rollbackPath(QStringLiteral("x/1"))).size(), 1);
    // Routing the same path again changes its answer to 200. The toasts are cleared after it so
    // that the success text can only stem from the second attempt.
    routes.routeRollback(QStringLiteral("x/1"), 200);
    fx.toasts.clear();
    QVERIFY(runTask(fx.session->confirmCards()->rollbackAgentAction(QStringLiteral("x/1"))));
    QVERIFY(fx.toasts.contains(QStringLiteral("已撤销操作")));
}

// Walks one board through loading, ticking a step, continuing, failed loads and the trace. The
// order matters: later blocks rely on the two plans and the "done" status that earlier ones left
// in the model.
void WriteCallsTest::planBoard()
{
    SessionFixture fx(false);
    fx.ready();
    FakeAgentWorkspaceRoutes routes(fx.backend);
    // The step carries seq as the number 2, while the toggles below pass the text "2", so the
    // match has to work across both types. The empty goal is there for the continue check.
    const Json plan{{"id", "p/1"}, {"goal", ""}, {"steps", Json::array({Json{{"seq", 2}, {"status", "pending"}}})}};
    // The same plan is listed twice on purpose, to show that a tick reaches each entry with that
    // id and not just the first.
    routes.routePlans(Json::array({plan, plan}));
    PlanBoardActions board(fx.session.get());
    QVERIFY(runTask(board.loadPlanBoard()));
    AgentWorkspaceModel *model = fx.session->model();
    QCOMPARE(model->planBoard().size(), 2);
    QVERIFY(!model->planBoardLoading());
    const auto asked = routes.requestsTo(FakeAgentWorkspaceRoutes::plansPath());
    // The board is asked for the selected partner, which is "a" once the fixture is ready, and for
    // at most five plans.
    QCOMPARE(asked[0].query(QStringLiteral("partner_id")), QStringLiteral("a"));
    QCOMPARE(asked[0].query(QStringLiteral("limit")), QStringLiteral("5"));

    // A tick updates both copies of the plan, only after the backend took it.
    routes.routeStepStatus(QStringLiteral("p/1"), QStringLiteral("2"));
    QVERIFY(runTask(board.togglePlanStep(QStringLiteral("p/1"), QStringLiteral("2"), true)));
    QVERIFY(model->planBoard()[0]["steps"][0]["status"] == "done");
    QVERIFY(model->planBoard()[1]["steps"][0]["status"] == "done");
    routes.routeStepStatus(QStringLiteral("p/1"), QStringLiteral("2"), 500);
    QVERIFY(runTask(board.togglePlanStep(QStringLiteral("p/1"), QStringLiteral("2"), false)));
    QVERIFY(fx.toasts.contains(QStringLiteral("更新计划步骤失败，请重试")));
    // The refused untick leaves the step as it was: the model still says "done", in line with the
    // last state the backend accepted.
    QVERIFY(model->planBoard()[0]["steps"][0]["status"] == "done");

    // Continue: not on the board does nothing; an empty goal sends "继续执行".
    QVERIFY(runTask(board.continuePlanGoal(Json{{"id", "gone"}})));
    QVERIFY(fx.streams.isEmpty());
    // The coroutine runs up to the opened stream as soon as it is called, which is why the stream
    // can be checked on the next line while the task is still held.
    auto continuing = board.continuePlanGoal(plan);
    QCOMPARE(fx.streams.size(), 1);
    QCOMPARE(fx.streams[0]->request.prompt, QStringLiteral("继续执行"));
    // The stream has to end before the task is awaited, because nothing else would finish the turn
    // that runTask waits for.
    fx.streams[0]->end();
    QVERIFY(runTask(std::move(continuing)));

    // A failed load keeps the list and raises the error flag; a non-200 answer is an empty board.
    routes.routePlans(FakeReply::json("[1]", 200));
    // The answer [1] is valid JSON with status 200, but its element is no plan, so the load counts
    // as failed and the two old plans stay.
    QVERIFY(runTask(board.loadPlanBoard()));
    QVERIFY(model->planBoardError());
    QCOMPARE(model->planBoard().size(), 2);
    routes.routePlans(Json::object(), 404);
    // A 404 is taken as an answer that says there are no plans, so the old list goes and the error
    // flag from the previous load is lowered too.
    QVERIFY(runTask(board.loadPlanBoard()));
    QVERIFY(!model->planBoardError());
    QVERIFY(model->planBoard().isEmpty());

    // A trace whose "confidence" is a text gives none.
    routes.routePlanDetail(QStringLiteral("p/1"), Json{{"id", "p/1"}, {"confidence", "high"}});
    QVERIFY(!runTaskValue(board.fetchPlanTrace(QStringLiteral("p/1"))));
    routes.routePlanDetail(QStringLiteral("p/1"),
                           Json{{"id", "p/1"}, {"steps", Json::array({Json{{"tool", "search_clients"}}})}});
    // The trace parses with nothing but an id and one step: a missing confidence is fine, whereas
    // one of the wrong type made the whole trace empty above.
    const auto trace = runTaskValue(board.fetchPlanTrace(QStringLiteral("p/1")));
    QVERIFY(trace);
    QCOMPARE(trace->steps.size(), 1);
    QCOMPARE(trace->steps[0].tool, QStringLiteral("search_clients"));

    // In the local data mode nothing is asked.
    fx.backend.clearRequests();
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    const auto local = runTaskValue(agent_api::fetchPlanBoard(QStringLiteral("a")));
    // Both process-wide settings are put back before the checks. QVERIFY returns from the function
    // when it fails, so restoring them afterwards would leave later tests in local mode.
    FeatureFlags::setLocalMode(false);
    UserTierState::set(UserTier::team);
    // The result holds a value that is an empty list, which differs from no value: local mode
    // counts as a successful load with no plans.
    QVERIFY(local && local->isEmpty());
    QVERIFY(routes.requestsTo(FakeAgentWorkspaceRoutes::plansPath()).isEmpty());
}

// Two loads overlap and are finished in reverse order, then a partner switch overtakes a third. It
// checks that the board ends up with one copy of the plan and that no load leaves the loading flag
// up.
void WriteCallsTest::planBoardLoadsRace()
{
    SessionFixture fx(false);
    fx.ready();
    FakeAgentWorkspaceRoutes routes(fx.backend);
    routes.routePlans(Json::array({Json{{"id", "p1"}}}));
    PlanBoardActions board(fx.session.get());
    auto first = board.loadPlanBoard();
    auto second = board.loadPlanBoard();
    QVERIFY(runTask(std::move(second)));
    // The flag has to be down once the newer load ends, although the older task has not been
    // awaited yet.
    QVERIFY(!fx.session->model()->planBoardLoading());
    QVERIFY(runTask(std::move(first)));
    QCOMPARE(fx.session->model()->planBoard().size(), 1);
    // A switch during a load drops its answer and the board.
    auto third = board.loadPlanBoard();
    // The third load was started for partner "a", so when its answer arrives after the switch it
    // belongs to a partner that is no longer shown.
    fx.session->model()->selectPartnerId(QStringLiteral("b"));
    QVERIFY(runTask(std::move(third)));
    QVERIFY(fx.session->model()->planBoard().isEmpty());
    QVERIFY(!fx.session->model()->planBoardLoading());
}

// Covers the two timers of a cloud confirmation: the ticker that shows the seconds until the first
// event, and the watchdog that gives up on a stream that takes too long. Both are fired by hand,
// so the test waits for neither interval.
void WriteCallsTest::cloudConfirmTickerAndWatchdog()
{
    CloudHarness h;
    const DateTime t0 = DateTime::local(2026, 3, 2, 9);
    // Pins the current time, so the seconds in the status text are exact and do not depend on how
    // fast the test runs.
    ClockAt clock(t0);
    auto confirming = h.fx.session->confirmCards()->onConfirmCard(QStringLiteral("s1"), Json::object());
    AgentWorkspace *ws = h.fx.session->controller();
    // The member called watchdog holds the ticker at this point. The timer that ends the
    // confirmation is a different one, found by its object name further down.
    QTimer *ticker = ws->watchdog.get();
    QVERIFY(ticker);
    QCOMPARE(ticker->interval(), kConfirmTickerMs);
    ClockAt::set(t0.addSeconds(5));
    // Emits the timer's signal directly. The clock was moved five seconds beforehand, so this tick
    // has to show 5s and the one after the next move 10s.
    QVERIFY(QMetaObject::invokeMethod(ticker, "timeout"));
    QCOMPARE(h.fx.session->model()->statusText(), std::optional<QString>(QStringLiteral("执行确认操作… 5s")));
    ClockAt::set(t0.addSeconds(10));
    QVERIFY(QMetaObject::invokeMethod(ticker, "timeout"));
    QCOMPARE(h.fx.session->model()->statusText(), std::optional<QString>(QStringLiteral("执行确认操作… 10s")));
    // The first event stops it.
    h.streams[0]->event(QStringLiteral("iteration"), Json{{"count", 1}});
    QVERIFY(!ws->watchdog);

    // This timer outlives the first event: progress stops the seconds display but does not lift
    // the limit on the whole confirmation.
    QTimer *watchdog = ws->findChild<QTimer *>(QStringLiteral("confirmWatchdog"));
    QVERIFY(watchdog);
    QCOMPARE(watchdog->interval(), kConfirmWatchdogMs);
    // The stream has had one event and no end, so the timeout is what lets the awaited task
    // finish. It cancels the stream, shows the toast and stops the run.
    QVERIFY(QMetaObject::invokeMethod(watchdog, "timeout"));
    QVERIFY(runTask(std::move(confirming)));
    QVERIFY(h.fx.toasts.contains(QStringLiteral("确认操作耗时过长，请稍后刷新查看结果")));
    QVERIFY(h.streams[0]->cancelled);
    QVERIFY(!h.fx.session->model()->running());

    // Once the generation moved the watchdog does nothing.
    auto again = h.fx.session->confirmCards()->onConfirmCard(QStringLiteral("s2"), Json::object());
    QTimer *second = ws->findChild<QTimer *>(QStringLiteral("confirmWatchdog"));
    // Raising the counter stands for something newer having taken over. The timer still belongs to
    // the older generation, so its timeout must neither cancel nor show a toast.
    ++ws->confirmGeneration;
    h.fx.toasts.clear();
    QVERIFY(QMetaObject::invokeMethod(second, "timeout"));
    QVERIFY(!h.fx.toasts.contains(QStringLiteral("确认操作耗时过长，请稍后刷新查看结果")));
    // Since the watchdog held back, the stream is still open, and the test has to end it so that
    // the task can complete.
    h.streams[1]->end();
    QVERIFY(runTask(std::move(again)));
}

// A confirmation may lead to another one. The stream reports a pause and then a done event with
// status awaiting_confirm and a new card; the run has to stop while the card and the waiting text
// stay.
void WriteCallsTest::pausedConfirmationStaysPending()
{
    CloudHarness h;
    auto confirming = h.fx.session->confirmCards()->onConfirmCard(QStringLiteral("s1"), Json::object());
    h.streams[0]->event(QStringLiteral("thinking"), Json{{"text", "再确认一次"}});
    h.streams[0]->event(QStringLiteral("loop_paused"), Json{{"reason", "confirm"}});
    // The new card has the same plan id as the confirmed one, so clearing the pending card by id
    // after the stream ended would wrongly remove it.
    const Json next{{"type", "plan_confirm"}, {"plan_id", "s1"}, {"tool", "save_followup"}};
    h.streams[0]->event(QStringLiteral("done"),
                        Json{{"status", "awaiting_confirm"}, {"content", "还需要你确认"}, {"cards", Json::array({next})}});
    h.streams[0]->end();
    QVERIFY(runTask(std::move(confirming)));
    AgentWorkspaceModel *model = h.fx.session->model();
    // The text of the paused answer is still kept as a message in the conversation, next to the
    // pending card.
    QVERIFY(writeCallsMessage(*h.fx.session, QStringLiteral("confirm_")));
    QVERIFY(model->pendingCard().has_value());
    QCOMPARE(model->statusText(), std::optional<QString>(QStringLiteral("等待确认...")));
    QVERIFY(!model->running());
    QVERIFY(h.fx.session->controller()->runState.paused);
}

// Follows one on-device write all the way: confirm, stored row, done text, a resume turn that
// tells the model, the banner, and the undo that removes the row again.
void WriteCallsTest::localWriteResumesAndUndoes()
{
    LocalSpace space;
    SessionFixture &fx = space.fx;
    SyncFixture &sync = space.sync;
    LocalToolExecutor &executor = LocalToolExecutor::instance();
    // Rows are counted relative to this start value, so the test does not depend on what the
    // fixture already holds.
    const std::size_t followupsBefore = sync.rows(LocalFollowupsTable::def).size();
    AgentWorkspace *ws = fx.session->controller();
    const Json args{{"client_id", "c-1"}, {"content", "已拜访，下周报价"}};
    // Seeds the state that a proposed write leaves behind, so no turn has to run first. The plan
    // id must equal the one passed to confirm(), and resumeTurnText is the user's original
    // request, which the resume prompt repeats.
    ws->pendingLocalConfirmation = Json{{"plan_id", "local_9"}, {"tool", "save_followup"}, {"args", args}};
    ws->resumeTurnText = QStringLiteral("记一下拜访");
    // This reply answers the resume turn. The write itself goes straight to the executor and does
    // not use the script, hence the single recorded turn below.
    fx.script->reply = LocalAgentReply{QStringLiteral("已记好，还需要别的吗？"), QStringLiteral("semantic_route"), std::nullopt};
    fx.session->model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "local_9"}});
    QVERIFY(runTask(fx.session->confirmCards()->confirm(QStringLiteral("local_9"), args)));

    const ChatMessage *done = writeCallsMessage(*fx.session, QStringLiteral("local_write_"));
    QVERIFY(done);
    QCOMPARE(*done->text, QStringLiteral("已保存跟进记录（本地，同步后可在云端查看）"));
    QCOMPARE(fx.script->turns.size(), 1);
    QVERIFY(fx.script->turns[0].text.startsWith(QStringLiteral("[系统提示] 用户已确认执行写操作 save_followup")));
    QVERIFY(fx.script->turns[0].text.endsWith(QStringLiteral("用户原任务：记一下拜访")));
    // The resume prompt is text the app made up for the model, not something the user said, so it
    // must not be stored in the history.
    QVERIFY(!fx.script->turns[0].persistHistory);
    QVERIFY(writeCallsMessage(*fx.session, QStringLiteral("local_resume_")));
    QVERIFY(!fx.session->model()->pendingCard());
    QVERIFY(!fx.session->model()->running());
    QVERIFY(!ws->pendingLocalConfirmation);
    QCOMPARE(executor.undoEntries().size(), 1u);
    QCOMPARE(sync.rows(LocalFollowupsTable::def).size(), followupsBefore + 1);

    LocalWriteUndoBanner *banner = LocalWriteUndoBanner::current();
    QVERIFY(banner);
    QCOMPARE(banner->accessibleName(), QStringLiteral("已确认执行"));
    // Clicks at the button's place in the window rather than on the widget itself, so the test
    // also fails when something on top swallows the click.
    clickWhereShown(banner->undoButton());
    // The undo finishes some time after the click, so the check polls; the row count below is
    // reliable only once the list is empty.
    QTRY_VERIFY(executor.undoEntries().empty());
    // The row is gone again; what the outbox pushes next is the undo's delete.
    QCOMPARE(sync.rows(LocalFollowupsTable::def).size(), followupsBefore);
    QCOMPARE(sync.outbox().back().get(LocalSyncOutboxTable::entityType), QStringLiteral("followup"));
    QVERIFY(!LocalWriteUndoBanner::current());
}

// A banner must undo only the write it was shown for. Here its own entry is replaced by that of a
// newer write, and pressing its button has to leave that newer one alone.
void WriteCallsTest::bannerRefusesAfterUnseenWrite()
{
    LocalSpace space;
    SessionFixture &fx = space.fx;
    LocalToolExecutor &executor = LocalToolExecutor::instance();
    const Json args{{"client_id", "c-1"}, {"content", "第一次"}};
    (void)runTaskValue(executor.execute(QStringLiteral("save_followup"), args));
    showUndoBanner(&fx.context, QStringLiteral("已确认执行"));
    LocalWriteUndoBanner *banner = LocalWriteUndoBanner::current();
    QVERIFY(banner);
    // A new turn clears the list; a write without a banner fills it again.
    executor.clearUndo();
    (void)runTaskValue(executor.execute(QStringLiteral("save_followup"), Json{{"client_id", "c-1"}, {"content", "第二次"}}));
    // The list again holds one entry, just as when the banner was made, so the number of entries
    // is not enough to tell that the banner is out of date.
    QCOMPARE(executor.undoEntries().size(), 1u);
    clickWhereShown(banner->undoButton());
    // Gives an undo that was wrongly started the chance to run before the entries are counted
    // again.
    QCoreApplication::processEvents();
    // Nothing was taken back.
    QCOMPARE(executor.undoEntries().size(), 1u);
    // The 300 s timer of a newer banner dismisses it.
    showUndoBanner(&fx.context, QStringLiteral("已按修改执行"));
    // QPointer becomes null when the widget is destroyed, which makes the later check a test of
    // real deletion and not just of hiding.
    QPointer<LocalWriteUndoBanner> held(LocalWriteUndoBanner::current());
    QVERIFY(held);
    QVERIFY(QMetaObject::invokeMethod(held->lifetimeTimer(), "timeout"));
    // A deleteLater() is carried out only when its event is delivered, and the test is not inside
    // an event loop here, so the deferred deletes are flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!held);
    executor.clearUndo();
}

void WriteCallsTest::pageConfirmsAndUndoes_data()
{
    QTest::addColumn<bool>("undo"); // 撤销, else ×
    QTest::newRow("undo") << true;
    QTest::newRow("close") << false;
}

// The banner's controls lie under hit zones that take the window's clicks:
// pressed where they are shown, 撤销 takes back the one written row and × closes.
void WriteCallsTest::pageConfirmsAndUndoes()
{
    QFETCH(bool, undo);
    SessionFixture fx(true);
    SyncFixture sync;
    addClient(sync, QStringLiteral("c-1"));
    LocalToolExecutor::instance().clearUndo();
    // An older follow-up of the client, which no undo may touch.
    (void)runTaskValue(LocalToolExecutor::instance().execute(
        QStringLiteral("save_followup"), Json{{"client_id", "c-1"}, {"content", "上周电话"}}));
    // Empties the undo list but keeps the stored row. The old follow-up is thereby out of reach of
    // the banner, which should offer just the write confirmed on the page.
    LocalToolExecutor::instance().clearUndo();
    // Sorted ids make the comparison independent of row order. Comparing ids rather than counts
    // also shows that the undo removed the new row and not the old one.
    auto followupIds = [&sync] {
        QStringList ids;
        for (const LocalRow &row : sync.rows(LocalFollowupsTable::def))
            ids << LocalFollowup(row).get(LocalFollowupsTable::id);
        ids.sort();
        return ids;
    };
    const QStringList before = followupIds();
    QCOMPARE(before.size(), 1);
    // The page gets a session of its own, but its turns run on the fixture's script: the lambda
    // shares the pointer, so replies set later in the test reach that session as well.
    auto script = fx.script;
    QWidget root;
    auto session = std::make_unique<WorkspaceSession>(
        &root, fx.services(),
        [script](AgentRouter &, AgentTurn turn) { return scriptedTurnOf(script, std::move(turn)); });
    auto *layout = new QVBoxLayout(&root);
    auto *page = new AgentWorkspacePage(std::move(session), &root);
    layout->addWidget(page);
    root.resize(1280, 800);
    root.show();
    // Ownership went to the page with the move, so this pointer is borrowed and lasts as long as
    // the page does.
    WorkspaceSession *live = page->session();
    QVERIFY(runTask(live->bootstrapWorkspace()));
    // Waits until a partner is selected and loading is over, so that the turn below starts from a
    // settled page.
    QVERIFY(waitUntil([&] { return live->model()->selectedPartnerId().has_value() && !live->model()->loading(); }));
    const Json data{{"write_tool", "save_followup"},
                    {"write_args", Json{{"client_id", "c-1"}, {"content", "已拜访"}}},
                    {"preview", "新建跟进：已拜访"}};
    // The route propose_write, together with the tool and arguments in the data, turns the reply
    // into a pending confirmation. No row is written until the card is confirmed.
    script->reply = LocalAgentReply{QString(), QStringLiteral("propose_write"), data};
    QVERIFY(runTask(live->sendTurn(QStringLiteral("记一下拜访"))));
    QVERIFY(live->model()->pendingCard().has_value());
    ConfirmBarContent *bar = page->view()->conversation()->confirmBarContent();
    QVERIFY(bar);
    // On failure the message prints 1 or 0 for whether the whole conversation column is visible,
    // which tells a hidden bar from a hidden page.
    QVERIFY2(bar->isVisible(), qPrintable(QString::number(page->view()->conversation()->isVisible())));
    // Held weakly because the card may be destroyed once its confirmation is done.
    QPointer<PlanConfirmCard> card = bar->planCard();
    QVERIFY(card);
    QCOMPARE(card->inputs().preview, QStringLiteral("新建跟进：已拜访"));
    QVERIFY(card->primaryButton()->isEnabled());

    // The reply is swapped before the click, since the resume turn starts on its own after the
    // write. With the old reply still set, the resume would propose the same write again.
    script->reply = LocalAgentReply{QStringLiteral("记好了"), QStringLiteral("semantic_route"), std::nullopt};
    QTest::mouseClick(card->primaryButton(), Qt::LeftButton);
    // Both conditions are needed: not running can also be true before the click took effect, and
    // the resume message shows that the whole chain was passed.
    QTRY_VERIFY(!live->model()->running() && writeCallsMessage(*live, QStringLiteral("local_resume_")));
    QCOMPARE(followupIds().size(), 2);
    QVERIFY(page->view()->conversation()->rowTexts().contains(QStringLiteral("已保存跟进记录（本地，同步后可在云端查看）")));
    QVERIFY(!page->view()->conversation()->confirmBar()->isVisible());
    QPointer<LocalWriteUndoBanner> banner = LocalWriteUndoBanner::current();
    QVERIFY(banner);
    QVERIFY(banner->isVisible());
    // The cast gives both branches of the conditional the common type QWidget*.
    clickWhereShown(undo ? static_cast<QWidget *>(banner->undoButton()) : banner->closeButton());
    QTRY_VERIFY(!banner);
    if (undo) {
        // The list has to equal the earlier one, id by id: the new row is gone and the older
        // follow-up is still there.
        QTRY_COMPARE(followupIds(), before);
        QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
    } else {
        // Closing must not undo anything, so pending events get a turn first and then both rows
        // have to be there.
        QCoreApplication::processEvents();
        QCOMPARE(followupIds().size(), 2);
    }
    LocalToolExecutor::instance().clearUndo();
}

// Each row is one of the two ways an MCP server can refuse: an error in place of a result, or a
// result marked as an error. The first text names connector, tool and code; the second carries the
// text of the result.
void WriteCallsTest::failedMcpCallIsNoWrite_data()
{
    QTest::addColumn<bool>("rpcError"); // else a result with "isError"
    QTest::addColumn<QString>("said");
    QTest::newRow("JSON-RPC error") << true << QStringLiteral("MCP 工具调用失败（fakehttp/echo）：McpRemoteError(-32000)");
    QTest::newRow("isError") << false << QStringLiteral("MCP 工具执行出错：查一下");
}

// A confirmed MCP call the server refused is a failure throughout: no done
// text or undo, and no resume that tells the model it went through.
void WriteCallsTest::failedMcpCallIsNoWrite()
{
    QFETCH(bool, rpcError);
    QFETCH(QString, said);
    LocalSpace space;
    SessionFixture &fx = space.fx;
    FakeMcpServer server;
    if (rpcError)
        server.callError = nlohmann::json{{"code", -32000}, {"message", "upstream down"}};
    else
        server.callIsError = true;
    McpToolRegistry &registry = McpToolRegistry::instance();
    McpConnectorConfig http;
    http.id = QStringLiteral("fh");
    http.name = QStringLiteral("fakehttp");
    http.url = server.mcpUrl();
    // The connector is stored before build() runs, because the registry makes its tools from the
    // stored connectors. The longer limit on the build leaves time for the exchange with the fake
    // server.
    QVERIFY(runTaskValue(McpConnectorStore::instance().save({http})));
    QCOMPARE(runTaskValue(registry.build(), 10s).size(), 1);
    AgentWorkspace *ws = fx.session->controller();
    const Json args{{"text", "查一下"}};
    // The tool name joins the prefix mcp_, the connector's name and the server's tool: fakehttp
    // and echo give mcp_fakehttp_echo. It has to match for the confirmed call to find its server.
    ws->pendingLocalConfirmation = Json{{"plan_id", "local_7"}, {"tool", "mcp_fakehttp_echo"}, {"args", args}};
    ws->resumeTurnText = QStringLiteral("用外部工具查一下");
    fx.session->model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "local_7"}, {"tool", "mcp_fakehttp_echo"}});
    QVERIFY(runTask(fx.session->confirmCards()->confirm(QStringLiteral("local_7"), args)));

    // Proves that the call got as far as the server, so the failure below is the server's refusal
    // and not an unknown tool or a connector that was not set up.
    QVERIFY(server.methods().contains(QStringLiteral("tools/call")));
    const ChatMessage *failed = writeCallsMessage(*fx.session, QStringLiteral("local_write_err_"));
    QVERIFY(failed);
    QVERIFY2(failed->text->startsWith(QStringLiteral("本地写入失败：") + said), qPrintable(*failed->text));
    for (const ChatMessage &m : fx.session->model()->messages())
        QVERIFY2(m.text != QStringLiteral("操作已完成（本地）"), qPrintable(m.id));
    // Exactly one toast may carry the reason, so an error reported by two layers would fail here.
    QVERIFY(fx.toasts.filter(said).size() == 1);
    QVERIFY(fx.script->turns.isEmpty());
    QVERIFY(!LocalWriteUndoBanner::current());
    QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
    // Unlike a refused cloud write, which keeps its card, a failed on-device write takes the card
    // away; the error message in the conversation is what remains.
    QVERIFY(!fx.session->model()->pendingCard());
    QVERIFY(!fx.session->model()->running());
    // Sessions and connectors live in singletons, so both are reset to keep this fake server out
    // of later cases.
    registry.resetMcpSessions();
    QVERIFY(runTaskValue(McpConnectorStore::instance().save({})));
}

// Sends a changed confirmation through the real request path and has it refused with 403. It
// checks the body that went out and the error card that comes back, including what a retry needs.
void WriteCallsTest::confirmRefusedOverTheWire()
{
    SessionFixture fx(false);
    fx.ready();
    FakeAgentWorkspaceRoutes routes(fx.backend);
    routes.routeConfirmPlain(QStringLiteral("s/1"), 403);
    QVERIFY(runTask(fx.session->confirmCards()->modify(QStringLiteral("s/1"), Json{{"summary", "改过"}})));
    const auto sent = routes.requestsTo(FakeAgentWorkspaceRoutes::confirmPath(QStringLiteral("s/1")));
    QCOMPARE(sent.size(), 1);
    const Json body = FakeAgentWorkspaceRoutes::bodyOf(sent[0]);
    // The action and the changed fields travel separately: user_action says "modified", and
    // user_modifications holds just the summary that was passed in.
    QVERIFY(body["user_action"] == "modified");
    QVERIFY(body["user_modifications"]["summary"] == "改过");
    QVERIFY(body["stream"] == true);
    QCOMPARE(sent[0].query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    const ChatMessage &last = fx.session->model()->messages().constLast();
    QVERIFY2(last.card, qPrintable(last.id));
    // If the card has no message, value_or puts the whole card into the comparison, so the failure
    // output shows what arrived instead.
    QCOMPARE(json::stringAt(*last.card, "message").value_or(json::dump(*last.card)), QStringLiteral("权限不足，请检查登录状态后重试"));
    // The card remembers which action was refused, so a retry can send the modification again and
    // not a plain confirmation.
    QCOMPARE(json::stringAt(*last.card, "retry_user_action"), std::optional<QString>(QStringLiteral("modified")));
    QVERIFY(!fx.session->model()->running());
}

// Three separate scopes show when a stop is reported to the backend. Each has its own fixture, so
// the recorded interrupts of one cannot count in the next.
void WriteCallsTest::interruptPaths()
{
    {
        // Idle: nothing is told.
        SessionFixture fx(false);
        fx.ready();
        fx.session->stopCurrentRun();
        QVERIFY(fx.interrupts.isEmpty());
        // A cloud turn: the backend run is told once.
        auto sending = fx.session->sendTurn(QStringLiteral("你好"));
        QCOMPARE(fx.streams.size(), 1);
        fx.session->stopCurrentRun();
        QVERIFY(runTask(std::move(sending)));
        // The interrupt names the partner whose run is stopped, here "a", and the comparison with
        // a one-element list also rules out a second report.
        QCOMPARE(fx.interrupts, QStringList{QStringLiteral("a")});
        QVERIFY(fx.streams[0]->cancelled);
    }
    {
        // An on-device run: stopped here only.
        SessionFixture fx(true);
        fx.ready();
        // Holds the scripted reply back so that the stop surely comes while the turn is running.
        // Without it the turn could finish first and the test would prove nothing.
        Gate gate;
        fx.script->gate = gate;
        fx.script->reply = LocalAgentReply{QStringLiteral("好"), QStringLiteral("semantic_route"), std::nullopt};
        auto sending = fx.session->sendTurn(QStringLiteral("你好"));
        QVERIFY(fx.session->model()->running());
        fx.session->stopCurrentRun();
        // Opened only after the stop; the scripted turn waits on the gate, so it has to open
        // before the task is awaited.
        gate.open();
        QVERIFY(runTask(std::move(sending)));
        QVERIFY(fx.interrupts.isEmpty());
    }
    {
        // A refused interrupt is only logged.
        SessionFixture fx(false);
        FakeAgentWorkspaceRoutes routes(fx.backend);
        routes.routeInterrupt(QStringLiteral("a"), 500);
        QVERIFY(!runTaskValue(agent_api::interrupt(QStringLiteral("a"))));
        QVERIFY(SessionFixture::logCount(QStringLiteral("中断 Agent 执行")) >= 1);
    }
}

// The resume turn after a confirmed write may propose a second write. The new card has to replace
// the old one directly, without a moment in which the model holds no card.
void WriteCallsTest::resumeProposesAgain()
{
    LocalSpace space;
    SessionFixture &fx = space.fx;
    AgentWorkspace *ws = fx.session->controller();
    const Json args{{"client_id", "c-1"}, {"content", "先记一条"}};
    ws->pendingLocalConfirmation = Json{{"plan_id", "local_1"}, {"tool", "save_followup"}, {"args", args}};
    ws->resumeTurnText = QStringLiteral("记两条");
    const Json next{{"write_tool", "save_followup"}, {"write_args", Json{{"client_id", "c-1"}, {"content", "第二条"}}}};
    fx.script->reply = LocalAgentReply{QString(), QStringLiteral("propose_write"), next};
    // Counts the change signals at which no card is pending. A single one would let the confirm
    // bar vanish and come back between the two cards.
    int clears = 0;
    QObject::connect(fx.session->model(), &AgentWorkspaceModel::changed, fx.session.get(), [&] {
        if (!fx.session->model()->pendingCard())
            ++clears;
    });
    fx.session->model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "local_1"}});
    // Forgets whatever was counted while the test set itself up, so the zero expected below covers
    // just the confirmation.
    clears = 0;
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("local_1"), args)));
    const auto card = fx.session->model()->pendingCard();
    QVERIFY(card);
    QVERIFY(json::stringAt(*card, "plan_id")->startsWith(QStringLiteral("local_")));
    // The new proposal gets an id of its own, so a late answer to local_1 cannot be taken for a
    // confirmation of the second write.
    QVERIFY(json::stringAt(*card, "plan_id") != u"local_1");
    QCOMPARE(clears, 0);
    QVERIFY(!fx.session->model()->running());
    QCOMPARE(fx.session->model()->statusText(), std::optional<QString>(QStringLiteral("等待确认...")));
    // The same task goes on with the next confirmation.
    QCOMPARE(ws->resumeTurnText, std::optional<QString>(QStringLiteral("记两条")));
}

// The write and the resume turn are separate steps. When the resume fails, the stored write still
// counts as done, keeps its undo and must not be reported as a failed write.
void WriteCallsTest::resumeFailureKeepsTheWrite()
{
    LocalSpace space;
    SessionFixture &fx = space.fx;
    AgentWorkspace *ws = fx.session->controller();
    const Json args{{"client_id", "c-1"}, {"content", "拜访完"}};
    ws->pendingLocalConfirmation = Json{{"plan_id", "local_2"}, {"tool", "save_followup"}, {"args", args}};
    ws->resumeTurnText = QStringLiteral("记一下");
    // Makes the scripted turn fail. The write does not go through the script, so the resume is the
    // only step hit.
    fx.script->fail = true;
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("local_2"), args)));
    QVERIFY(writeCallsMessage(*fx.session, QStringLiteral("local_write_")));
    // The check above would also accept an error message, because its prefix covers both ids; this
    // line is what rules out a failed write.
    QVERIFY(!writeCallsMessage(*fx.session, QStringLiteral("local_write_err_")));
    QVERIFY(SessionFixture::logCount(QStringLiteral("确认后恢复失败（非致命，写入已完成）")) == 1);
    QVERIFY(LocalWriteUndoBanner::current());
    QVERIFY(!fx.session->model()->running());
    LocalWriteUndoBanner::current()->dismiss();

    // Without undo entries the done text is a toast instead of the banner.
    LocalToolExecutor::instance().clearUndo();
    showUndoBanner(&fx.context, QStringLiteral("已确认执行"));
    QCoreApplication::processEvents();
    QVERIFY(!LocalWriteUndoBanner::current());
}

// A reply that holds a plan as JSON in a code fence has to appear as a plan card with a draft to
// confirm, not as text in the conversation.
void WriteCallsTest::planReplyBecomesCard()
{
    SessionFixture fx(true);
    fx.ready();
    fx.script->reply = LocalAgentReply{
        QStringLiteral("```json\n{\"goal\":\"跟进华兴\",\"steps\":[{\"title\":\"查客户\"},{\"title\":\"写跟进\"}]}\n```"),
        QStringLiteral("semantic_route"), std::nullopt};
    QVERIFY(runTask(fx.session->sendTurn(QStringLiteral("帮我做个计划"))));
    const ChatMessage *card = writeCallsMessage(*fx.session, QStringLiteral("plan_"));
    QVERIFY(card);
    QCOMPARE(json::stringAt(*card->card, "type"), std::optional<QString>(QStringLiteral("plan_mode")));
    QVERIFY(json::stringAt(*card->card, "plan_id")->startsWith(QStringLiteral("planmode_")));
    QCOMPARE((*card->card)["steps"].size(), 2u);
    // No agent text may remain, or the raw JSON would show up beside the card made from it.
    for (const ChatMessage &m : fx.session->model()->messages())
        QVERIFY(m.type != ChatMessageType::agentText);
    QVERIFY(fx.session->controller()->planDraft);
    QVERIFY(!fx.session->model()->running());
}

// A plan run that proposes a write pauses until that write is confirmed. The confirmation then
// resumes the run, and the answer to it marks the steps as done.
void WriteCallsTest::pausedPlanWriteCompletesSteps()
{
    LocalSpace space;
    SessionFixture &fx = space.fx;
    // The parser also takes bare JSON without a code fence. The id is set by hand afterwards so
    // that the test can confirm and look up the card by a known name.
    Json card = extractPlanFromReply(QStringLiteral("{\"goal\":\"g\",\"steps\":[{\"title\":\"记跟进\"}]}"))->toCardMap();
    card["plan_id"] = "planmode_5";
    ChatMessage message(QStringLiteral("plan_5"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
    message.card = card;
    fx.session->model()->addMessage(message);
    const Json write{{"write_tool", "save_followup"}, {"write_args", Json{{"client_id", "c-1"}, {"content", "按计划"}}}};
    fx.script->reply = LocalAgentReply{QString(), QStringLiteral("propose_write"), write};
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("planmode_5"), Json::object())));
    AgentWorkspace *ws = fx.session->controller();
    // While paused the plan still counts as running: a confirmation is open, and the later resume
    // needs this state to know which plan to complete.
    QVERIFY(ws->planRun.running);
    QCOMPARE(ws->planRun.status, std::optional<QString>(QStringLiteral("paused")));
    const auto pending = fx.session->model()->pendingCard();
    QVERIFY(pending);
    // The paused plan's write: confirmed, the resume answers, the steps are done.
    fx.script->reply = LocalAgentReply{QStringLiteral("计划完成"), QStringLiteral("semantic_route"), std::nullopt};
    // The id and arguments are read from the pending card, as the id of a proposed write is made
    // at run time.
    const QString planId = *json::stringAt(*pending, "plan_id");
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(planId, (*pending)["args"])));
    // The card is looked up again, because the json variable at the top is a copy that does not
    // follow changes in the model.
    const auto after = findPlanCard(fx.session->model()->messages(), QStringLiteral("planmode_5"));
    QVERIFY((*after)["steps"][0]["status"] == "done");
    QVERIFY(!ws->planRun.running);
    QVERIFY(!ws->planRun.planId);
}

// When the turn that carries out a plan fails, each step ends as failed, including step b after a.
// The run and its status text are cleared, so the page does not look busy.
void WriteCallsTest::planErrorFailsSteps()
{
    SessionFixture fx(true);
    fx.ready();
    Json card = extractPlanFromReply(QStringLiteral("{\"goal\":\"g\",\"steps\":[{\"title\":\"a\"},{\"title\":\"b\"}]}"))->toCardMap();
    card["plan_id"] = "planmode_6";
    ChatMessage message(QStringLiteral("plan_6"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
    message.card = card;
    fx.session->model()->addMessage(message);
    fx.script->fail = true;
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("planmode_6"), Json::object())));
    QVERIFY(fx.toasts.contains(QStringLiteral("计划执行失败，请重试")));
    const auto after = findPlanCard(fx.session->model()->messages(), QStringLiteral("planmode_6"));
    QVERIFY((*after)["steps"][0]["status"] == "failed");
    QVERIFY((*after)["steps"][1]["status"] == "failed");
    QVERIFY(!fx.session->model()->running());
    QVERIFY(!fx.session->model()->statusText());
}

// A stop that comes in the middle of a local write does not cancel that write. It has to be
// reported and stay undoable, but the resume turn must not start.
void WriteCallsTest::stopDuringWriteStillReports()
{
    LocalSpace space;
    SessionFixture &fx = space.fx;
    AgentWorkspace *ws = fx.session->controller();
    WorkspaceSession *session = fx.session.get();
    // The hook presses stop from inside the write. The executor owns the hook, which captures a
    // bare session pointer, so the hook has to be removed before the session goes.
    LocalToolExecutor::instance().setHooks(std::make_unique<ResolveDuringWrite>([session] { session->stopCurrentRun(); }));
    // The client is given as a name rather than an id, which is what makes the executor ask the
    // hook to resolve it.
    const Json args{{"client_id", "客户c-1"}, {"content", "停下也要记"}};
    ws->pendingLocalConfirmation = Json{{"plan_id", "local_3"}, {"tool", "save_followup"}, {"args", args}};
    ws->resumeTurnText = QStringLiteral("记一下");
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("local_3"), args)));
    LocalToolExecutor::instance().setHooks(nullptr);
    // The write happened and says so; the banner offers its undo; no resume was asked.
    const ChatMessage *done = writeCallsMessage(*fx.session, QStringLiteral("local_write_"));
    QVERIFY(done);
    QCOMPARE(*done->text, QStringLiteral("已保存跟进记录（本地，同步后可在云端查看）"));
    QVERIFY(LocalWriteUndoBanner::current());
    // No turn reached the script: the stop cancelled the follow-on work, even though the write
    // before it was completed.
    QVERIFY(fx.script->turns.isEmpty());
    QVERIFY(!ws->pendingLocalConfirmation);
    QVERIFY(!fx.session->model()->running());
    LocalWriteUndoBanner::current()->dismiss();
}

} // namespace corvana::test
