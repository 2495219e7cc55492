/*
 * Drives the confirm-card controller inside a fake session and checks the streams, toasts,
 * messages and busy flag that follow a confirmation or a cancel. ConfirmHarness swaps the
 * controller's stream opener for one that hands the stream to the test, so the test decides when
 * an event arrives and when the stream ends. A cloud case starts onConfirmCard, keeps the returned
 * task, feeds h.streams by index and only then lets runTask wait for the task. The confirmation
 * runs as far as it can before it is awaited, so checks placed between those two points see it in
 * mid-run. Further cases cover plan cards, on-device confirmations, HTTP error texts and the undo
 * banner.
 */
#include "tests/agent/workspace/confirm_flow_test.h"

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/plan_mode.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/view/local_write_undo_banner.h"
#include "app/core/http/http_types.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/clock_at.h"
#include "tests/support/test_env.h"
#include "tests/agent/workspace/card_test_support.h"
#include "tests/agent/workspace/session_fixture.h"
#include "tests/support/fake_agent_workspace_routes.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace corvana::test {

namespace {

// A ready session whose confirmation streams are played by the test. The opener captures this, so
// a harness must stay at the address where it was built and must not be copied or moved.
struct ConfirmHarness
{
    // The flag goes straight to the fixture and decides how a later turn is answered: with false
    // it opens an entry in fx.streams, with true it takes its reply from fx.script.
    explicit ConfirmHarness(bool local = false)
        : fx(local)
    {
        fx.ready();
        controller = fx.session->confirmCards();
        // Must be installed before the first confirmation. A cloud confirmation calls the opener
        // at once, and the tests read h.streams[0] directly after onConfirmCard has returned.
        controller->setStreamOpener([this](const QString &planId, const QString &action,
                                           const std::optional<Json> &mods, CloudStreamSinks sinks) {
            // The fake's request doubles as the record of the call: partnerId holds the plan id
            // and prompt holds the action, which is why the tests compare request.partnerId with a
            // session id.
            auto stream = std::make_shared<FakeStream>();
            stream->request.partnerId = planId;
            stream->request.prompt = action;
            stream->sinks = std::move(sinks);
            // Appended together with the stream, so modifications[i] belongs to streams[i].
            modifications.append(mods);
            streams.append(stream);
            StreamSubscription subscription;
            // Cancelling only raises a flag; it neither ends the stream nor calls a sink. When a
            // test sees its wait finish after a cancel, the session must have finished it. The
            // lambda shares ownership of the stream, so the flag can be set for as long as the
            // subscription lives.
            subscription.cancel = [stream] { stream->cancelled = true; };
            return subscription;
        });
    }

    // Owns the session. The controller pointer below is borrowed from it and is valid only while
    // the fixture lives.
    SessionFixture fx;
    ConfirmCardController *controller = nullptr;
    QList<std::shared_ptr<FakeStream>> streams;
    // An entry without a value means that the confirmation passed no modifications, which is
    // different from an empty object.
    QList<std::optional<Json>> modifications;
};

// Builds the error of a request that did get an answer. An empty body and a body that does not
// parse both end as a default Json, so the error text has no detail to read from them.
HttpError confirmHttpError(int status, const QByteArray &body = {})
{
    HttpResponse response;
    response.status = status;
    response.data = body.isEmpty() ? Json() : json::parse(body).value_or(Json());
    return HttpError(HttpErrorKind::badResponse, HttpRequest{}, QString(), response);
}

} // namespace

void ConfirmFlowTest::routesByPrefix_data()
{
    // One row per plan id prefix with the toast expected when the arguments or the context are
    // missing. An empty toast text marks the row that goes to the cloud.
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("error");
    // This id and the archive one also start with "draft_", so the longer prefixes have to be
    // recognised first; otherwise both rows would show the follow-up's text "缺少必要参数".
    QTest::newRow("sales action") << QStringLiteral("draft_action_1") << QStringLiteral("缺少行动标题");
    QTest::newRow("archive") << QStringLiteral("draft_archive_1") << QStringLiteral("缺少归档参数");
    QTest::newRow("follow-up") << QStringLiteral("draft_1") << QStringLiteral("缺少必要参数");
    QTest::newRow("plan") << QStringLiteral("planmode_1") << QStringLiteral("计划上下文已失效，请重新发起");
    QTest::newRow("local") << QStringLiteral("local_1") << QStringLiteral("本地确认上下文已失效，请重新发起");
    // No known prefix, so the id is taken for a backend session id.
    QTest::newRow("cloud") << QStringLiteral("abc") << QString();
}

void ConfirmFlowTest::routesByPrefix()
{
    QFETCH(QString, planId);
    QFETCH(QString, error);
    ConfirmHarness h;
    // The arguments are empty on purpose: the draft plans are refused for what they lack, and the
    // plan and local ones for a context that this test never sets up.
    auto confirming = h.controller->onConfirmCard(planId, Json::object());
    if (error.isEmpty()) {
        // The cloud path opened its stream on the backend's session id.
        QCOMPARE(h.streams.size(), 1);
        QCOMPARE(h.streams[0]->request.partnerId, planId);
        // No modifications were given, so none may reach the opener, not even an empty object.
        QVERIFY(!h.modifications[0].has_value());
        // The confirmation waits for its stream, so the stream has to end before runTask is called
        // below.
        h.streams[0]->end();
    } else {
        // A refusal comes before anything is sent, so no stream may have been opened.
        QVERIFY(h.streams.isEmpty());
    }
    QVERIFY(runTask(std::move(confirming)));
    // For the cloud row this reads as "no empty toast was shown"; for the others the exact text
    // must be among the toasts.
    QCOMPARE(h.fx.toasts.contains(error), !error.isEmpty());
    QVERIFY(!h.fx.session->model()->running());

    // Cancelling sends nothing, except the cloud session's one plain POST.
    h.fx.backend.route("POST", QStringLiteral("/api/v1/agent/react/abc/confirm"), FakeReply::json("{}", 200));
    QVERIFY(runTask(h.controller->cancel(planId)));
    const int posts = h.fx.backend.countTo(QStringLiteral("/api/v1/agent/react/abc/confirm"));
    // A draft, plan or local id is cancelled on the device alone, so only the row "abc" may reach
    // the backend, and only once.
    QCOMPARE(posts, error.isEmpty() ? 1 : 0);
}

// Covers the short label of a confirmation trace, the escaping of the session id in the path, and
// the request body with and without modifications.
void ConfirmFlowTest::traceLabel()
{
    // Fifty characters, ten more than the label keeps.
    const QString preview = QString(50, u'字');
    Json card{{"type", "plan_confirm"}, {"tool", "save_followup"}, {"preview", json::toStd(preview)}};
    const QString label = ConfirmCardController::traceLabel(card);
    // Ending in 40 of the characters while not containing 41 in a row fixes the cut at exactly 40.
    QVERIFY(label.endsWith(QString(40, u'字')));
    QVERIFY(!label.contains(QString(41, u'字')));
    QVERIFY(label.contains(u'：'));
    // A trace without a card has an empty label, so the caller needs no check of its own.
    QCOMPARE(ConfirmCardController::traceLabel(std::nullopt), QString());
    // The slash inside the id must become %2F. Left as it is, "a/b" would add a path segment and
    // address another route.
    QCOMPARE(agent_api::confirmPath(QStringLiteral("a/b")), QStringLiteral("/api/v1/agent/react/a%2Fb/confirm"));
    const HttpRequest plain = agent_api::confirmStreamHttpRequest(QStringLiteral("s"), QStringLiteral("confirmed"),
                                                                  std::nullopt);
    // Without modifications the key is left out of the body altogether instead of being sent as
    // null.
    QVERIFY(!plain.body.contains("user_modifications"));
    const HttpRequest edited = agent_api::confirmStreamHttpRequest(QStringLiteral("s"), QStringLiteral("modified"),
                                                                   Json{{"summary", "x"}});
    QVERIFY(edited.body.contains("user_modifications"));
}

// Follows one confirmation that fails inside its stream and is then repeated from the error card.
// The second stream must repeat the plan, and only the completed run may report success.
void ConfirmFlowTest::cloudConfirmFoldsAndEnds()
{
    ConfirmHarness h;
    auto confirming = h.controller->onConfirmCard(QStringLiteral("sess-1"), Json{{"k", 1}});
    // True although nothing has been awaited yet: the confirmation marks the session busy before
    // its first suspension, so there is no moment in which the page looks idle.
    QVERIFY(h.fx.session->model()->running());
    QCOMPARE(h.fx.session->model()->statusText(), std::optional<QString>(QStringLiteral("执行确认操作...")));
    // The stream opened normally and reports the failure as an event. The task still finishes
    // without an exception; the failure reaches the user as a card.
    h.streams[0]->event(QStringLiteral("error"), Json{{"message", "积分不足"}});
    h.streams[0]->end();
    QVERIFY(runTask(std::move(confirming)));
    const ChatMessage &last = h.fx.session->model()->messages().constLast();
    QCOMPARE(json::stringAt(*last.card, "type"), std::optional<QString>(QStringLiteral("error_boundary")));
    // The card carries the kind, the plan id and the arguments itself, because the pending
    // confirmation is over by the time the user presses retry.
    QCOMPARE(json::stringAt(*last.card, "retry_kind"), std::optional<QString>(QStringLiteral("confirm")));
    QCOMPARE(json::stringAt(*last.card, "retry_plan_id"), std::optional<QString>(QStringLiteral("sess-1")));
    QVERIFY((*last.card)["retry_args"] == (Json{{"k", 1}}));
    QVERIFY(!h.fx.session->model()->running());
    // A failed confirmation shows no success toast.
    QVERIFY(!h.fx.toasts.contains(QStringLiteral("已确认执行")));

    // Retrying the card repeats plan, arguments and action.
    auto retrying = h.fx.session->retryFromErrorCard(last.id, *last.card);
    // The retry opened a second stream at once; the first one stays in the list at index 0.
    QCOMPARE(h.streams.size(), 2);
    QCOMPARE(h.streams[1]->request.partnerId, QStringLiteral("sess-1"));
    h.streams[1]->event(QStringLiteral("done"), Json{{"status", "completed"}, {"content", "好了"}});
    h.streams[1]->end();
    QVERIFY(runTask(std::move(retrying)));
    QVERIFY(h.fx.toasts.contains(QStringLiteral("已确认执行")));
    // The status line has to be cleared together with the busy flag, or the page would keep
    // showing a confirmation in progress.
    QVERIFY(!h.fx.session->model()->statusText());
}

// Cancelling a subscription brings no end event, so stopping must complete the confirmation's wait
// itself. Without that the task would hang and the session would stay busy.
void ConfirmFlowTest::stopEndsHangingConfirmation()
{
    ConfirmHarness h;
    auto confirming = h.controller->onConfirmCard(QStringLiteral("sess-2"), Json::object());
    QVERIFY(h.fx.session->model()->running());
    h.fx.session->stopCurrentRun();
    // The wait ends although the stream never did.
    QVERIFY(runTask(std::move(confirming)));
    QVERIFY(!h.fx.session->model()->running());
    QVERIFY(h.streams[0]->cancelled);
}

// Only one confirmation can own the busy state. Starting the second cancels the first one's stream
// and completes its task, while the second goes on.
void ConfirmFlowTest::newerConfirmationCompletesOlder()
{
    ConfirmHarness h;
    auto first = h.controller->onConfirmCard(QStringLiteral("sess-a"), Json::object());
    auto second = h.controller->onConfirmCard(QStringLiteral("sess-b"), Json::object());
    QVERIFY(h.streams[0]->cancelled);
    // Awaited while the second stream is still open, which shows that the older task does not
    // depend on the newer one.
    QVERIFY(runTask(std::move(first)));
    h.streams[1]->end();
    QVERIFY(runTask(std::move(second)));
    QVERIFY(!h.fx.session->model()->running());
}

void ConfirmFlowTest::olderConfirmationLeavesTheNewerTurn_data()
{
    // Both rows let a stopped confirmation finish late, once held up by the refresh that follows a
    // cloud write and once by the request that an on-device write needs first.
    QTest::addColumn<bool>("local");
    QTest::newRow("a cloud confirmation ending after its refresh") << false;
    QTest::newRow("an on-device confirmation ending after its write") << true;
}

// Regression: the stopped confirmation's end cleared busy (the new turn lost
// its stop control) and settled the new turn's steps as done.
void ConfirmFlowTest::olderConfirmationLeavesTheNewerTurn()
{
    QFETCH(bool, local);
    ConfirmHarness h(local);
    WorkspaceSession &s = *h.fx.session;
    // Parks a backend reply until release() is called, so the on-device confirmation can be kept
    // suspended for as long as the test needs.
    auto held = std::make_shared<ReplyHold>();
    // Filled by one of the two branches below, which start the confirmation under different
    // conditions.
    std::optional<QCoro::Task<>> confirming;
    if (local) {
        // The write waits for the partner's tool list.
        h.fx.backend.route("GET", QStringLiteral("/api/v1/agent/partners/a"),
                           FakeReply::json(R"({"id": "a", "name": "搭档a"})").heldBy(held));
        // Set directly, in place of the turn that would have asked for the write. The tool is
        // unknown, so the write ends in an error; this case only needs it to end late.
        s.controller()->pendingLocalConfirmation =
            Json{{"plan_id", "local_1"}, {"tool", "no_such_tool"}, {"args", Json::object()}};
        confirming = h.controller->onConfirmCard(QStringLiteral("local_1"), Json::object());
        // The stop below must hit a confirmation that is already waiting for the reply, so the
        // test goes on only once one request is parked.
        QTRY_COMPARE(held->waiting(), 1);
    } else {
        // A closed gate for the brief. It has to be in place before the stream ends, because the
        // refresh begins right then.
        h.fx.briefGate = Gate{};
        confirming = h.controller->onConfirmCard(QStringLiteral("sess-1"), Json::object());
        h.streams[0]->event(QStringLiteral("done"), Json{{"status", "completed"}, {"content", "已写入"}});
        h.streams[0]->end(); // the refresh after the write now waits for the brief
    }
    // Still busy in both rows: the cloud stream has ended but its refresh has not, and the local
    // write has not yet begun.
    QVERIFY(s.model()->running());
    s.stopCurrentRun();

    // Keeps the new turn open in the local row, so that the older confirmation really ends in the
    // middle of it. In the cloud row the open fx.streams[0] does the same.
    h.fx.script->gate = Gate{};
    h.fx.script->deltas = {QStringLiteral("先看看")};
    h.fx.script->reply = LocalAgentReply{QStringLiteral("好的"), QStringLiteral("react_loop"), std::nullopt};
    // Sent while the stopped confirmation is still suspended; from here on the busy state belongs
    // to this turn.
    auto sending = s.sendTurn(QStringLiteral("新的问题"));
    QVERIFY(s.model()->running());
    if (local)
        held->release();
    else
        h.fx.briefGate->open();
    // The older confirmation now runs through its clean-up. It must notice that the session has
    // moved on and leave the shared state alone.
    QVERIFY(runTask(std::move(*confirming)));

    QVERIFY(s.model()->running());
    // The partner of the running turn is checked as well, since a late clean-up could clear it
    // even where the busy flag survives.
    QCOMPARE(s.model()->runningPartnerId(), std::optional<QString>(QStringLiteral("a")));
    if (local) {
        QVERIFY(s.controller()->runState.thinking);
        // The new turn's thinking step must still be open; settling the steps is part of ending a
        // run and may touch only the run that ends.
        QVERIFY(!s.controller()->runState.thinking->done());
        h.fx.script->gate->open();
    } else {
        // Turns stream through fx.streams and confirmations through h.streams, so this is the new
        // turn's own stream and it must not have been cancelled.
        QCOMPARE(h.fx.streams.size(), 1);
        QVERIFY(!h.fx.streams[0]->cancelled);
        h.fx.streams[0]->end();
    }
    QVERIFY(runTask(std::move(sending)));
    QVERIFY(!s.model()->running());
}

// Regression: an action list that failed to load after a write emptied the
// records the page showed.
void ConfirmFlowTest::failedRefreshKeepsTheActionRecords()
{
    SessionFixture fx(false);
    fx.backendActions = true;
    const QString path = FakeAgentWorkspaceRoutes::actionsPath();
    const QByteArray records = R"([{"id": "act-1", "status": "done", "trigger_tool": "save_followup"}])";
    // Three answers handed out in order: ready() takes act-1, the first refresh gets the 500, and
    // the second refresh gets act-2.
    fx.backend.routeSequence("GET", path,
                             {FakeReply::json(records), FakeReply::json(R"({"detail": "busy"})", 500),
                              FakeReply::json(R"([{"id": "act-2", "status": "done"}])")});
    // The routes have to be set before this call, which already loads the first list.
    fx.ready();
    const auto ids = [&fx] {
        QStringList out;
        for (const Json &record : fx.session->model()->agentActionRecords())
            out.append(json::stringAt(record, "id").value_or(QString()));
        return out;
    };
    QCOMPARE(ids(), QStringList{QStringLiteral("act-1")});
    QVERIFY(runTask(fx.session->confirmCards()->refreshAfterWrite()));
    // The failed load leaves act-1 standing, because an error says nothing about which records
    // exist.
    QCOMPARE(ids(), QStringList{QStringLiteral("act-1")});
    QVERIFY(runTask(fx.session->confirmCards()->refreshAfterWrite()));
    // A successful load replaces the list; act-1 is gone and not merged with act-2.
    QCOMPARE(ids(), QStringList{QStringLiteral("act-2")});
}

void ConfirmFlowTest::silentStreamTicks_data()
{
    // The four columns are the action, the first event, the status text without its dots, and the
    // status expected after that event.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("firstEvent");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("statusAfter");
    // An event the confirmation ignores still ends the ticker.
    QTest::newRow("confirmed, ignored event")
        << QStringLiteral("confirmed") << QStringLiteral("routing") << QStringLiteral("执行确认操作")
        << QStringLiteral("执行确认操作… 10s");
    // A thinking event is folded into the conversation and sets a status of its own, so the
    // counted seconds disappear.
    QTest::newRow("modified, folded event")
        << QStringLiteral("modified") << QStringLiteral("thinking") << QStringLiteral("执行修改后确认")
        << QStringLiteral("正在处理...");
}

// While the stream is silent a timer writes the elapsed seconds into the status. The first event
// of whatever kind must remove that timer, or a later tick would overwrite the newer status.
void ConfirmFlowTest::silentStreamTicks()
{
    QFETCH(QString, action);
    QFETCH(QString, firstEvent);
    QFETCH(QString, base);
    QFETCH(QString, statusAfter);
    ConfirmHarness h;
    const DateTime t0 = DateTime::local(2026, 3, 2, 9);
    // Replaces the clock the elapsed time is read from, so twelve seconds can pass without
    // waiting.
    ClockAt clock(t0);
    const Json args{{"summary", "拜访"}};
    // Only the "modified" row passes modifications; the plain confirmation has none.
    const std::optional<Json> mods = action == u"modified" ? std::optional<Json>(args) : std::nullopt;
    auto confirming = h.controller->onConfirmCard(QStringLiteral("sess-t"), args, action, mods);
    AgentWorkspaceModel *model = h.fx.session->model();
    QCOMPARE(model->statusText(), std::optional<QString>(base + QStringLiteral("...")));
    // A QPointer turns null when the timer is deleted, and the test uses that below to see that it
    // is gone and not merely stopped.
    QPointer<QTimer> ticker = h.fx.session->controller()->watchdog.get();
    QVERIFY(ticker);
    QCOMPARE(ticker->interval(), kConfirmTickerMs);
    QVERIFY(ticker->isActive());
    // Twelve silent seconds: the ticks at 5 s and 10 s count the wait.
    for (const int seconds : {5, 10}) {
        ClockAt::set(t0.addSeconds(seconds));
        // Emits the signal by hand, since the timer's real interval does not elapse during the
        // test.
        QVERIFY(QMetaObject::invokeMethod(ticker.data(), "timeout"));
        // The wait is counted from the pinned start: at t0 + 5 s the text becomes "执行确认操作… 5s".
        // The three plain dots of the start give way to a single ellipsis character.
        QCOMPARE(model->statusText(),
                 std::optional<QString>(base + QStringLiteral("… ") + QString::number(seconds) + QStringLiteral("s")));
    }
    ClockAt::set(t0.addSeconds(12));
    h.streams[0]->event(firstEvent, Json{{"text", "先查客户"}});
    // No tick at 15 s can write over what the stream says from now on.
    QVERIFY(!ticker);
    // For the ignored event this is still the text of the last tick, 10s and not 12s, because the
    // event neither writes a status nor allows another tick.
    QCOMPARE(model->statusText(), std::optional<QString>(statusAfter));
    h.streams[0]->end();
    QVERIFY(runTask(std::move(confirming)));
    QVERIFY(!model->statusText());
}

// A confirmation belongs to the partner it was started for. After a switch its later events go
// into that partner's kept conversation, and neither the answer nor the success toast may appear
// on the page of the other partner.
void ConfirmFlowTest::partnerSwitchKeepsConfirmation()
{
    ConfirmHarness h(true);
    WorkspaceSession *session = h.fx.session.get();
    QStringList savedFor;
    // The original hook is kept and called from the replacement, so the test learns the partner id
    // of each save while the history is still written for the checks below.
    const auto save = h.controller->saveHistory;
    QVERIFY(save);
    h.controller->saveHistory = [&savedFor, save](const QString &partnerId, const QList<ChatMessage> &messages) {
        savedFor.append(partnerId);
        save(partnerId, messages);
    };
    session->model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "sess-p"}, {"preview", "拜访"}});
    auto confirming = h.controller->confirm(QStringLiteral("sess-p"), Json{{"summary", "拜访"}});
    h.streams[0]->event(QStringLiteral("thinking"), Json{{"text", "先查客户"}});
    // The switch comes after a first event and before the last, so the kept conversation has to
    // hold earlier content and also take new content.
    QVERIFY(runTask(session->switchPartner(QStringLiteral("b"))));
    QCOMPARE(session->model()->selectedPartnerId(), std::optional<QString>(QStringLiteral("b")));
    // The backend carries the write out whatever the page shows; its result
    // still belongs to partner a.
    QVERIFY(!h.streams[0]->cancelled);
    // The running confirmation is why partner a's conversation is kept in memory instead of being
    // dropped with the switch.
    QVERIFY(session->hasKeptConversation(QStringLiteral("a")));
    h.streams[0]->event(QStringLiteral("done"), Json{{"status", "completed"}, {"content", "已记下跟进"}});
    h.streams[0]->end();
    QVERIFY(runTask(std::move(confirming)));
    QVERIFY(!session->model()->running());
    QVERIFY(!h.fx.texts().contains(QStringLiteral("已记下跟进")));
    // The toast would speak about a partner who is no longer on the page.
    QVERIFY(!h.fx.toasts.contains(QStringLiteral("已确认执行")));
    // Exactly one save, under a, although b is the selected partner when the stream ends.
    QCOMPARE(savedFor, QStringList{QStringLiteral("a")});

    // Saved on the device at once: the kept conversation as it ended.
    ChatHistoryStore::load(QStringLiteral("a"));
    const std::optional<QList<ChatMessage>> stored = ChatHistoryStore::cached(QStringLiteral("a"));
    QVERIFY(stored);
    // Recognises the answer by the id prefix "confirm_" and its exact text, so another message
    // with the same text does not count.
    const auto holdsAnswer = [](const QList<ChatMessage> &messages) {
        return std::any_of(messages.cbegin(), messages.cend(), [](const ChatMessage &m) {
            return m.id.startsWith(QStringLiteral("confirm_")) && m.text == QStringLiteral("已记下跟进");
        });
    };
    QVERIFY(holdsAnswer(*stored));

    // Switching back shows the trace, the step and the answer.
    QVERIFY(runTask(session->switchPartner(QStringLiteral("a"))));
    const QList<ChatMessage> &shown = session->model()->messages();
    QVERIFY(holdsAnswer(shown));
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const ChatMessage &m) {
        return m.card && json::stringAt(*m.card, "type") == u"confirm_trace";
    }));
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const ChatMessage &m) {
        return m.type == ChatMessageType::agentThinking;
    }));
    // Showing the conversation again hands it back to the model, so the kept copy must be gone;
    // two copies could drift apart.
    QVERIFY(!session->hasKeptConversation(QStringLiteral("a")));
}

void ConfirmFlowTest::httpErrorTexts_data()
{
    // The status column has two special values: -1 stands for an exception that is no HTTP error,
    // and 0 for a request that got no answer, where the kind column decides.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const int bad = int(HttpErrorKind::badResponse);
    // A detail sent by the backend wins over the general text for a 400; the next row shows the
    // general text when the body is empty.
    QTest::newRow("400 detail") << 400 << QByteArray(R"({"detail":"摘要太长"})") << bad << QStringLiteral("摘要太长");
    QTest::newRow("400 bare") << 400 << QByteArray() << bad << QStringLiteral("请求参数有误，请调整后重试");
    QTest::newRow("401") << 401 << QByteArray() << bad << QStringLiteral("权限不足，请检查登录状态后重试");
    QTest::newRow("403") << 403 << QByteArray() << bad << QStringLiteral("权限不足，请检查登录状态后重试");
    QTest::newRow("404") << 404 << QByteArray() << bad << QStringLiteral("请求的资源不存在，请刷新页面");
    QTest::newRow("429") << 429 << QByteArray() << bad << QStringLiteral("操作过于频繁，请稍后重试");
    QTest::newRow("503") << 503 << QByteArray() << bad << QStringLiteral("服务暂时不可用，请稍后重试");
    // A 500 has no text of its own, unlike the 503 above, so the caller's fallback "兜底" comes
    // through.
    QTest::newRow("500") << 500 << QByteArray() << bad << QStringLiteral("兜底");
    QTest::newRow("refused") << 0 << QByteArray() << int(HttpErrorKind::connectionError)
                             << QStringLiteral("网络连接失败，请检查网络后重试");
    QTest::newRow("time-out") << 0 << QByteArray() << int(HttpErrorKind::connectionTimeout)
                              << QStringLiteral("连接超时，请检查网络后重试");
    QTest::newRow("not http") << -1 << QByteArray() << bad << QStringLiteral("兜底");
}

void ConfirmFlowTest::httpErrorTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, text);
    std::exception_ptr error;
    // Picks the exception by the status column: below 0 a plain runtime_error, 0 an HttpError
    // without a response, otherwise one with the status and body.
    if (status < 0)
        error = std::make_exception_ptr(std::runtime_error("boom"));
    else if (status == 0)
        error = std::make_exception_ptr(HttpError(HttpErrorKind(kind), HttpRequest{}));
    else
        error = std::make_exception_ptr(confirmHttpError(status, body));
    QCOMPARE(agent_api::agentHttpErrorText(error, QStringLiteral("兜底")), text);
}

// A cloud cancel that the backend refuses must change nothing: the confirmation is still open
// there, so its card stays and no trace claims that it was cancelled.
void ConfirmFlowTest::cancelRefusedKeepsCard()
{
    ConfirmHarness h;
    h.fx.session->model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "sess-x"}});
    h.fx.backend.route("POST", QStringLiteral("/api/v1/agent/react/sess-x/confirm"), FakeReply::json("{}", 500));
    QVERIFY(runTask(h.controller->cancel(QStringLiteral("sess-x"))));
    QVERIFY(h.fx.toasts.contains(QStringLiteral("取消操作失败")));
    QVERIFY(!h.fx.toasts.contains(QStringLiteral("已取消执行")));
    QVERIFY(h.fx.session->model()->pendingCard().has_value());
    for (const ChatMessage &m : h.fx.session->model()->messages())
        QVERIFY(!(m.card && json::stringAt(*m.card, "type") == u"confirm_trace"));

    // Two local cancels within 2.5 s: one clean-up.
    QVERIFY(runTask(h.controller->cancel(QStringLiteral("draft_1"))));
    QVERIFY(runTask(h.controller->cancel(QStringLiteral("draft_2"))));
    // Both cancels share one timer. The card goes when it fires and not at the cancel itself,
    // which the next check shows.
    QVERIFY(h.controller->cleanupTimer()->isActive());
    QVERIFY(h.fx.session->model()->pendingCard().has_value());
    // Fired by hand in place of the 2.5 s wait.
    QVERIFY(QMetaObject::invokeMethod(h.controller->cleanupTimer(), "timeout"));
    QVERIFY(!h.fx.session->model()->pendingCard().has_value());
}

// Reading a plan from a reply is strict and reading one back from a card is lenient: a doubtful
// reply yields no plan, while a stored card still yields what can be used.
void ConfirmFlowTest::planReading()
{
    // The braces in the prose before the block must not be taken for the plan. The goal is
    // trimmed, and the step with the empty title is dropped.
    const auto fenced = extractPlanFromReply(
        QStringLiteral("先看 {x} 再说\n```json\n{\"goal\":\" 拜访 \",\"steps\":[{\"title\":\"\"},{\"title\":\"查客户\"}]}\n```"));
    QVERIFY(fenced);
    QCOMPARE(fenced->goal, QStringLiteral("拜访"));
    QCOMPARE(fenced->steps.size(), 1);
    // Steps are numbered after the blank ones are dropped, so "查客户", second in the reply, gets
    // index 0.
    QCOMPARE(fenced->steps[0].index, 0);
    const auto bare = extractPlanFromReply(QStringLiteral("计划 {\"goal\":\"g\",\"steps\":[{\"title\":\"t\"}]} 完"));
    QVERIFY(bare);
    // One step that is no object rejects the whole reply, even though the other step is good.
    QVERIFY(!extractPlanFromReply(QStringLiteral("{\"goal\":\"g\",\"steps\":[1,{\"title\":\"t\"}]}")));
    // A title made of spaces counts as empty; with no step left there is no plan.
    QVERIFY(!extractPlanFromReply(QStringLiteral("{\"goal\":\"g\",\"steps\":[{\"title\":\" \"}]}")));
    // The card is damaged on purpose with a step that is a number and a missing goal. Both are
    // tolerated here.
    Json card = bare->toCardMap();
    card["steps"].push_back(1);
    card.erase("goal");
    const auto read = planFromCard(card);
    QVERIFY(read);
    QCOMPARE(read->goal, QString());
    // With an empty goal nothing follows the label, and the instruction can still be built.
    QVERIFY(planInstruction(*read).endsWith(QStringLiteral("目标：")));
}

// Checks a plan card before it runs, then runs it, and finally tries to run it while another run
// is marked active.
void ConfirmFlowTest::planCheck()
{
    SessionFixture fx(true);
    fx.ready();
    AgentWorkspace &ws = *fx.session->controller();
    // Built through the reply reader, so the card has the shape of a real plan; only the plan id
    // has to be added.
    Json card = extractPlanFromReply(QStringLiteral("{\"goal\":\"g\",\"steps\":[{\"title\":\"t\"}]}"))->toCardMap();
    card["plan_id"] = "planmode_9";
    // The card carries planmode_9, so asking for planmode_8 must be refused before anything is
    // executed.
    QCOMPARE(checkPlanForExecution(ws, QStringLiteral("planmode_8"), card).error,
             QStringLiteral("计划卡与计划编号不匹配，请重新发起"));
    Json cancelled = card;
    cancelled["cancelled"] = true;
    QCOMPARE(checkPlanForExecution(ws, QStringLiteral("planmode_9"), cancelled).error,
             QStringLiteral("该计划已取消，无法执行；如需执行请重新发起"));
    QVERIFY(checkPlanForExecution(ws, QStringLiteral("planmode_9"), card).error.isEmpty());

    // A plan that runs to its end: the card's steps become "done".
    ChatMessage message(QStringLiteral("plan_1"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
    message.card = card;
    // Confirming looks the plan up by its id among the messages, so the card has to be in the
    // conversation first.
    fx.session->model()->addMessage(message);
    fx.script->reply = LocalAgentReply{QStringLiteral("都完成了"), QStringLiteral("semantic_route"), std::nullopt};
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("planmode_9"), Json::object())));
    const auto after = findPlanCard(fx.session->model()->messages(), QStringLiteral("planmode_9"));
    QVERIFY(after);
    // The steps are read from the card found again in the model; the local copy named card is not
    // updated.
    QVERIFY((*after)["steps"][0]["status"] == Json("done"));
    // The turn that carries the plan out starts with the instruction text, and its count is that
    // of the steps, here 1.
    QVERIFY(fx.script->turns.constLast().text.startsWith(QStringLiteral("请按以下计划逐步执行（共 1 步）")));
    // A second run while one is marked running is refused.
    ws.planRun.running = true;
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("planmode_9"), Json::object())));
    QVERIFY(fx.toasts.contains(QStringLiteral("计划正在执行中，请稍候")));
}

// An on-device confirmation can be used once. Its context is dropped even when the write fails, so
// pressing the same card again cannot repeat the write.
void ConfirmFlowTest::localConfirmReportsWriteAfterStop()
{
    SessionFixture fx(true);
    fx.ready();
    AgentWorkspace &ws = *fx.session->controller();
    ws.pendingLocalConfirmation = Json{{"plan_id", "local_1"}, {"tool", "no_such_tool"}, {"args", Json::object()}};
    ws.resumeTurnText = QStringLiteral("记一下");
    // The executor answers an error envelope for an unknown tool: the failure
    // is reported, the card cleared, the pending confirmation dropped.
    fx.session->model()->setPendingCard(Json{{"type", "plan_confirm"}, {"plan_id", "local_1"}});
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("local_1"), Json::object())));
    // The context, the card and the busy flag all have to be gone after the failure, or the page
    // would offer a confirmation that can no longer run.
    QVERIFY(!ws.pendingLocalConfirmation);
    QVERIFY(!fx.session->model()->pendingCard());
    bool reported = false;
    for (const ChatMessage &m : fx.session->model()->messages())
        if (m.id.startsWith(QStringLiteral("local_write_err_")) && m.text->startsWith(QStringLiteral("本地写入失败")))
            reported = true;
    QVERIFY(reported);
    QVERIFY(!fx.session->model()->running());
    // Confirming the same card again finds no context.
    QVERIFY(runTask(fx.session->confirmCards()->onConfirmCard(QStringLiteral("local_1"), Json::object())));
    QVERIFY(fx.toasts.contains(QStringLiteral("本地确认上下文已失效，请重新发起")));
}

// Shows the banner in a real window for both themes, compares text and colours, then checks that
// one click on undo calls back once and removes the banner.
void ConfirmFlowTest::undoBannerShowsAndDismissesOnce()
{
    for (const bool dark : {true, false}) {
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        ThemeController theme(dark ? AppThemeMode::dark : AppThemeMode::light);
        QWidget window;
        window.setAutoFillBackground(true);
        ThemeProvider provider(&theme, &window);
        window.resize(900, 600);
        window.show();
        // Counts the undo callbacks; the banner's lambda refers to it, so it is declared before
        // the banner is made.
        int undone = 0;
        auto *banner = new LocalWriteUndoBanner(&window, QStringLiteral("已确认执行"), [&undone] { ++undone; });
        QCoreApplication::processEvents();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->titleLabel()->text(), QStringLiteral("已确认执行"));
        QCOMPARE(banner->messageLabel()->text(), QStringLiteral("本地写入已完成，5 分钟内可撤销"));
        // Compared with the palette of the loop's theme, which shows that the banner takes its
        // colours from the provider on the window.
        QCOMPARE(banner->titleLabel()->palette().color(QPalette::WindowText), palette.textPrimary);
        QVERIFY(banner->undoButton()->isVisible() && banner->undoButton()->isEnabled());
        QCOMPARE(banner->undoButton()->label(), QStringLiteral("撤销"));
        QVERIFY(banner->closeButton()->isVisible());
        // 300000 ms are the 5 minutes that the message promises; the two have to change together.
        QCOMPARE(banner->lifetimeTimer()->interval(), 300000);
        // Below the window's notice top, and the success-coloured left border.
        QVERIFY(banner->geometry().top() >= 8);
        const QImage shot = banner->grab().toImage();
        // One pixel in from the left at half height lies inside the border, away from the corners.
        QCOMPARE(shot.pixelColor(1, shot.height() / 2).rgb(), palette.success.rgb());
        QVERIFY(window.grab().save(
            artifactPath(QStringLiteral("local-write-undo-banner") + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")))));
        // The banner deletes itself after it is dismissed, so it is watched through a QPointer
        // from before the click.
        QPointer<LocalWriteUndoBanner> held(banner);
        clickWhereShown(banner->undoButton());
        QCOMPARE(undone, 1);
        // The timer after the control: the one dismiss has run already (the
        // banner may be gone with it).
        if (held)
            held->dismiss();
        // Deferred deletion normally waits for the event loop; sending those events here lets the
        // next line see the result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!held);
        // The second dismiss must not run the callback again.
        QCOMPARE(undone, 1);
    }
}

} // namespace corvana::test
