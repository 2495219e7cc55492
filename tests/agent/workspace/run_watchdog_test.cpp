/*
 * Drives the cloud run's watchdog, the on-device progress ticker and the on-device feed with a
 * pinned clock instead of real intervals. A test sets the clock first and then sends the timer its
 * tick by hand, because the tick takes the elapsed time from the clock. WatchdogTurn holds a busy
 * workspace and writes the watchdog's calls into one list, so their content and order can be
 * compared. Stream events go through handleStreamEvent into the workspace's run state, and a
 * FoldPage collects the rows and statuses they make. The backend fixture takes the interrupt calls
 * and is rebuilt for each test.
 */
#include "tests/agent/workspace/run_watchdog_test.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/run_watchdog.h"
#include "tests/agent/workspace/fold_page.h"
#include "tests/agent/workspace/workspace_backend_fixture.h"
#include "tests/support/clock_at.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <memory>
#include <optional>

using namespace corvana;
using namespace corvana::test;

namespace {

std::unique_ptr<WorkspaceBackendFixture> g_watchdogFixture;

const QString kWatchdogPartner = QStringLiteral("p1");
const QString kTooLong = QStringLiteral("思考时间过长（超过2分钟），已自动停止，请简化请求后重试");

DateTime watchdogStart()
{
    return DateTime::local(2026, 3, 3, 10, 0);
}

// One tick of a running timer, as its interval ending would give it.
void fireTimer(QTimer *timer)
{
    // A failed QVERIFY leaves only this helper; the calling test is marked as failed but goes on
    // with its next line.
    QVERIFY(timer && timer->isActive());
    // QTimer reacts only to an event with its own timer id. sendEvent delivers at once, so the
    // tick's callback has run when this helper returns.
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
}

// A busy cloud turn of the workspace and what its watchdog told it, in order.
struct WatchdogTurn
{
    // Before the workspace: its teardown still cancels the subscription.
    QStringList said; // "failed:…", "status:…", "finish", "cancel"
    // Shared with the workspace, so the test can still ask whether the turn completed after the
    // workspace has dropped its own pointer.
    std::shared_ptr<CompletionSignal> done = std::make_shared<CompletionSignal>();
    AgentWorkspace workspace;

    // The lambdas capture this, so a WatchdogTurn must stay where it was built and not be copied
    // or moved.
    WatchdogTurn()
    {
        workspace.busy = true;
        workspace.streamDone = done;
        workspace.messageStream.cancel = [this] { said << QStringLiteral("cancel"); };
        workspace.onFinish = [this] { said << QStringLiteral("finish"); };
    }

    // Each call builds a new set over the same list, so the set in the hooks and the one given to
    // startRunWatchdog report in one common order. A status without text becomes "status:∅".
    WatchdogCallbacks callbacks()
    {
        WatchdogCallbacks c;
        c.sendFailed = [this](const QString &text) { said << QStringLiteral("failed:") + text; };
        c.onStatus = [this](const std::optional<QString> &text) {
            said << QStringLiteral("status:") + text.value_or(QStringLiteral("∅"));
        };
        c.partnerId = kWatchdogPartner;
        return c;
    }
    void tickAt(int secondsFromStart)
    {
        ClockAt::set(watchdogStart().addSeconds(secondsFromStart));
        fireTimer(workspace.watchdog.get());
    }
};

int interruptsPosted()
{
    return int(g_watchdogFixture->routes.requestsTo(FakeAgentWorkspaceRoutes::interruptPath(kWatchdogPartner)).size());
}

// Hands one event straight to the stream handler, without a network stream. The watchdog hears of
// a pause or resume only if bindWatchdogHooks has run on these hooks before.
void feedWatchdogEvent(AgentWorkspace &workspace, FoldPage &page, const StreamHooks &hooks, const QString &type,
                       const QByteArray &data)
{
    SseEvent event;
    event.type = type;
    event.data = jsonOf(data);
    handleStreamEvent(event, workspace.runState, page.callbacks(), hooks);
}

} // namespace

void RunWatchdogTest::init()
{
    g_watchdogFixture = std::make_unique<WorkspaceBackendFixture>();
    g_watchdogFixture->routes.routeInterrupt(kWatchdogPartner);
}

void RunWatchdogTest::cleanup()
{
    g_watchdogFixture.reset();
}

// The rows sit on both sides of two limits: 59 and 60 s for the first status, 119 and 120 s for
// the stop. The stopping tick reports no status.
void RunWatchdogTest::cloudTick_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("59 s: quiet") << 59 << QStringList();
    QTest::newRow("60 s") << 60 << QStringList{QStringLiteral("status:思考中 60s…")};
    QTest::newRow("119 s") << 119 << QStringList{QStringLiteral("status:思考中 119s…")};
    QTest::newRow("120 s stops") << 120
                                 << QStringList{QStringLiteral("cancel"), QStringLiteral("failed:") + kTooLong,
                                                QStringLiteral("finish")};
    QTest::newRow("119.9 s: whole seconds") << 119 << QStringList{QStringLiteral("status:思考中 119s…")};
}

void RunWatchdogTest::cloudTick()
{
    QFETCH(int, seconds);
    QFETCH(QStringList, said);
    ClockAt clock(watchdogStart());
    WatchdogTurn turn;
    startRunWatchdog(turn.workspace, turn.callbacks());
    // Ticks are sent by hand, so a wrong interval would not show in the results and is checked by
    // itself.
    QCOMPARE(turn.workspace.watchdog->interval(), 5000);
    // The row's name selects the fraction, because its seconds column equals that of the plain 119
    // s row. Renaming the row would make it a duplicate.
    const bool almost = QByteArray(QTest::currentDataTag()).startsWith("119.9");
    // 119 s plus 900,000 µs is 119.9 s, and the expected text still says 119 s: elapsed time is
    // cut to whole seconds. Rounding would give 120 and stop the run.
    ClockAt::set(watchdogStart().addSeconds(seconds).addMicroseconds(almost ? 900'000 : 0));
    fireTimer(turn.workspace.watchdog.get());

    QCOMPARE(turn.said, said);
    const bool stopped = seconds >= 120;
    QCOMPARE(turn.done->isDone(), stopped);
    QCOMPARE(turn.workspace.watchdog == nullptr, stopped);
    QCOMPARE(turn.workspace.messageStream.isActive(), !stopped);
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("P0-1: Agent 思考超时 120s，强制终止")), stopped ? 1 : 0);
    if (stopped) {
        // The backend's run would go on writing: it is told to stop.
        QVERIFY(waitUntil([] { return interruptsPosted() == 1; }));
        QCOMPARE(g_watchdogFixture->routes.requestsTo(FakeAgentWorkspaceRoutes::interruptPath(kWatchdogPartner))
                     .first()
                     .query(QStringLiteral("device_id")),
                 QStringLiteral("dev-1"));
        QVERIFY(turn.workspace.busy); // the send flow's end of turn clears it
    } else {
        // Queued work runs first, so an interrupt posted by mistake gets a chance to be counted.
        QCoreApplication::processEvents();
        QCOMPARE(interruptsPosted(), 0);
    }
}

// Time before the pause and after the resume adds up, and the pause is left out: 58 + 61 = 119 s
// still reports, 58 + 62 = 120 s stops, although 150 s have passed on the clock. After a 600 s
// pause, 58 + 5 gives 63 s.
void RunWatchdogTest::pausedTimeDoesNotCount_data()
{
    QTest::addColumn<int>("pausedSeconds");
    QTest::addColumn<int>("afterResume");
    QTest::addColumn<QStringList>("said");
    const QStringList stop{QStringLiteral("cancel"), QStringLiteral("finish"), QStringLiteral("failed:") + kTooLong};
    QTest::newRow("58 + pause + 61") << 30 << 61 << QStringList{QStringLiteral("status:思考中 119s…")};
    QTest::newRow("58 + pause + 62 stops after the resume") << 30 << 62 << stop;
    QTest::newRow("10 paused minutes") << 600 << 5 << QStringList{QStringLiteral("status:思考中 63s…")};
}

void RunWatchdogTest::pausedTimeDoesNotCount()
{
    QFETCH(int, pausedSeconds);
    QFETCH(int, afterResume);
    QFETCH(QStringList, said);
    ClockAt clock(watchdogStart());
    WatchdogTurn turn;
    FoldPage page;
    StreamHooks hooks = page.hooks();
    // The pause and the resume reach the watchdog through these hooks, so they are bound before
    // the first event.
    bindWatchdogHooks(hooks, &turn.workspace, turn.callbacks());
    startRunWatchdog(turn.workspace, turn.callbacks());

    ClockAt::set(watchdogStart().addSeconds(58).addMicroseconds(700'000));
    feedWatchdogEvent(turn.workspace, page, hooks, QStringLiteral("loop_paused"), R"({"reason": "confirm"})");
    // A pause removes the timer and keeps the run time so far, 58.7 s cut to 58, as the base from
    // which the resumed count goes on.
    QVERIFY(!turn.workspace.watchdog);
    QCOMPARE(turn.workspace.pausedSeconds, 58);

    const DateTime resumedAt = watchdogStart().addSeconds(58 + pausedSeconds);
    ClockAt::set(resumedAt);
    feedWatchdogEvent(turn.workspace, page, hooks, QStringLiteral("loop_resumed"), R"({"action": "confirmed"})");
    QVERIFY(turn.workspace.watchdog);
    ClockAt::set(resumedAt.addSeconds(afterResume));
    fireTimer(turn.workspace.watchdog.get());

    QCOMPARE(turn.said, said);
    // A stop leaves three entries and a tick that only reports leaves one, so the length tells
    // them apart.
    const bool stopped = said.size() > 1;
    QCOMPARE(turn.done->isDone(), stopped);
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("P0-1: Agent 思考超时 120s（恢复后），强制终止")),
             stopped ? 1 : 0);
    if (stopped)
        QVERIFY(waitUntil([] { return interruptsPosted() == 1; }));
}

// The tick comes at 130 s, past the limit, but the turn is no longer busy: the timer is removed,
// with no failure reported and the turn's signal left open.
void RunWatchdogTest::tickAfterTheTurnOnlyStops()
{
    ClockAt clock(watchdogStart());
    WatchdogTurn turn;
    startRunWatchdog(turn.workspace, turn.callbacks());
    turn.workspace.busy = false;
    turn.tickAt(130);
    QVERIFY(!turn.workspace.watchdog);
    QVERIFY(turn.said.isEmpty());
    QVERIFY(!turn.done->isDone());
}

void RunWatchdogTest::streamEnd_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("status");
    QTest::newRow("running: the step closes") << false << QStringLiteral("think#1:先查✓ | tools#1:search_clients=success=已完成")
                                             << QStringLiteral("正在搜索客户");
    QTest::newRow("paused: rows and text stay") << true << QString() << QStringLiteral("等待确认...");
}

// The end of a stream closes the open step of a running turn. A paused turn keeps its rows,
// statuses and number of replaced rows, as it still waits for a confirmation.
void RunWatchdogTest::streamEnd()
{
    QFETCH(bool, paused);
    QFETCH(QString, rows);
    QFETCH(QString, status);
    ClockAt clock(watchdogStart());
    WatchdogTurn turn;
    FoldPage page;
    StreamHooks hooks = page.hooks();
    bindWatchdogHooks(hooks, &turn.workspace, turn.callbacks());
    startRunWatchdog(turn.workspace, turn.callbacks());
    feedWatchdogEvent(turn.workspace, page, hooks, QStringLiteral("iteration"), R"({"count": 1})");
    feedWatchdogEvent(turn.workspace, page, hooks, QStringLiteral("thinking"), R"({"text": "先查"})");
    feedWatchdogEvent(turn.workspace, page, hooks, QStringLiteral("tool_call"), R"({"tools": [{"tool": "search_clients"}]})");
    if (paused)
        feedWatchdogEvent(turn.workspace, page, hooks, QStringLiteral("loop_paused"), R"({"reason": "confirm"})");
    // Taken after the events and before the end, so a later difference comes from
    // completeRunStream.
    const QString before = page.describe();
    const QStringList statusesBefore = page.statuses;
    const qsizetype replacesBefore = page.replacedIndexes.size();
    // Drops what the events themselves may have reported, so the empty check below speaks of the
    // stream's end alone.
    turn.said.clear();

    RunCallbacks callbacks = page.callbacks();
    callbacks.onFinish = [&turn] { turn.said << QStringLiteral("finish"); };
    completeRunStream(turn.workspace, callbacks);

    QVERIFY(!turn.workspace.watchdog);
    QVERIFY(turn.done->isDone());
    QVERIFY(turn.said.isEmpty()); // no finish sweep from the stream's end
    QCOMPARE(page.statuses.last(), paused ? status : statusesBefore.last());
    if (paused) {
        QCOMPARE(page.describe(), before);
        QCOMPARE(page.statuses, statusesBefore);
        QCOMPARE(page.replacedIndexes.size(), replacesBefore);
    } else {
        QCOMPARE(page.describe(), rows);
    }
}

// The ticker speaks after 15 s without movement in the run state, but the seconds it shows count
// from the start.
void RunWatchdogTest::localTickerTexts()
{
    ClockAt clock(watchdogStart());
    AgentWorkspace workspace;
    QStringList said;
    QTimer *timer = startLocalProgressTicker(
        workspace, [] { return true; },
        [&said](const std::optional<QString> &text) { said << text.value_or(QStringLiteral("∅")); });
    QCOMPARE(workspace.localTicker.get(), timer);
    QCOMPARE(timer->interval(), 5000);
    const auto tickAt = [timer](int seconds) {
        ClockAt::set(watchdogStart().addSeconds(seconds));
        fireTimer(timer);
    };
    tickAt(10);
    QVERIFY(said.isEmpty());
    tickAt(15);
    QCOMPARE(said, QStringList{QStringLiteral("思考中 15s…")});
    workspace.runState.iteration = 1; // the run moved
    // This tick notices the new iteration, so the wait starts again at 20 s: at 34 s it has lasted
    // 14 s and stays quiet, at 35 s it has lasted 15 s and is reported.
    tickAt(20);
    QCOMPARE(said.size(), 1);
    tickAt(34);
    QCOMPARE(said.size(), 1);
    tickAt(35);
    QCOMPARE(said.last(), QStringLiteral("思考中 35s…")); // stalled 15 s, shown since the start
    // Now 90 s after the last noticed movement, the wording changes to the slow-response notice.
    tickAt(110);
    QCOMPARE(said.last(), QStringLiteral("模型响应较慢（已等待 110s），仍在处理，可点击停止"));
    QCOMPARE(said.size(), 3);
}

// A run that moves before each 5 s tick never stands still for 15 s, so 60 ticks over 300 s bring
// no text.
void RunWatchdogTest::localTickerQuietWhileMoving()
{
    ClockAt clock(watchdogStart());
    AgentWorkspace workspace;
    QStringList said;
    QTimer *timer = startLocalProgressTicker(
        workspace, [] { return true; },
        [&said](const std::optional<QString> &text) { said << text.value_or(QString()); });
    FoldPage page;
    ReactMessageBuilder builder(workspace.runState, page.callbacks());
    // seconds / 5 runs from 1 to 60, so the cases come in the order 1, 2, 3, 0: at 5 s the pending
    // text grows, at 10 s a tool call arrives, at 15 s the iteration rises, at 20 s a thought is
    // added.
    for (int seconds = 5; seconds <= 300; seconds += 5) {
        // Each part of the signature in turn.
        switch ((seconds / 5) % 4) {
        case 0: builder.onThinking(QStringLiteral("想")); break;
        case 1: workspace.runState.pendingDelta += u'x'; break;
        case 2: builder.onToolCall(jsonOf(R"({"tools": [{"tool": "search_clients"}]})")); break;
        default: ++workspace.runState.iteration;
        }
        ClockAt::set(watchdogStart().addSeconds(seconds));
        fireTimer(timer);
    }
    QVERIFY2(said.isEmpty(), qPrintable(said.join(u',')));
}

void RunWatchdogTest::localTickerStopsWithItsRun()
{
    ClockAt clock(watchdogStart());
    AgentWorkspace workspace;
    bool active = true;
    int statuses = 0;
    // The ticker may delete the timer when it stops; a QPointer then reads null instead of
    // dangling.
    QPointer<QTimer> timer = startLocalProgressTicker(
        workspace, [&active] { return active; }, [&statuses](const std::optional<QString> &) { ++statuses; });
    // The run ends between two ticks. The next one, at 100 s, must find that out before it reports
    // the long wait.
    active = false;
    ClockAt::set(watchdogStart().addSeconds(100));
    fireTimer(timer);
    QCOMPARE(statuses, 0);
    QVERIFY(!workspace.localTicker);
    QVERIFY(timer.isNull() || !timer->isActive());
}

void RunWatchdogTest::onDeviceFeed()
{
    AgentWorkspace workspace;
    FoldPage page;
    // The predicate reads this at each answer, so flipping it changes how the next answer is
    // treated.
    bool planBlock = false;
    const OnDeviceFeed feed = makeOnDeviceFeed(&workspace, page.callbacks(), [&planBlock](const QString &) { return planBlock; });
    AgentTurn turn;
    applyOnDeviceFeed(turn, feed);
    QVERIFY(turn.isStale && !turn.isStale());
    QVERIFY(feed.isActive());

    // No iteration is announced before: the tool call alone moves the run from 0 to iteration 1.
    turn.onToolCall(QStringLiteral("search_clients"), jsonOf(R"({"q": "华"})"));
    QCOMPARE(workspace.runState.iteration, 1);
    QCOMPARE(page.statuses.first(), QStringLiteral("正在处理..."));
    feed.onToolFailure(QStringLiteral("search_clients"), QStringLiteral("查询失败"));
    planBlock = true;
    turn.onAnswer(QStringLiteral("```plan```"));
    const QString beforeAnswer = page.describe();
    planBlock = false;
    turn.onAnswer(QStringLiteral("先跟进华东"));
    // Each answer carries the whole text so far. The second one therefore replaces the text of the
    // first, and a single agentText message remains.
    turn.onAnswer(QStringLiteral("先跟进华东，再看华南"));

    // The rows belong to iteration 1; a plan block makes no answer row.
    QCOMPARE(beforeAnswer, QStringLiteral("think#1:正在搜索客户信息 | tools#1:search_clients=failed=查询失败 | obs#1:查询失败"));
    QVERIFY(page.messages.last().id.startsWith(QStringLiteral("local_")));
    QVERIFY(!page.messages.last().typewriter);
    QVERIFY(page.describe().endsWith(QStringLiteral("text:先跟进华东，再看华南")));
    QCOMPARE(std::count_if(page.messages.begin(), page.messages.end(),
                           [](const ChatMessage &m) { return m.type == ChatMessageType::agentText; }),
             1);
}

void RunWatchdogTest::onDeviceFeedAfterANewerSend()
{
    AgentWorkspace workspace;
    FoldPage page;
    // The feed belongs to the send generation current at this point, so raising the number
    // afterwards makes it outdated.
    const OnDeviceFeed feed = makeOnDeviceFeed(&workspace, page.callbacks());
    ++workspace.sendGeneration; // a newer send or a stop
    QVERIFY(!feed.isActive());
    QVERIFY(feed.isCancelled());
    feed.onThinking(QStringLiteral("想"));
    feed.onThinkingDelta(QStringLiteral("想"));
    feed.onToolCall(QStringLiteral("search_clients"), Json::object());
    feed.onToolFailure(QStringLiteral("search_clients"), QStringLiteral("失败"));
    feed.onAnswer(QStringLiteral("答"));
    QVERIFY(page.messages.isEmpty());
    QVERIFY(page.statuses.isEmpty());
    QCOMPARE(workspace.runState.iteration, 0);
}

#include "moc_run_watchdog_test.cpp"
