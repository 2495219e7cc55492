/*
 * Runs a workspace session against scripted services and checks what reaches its model, the toasts
 * and the composer. SessionFixture's flag picks the route: with true a turn goes to the scripted
 * on-device router, with false to a fake cloud stream. Fixture data is set first, because ready()
 * already bootstraps the session from it. A test then starts a send or a switch and holds on to
 * the returned task while the work is under way. It feeds stream events or opens a gate, and
 * runTask() waits for the task to end before the final state is compared.
 */
#include "tests/agent/workspace/workspace_session_test.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/session/local_turn_support.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "tests/agent/workspace/session_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_agent_config_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

// A history that loaded well, with one sent agent message per text, in the order given. An empty
// list still has ok set, which is a different case from the historyFailed conversation used
// further down.
ServerConversation historyOf(const QStringList &texts)
{
    ServerConversation c;
    c.ok = true;
    for (const QString &t : texts) {
        ChatMessage m(MessageIds::micros(QStringLiteral("srv_")), ChatMessageType::agentText, DateTime::now(),
                      MessageStatus::sent);
        m.text = t;
        c.messages.append(m);
    }
    return c;
}

// The defaults make a plain answer without data. Tests pass another kind when the reply should be
// handled differently, such as propose_write or local_unavailable.
LocalAgentReply replyOf(const QString &text, const QString &kind = QStringLiteral("semantic_route"),
                        std::optional<Json> data = std::nullopt)
{
    return LocalAgentReply{text, kind, std::move(data)};
}

// Points into the session's message list, so look the message up after the last event and read it
// before the list changes again. Null means no row carries the id, so callers check that before
// they read a field.
const ChatMessage *messageWithId(const WorkspaceSession &session, const QString &id)
{
    for (const ChatMessage &m : session.model()->messages())
        if (m.id == id)
            return &m;
    return nullptr;
}

// Takes the first match from the top, so in a one-turn conversation it finds the question, not
// what followed it. The result points into the list passed in, which must outlive it.
const ChatMessage *firstUserMessage(const QList<ChatMessage> &messages)
{
    for (const ChatMessage &m : messages)
        if (m.type == ChatMessageType::userText)
            return &m;
    return nullptr;
}

} // namespace

// ---- bootstrap and opening ----

void WorkspaceBootstrapTest::requestsStartAtOnce()
{
    // makeSession() builds the session without starting it, so the test can call
    // bootstrapWorkspace() itself and look at the state between the requests and their answers.
    SessionFixture fx(false);
    fx.makeSession();
    // The task runs up to its first wait before the call returns. Had one request waited for
    // another's answer, the list of calls would be shorter than three here.
    auto booting = fx.session->bootstrapWorkspace();
    // All three were asked before any of them answered.
    QCOMPARE(fx.calls, (QStringList{QStringLiteral("brief"), QStringLiteral("actions"), QStringLiteral("partners")}));
    QVERIFY(fx.session->model()->loading());
    QVERIFY(runTask(std::move(booting)));
    QVERIFY(!fx.session->model()->loading());
    // Partner a, the count of 3 and the 2 files come from the fixture's default answers, so a
    // change to those defaults shows up here.
    QCOMPARE(fx.session->model()->selectedPartnerId(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(fx.session->model()->agentBrief()->at("pending_count").get<int>(), 3);
    QCOMPARE(fx.session->model()->sessionFileCount(), 2);
}

// QString() in the selected and loadError columns means no value: the test reads both optionals
// through value_or(QString()) before it compares them.
void WorkspaceBootstrapTest::bootstrapOutcomes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("loadError");
    QTest::newRow("no list") << QStringLiteral("nolist") << QString() << QStringLiteral("首页加载失败，请稍后重试");
    QTest::newRow("only archived") << QStringLiteral("archived") << QString() << QString();
    QTest::newRow("settings failing gives defaults") << QStringLiteral("settings") << QStringLiteral("a") << QString();
}

void WorkspaceBootstrapTest::bootstrapOutcomes()
{
    QFETCH(QString, scenario);
    QFETCH(QString, selected);
    QFETCH(QString, loadError);
    SessionFixture fx(false);
    // No value at all stands for a list that could not be loaded, and gives the load error. The
    // empty vector in sendGuards is a list that loaded with nobody in it.
    if (scenario == u"nolist")
        fx.partners.reset();
    // The third argument marks the partner archived. The list loads, so there is no error, but
    // nobody in it can be selected.
    if (scenario == u"archived")
        fx.partners = std::vector<Partner>{testPartner(QStringLiteral("x"), false, true)};
    // Only the settings answer with a 500 here. The partner must still be selected and the history
    // shown, so this request may not fail the whole bootstrap.
    if (scenario == u"settings")
        agent_config_routes::routeSettings(fx.backend, Json{{"detail", "boom"}}, 500);
    // Set for every scenario, before ready() reads it. The settings row must show this line even
    // though its settings failed.
    fx.conversations.insert(QStringLiteral("a"), historyOf({QStringLiteral("你好")}));
    fx.ready();
    AgentWorkspaceModel *model = fx.session->model();
    QCOMPARE(model->selectedPartnerId().value_or(QString()), selected);
    QCOMPARE(model->loadError().value_or(QString()), loadError);
    QVERIFY(!model->loading());
    if (scenario == u"nolist")
        QCOMPARE(SessionFixture::logCount(QStringLiteral("Agent bootstrap 失败")), 1);
    if (scenario == u"archived")
        QVERIFY(model->messages().isEmpty());
    if (scenario == u"settings") {
        // After the failed request the model holds the default settings, and they count as
        // allowing automatic trust.
        QCOMPARE(model->settings(), AgentSettings());
        QVERIFY(model->trustAutoAllowed());
        QCOMPARE(fx.texts(), QStringList{QStringLiteral("你好")});
    }
}

// The failure belongs to b while the bootstrap opens a, so the one toast comes from the switch.
// Afterwards the page is empty and no longer loading, not stuck waiting for a history that will
// not come.
void WorkspaceBootstrapTest::historyFailureShowsOneToast()
{
    SessionFixture fx(false);
    ServerConversation failed;
    failed.historyFailed = true;
    fx.conversations.insert(QStringLiteral("b"), failed);
    fx.ready();
    QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("b"))));
    QCOMPARE(fx.toasts, QStringList{QStringLiteral("对话记录加载失败，请检查网络后重试")});
    QVERIFY(fx.session->model()->messages().isEmpty());
    QVERIFY(!fx.session->model()->historyLoading());
}

// Five calls give four toasts. The second comes 0.999 s after the same text and is dropped. The
// fourth repeats the first text within that second but shows, because another text came between:
// only the latest toast is compared. The fifth comes 1.001 s after the fourth (2.000 - 0.999) and
// shows again.
void WorkspaceBootstrapTest::sameToastTwiceWithinASecondShowsOnce()
{
    SessionFixture fx(false);
    fx.makeSession();
    // The test sets the time by hand, so the one-second window does not depend on how fast the
    // machine runs.
    ClockAt clock(DateTime::local(2026, 3, 2, 9, 0, 0));
    fx.session->showError(QStringLiteral("失败"));
    ClockAt::set(DateTime::local(2026, 3, 2, 9, 0, 0).addMicroseconds(999000));
    fx.session->showError(QStringLiteral("失败"));
    fx.session->showError(QStringLiteral("另一个"));
    fx.session->showError(QStringLiteral("失败"));
    ClockAt::set(DateTime::local(2026, 3, 2, 9, 0, 2));
    fx.session->showError(QStringLiteral("失败"));
    QCOMPARE(fx.toasts, (QStringList{QStringLiteral("失败"), QStringLiteral("另一个"), QStringLiteral("失败"),
                                     QStringLiteral("失败")}));
}

void WorkspaceBootstrapTest::createdPartnerLandsAfterPresets()
{
    SessionFixture fx(false);
    fx.partners = std::vector<Partner>{testPartner(QStringLiteral("p1"), true), testPartner(QStringLiteral("p2"), true),
                                       testPartner(QStringLiteral("a"))};
    // p1 has a line to show, so an empty message list at the end means the new partner's page is
    // open and not p1's.
    fx.conversations.insert(QStringLiteral("p1"), historyOf({QStringLiteral("旧")}));
    fx.ready();
    fx.created = testPartner(QStringLiteral("new"));
    // The refresh after it gives the server's order with the new one last.
    auto refreshed = *fx.partners;
    refreshed.push_back(*fx.created);
    // Must be in place before the create call, which refreshes the list by itself. The server puts
    // the new partner at index 3, and the test expects it at 2, right after p1 and p2.
    fx.partners = refreshed;
    QVERIFY(runTask(fx.session->createPartnerFromWorkspace()));
    QStringList ids;
    for (const Partner &p : fx.session->model()->partners())
        ids.append(p.id);
    QCOMPARE(ids, (QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("new"), QStringLiteral("a")}));
    // Creating also selects the new partner, and its page is ready at once: empty, with no history
    // load pending.
    QCOMPARE(fx.session->model()->selectedPartnerId(), std::optional<QString>(QStringLiteral("new")));
    QVERIFY(fx.session->model()->messages().isEmpty());
    QVERIFY(!fx.session->model()->historyLoading());
}

// The place after the presets is a limit on how far back the new partner may stand. With two
// presets, index 3 moves up to 2, while index 0 is already ahead of them and is not pushed back.
void WorkspaceBootstrapTest::refreshMovesNewPartnerAfterPresets_data()
{
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("at 3 with two presets goes to 2")
        << QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("a"), QStringLiteral("new")}
        << QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("new"), QStringLiteral("a")};
    QTest::newRow("at 0 stays")
        << QStringList{QStringLiteral("new"), QStringLiteral("p1"), QStringLiteral("p2")}
        << QStringList{QStringLiteral("new"), QStringLiteral("p1"), QStringLiteral("p2")};
}

void WorkspaceBootstrapTest::refreshMovesNewPartnerAfterPresets()
{
    QFETCH(QStringList, server);
    QFETCH(QStringList, expected);
    SessionFixture fx(false);
    fx.makeSession();
    std::vector<Partner> list;
    // The second argument makes the partner a preset. Here the ids starting with p are presets, so
    // new and a are not.
    for (const QString &id : server)
        list.push_back(testPartner(id, id.startsWith(u'p')));
    fx.partners = list;
    // The id passed in names the partner to move; the others keep the server's order among
    // themselves.
    QVERIFY(runTask(fx.session->refreshPartnerList(QStringLiteral("new"))));
    QStringList ids;
    for (const Partner &p : fx.session->model()->partners())
        ids.append(p.id);
    QCOMPARE(ids, expected);
}

// ---- switching ----

void WorkspaceSwitchTest::switching_data()
{
    // The scenarios part on one rule: leaving a partner stops a cloud turn, while an on-device
    // turn runs on and its conversation is kept until the user returns.
    QTest::addColumn<QString>("scenario");
    QTest::newRow("a streaming cloud turn stops, rows settled") << QStringLiteral("cloud");
    QTest::newRow("an on-device turn goes on into its kept conversation") << QStringLiteral("device");
    QTest::newRow("its failure meanwhile: no toast, the notice once on return") << QStringLiteral("deviceFails");
    QTest::newRow("A to B to C drops B's late load") << QStringLiteral("abc");
    QTest::newRow("a finished kept conversation and a new turn switched away from") << QStringLiteral("twoKept");
}

void WorkspaceSwitchTest::switching()
{
    QFETCH(QString, scenario);
    // The abc scenario sends nothing and needs only the history loads, so it runs on the cloud
    // fixture too.
    const bool local = scenario != u"cloud" && scenario != u"abc";
    SessionFixture fx(local);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    AgentWorkspaceModel &model = *s.model();
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");

    if (scenario == u"cloud") {
        auto sending = s.sendTurn(QStringLiteral("查一下"));
        QCOMPARE(fx.streams.size(), 1);
        fx.streams[0]->event(QStringLiteral("thinking"), Json{{"text", "想一想"}});
        // Both the thinking and the tool call are left open, with no result or end event to
        // follow. The switch itself has to settle them.
        fx.streams[0]->event(QStringLiteral("tool_call"),
                             Json{{"tools", Json::array({Json{{"tool", "search_clients"}, {"args", Json::object()}}})}});
        // Taken before the switch, which replaces the model's messages. The copied rows still
        // reach the same thinking and tool calls, so the loop below sees what the switch did to
        // them.
        QList<ChatMessage> before = model.messages();
        QVERIFY(runTask(s.switchPartner(b)));
        // The stream was never ended, so the send can return only because the switch finished it.
        QVERIFY(runTask(std::move(sending)));
        QVERIFY(fx.streams[0]->cancelled);
        QVERIFY(fx.interrupts.isEmpty()); // the backend is not told
        QVERIFY(!model.running());
        QVERIFY(!s.controller()->busy);
        for (const ChatMessage &m : std::as_const(before)) {
            if (m.thinking)
                QVERIFY(m.thinking->done());
            for (const ToolCallPtr &call : m.toolCalls)
                QCOMPARE(call->status(), ToolCallStatus::success);
        }
        // Nothing of a cloud turn is held back for the return, unlike the on-device turns below.
        QVERIFY(!s.hasKeptConversation(a));
        QCOMPARE(model.selectedPartnerId(), std::optional<QString>(b));
        return;
    }

    if (scenario == u"abc") {
        fx.conversations.insert(b, historyOf({QStringLiteral("B 的")}));
        fx.conversations.insert(c, historyOf({QStringLiteral("C 的")}));
        // The gate holds back b's history. The switch to b starts first and stops there, and the
        // switch to c starts and finishes meanwhile.
        fx.conversationGates.insert(b, Gate());
        auto toB = s.switchPartner(b);
        QVERIFY(runTask(s.switchPartner(c)));
        // B's answer arrives now, after c is on the page. It must change neither the selection nor
        // the messages, and being dropped is not a failure, so no toast appears.
        fx.conversationGates.value(b).open();
        QVERIFY(runTask(std::move(toB)));
        QCOMPARE(model.selectedPartnerId(), std::optional<QString>(c));
        QCOMPARE(fx.texts(), QStringList{QStringLiteral("C 的")});
        QVERIFY(fx.toasts.isEmpty());
        return;
    }

    // Gate, reply and outcome are set before the send, because the route starts within sendTurn()
    // and then waits at the gate.
    fx.script->gate = Gate();
    fx.script->reply = replyOf(QStringLiteral("A 的回答"));
    fx.script->fail = scenario == u"deviceFails";
    auto sending = s.sendTurn(QStringLiteral("问 A"));
    QVERIFY(model.running());
    QVERIFY(runTask(s.switchPartner(b)));
    // With a's turn unfinished, its conversation is kept aside and b's page starts empty. The
    // running flag belongs to the session, so it stays on although the turn is not the visible
    // partner's.
    QVERIFY(s.hasKeptConversation(a));
    QVERIFY(model.running()); // the on-device turn goes on
    QVERIFY(fx.texts().isEmpty());

    if (scenario == u"twoKept") {
        fx.script->gate->open();
        QVERIFY(runTask(std::move(sending)));
        QVERIFY(!model.running());
        // The first gate is open for good, so b's turn needs a new one to be still running when
        // the switch to c happens.
        fx.script->gate = Gate();
        fx.script->reply = replyOf(QStringLiteral("B 的回答"));
        auto second = s.sendTurn(QStringLiteral("问 B"));
        QVERIFY(runTask(s.switchPartner(c)));
        fx.script->gate->open();
        QVERIFY(runTask(std::move(second)));
        // Keeping b's conversation must not push out a's. The two are held side by side, each with
        // the reply that arrived while another partner was shown.
        QVERIFY(s.hasKeptConversation(a));
        QVERIFY(s.hasKeptConversation(b));
        QCOMPARE(s.keptConversation(b).last().text, std::optional<QString>(QStringLiteral("B 的回答")));
        // The fixture has no server history for these texts, so the question and answer can come
        // only from the kept conversation.
        QVERIFY(runTask(s.switchPartner(a)));
        QCOMPARE(fx.texts(), (QStringList{QStringLiteral("问 A"), QStringLiteral("A 的回答")}));
        QVERIFY(runTask(s.switchPartner(b)));
        QCOMPARE(fx.texts(), (QStringList{QStringLiteral("问 B"), QStringLiteral("B 的回答")}));
        return;
    }

    // The device and deviceFails scenarios go on here. The turn ends, well or badly, while b is on
    // the page, and neither outcome may show there.
    fx.script->gate->open();
    QVERIFY(runTask(std::move(sending)));
    QVERIFY(!model.running());
    QVERIFY(fx.toasts.isEmpty());
    QVERIFY(fx.texts().isEmpty()); // B shows nothing of A's turn
    QVERIFY(runTask(s.switchPartner(a)));
    // Returning hands the kept conversation back to the page and drops the kept copy.
    QVERIFY(!s.hasKeptConversation(a));
    if (scenario == u"device") {
        QCOMPARE(fx.texts(), (QStringList{QStringLiteral("问 A"), QStringLiteral("A 的回答")}));
        QCOMPARE(firstUserMessage(model.messages())->status, MessageStatus::sent);
        QVERIFY(fx.toasts.isEmpty());
        return;
    }
    const ChatMessage *failed = firstUserMessage(model.messages());
    QVERIFY(failed);
    QCOMPARE(failed->status, MessageStatus::error);
    // The failed question keeps its input, so the retry the toast speaks of has the text to send.
    QCOMPARE(failed->retryInput->text, QStringLiteral("问 A"));
    QCOMPARE(fx.toasts, QStringList{QStringLiteral("上一条消息发送失败，点击那条消息可以重试")});
    // Leaving and coming back again must not repeat the notice: the count of toasts stays at one.
    QVERIFY(runTask(s.switchPartner(b)));
    QVERIFY(runTask(s.switchPartner(a)));
    QCOMPARE(fx.toasts.size(), 1);
}

// ---- send ----

void WorkspaceSendTest::sendGuards_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("busy sends nothing") << QStringLiteral("busy");
    QTest::newRow("no partner") << QStringLiteral("nopartner");
    QTest::newRow("failed placeholder removed by the next send") << QStringLiteral("placeholder");
}

void WorkspaceSendTest::sendGuards()
{
    QFETCH(QString, scenario);
    SessionFixture fx(false);
    // Set before ready(), which picks the partner. With an empty list none is selected, and the
    // send ends with a toast before a stream is opened.
    if (scenario == u"nopartner")
        fx.partners = std::vector<Partner>{};
    fx.ready();
    WorkspaceSession &s = *fx.session;
    if (scenario == u"nopartner") {
        QVERIFY(runTask(s.sendTurn(QStringLiteral("你好"))));
        QCOMPARE(fx.toasts, QStringList{QStringLiteral("搭档未就绪")});
        QVERIFY(fx.streams.isEmpty());
        return;
    }
    if (scenario == u"busy") {
        auto first = s.sendTurn(QStringLiteral("一"));
        // The second send returns at once while the first still runs. It opens no stream and
        // leaves the first question in place.
        QVERIFY(runTask(s.sendTurn(QStringLiteral("二"))));
        QCOMPARE(fx.streams.size(), 1);
        QCOMPARE(fx.texts().first(), QStringLiteral("一"));
        fx.streams[0]->end();
        QVERIFY(runTask(std::move(first)));
        QVERIFY(!s.model()->running());
        return;
    }
    auto first = s.sendTurn(QStringLiteral("一"));
    // The stream fails before the server has echoed the question, so the row marked as failed is
    // still the local placeholder.
    fx.streams[0]->sinks.onError(nullptr);
    QVERIFY(runTask(std::move(first)));
    QCOMPARE(s.model()->messages().first().status, MessageStatus::error);
    // The check comes while the second turn is running: the failed row goes when the next send
    // starts, not when it ends.
    auto second = s.sendTurn(QStringLiteral("二"));
    QVERIFY(!fx.texts().contains(QStringLiteral("一")));
    QVERIFY(fx.texts().contains(QStringLiteral("二")));
    fx.streams[1]->end();
    QVERIFY(runTask(std::move(second)));
}

// The limit is 8000 for words and instruction together. In the cloud, 9000 characters are cut to
// 8000. On the device in plan mode, the words are cut further, to 8000 less the instruction's
// length and its leading line break, so the instruction still ends the prompt whole.
void WorkspaceSendTest::promptCut_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("withInstruction");
    QTest::newRow("9000 goes out as 8000 with the toast") << false << false << 9000 << true << false;
    QTest::newRow("in plan mode the instruction stays whole") << true << true << 9000 << true << true;
    QTest::newRow("no instruction in the cloud") << false << true << 100 << false << false;
    QTest::newRow("plan mode under the limit") << true << true << 100 << false << true;
}

void WorkspaceSendTest::promptCut()
{
    QFETCH(bool, local);
    QFETCH(bool, plan);
    QFETCH(int, length);
    QFETCH(bool, cut);
    QFETCH(bool, withInstruction);
    SessionFixture fx(local);
    fx.ready();
    fx.composer.plan = plan;
    // The character takes one QChar, so size() counts the same characters as the length column.
    const QString text(length, u'字');
    fx.script->reply = replyOf(QStringLiteral("好"));
    auto sending = fx.session->sendTurn(text);
    // A cloud turn waits for its stream to end. On the device no stream exists, and the scripted
    // route returns by itself.
    if (!fx.streams.isEmpty())
        fx.streams[0]->end();
    QVERIFY(runTask(std::move(sending)));
    // The on-device turn carries words and instruction apart, so they are joined here before the
    // common limit is checked.
    const QString sent = local ? fx.script->turns.value(0).text + fx.script->turns.value(0).instruction
                               : fx.streams.value(0)->request.prompt;
    QCOMPARE(sent.size() <= maxPromptLength, true);
    QCOMPARE(sent.endsWith(planModeInstruction()), withInstruction);
    QCOMPARE(fx.toasts.contains(QStringLiteral("附件内容过长，已截断至 8000 字符后发送")), cut);
    if (cut)
        QCOMPARE(sent.size(), maxPromptLength);
    if (!cut)
        QVERIFY(sent.startsWith(text));
    // The conversation keeps what was typed.
    QCOMPARE(fx.texts().first(), text);
}

// Regression: the words and the plan-mode instruction reached the router as
// one text (it planned from pieces of the instruction), and the plan's JSON
// showed as an answer before the plan card.
void WorkspaceSendTest::planModeSendsTheWordsAndHoldsThePlan()
{
    SessionFixture fx(true);
    fx.ready();
    fx.composer.plan = true;
    const QString plan = QStringLiteral("```json\n{\"goal\": \"本周拜访\", \"steps\": [{\"title\": \"查客户\", "
                                        "\"description\": \"search_clients 找华东的客户\"}]}\n```");
    fx.script->answers = {plan};
    fx.script->reply = replyOf(plan, QStringLiteral("react_loop"));
    // Counted at each change of the model, not just at the end: an answer that showed briefly and
    // was then replaced by the card would still raise the count.
    int answersShown = 0;
    QObject::connect(fx.session->model(), &AgentWorkspaceModel::changed, fx.session.get(), [&fx, &answersShown] {
        for (const ChatMessage &m : fx.session->model()->messages())
            if (m.type == ChatMessageType::agentText)
                ++answersShown;
    });
    QVERIFY(runTask(fx.session->sendTurn(QStringLiteral("安排本周拜访"))));
    QCOMPARE(fx.script->turns.size(), 1);
    QCOMPARE(fx.script->turns[0].text, QStringLiteral("安排本周拜访"));
    // The line break belongs to the instruction, so the words stay exactly as typed when the two
    // are kept apart.
    QCOMPARE(fx.script->turns[0].instruction, QStringLiteral("\n") + planModeInstruction());
    QCOMPARE(answersShown, 0);
    // The JSON in the reply becomes the card: its goal is read out and no agent text is left
    // beside it.
    const ChatMessage &last = fx.session->model()->messages().constLast();
    QCOMPARE(last.type, ChatMessageType::card);
    QCOMPARE(json::stringAt(*last.card, "type"), std::optional<QString>(QStringLiteral("plan_mode")));
    QCOMPARE(json::stringAt(*last.card, "goal"), std::optional<QString>(QStringLiteral("本周拜访")));
}

// The composer is cleared only if it still holds what was sent. In the first send other words have
// been typed by then, so clearing would lose them; in the second nothing was typed and one clear
// is expected.
void WorkspaceSendTest::composerKeptWhenTypedMeanwhile()
{
    SessionFixture fx(false);
    fx.ready();
    fx.composer.text = QStringLiteral("发出去的");
    fx.composer.typedMeanwhile = QStringLiteral("新打的字");
    auto sending = fx.session->sendTurn(QStringLiteral("发出去的"));
    QCOMPARE(fx.composer.clears, 0);
    fx.streams[0]->end();
    QVERIFY(runTask(std::move(sending)));

    fx.composer.typedMeanwhile.reset();
    // Starts the fake composer's count of reads afresh, so the second send does not carry on from
    // the first one's reads.
    fx.composer.reads = 0;
    fx.composer.text = QStringLiteral("再来");
    auto again = fx.session->sendTurn(QStringLiteral("再来"));
    QCOMPARE(fx.composer.clears, 1);
    fx.streams[1]->end();
    QVERIFY(runTask(std::move(again)));
}

// Both limits include their own value: four images pass, and so do 20,971,520 characters (20 x
// 1024 x 1024). One more of either fails. The first row is small in total, so there the count
// alone is what fails.
void WorkspaceSendTest::imageLimitsFailBeforeAnyRequest_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("fails");
    QTest::newRow("five images") << 5 << qint64(500) << true;
    QTest::newRow("20,971,521 characters") << 2 << qint64(20971521) << true;
    QTest::newRow("four images at the limit") << 4 << qint64(20971520) << false;
}

void WorkspaceSendTest::imageLimitsFailBeforeAnyRequest()
{
    QFETCH(int, count);
    QFETCH(qint64, total);
    QFETCH(bool, fails);
    SessionFixture fx(false);
    fx.ready();
    QStringList failures;
    // Opens the stream directly with a turn of its own, without sendTurn(), so the refusal arrives
    // in the sendFailed callback, where the test can collect it.
    auto turn = std::make_shared<TurnContext>();
    turn->callbacks.sendFailed = [&failures](const QString &text) { failures.append(text); };
    CloudStreamRequest request;
    request.partnerId = QStringLiteral("a");
    request.prompt = QStringLiteral("看图");
    // The remainder goes to the first image so that the sizes add up to the exact total:
    // 20,971,521 over two images gives 10,485,761 and 10,485,760.
    for (int i = 0; i < count; ++i)
        request.images.append(QString(static_cast<qsizetype>(total / count + (i == 0 ? total % count : 0)), u'x'));
    auto opening = openCloudStream(*fx.session->controller(), turn, request, fx.services().openStream);
    if (fails) {
        // A refused request ends its task without a stream. An accepted one, below, waits until
        // the stream is ended.
        QVERIFY(runTask(std::move(opening)));
        QVERIFY(fx.streams.isEmpty());
        QCOMPARE(failures, QStringList{QStringLiteral("图片超过 4 张或总大小超过 20MB 上限，请减少图片后重试")});
        return;
    }
    QCOMPARE(fx.streams.size(), 1);
    fx.streams[0]->end();
    QVERIFY(runTask(std::move(opening)));
    QVERIFY(failures.isEmpty());
}

void WorkspaceSendTest::cloudTurnAnswers()
{
    SessionFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    auto sending = s.sendTurn(QStringLiteral("本周要跟进谁"));
    QVERIFY(s.model()->running());
    FakeStream &stream = *fx.streams[0];
    QCOMPARE(stream.request.partnerId, QStringLiteral("a"));
    // The server's echo brings its own id for the question. The row must take that id and stay
    // first in the list, not appear as a second copy.
    stream.event(QStringLiteral("user_message"), Json{{"id", "srv_u1"}, {"content", "本周要跟进谁"}});
    stream.event(QStringLiteral("thinking"), Json{{"text", "查一下跟进"}});
    stream.event(QStringLiteral("assistant_message"), Json{{"id", "srv_a1"}, {"content", "张总和李总"}});
    stream.end();
    QVERIFY(runTask(std::move(sending)));
    QVERIFY(!s.model()->running());
    QVERIFY(!s.model()->statusText());
    const ChatMessage *echo = messageWithId(s, QStringLiteral("srv_u1"));
    QVERIFY(echo); // the echo took the placeholder's place
    QCOMPARE(echo->status, MessageStatus::sent);
    QCOMPARE(s.model()->messages().first().id, QStringLiteral("srv_u1"));
    QVERIFY(fx.texts().contains(QStringLiteral("张总和李总")));
    // A send that went well leaves no sent text to give back in the session, while lastSend()
    // still holds the input.
    QVERIFY(!s.lastSentText());
    QCOMPARE(lastSend()->text, QStringLiteral("本周要跟进谁"));
}

// A proposed write and a failed route add no answer, so the last text in those rows is the user's
// own question.
void WorkspaceSendTest::onDeviceReplies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastText");
    QTest::newRow("an answer") << QStringLiteral("semantic_route") << QStringLiteral("有 3 位客户") << QStringLiteral("有 3 位客户");
    QTest::newRow("propose_write becomes the pending card")
        << QStringLiteral("propose_write") << QStringLiteral("") << QStringLiteral("记下来");
    QTest::newRow("a failing route") << QStringLiteral("fail") << QString() << QStringLiteral("记下来");
}

void WorkspaceSendTest::onDeviceReplies()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, lastText);
    SessionFixture fx(true);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    fx.script->fail = kind == u"fail";
    Json data = Json{{"write_tool", "save_followup"}, {"write_args", Json{{"client_name", "华东"}}}};
    // The write's tool and arguments travel in the reply's data, which the other kinds go without.
    fx.script->reply = replyOf(text, kind, kind == u"propose_write" ? std::optional<Json>(data) : std::nullopt);
    fx.composer.text = QStringLiteral("记下来");
    QVERIFY(runTask(s.sendTurn(QStringLiteral("记下来"))));
    QVERIFY(fx.streams.isEmpty()); // no cloud attempt
    QCOMPARE(fx.texts().last(), lastText);
    QVERIFY(!s.model()->running());
    QCOMPARE(fx.script->turns.size(), 1);
    QCOMPARE(fx.script->turns[0].partnerId, std::optional<QString>(QStringLiteral("a")));
    if (kind == u"propose_write") {
        // The card takes its preview from the write arguments: a client name without a summary
        // gives the short wording that previewTexts also checks. The turn itself is over, and what
        // remains is the wait for the user's answer.
        const Json card = *s.model()->pendingCard();
        QCOMPARE(card["type"].get<std::string>(), std::string("plan_confirm"));
        QCOMPARE(card["preview"].get<std::string>(), std::string("为「华东」创建跟进记录"));
        QCOMPARE(s.model()->statusText(), std::optional<QString>(QStringLiteral("等待确认...")));
    }
    if (kind == u"fail") {
        // A failing route shows in four places: a toast, the question marked as failed, one log
        // line, and the typed text back in the composer.
        QCOMPARE(fx.toasts, QStringList{QStringLiteral("本地智能模式暂不可用，请稍后重试")});
        QCOMPARE(s.model()->messages().last().status, MessageStatus::error);
        QCOMPARE(SessionFixture::logCount(QStringLiteral("本地 Agent 执行失败")), 1);
        QCOMPARE(fx.composer.text, QStringLiteral("记下来"));
    }
}

void WorkspaceSendTest::suggestionKeepsTheUndo()
{
    SessionFixture fx(true);
    fx.ready();
    LocalToolExecutor &executor = LocalToolExecutor::instance();
    // The executor is shared by the whole process, so entries from another test would spoil the
    // count. It is cleared again at the end for the same reason.
    executor.clearUndo();
    executor.recordUndo(QStringLiteral("save_followup"), QStringLiteral("old"));
    // Runs inside the route, after the send has cleared the earlier undo entries. That order is
    // the point: old must go, and f1, written during the turn, must stay.
    fx.script->during = [&executor] {
        executor.recordUndo(QStringLiteral("save_followup"), QStringLiteral("f1"));
        executor.countUnknownSkill(QStringLiteral("skill_deep_research"));
    };
    const Json suggestions = Json::array(
        {Json{{"missing_tool", "skill_deep_research"},
              {"skills", Json::array({Json{{"id", "mkt_deep_research"}, {"name", "深度研究"}}})}}});
    fx.script->reply = replyOf(QStringLiteral("已整理"), QStringLiteral("stop"), Json{{"skill_suggestions", suggestions}});
    QVERIFY(runTask(fx.session->sendTurn(QStringLiteral("帮我深度研究华兴"))));
    // The send ended the undo of the writes before it; the turn's own write stays undoable.
    QCOMPARE(executor.undoEntries().size(), std::size_t(1));
    QCOMPARE(executor.undoEntries().front().targetId, QStringLiteral("f1"));
    // The count of the unknown skill was made during the turn and is used up by its end, so it
    // does not carry over into the next one.
    QVERIFY(executor.missingSkillCounts().isEmpty());
    bool carded = false;
    for (const ChatMessage &m : fx.session->model()->messages())
        if (m.type == ChatMessageType::card && m.card && (*m.card)["type"] == "skill_suggestion")
            carded = true;
    QVERIFY(carded);
    QCOMPARE(fx.texts().last(), QStringLiteral("已整理"));
    executor.clearUndo();
}

// The import's own 300 s rule is the first-start import's (and its tests').
void WorkspaceSendTest::notReadyRetriesTheImport()
{
    SessionFixture fx(true);
    int imports = 0;
    fx.makeSession();
    // The fixture's services are taken and one is replaced, which means building the session
    // again: the services are passed in at construction.
    WorkspaceSession::Services services = fx.services();
    services.retryLocalDataImport = [&imports] {
        ++imports;
        return true;
    };
    auto script = fx.script;
    fx.session = std::make_unique<WorkspaceSession>(&fx.context, services, [script](AgentRouter &, AgentTurn turn) {
        return scriptedTurnOf(script, std::move(turn));
    });
    QVERIFY(runTask(fx.session->bootstrapWorkspace()));
    // Both replies have the kind local_unavailable, so the kind alone does not start an import.
    // The first text says the local data is not ready and starts one; the second says no model is
    // configured, and the count stays at 1.
    fx.script->reply = replyOf(QStringLiteral("本地数据尚未就绪：正在导入"), QStringLiteral("local_unavailable"));
    QVERIFY(runTask(fx.session->sendTurn(QStringLiteral("今天做什么"))));
    QCOMPARE(imports, 1);
    // Shown like an answer.
    QCOMPARE(fx.texts().last(), QStringLiteral("本地数据尚未就绪：正在导入"));
    fx.script->reply = replyOf(QStringLiteral("本地模型未配置"), QStringLiteral("local_unavailable"));
    QVERIFY(runTask(fx.session->sendTurn(QStringLiteral("再试"))));
    QCOMPARE(imports, 1);
}

void WorkspaceSendTest::stopBeforeTheEchoReturnsTheSend()
{
    SessionFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    auto sending = s.sendTurn(QStringLiteral("停下"));
    // Exists while the stream is open; the stop completes it, and the waiting send goes on from
    // there.
    QVERIFY(s.controller()->streamDone);
    s.stopCurrentRun();
    // The stop completed stream done: the send returns without the stream.
    QVERIFY(runTask(std::move(sending), std::chrono::seconds(2)));
    QVERIFY(fx.streams[0]->cancelled);
    // A stop by the user tells the backend, once, with the partner's id. A switch away from a
    // cloud turn cancels the stream without this call.
    QCOMPARE(fx.interrupts, QStringList{QStringLiteral("a")});
    QVERIFY(!s.model()->running());
    // Stopping is not a failure: the question stays as sent, with no retry, although the server
    // never echoed it.
    QCOMPARE(s.model()->messages().first().status, MessageStatus::sent);
    for (const ChatMessage &m : s.model()->messages())
        if (m.thinking)
            QVERIFY(m.thinking->done());
}

void WorkspaceSendTest::dropAfterTheEchoMarksItFailedAndGivesTheTextBack()
{
    SessionFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    fx.composer.text = QStringLiteral("断网了");
    auto sending = s.sendTurn(QStringLiteral("断网了"));
    QVERIFY(fx.composer.text.isEmpty());
    // After the echo the question has the server's id, so the failure has to be marked on that row
    // and not on the placeholder it replaced.
    fx.streams[0]->event(QStringLiteral("user_message"), Json{{"id", "srv_u9"}, {"content", "断网了"}});
    fx.streams[0]->sinks.onError(nullptr);
    QVERIFY(runTask(std::move(sending)));
    const ChatMessage *echo = messageWithId(s, QStringLiteral("srv_u9"));
    QVERIFY(echo);
    QCOMPARE(echo->status, MessageStatus::error);
    QCOMPARE(echo->retryInput->text, QStringLiteral("断网了"));
    // The send had emptied the composer. Since it is still empty when the stream drops, the text
    // can be put back.
    QCOMPARE(fx.composer.text, QStringLiteral("断网了"));

    // Typed since: the text given back never replaces it.
    fx.composer.text = QStringLiteral("第二句");
    auto again = s.sendTurn(QStringLiteral("第二句"));
    // Typed between the send and the drop, so the composer is no longer empty and its text wins
    // over the failed one.
    fx.composer.text = QStringLiteral("新输入");
    fx.streams[1]->sinks.onError(nullptr);
    QVERIFY(runTask(std::move(again)));
    QCOMPARE(fx.composer.text, QStringLiteral("新输入"));
}

void WorkspaceSendTest::onDeviceTurnsRunOneAtATime()
{
    SessionFixture fx(true);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    // Both turns use this one gate: the first waits at it, and once it is opened the second passes
    // without stopping.
    fx.script->gate = Gate();
    fx.script->reply = replyOf(QStringLiteral("旧的"));
    auto first = s.sendTurn(QStringLiteral("一"));
    // The stop ends the turn for the user but cannot end the route, which still waits at the gate.
    // That is why the second send is accepted and yet has to queue.
    s.stopCurrentRun();
    QVERIFY(fx.interrupts.isEmpty()); // an on-device run is not the backend's
    auto second = s.sendTurn(QStringLiteral("二"));
    // The stopped route still runs: the next one waits for it.
    QCOMPARE(fx.script->turns.size(), 1);
    QVERIFY(s.controller()->routeRunning());
    fx.script->gate->open();
    QVERIFY(runTask(std::move(first)));
    QVERIFY(runTask(std::move(second)));
    QCOMPARE(fx.script->turns.size(), 2);
    QVERIFY(!fx.texts().contains(QStringLiteral("一")) || !fx.texts().isEmpty());
    QCOMPARE(fx.texts().last(), QStringLiteral("旧的"));
    // Both routes return the same text, so finding it once shows that one reply was dropped.
    QCOMPARE(fx.texts().count(QStringLiteral("旧的")), 1); // the stopped turn's reply is dropped

    // Disposed mid-route: the router outlives the controller's hold until the route returns.
    fx.script->gate = Gate();
    auto third = s.sendTurn(QStringLiteral("三"));
    // A QPointer turns null when its object is destroyed, so it shows how long the router lives
    // without keeping it alive.
    QPointer<AgentRouter> router(s.controller()->router());
    s.close();
    // Deferred deletes wait for the event loop. Delivering them here would destroy a router
    // already given up for deletion, so the next check means something.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(router);
    fx.script->gate->open();
    QVERIFY(runTask(std::move(third)));
    // The deletes are delivered on each try, because the router may be given up some time after
    // the task has returned.
    QVERIFY(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !router;
    }));
}

void WorkspaceSendTest::previewTexts_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("expected");
    // A client name of spaces counts as missing, so the company name takes its place.
    QTest::newRow("followup, blank client, company") << QStringLiteral("save_followup")
        << QByteArray(R"({"client_name":"  ","company_name":"华东"})") << QStringLiteral("为「华东」创建跟进记录");
    QTest::newRow("followup with summary") << QStringLiteral("save_followup")
        << QByteArray(R"({"company_name":"华东","summary":"已报价"})") << QStringLiteral("为「华东」创建跟进记录：已报价");
    QTest::newRow("memory without key and value") << QStringLiteral("save_memory") << QByteArray("{}")
                                                  << QStringLiteral("保存记忆");
    // The value is given under content here, and the wording puts it after the key.
    QTest::newRow("memory with both") << QStringLiteral("save_memory")
        << QByteArray(R"({"key":"偏好","content":"周一"})") << QStringLiteral("保存记忆「偏好」：周一");
    // A tool without wording of its own is shown by its name, with the target's name in brackets.
    QTest::newRow("other tool") << QStringLiteral("delete_client") << QByteArray(R"({"name":"华东"})")
                                << QStringLiteral("执行 delete_client（华东）");
    QTest::newRow("no tool") << QString() << QByteArray("{}") << QStringLiteral("本地写操作（未指定工具，执行将失败并提示）");
    // Spaces around the name are trimmed, and the notes follow the colon.
    QTest::newRow("client") << QStringLiteral("save_client") << QByteArray(R"({"name":" 华东 ","notes":"新"})")
                            << QStringLiteral("新建客户「华东」：新");
    QTest::newRow("update") << QStringLiteral("update_client") << QByteArray(R"({"client_name":"华东"})")
                            << QStringLiteral("更新客户「华东」的信息");
}

void WorkspaceSendTest::previewTexts()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, args);
    QFETCH(QString, expected);
    // The arguments are parsed and used without a check, so each row needs valid JSON.
    QCOMPARE(localWritePreviewText(tool, *json::parse(args)), expected);
    // Missing and blank values are skipped and the one found is returned trimmed. With nothing to
    // find, the result is an empty string, not an error.
    QCOMPARE(firstNonBlank(std::nullopt, QStringLiteral(" "), QStringLiteral(" x ")), QStringLiteral("x"));
    QCOMPARE(firstNonBlank(std::nullopt, std::nullopt), QString());
}

} // namespace corvana::test
