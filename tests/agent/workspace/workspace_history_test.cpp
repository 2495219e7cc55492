/*
 * Drives whole workspace sessions with scripted answers and streams, and checks what is shown,
 * sent and stored: the local history, the summaries of older turns, callbacks and cards, partner
 * changes and settings. Most tests prepare the script, partners or preferences, call ready(), act
 * through the session, and then compare messages, toasts, recorded calls and stored JSON. The
 * history and summary caches are process-wide, so they are emptied for each test, while restart()
 * opens a new session over what the old one stored. The save timer is fired by hand, and a Gate
 * holds a turn open so that a switch, stop or clear can fall in the middle of it.
 */
#include "tests/agent/workspace/workspace_history_test.h"

#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/context_compression.h"
#include "app/agent/workspace/session/message_list_ops.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/workspace_module.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/agent/workspace/session_fixture.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_agent_workspace_routes.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace corvana::test {

namespace {

namespace config = agent_config_routes;

// The default status is that of a message already delivered. Placeholders and failed messages pass
// their own, since the session treats them differently.
ChatMessage historyMessage(ChatMessageType type, const QString &id, const QString &text,
                           MessageStatus status = MessageStatus::sent)
{
    ChatMessage m(id, type, DateTime::now(), status);
    m.text = text;
    return m;
}

// Ends the debounce without waiting. The first check proves that a save was pending, and the stop
// keeps the timer from firing a second time. The signal is private to QTimer, so it is raised by
// name. A failed check returns from this helper only, not from the test that called it.
void fireHistoryTimer(QTimer *timer)
{
    QVERIFY(timer->isActive());
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

// Reads the preferences and not the cache. A missing key and an unreadable text both give a null
// value, so is_null() in the tests means that nothing usable was stored.
Json storedHistory(const QString &partnerId)
{
    const auto text = PreferencesStore::instance().getString(localChatHistoryPrefix + partnerId);
    if (!text)
        return Json();
    return json::parse(*text).value_or(Json());
}

// The list must have an entry at this position. An entry without an id gives an empty text, which
// matches no expected id.
QString storedId(const Json &list, std::size_t i)
{
    return json::stringAt(list[i], "id").value_or(QString());
}

// The process-wide caches start empty in every test.
void resetHistoryStores()
{
    // A throw from the store is swallowed so that the summary cache below is emptied in any case.
    try {
        ChatHistoryStore::clearAll();
    } catch (...) {
    }
    // Replaces the whole object, so the current partner and the migration flag start afresh along
    // with the entries.
    ContextSummaryCache::instance() = ContextSummaryCache();
}

struct HistoryFixture : SessionFixture
{
    explicit HistoryFixture(bool local)
        : SessionFixture(local)
    {
        // Runs once the base is built and before ready(), so the session opens on empty caches.
        resetHistoryStores();
    }
    // The page closes and a new one opens over the same preferences file.
    void restart()
    {
        // Closing comes first because it writes a save that is still pending. The list of calls is
        // emptied so that later checks see only what the new session asked for.
        session->close();
        session.reset();
        calls.clear();
        ready();
    }
    // Needs ready() to have run. A reference taken before restart() is no longer valid afterwards,
    // since the old session is destroyed there.
    [[nodiscard]] AgentWorkspaceModel &model() const { return *session->model(); }
};

// Ids count from 1 and texts from 0, with the user at the even places. For 13 turns the last
// message is "m13" with the text "t12", and it is the user's.
QList<ChatMessage> alternatingTurns(int n)
{
    QList<ChatMessage> out;
    for (int i = 0; i < n; ++i)
        out.append(historyMessage(i % 2 ? ChatMessageType::agentText : ChatMessageType::userText,
                                  QStringLiteral("m%1").arg(i + 1), QStringLiteral("t%1").arg(i)));
    return out;
}

// What the stored history of a partner holds, oldest first: "type:text".
QStringList storedEntries(const QString &partnerId)
{
    // Read from the stored text, so it shows what the next start would find and not what is on
    // screen.
    QStringList out;
    const Json list = storedHistory(partnerId);
    if (!list.is_array())
        return out;
    for (const Json &entry : list)
        out.append(json::stringAt(entry, "type").value_or(QString()) + u':'
                   + json::stringAt(entry, "text").value_or(QString()));
    return out;
}

LocalAgentReply loopReply(const QString &text)
{
    return LocalAgentReply{text, QStringLiteral("react_loop"), std::nullopt};
}

} // namespace

// ---- the history store ----

void WorkspaceHistoryTest::init()
{
    resetHistoryStores();
}

void WorkspaceHistoryTest::onDeviceHistoryOutlivesTheSession()
{
    HistoryFixture fx(true);
    fx.ready();
    QVERIFY(fx.calls.contains(QStringLiteral("history:a"))); // nothing kept yet: the server is asked
    fx.model().addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("u1"), QStringLiteral("问")));
    fx.model().addMessage(historyMessage(ChatMessageType::agentText, QStringLiteral("a1"), QStringLiteral("答")));
    fireHistoryTimer(fx.model().historySaveTimer());

    fx.restart();
    QCOMPARE(fx.texts(), (QStringList{QStringLiteral("问"), QStringLiteral("答")}));
    QVERIFY(!fx.calls.contains(QStringLiteral("history:a")));
    // Opening it again by a switch asks no server either.
    QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("b"))));
    // Emptied after the switch away, so the check below covers only the way back to the first
    // partner.
    fx.calls.clear();
    QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("a"))));
    QCOMPARE(fx.texts(), (QStringList{QStringLiteral("问"), QStringLiteral("答")}));
    QVERIFY(!fx.calls.contains(QStringLiteral("history:a")));
}

void WorkspaceHistoryTest::cloudModeSavesNothingAndReadsTheCacheAsFallback()
{
    HistoryFixture fx(false);
    Json kept = Json::array();
    kept.push_back(ChatHistoryStore::toJson(historyMessage(ChatMessageType::userText, QStringLiteral("u1"), QStringLiteral("早先的问题"))));
    // Written straight into the preferences before the session opens, as if left from an earlier
    // run.
    PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("b"), json::dump(kept));
    ServerConversation missing;
    // The server's answer for this partner fails, so the local copy is the only source left.
    missing.ok = false;
    missing.historyFailed = true;
    fx.conversations.insert(QStringLiteral("b"), missing);
    fx.ready();
    fx.model().addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("u2"), QStringLiteral("问")));
    // In cloud mode an added message does not even start the save timer.
    QVERIFY(!fx.model().historySaveTimer()->isActive());
    QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("b"))));
    QCOMPARE(fx.texts(), QStringList{QStringLiteral("早先的问题")});
    QVERIFY(fx.toasts.contains(QStringLiteral("无法获取服务端历史，当前显示的是本机缓存")));
    // Leaving the partner is a moment when the on-device mode saves, so the check comes after the
    // switch.
    QVERIFY(storedHistory(QStringLiteral("a")).is_null());
}

void WorkspaceHistoryTest::pendingSave_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("two appends within 800 ms give one save") << QStringLiteral("timer");
    QTest::newRow("a switch saves the old partner at once") << QStringLiteral("switch");
    QTest::newRow("closing the page saves") << QStringLiteral("close");
}

// All three endings must leave the same two entries. They differ only in who ends the wait: the
// timer, a switch of partner or the closing of the page.
void WorkspaceHistoryTest::pendingSave()
{
    QFETCH(QString, then);
    HistoryFixture fx(true);
    fx.ready();
    fx.model().addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("u1"), QStringLiteral("问")));
    // The first message starts the wait, and the second falls into the same one.
    QVERIFY(fx.model().historySaveTimer()->isActive());
    fx.model().addMessage(historyMessage(ChatMessageType::agentText, QStringLiteral("a1"), QStringLiteral("答")));
    QVERIFY(storedHistory(QStringLiteral("a")).is_null()); // nothing written before the debounce ends
    if (then == u"timer")
        fireHistoryTimer(fx.model().historySaveTimer());
    else if (then == u"switch")
        QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("b"))));
    else
        fx.session->close();
    const Json stored = storedHistory(QStringLiteral("a"));
    QCOMPARE(stored.size(), std::size_t(2));
    QCOMPARE(storedId(stored, 1), QStringLiteral("a1"));
    // A switch or a close has to stop the timer as well, otherwise it would fire later, when
    // another partner may be selected.
    QVERIFY(!fx.model().historySaveTimer()->isActive());
    QVERIFY(storedHistory(QStringLiteral("b")).is_null());
}

void WorkspaceHistoryTest::storedWindowAndLimits()
{
    HistoryFixture fx(true);
    fx.ready();
    QList<ChatMessage> conversation = alternatingTurns(250);
    // Steps and error cards are never kept.
    ChatMessage thinking(QStringLiteral("_think_1"), ChatMessageType::agentThinking, DateTime::now(), MessageStatus::sent);
    thinking.text = QStringLiteral("想");
    ChatMessage tool(QStringLiteral("_tool_1"), ChatMessageType::agentToolCall, DateTime::now(), MessageStatus::sent);
    ChatMessage error(QStringLiteral("err_1"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
    error.card = Json{{"type", "error_boundary"}, {"message", "出错"}};
    // The positions put the step between "m100" and "m101" and the tool call between "m199" and
    // "m200". With the error card at the end, all three lie within the newest 200 entries.
    conversation.insert(100, thinking);
    conversation.insert(200, tool);
    conversation.append(error);
    ChatHistoryStore::save(QStringLiteral("a"), conversation);
    Json stored = storedHistory(QStringLiteral("a"));
    // 250 - 200 = 50 messages drop out, so "m51" is the first one kept. The filter has to run
    // before the limit: limiting the 253 entries first would leave only 197.
    QCOMPARE(stored.size(), std::size_t(200));
    QCOMPARE(storedId(stored, 0), QStringLiteral("m51"));
    QCOMPARE(storedId(stored, 199), QStringLiteral("m250"));

    fx.restart();
    // Only the newest 50 of the 200 stored messages are opened, "m201" to "m250".
    QCOMPARE(fx.model().messages().size(), 50);
    QCOMPARE(fx.model().messages().first().id, QStringLiteral("m201"));
    // One more message keeps the 150 older entries in front: 200 still.
    fx.model().addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("new"), QStringLiteral("新问题")));
    fireHistoryTimer(fx.model().historySaveTimer());
    stored = storedHistory(QStringLiteral("a"));
    QCOMPARE(stored.size(), std::size_t(200));
    // 150 entries not on screen, 50 on screen and the new one make 201, so the oldest, "m51",
    // drops out. Writing just the visible messages would lose the 150.
    QCOMPARE(storedId(stored, 0), QStringLiteral("m52"));
    QCOMPARE(storedId(stored, 199), QStringLiteral("new"));
}

void WorkspaceHistoryTest::unreadableEntries_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("warnings");
    const QString good = QStringLiteral(R"({"id":"u1","type":"userText","text":"留下"})");
    QTest::newRow("a number in the list costs itself") << QStringLiteral("[1,") + good + u']' << QStringList{QStringLiteral("u1")} << 1;
    QTest::newRow("an unreadable map is skipped")
        << QStringLiteral(R"([{"id":"x","type":"nope"},)") + good + u']' << QStringList{QStringLiteral("u1")} << 1;
    // Text that is valid JSON but no list gives no history, and no warning about an entry either.
    QTest::newRow("not a list gives none") << QStringLiteral(R"({"id":"u1"})") << QStringList() << 0;
}

void WorkspaceHistoryTest::unreadableEntries()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, ids);
    QFETCH(int, warnings);
    HistoryFixture fx(true);
    PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("p"), stored);
    ChatHistoryStore::load(QStringLiteral("p"));
    const auto cached = ChatHistoryStore::cached(QStringLiteral("p"));
    // With nothing readable the cache answers "none" and not an empty list.
    QCOMPARE(cached.has_value(), !ids.isEmpty());
    QStringList got;
    for (const ChatMessage &m : cached.value_or(QList<ChatMessage>()))
        got.append(m.id);
    QCOMPARE(got, ids);
    QCOMPARE(SessionFixture::logCount(QStringLiteral("跳过无法读取的历史条目")), warnings);
}

void WorkspaceHistoryTest::logoutClearsHistoriesAndSummaries()
{
    HistoryFixture fx(true);
    PreferencesStore &prefs = PreferencesStore::instance();
    prefs.setString(localChatHistoryPrefix + QStringLiteral("a"), QStringLiteral("[]"));
    prefs.setString(localChatHistoryPrefix + QStringLiteral("b"), QStringLiteral("[]"));
    prefs.setString(contextSummaryKey(QStringLiteral("a")), QStringLiteral(R"({"summary":"早","covered":2})"));
    prefs.setString(QStringLiteral("other"), QStringLiteral("x"));
    // Loading makes the partner active and fills the caches. Without it the checks after the
    // logout would hold even if nothing had been cleared.
    ChatHistoryStore::load(QStringLiteral("a"));
    QCOMPARE(ContextSummaryCache::instance().entries.value(QStringLiteral("a")).covered, 2);

    // The workspace's own logout step.
    registerAgentWorkspaceInto(ShellRegistry::instance());
    // The step is run through the registry, so the test also covers that the workspace registers
    // it.
    QVERIFY(runTask(ShellRegistry::instance().runLogoutSteps()));
    // Looks at every key that is left, so a history or summary of any partner would be found, not
    // just those of the two above.
    for (const QString &key : prefs.keys())
        QVERIFY2(!key.startsWith(localChatHistoryPrefix) && !key.startsWith(contextSummaryPrefix), qPrintable(key));
    // The clean-up goes by prefix, so a key of another owner has to survive.
    QVERIFY(prefs.containsKey(QStringLiteral("other")));
    QVERIFY(ContextSummaryCache::instance().entries.isEmpty());
    QVERIFY(!ChatHistoryStore::activePartner());
    QVERIFY(!ChatHistoryStore::cached(QStringLiteral("a")));
}

// ---- the model history and its summary ----

void WorkspaceHistoryTest::compaction_data()
{
    QTest::addColumn<int>("turns");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("covered");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("revealing"); // index of an answer still revealing, -1 none
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("summaryEntry");
    QTest::addColumn<int>("toSummarise");
    QTest::addColumn<int>("newCovered");
    // Twelve messages are the most that go out word for word. Up to that number no summary is
    // added, even when one is stored.
    QTest::newRow("12 turns go whole") << 12 << QStringLiteral("早") << 0 << QString() << -1 << 12 << false << 0 << 0;
    // Message 1 of 13 is older than the last 12, so the summary goes first as a system entry: 1 +
    // 12 = 13 sent. That one message is still to be summarised, which moves covered from 0 to 1.
    QTest::newRow("13 turns: summary and the last 12") << 13 << QStringLiteral("早") << 0 << QString() << -1 << 13 << true << 1 << 1;
    // Covered says 9, but only 13 - 12 = 1 message is older. It is brought down to 1, so there is
    // nothing left to summarise.
    QTest::newRow("covered beyond the older turns is clamped")
        << 13 << QStringLiteral("早") << 9 << QString() << -1 << 13 << true << 0 << 1;
    // A summary of spaces adds no entry, so 12 are sent, and the 14 - 12 = 2 older messages wait
    // for a new summary.
    QTest::newRow("a blank summary is not sent") << 14 << QStringLiteral("  ") << 0 << QString() << -1 << 12 << false << 2 << 2;
    // The last user message is "t12", and the text being sent begins with it. It is left out of
    // the history so that the model does not read it twice: 13 - 1 = 12.
    QTest::newRow("the sent text begins with the last user entry")
        << 13 << QString() << 0 << QStringLiteral("t12\n附件：报价单") << -1 << 12 << false << 0 << 0;
    // Index 11 is an answer of the agent. Leaving it out gives 13 - 1 = 12, which also means that
    // nothing is old enough to summarise.
    QTest::newRow("an answer still revealing is left out") << 13 << QString() << 0 << QString() << 11 << 12 << false << 0 << 0;
}

void WorkspaceHistoryTest::compaction()
{
    QFETCH(int, turns);
    QFETCH(QString, summary);
    QFETCH(int, covered);
    QFETCH(QString, input);
    QFETCH(int, revealing);
    QFETCH(int, sent);
    QFETCH(bool, summaryEntry);
    QFETCH(int, toSummarise);
    QFETCH(int, newCovered);
    ContextSummaryCache &cache = ContextSummaryCache::instance();
    // The cache is set up by hand here, with no session and no stored summary behind it. The
    // partner id tells the history builder which entry applies.
    cache.migrationDone = true;
    cache.currentPartnerId = QStringLiteral("a");
    // A null text means that no summary exists, while the blank one is passed on as a real text.
    cache.entries.insert(QStringLiteral("a"), ContextSummaryCache::Entry{summary.isNull() ? std::nullopt : std::optional<QString>(summary), covered});
    QList<ChatMessage> messages = alternatingTurns(turns);
    if (revealing >= 0)
        messages[revealing].typewriter = true;
    const std::optional<QString> current = input.isEmpty() ? std::nullopt : std::optional<QString>(input);

    const Json history = buildModelHistory(messages, true, current);
    QCOMPARE(int(history.size()), sent);
    QCOMPARE(json::stringAt(history[0], "role") == u"system", summaryEntry);
    // Only the end is compared, so the entry may have any lead-in before the summary.
    if (summaryEntry)
        QVERIFY(json::stringAt(history[0], "content")->endsWith(summary));
    // Planning works on the history without the summary, as it needs the older messages themselves
    // and not their short form.
    const CompactionPlan plan = planHistoryCompaction(buildModelHistory(messages, false, current));
    QCOMPARE(int(plan.toSummarise.size()), toSummarise);
    QCOMPARE(plan.hasWork, toSummarise > 0);
    QCOMPARE(plan.newCovered, newCovered);
}

// A covered value of -1 stands for "no entry at all", unlike 0, where the entry is still there and
// has not moved.
void WorkspaceHistoryTest::summaries_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("covered");
    QTest::addColumn<bool>("stored");
    QTest::newRow("a summary moves covered on") << QStringLiteral("answer") << 2 << true;
    QTest::newRow("no summary (a 25 s time-out) leaves covered") << QStringLiteral("none") << 0 << false;
    QTest::newRow("a summary after the chat was cleared is dropped") << QStringLiteral("cleared") << -1 << false;
}

void WorkspaceHistoryTest::summaries()
{
    QFETCH(QString, outcome);
    QFETCH(int, covered);
    QFETCH(bool, stored);
    HistoryFixture fx(true);
    PreferencesStore &prefs = PreferencesStore::instance();
    // Put in place before the session opens, so that its removal can be seen below.
    prefs.setString(legacyContextSummaryKey, QStringLiteral("{}"));
    fx.ready();
    QCOMPARE(ChatHistoryStore::activePartner(), std::optional<QString>(QStringLiteral("a")));
    AgentWorkspace &controller = *fx.session->controller();
    Gate gate;
    QStringList prompts;
    // The prompt is taken by value because the coroutine still needs it after it is suspended. It
    // waits at the gate, which gives the test time to act while a summary is under way.
    controller.summariser = [&, gate](QString prompt) -> QCoro::Task<std::optional<QString>> {
        prompts.append(prompt);
        co_await waitForCompletion(gate.signal);
        co_return outcome == u"none" ? std::nullopt : std::optional<QString>(QStringLiteral("客户张总要报价"));
    };
    // Of 14 messages the first two are older than the last 12, so just "t0" and "t1" go into the
    // prompt.
    compressContextIfNeeded(controller, alternatingTurns(14));
    QVERIFY(controller.compressing);
    QVERIFY(!prefs.containsKey(legacyContextSummaryKey)); // the old key goes once per process
    compressContextIfNeeded(controller, alternatingTurns(14)); // one at a time
    QCOMPARE(prompts.size(), 1);
    QVERIFY(prompts[0].contains(QStringLiteral("用户：t0\n助手：t1\n")));
    // Clearing removes the partner's entry while the summary is still awaited. The late answer
    // must not bring it back.
    if (outcome == u"cleared")
        ChatHistoryStore::clear(QStringLiteral("a"));
    gate.open();
    // The flag drops when the run is over, with or without a summary, so the results are read only
    // after that.
    QVERIFY(waitUntil([&controller] { return !controller.compressing; }));
    const auto &entries = ContextSummaryCache::instance().entries;
    QCOMPARE(entries.contains(QStringLiteral("a")), covered >= 0);
    if (covered >= 0)
        QCOMPARE(entries.value(QStringLiteral("a")).covered, covered);
    QCOMPARE(prefs.containsKey(contextSummaryKey(QStringLiteral("a"))), stored);
    // The key is put back to show that a later run in the same process leaves it alone.
    prefs.setString(legacyContextSummaryKey, QStringLiteral("{}"));
    compressContextIfNeeded(controller, alternatingTurns(14));
    QVERIFY(prefs.containsKey(legacyContextSummaryKey));
}

void WorkspaceHistoryTest::revealingAnswerJoinsTheNextTurnsHistory()
{
    HistoryFixture fx(true);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    auto first = s.sendTurn(QStringLiteral("问一"));
    QCOMPARE(fx.streams.size(), 1); // declined on the device: the cloud answers
    fx.streams[0]->event(QStringLiteral("assistant_message"), Json{{"id", "srv_a1"}, {"content", "答一"}});
    fx.streams[0]->end();
    QVERIFY(runTask(std::move(first)));
    // The turn is over, but its answer is still being revealed. Answers in that state are left out
    // of the model history, so the next turn has to end the reveal first.
    QVERIFY(s.model()->messages().last().typewriter);

    fx.script->reply = LocalAgentReply{QStringLiteral("答二"), QStringLiteral("semantic_route"), std::nullopt};
    QVERIFY(runTask(s.sendTurn(QStringLiteral("问二"))));
    // Two entries: the first question and its answer. The second question is not among them, as it
    // is the turn's own prompt.
    const Json history = fx.script->turns.last().history;
    QCOMPARE(history.size(), std::size_t(2));
    QCOMPARE(json::stringAt(history[1], "content"), std::optional<QString>(QStringLiteral("答一")));
    for (const ChatMessage &m : s.model()->messages())
        QVERIFY(!m.typewriter);
}

// ---- callbacks and list operations ----

// Regression: every on-device answer took one id, so a later answer replaced
// the oldest row with it, on screen and in the stored history.
void WorkspaceHistoryTest::onDeviceAnswersKeepTheirTurns()
{
    HistoryFixture fx(true);
    fx.ready();
    // Runs one complete turn: the answers streamed on the way, then the final reply.
    const auto ask = [&fx](const QString &question, const QStringList &streamed, const QString &reply) {
        fx.script->answers = streamed;
        fx.script->reply = loopReply(reply);
        QVERIFY(runTask(fx.session->sendTurn(question)));
    };
    ask(QStringLiteral("介绍一下你自己"), {QStringLiteral("我是你的销售助手。")}, QStringLiteral("我是你的销售助手。"));
    // The second streamed answer already holds the first, so each one has to replace the row of
    // its own turn and not add another.
    ask(QStringLiteral("给我一些拜访的建议"), {QStringLiteral("先约时间。"), QStringLiteral("先约时间。再备资料。")},
        QStringLiteral("先约时间。再备资料。"));
    // A two-part request: an answer per part, then the joined reply.
    ask(QStringLiteral("客户有多少；今天有什么待办"), {QStringLiteral("共有 3 家客户。"), QStringLiteral("今天有 2 条待办。")},
        QStringLiteral("共有 3 家客户。\n今天有 2 条待办。"));
    const QStringList expected{QStringLiteral("介绍一下你自己"), QStringLiteral("我是你的销售助手。"),
                               QStringLiteral("给我一些拜访的建议"), QStringLiteral("先约时间。再备资料。"),
                               QStringLiteral("客户有多少；今天有什么待办"), QStringLiteral("共有 3 家客户。\n今天有 2 条待办。")};
    // Three questions, each followed by one answer. A shared id would show here as a changed first
    // answer or a missing row.
    QCOMPARE(fx.texts(), expected);
    // The new session reads the stored copy, which has to show the same six rows.
    fx.restart();
    QCOMPARE(fx.texts(), expected);
}

// Regression: a stop folded the text streamed so far into a closed thinking
// step; no answer showed or was stored.
void WorkspaceHistoryTest::stopKeepsTheStreamedText()
{
    HistoryFixture fx(true);
    fx.ready();
    // Holds the turn open after the two pieces of text, so the stop meets a half-written answer.
    fx.script->gate = Gate{};
    fx.script->deltas = {QStringLiteral("先约好"), QStringLiteral("时间，再")};
    auto sending = fx.session->sendTurn(QStringLiteral("给我一些拜访的建议"));
    QVERIFY(fx.model().running());
    fx.session->stopCurrentRun();
    // Both pieces are joined, and the mark of the stop follows after an empty line.
    const QString cutShort = QStringLiteral("先约好时间，再\n\n（已停止生成）");
    QCOMPARE(fx.texts().last(), cutShort);
    // The script goes on after the stop. Its late end must neither replace nor extend the text
    // that was kept.
    fx.script->gate->open();
    QVERIFY(runTask(std::move(sending)));
    QCOMPARE(fx.texts().last(), cutShort);
    fx.restart();
    QCOMPARE(fx.texts(), (QStringList{QStringLiteral("给我一些拜访的建议"), cutShort}));
}

// Regression: the save at the switch wrote the question, the router then
// appended its own copy (the prompt, here with the plan-mode instruction)
// with the answer, and the kept conversation was never saved again.
void WorkspaceHistoryTest::switchMidTurnStoresTheQuestionOnce()
{
    HistoryFixture fx(true);
    fx.ready();
    // Makes the prompt differ from the question on screen, so a second copy could not be found by
    // comparing texts.
    fx.composer.plan = true;
    fx.script->gate = Gate{};
    fx.script->reply = loopReply(QStringLiteral("共有 3 家客户。"));
    auto sending = fx.session->sendTurn(QStringLiteral("客户有多少"));
    // The switch saves the first partner's history while its turn is still held, so at that point
    // only the question is there.
    QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("b"))));
    fx.script->gate->open();
    QVERIFY(runTask(std::move(sending)));
    const QStringList expected{QStringLiteral("userText:客户有多少"), QStringLiteral("agentText:共有 3 家客户。")};
    // The answer came while the other partner was on screen, and it still has to reach the stored
    // history of the partner that was asked.
    QCOMPARE(storedEntries(QStringLiteral("a")), expected);

    // Coming back takes the kept conversation, and the restart below reads the stored one. Both
    // have to show the pair once.
    QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("a"))));
    QCOMPARE(fx.texts(), (QStringList{QStringLiteral("客户有多少"), QStringLiteral("共有 3 家客户。")}));
    fx.restart();
    QCOMPARE(fx.texts(), (QStringList{QStringLiteral("客户有多少"), QStringLiteral("共有 3 家客户。")}));
    QCOMPARE(storedEntries(QStringLiteral("a")), expected);
}

void WorkspaceCallbacksTest::echoes_data()
{
    QTest::addColumn<QString>("echoId");
    QTest::newRow("an echo without attachments keeps the local ones") << QStringLiteral("srv_u1");
    QTest::newRow("an echo with an empty id keeps the placeholder") << QString();
}

void WorkspaceCallbacksTest::echoes()
{
    QFETCH(QString, echoId);
    HistoryFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    auto sending = s.sendTurn(QStringLiteral("看附件"));
    // This reference is good only until the list changes, so the id is copied before the echo
    // replaces the message.
    ChatMessage &placeholder = s.model()->mutableMessages().first();
    QVERIFY(placeholder.id.startsWith(QStringLiteral("temp_")));
    const QString placeholderId = placeholder.id;
    ChatAttachment file;
    file.name = QStringLiteral("报价.pdf");
    // Set on the local row alone. The echo sent below names no attachments, so they can only
    // survive by being carried over.
    placeholder.attachments = {file};
    fx.streams[0]->event(QStringLiteral("user_message"), Json{{"id", json::toStd(echoId)}, {"content", "看附件"}});
    fx.streams[0]->end();
    QVERIFY(runTask(std::move(sending)));
    const ChatMessage &first = s.model()->messages().first();
    // An empty id from the server would leave the row without a usable key, so the placeholder's
    // id stays.
    QCOMPARE(first.id, echoId.isEmpty() ? placeholderId : echoId);
    QCOMPARE(first.attachments.size(), 1);
    QCOMPARE(first.text, std::optional<QString>(QStringLiteral("看附件")));
}

void WorkspaceCallbacksTest::cards()
{
    HistoryFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    AgentWorkspaceModel &model = *s.model();

    // "__clear__" keeps a pending war report above the new turn's message.
    model.addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("u1"), QStringLiteral("写战报")));
    ChatMessage plan(QStringLiteral("card_p"), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
    plan.card = Json{{"type", "plan_confirm"}};
    model.addMessage(plan);
    model.setPendingCard(Json{{"type", "war_report"}, {"title", "周报"}});
    model.addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("temp_1"), QStringLiteral("下一句"),
                                    MessageStatus::sending));
    // The plan card goes, while the pending report becomes a row of its own, placed before the
    // message that is still being sent.
    s.handleCard(Json{{"type", "__clear__"}});
    QVERIFY(!model.pendingCard());
    QStringList order;
    for (const ChatMessage &m : model.messages())
        order.append(m.card ? json::stringAt(*m.card, "type").value_or(QString()) : m.id);
    QCOMPARE(order, (QStringList{QStringLiteral("u1"), QStringLiteral("war_report"), QStringLiteral("temp_1")}));

    // An artifact id counts once per turn; an empty id always counts.
    QSet<QString> seen;
    model.setSessionFileCount(2);
    const int revision = model.sessionFilesRevision();
    // The count goes from 2 to 3. The same id under the other card type adds nothing, and the
    // revision moves only once too.
    s.handleCard(Json{{"type", "artifact"}, {"artifact_id", "f1"}}, &seen);
    s.handleCard(Json{{"type", "artifact_card"}, {"artifact_id", "f1"}}, &seen);
    QCOMPARE(model.sessionFileCount(), 3);
    QCOMPARE(model.sessionFilesRevision(), revision + 1);
    // Without an id nothing can be recognised as a repeat, so it counts again: 3 to 4.
    s.handleCard(Json{{"type", "artifact"}}, &seen);
    QCOMPARE(model.sessionFileCount(), 4);
    QCOMPARE(json::stringAt(*model.pendingCard(), "type"), std::optional<QString>(QStringLiteral("artifact")));

    // A plan to confirm ends the confirmation's running flag; "__strip__" empties the card.
    s.controller()->confirmRunning = true;
    s.handleCard(Json{{"type", "plan_confirm"}, {"plan_id", "p1"}});
    QVERIFY(!s.controller()->confirmRunning);
    QVERIFY(model.pendingCard());
    s.dismissCard(QStringLiteral("__strip__"));
    QVERIFY(!model.pendingCard());
    // An id other than the special one names a message. The row "u1" goes, and the report that
    // stood below it becomes the first.
    s.dismissCard(QStringLiteral("u1"));
    QCOMPARE(model.messages().first().card->at("type").get<std::string>(), std::string("war_report"));
}

// An empty column means that nothing of that kind may happen: no prompt sent, no toast shown, no
// plan confirmed.
void WorkspaceCallbacksTest::errorCardRetries_data()
{
    QTest::addColumn<QString>("lastPartner");
    QTest::addColumn<QString>("userText");
    QTest::addColumn<QString>("retryKind");
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("sentPrompt");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("confirmed");
    QTest::newRow("the own last send gives the retry text")
        << QStringLiteral("a") << QStringLiteral("上一句") << QString() << QString() << QStringLiteral("原文") << QString() << QString();
    // The last send belongs to another partner, so its text must not be sent here. The newest user
    // message of this conversation is used.
    QTest::newRow("another partner's last send: the last user text")
        << QStringLiteral("b") << QStringLiteral("上一句") << QString() << QString() << QStringLiteral("上一句") << QString() << QString();
    QTest::newRow("nothing to retry") << QStringLiteral("b") << QString() << QString() << QString() << QString()
                                      << QStringLiteral("没有可重试的消息") << QString();
    QTest::newRow("a confirm without a plan") << QStringLiteral("a") << QString() << QStringLiteral("confirm") << QString()
                                              << QString() << QStringLiteral("无法重试确认：缺少计划信息") << QString();
    QTest::newRow("a confirm goes to the confirmation flow") << QStringLiteral("a") << QString() << QStringLiteral("confirm")
                                                             << QStringLiteral("p1") << QString() << QString()
                                                             << QStringLiteral("p1:confirmed");
}

void WorkspaceCallbacksTest::errorCardRetries()
{
    QFETCH(QString, lastPartner);
    QFETCH(QString, userText);
    QFETCH(QString, retryKind);
    QFETCH(QString, planId);
    QFETCH(QString, sentPrompt);
    QFETCH(QString, toast);
    QFETCH(QString, confirmed);
    HistoryFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    QStringList confirms;
    // Stands in for the confirmation flow and notes the plan and the action, so the test sees
    // where the retry went without opening a stream.
    s.confirmHandler = [&confirms](QString plan, Json, QString action, std::optional<Json>) -> QCoro::Task<> {
        confirms.append(plan + u':' + action);
        co_return;
    };
    if (!userText.isEmpty())
        s.model()->addMessage(historyMessage(ChatMessageType::userText, QStringLiteral("u1"), userText));
    // Set after ready() and independent of the messages, so a case can pretend that the last send
    // was to another partner.
    lastSend() = LastSend{lastPartner, QStringLiteral("原文")};
    Json card{{"type", "error_boundary"}, {"message", "出错了"}};
    if (!retryKind.isEmpty())
        card["retry_kind"] = json::toStd(retryKind);
    if (!planId.isEmpty())
        card["retry_plan_id"] = json::toStd(planId);
    s.handleCard(card);
    // A copy, because the retry removes the card from the list and a reference would dangle.
    const ChatMessage errorMessage = s.model()->messages().last();
    QVERIFY(errorMessage.id.startsWith(QStringLiteral("err_")));
    // The retry text is put on the card only when the last send was to this partner and the
    // conversation has a user message.
    QCOMPARE(errorMessage.card->contains("retry_original_text"), lastPartner == u"a" && !userText.isEmpty());

    // The task is kept and not awaited yet: the card has to be gone and the stream open before the
    // stream can be ended below.
    auto retrying = s.retryFromErrorCard(errorMessage.id, *errorMessage.card);
    for (const ChatMessage &m : s.model()->messages())
        QVERIFY(m.id != errorMessage.id);
    if (!sentPrompt.isEmpty()) {
        QCOMPARE(fx.streams.size(), 1);
        QCOMPARE(fx.streams[0]->request.prompt, sentPrompt);
        // The turn ends only when its stream ends, so this has to come before the wait.
        fx.streams[0]->end();
    } else {
        QVERIFY(fx.streams.isEmpty());
    }
    QVERIFY(runTask(std::move(retrying)));
    QCOMPARE(fx.toasts.contains(toast), !toast.isEmpty());
    QCOMPARE(confirms, confirmed.isEmpty() ? QStringList() : QStringList{confirmed});
}

// The two ids stand for the two moments of failure: a local placeholder id before the server's
// echo, the server's id after it.
void WorkspaceCallbacksTest::resendFailed_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("toast");
    QTest::newRow("while a turn runs") << QStringLiteral("running") << QStringLiteral("temp_1") << QStringLiteral("正在发送，请稍候");
    QTest::newRow("under a confirm card") << QStringLiteral("confirm") << QStringLiteral("temp_1")
                                          << QStringLiteral("请先处理上方的确认请求");
    QTest::newRow("failed before its echo") << QString() << QStringLiteral("temp_1") << QString();
    QTest::newRow("failed after its echo") << QString() << QStringLiteral("srv_u1") << QString();
}

void WorkspaceCallbacksTest::resendFailed()
{
    QFETCH(QString, setup);
    QFETCH(QString, id);
    QFETCH(QString, toast);
    HistoryFixture fx(false);
    fx.ready();
    WorkspaceSession &s = *fx.session;
    ChatMessage failed = historyMessage(ChatMessageType::userText, id, QStringLiteral("再发一次"), MessageStatus::error);
    // Holds what is sent again. The text of the row alone is not the input of the retry.
    failed.retryInput = RetryInput{QStringLiteral("再发一次"), {}};
    s.model()->addMessage(failed);
    fx.composer.text = QStringLiteral("再发一次"); // the draft given back after the failure
    if (setup == u"running")
        s.model()->setRunning(true);
    if (setup == u"confirm")
        s.model()->setPendingCard(Json{{"type", "plan_confirm"}});
    auto resending = s.resendFailedMessage(failed);
    // A refused resend ends at once with a toast and opens no stream.
    if (!toast.isEmpty()) {
        QVERIFY(runTask(std::move(resending)));
        QVERIFY(fx.toasts.contains(toast));
        QVERIFY(fx.streams.isEmpty());
        return;
    }
    QCOMPARE(fx.streams.size(), 1);
    QCOMPARE(fx.streams[0]->request.prompt, QStringLiteral("再发一次"));
    // The draft equals the message sent again, so leaving it there would invite the user to send
    // it twice.
    QVERIFY(fx.composer.text.isEmpty());
    fx.streams[0]->end();
    QVERIFY(runTask(std::move(resending)));
    int users = 0;
    for (const ChatMessage &m : s.model()->messages()) {
        // The failed row has to go under either id, and the new send puts one user message in its
        // place.
        QVERIFY(m.id != id);
        users += m.type == ChatMessageType::userText ? 1 : 0;
    }
    QCOMPARE(users, 1);
}

void WorkspaceCallbacksTest::backgroundFailureAndCredit()
{
    HistoryFixture fx(true);
    // Gate and failure are set before the session opens, so the turn is held and fails only after
    // the switch.
    fx.script->gate = Gate();
    fx.script->fail = true;
    fx.ready();
    WorkspaceSession &s = *fx.session;
    auto sending = s.sendTurn(QStringLiteral("后台的问题"));
    QVERIFY(runTask(s.switchPartner(QStringLiteral("b"))));
    fx.script->gate->open();
    QVERIFY(runTask(std::move(sending)));
    // The failure belongs to a partner that is not on screen, so it is noted for later and not
    // shown over the other conversation.
    QVERIFY(!fx.toasts.contains(QStringLiteral("本地智能模式暂不可用，请稍后重试")));
    QCOMPARE(s.failedInBackgroundIds().size(), 1);

    QVERIFY(runTask(s.switchPartner(QStringLiteral("a"))));
    QVERIFY(fx.toasts.contains(QStringLiteral("上一条消息发送失败，点击那条消息可以重试")));
    // Copied, since sending again changes the list it comes from.
    const ChatMessage failed = s.model()->messages().first();
    QCOMPARE(failed.status, MessageStatus::error);
    QVERIFY(failed.retryInput);

    // The script is set back to answer at once, so the resend can run to its end in one go.
    fx.script->gate.reset();
    fx.script->fail = false;
    fx.script->reply = LocalAgentReply{QStringLiteral("补上了"), QStringLiteral("semantic_route"), std::nullopt};
    QVERIFY(runTask(s.resendFailedMessage(failed)));
    QCOMPARE(fx.texts(), (QStringList{QStringLiteral("后台的问题"), QStringLiteral("补上了")}));
    // A credit that comes after the switch lands on the kept conversation's last answer.
    fx.script->gate = Gate();
    auto late = s.sendTurn(QStringLiteral("再问一句"));
    QVERIFY(runTask(s.switchPartner(QStringLiteral("b"))));
    // The session has moved on to another partner, but the held turn can still be reached and its
    // callbacks called as late events would.
    const auto turn = s.controller()->currentTurn;
    QVERIFY(turn);
    turn->callbacks.onAppend(historyMessage(ChatMessageType::agentText, QStringLiteral("bg_a"), QStringLiteral("后台回答")));
    turn->callbacks.onAnswerCredit(5);
    // The credit goes to the answer added just before it in the kept conversation. The next check
    // makes sure that the visible list did not get that answer.
    QCOMPARE(s.keptConversation(QStringLiteral("a")).last().credit, std::optional<int>(5));
    QVERIFY(s.model()->messages().isEmpty() || s.model()->messages().last().id != QStringLiteral("bg_a"));
    fx.script->gate->open();
    QVERIFY(runTask(std::move(late)));
}

// ---- partners ----

void WorkspacePartnersTest::partners_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("toast");
    QTest::newRow("delete the selected while its turn runs") << QStringLiteral("delete-running") << QStringLiteral("b") << QString();
    QTest::newRow("delete the only partner") << QStringLiteral("delete-only") << QString() << QString();
    QTest::newRow("a refused preset keeps the selection")
        << QStringLiteral("delete-preset") << QStringLiteral("a") << QStringLiteral("预置搭档不可删除，请选择自定义搭档后重试");
    QTest::newRow("archive the selected") << QStringLiteral("archive") << QStringLiteral("b") << QString();
    QTest::newRow("restore keeps the selection") << QStringLiteral("restore") << QStringLiteral("a") << QString();
    QTest::newRow("a failed list reload")
        << QStringLiteral("reload-fails") << QStringLiteral("a") << QStringLiteral("刷新搭档列表失败，请稍后重试");
}

void WorkspacePartnersTest::partners()
{
    QFETCH(QString, scenario);
    QFETCH(QString, selected);
    QFETCH(QString, toast);
    HistoryFixture fx(false);
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    // The list is read when the session opens, so these changes have to come before ready().
    if (scenario == u"delete-only")
        fx.partners = std::vector<Partner>{testPartner(a)};
    if (scenario == u"delete-preset")
        fx.partners = std::vector<Partner>{testPartner(a, true), testPartner(b)};
    Json partnerA = config::partnerJson(a, QStringLiteral("搭档a"));
    config::routePartner(fx.backend, partnerA);
    config::routePartner(fx.backend, config::partnerJson(b, QStringLiteral("搭档b")));
    if (scenario == u"delete-preset")
        fx.backend.route("DELETE", config::partnersPath + QStringLiteral("/a"), FakeReply::json("{\"detail\":\"preset\"}", 403));
    // An empty stored history is enough to tell whether the key was removed with the partner or
    // kept.
    PreferencesStore::instance().setString(localChatHistoryPrefix + a, QStringLiteral("[]"));
    fx.ready();
    WorkspaceSession &s = *fx.session;

    if (scenario == u"delete-running") {
        auto sending = s.sendTurn(QStringLiteral("还在跑"));
        QVERIFY(s.model()->running());
        // This is the list that the reload after the deletion will get, so it is set before the
        // call. The first partner left in it becomes the selected one.
        fx.partners = std::vector<Partner>{testPartner(b), testPartner(QStringLiteral("c"))};
        QVERIFY(runTask(s.deletePartnerFromWorkspace(a)));
        // Deleting the partner has to cancel its stream, otherwise the wait for the sending task
        // below would not end.
        QVERIFY(fx.streams[0]->cancelled);
        QVERIFY(runTask(std::move(sending)));
        QVERIFY(!s.model()->running());
        QVERIFY(!PreferencesStore::instance().containsKey(localChatHistoryPrefix + a));
        QCOMPARE(s.model()->partners().size(), std::size_t(2));
    } else if (scenario == u"delete-only") {
        fx.partners = std::vector<Partner>{};
        QVERIFY(runTask(s.deletePartnerFromWorkspace(a)));
        QVERIFY(s.model()->messages().isEmpty());
    } else if (scenario == u"delete-preset") {
        QVERIFY(runTask(s.deletePartnerFromWorkspace(a)));
        QVERIFY(PreferencesStore::instance().containsKey(localChatHistoryPrefix + a)); // kept on failure
    } else if (scenario == u"archive") {
        fx.partners = std::vector<Partner>{testPartner(a, false, true), testPartner(b), testPartner(QStringLiteral("c"))};
        QVERIFY(runTask(s.togglePartnerArchive(a)));
        QCOMPARE(fx.backend.countTo(config::partnersPath + QStringLiteral("/a/archive")), 1);
    } else if (scenario == u"restore") {
        // The partner is first made archived and selected, and then the list shows it active
        // again. Only so can the last step be a restore and not an archive.
        fx.partners = std::vector<Partner>{testPartner(a, false, true), testPartner(b)};
        QVERIFY(runTask(s.refreshPartnerList()));
        QVERIFY(runTask(s.switchPartner(a)));
        fx.partners = std::vector<Partner>{testPartner(a), testPartner(b)};
        QVERIFY(runTask(s.togglePartnerArchive(a)));
        QCOMPARE(fx.backend.countTo(config::partnersPath + QStringLiteral("/a/unarchive")), 1);
        QVERIFY(!s.model()->partners().front().is_archived);
    } else if (scenario == u"reload-fails") {
        // The deletion itself is answered, and only the new list is missing, so the message is
        // about the refresh.
        fx.partners.reset();
        QVERIFY(runTask(s.deletePartnerFromWorkspace(b)));
    }
    QCOMPARE(s.model()->selectedPartnerId().value_or(QString()), selected);
    QCOMPARE(fx.toasts.contains(toast), !toast.isEmpty());
    // Stricter than the line above: with no expected message, there may be no toast of any kind.
    if (toast.isEmpty())
        QCOMPARE(fx.toasts, QStringList());
}

void WorkspacePartnersTest::enhancedSwitch_data()
{
    QTest::addColumn<QString>("partnerId");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answerPrefill");
    QTest::addColumn<QString>("composer");
    QTest::newRow("no prefill: the goal") << QStringLiteral("b") << 200 << QString() << QStringLiteral("查清预算");
    QTest::newRow("the prefill") << QStringLiteral("b") << 200 << QStringLiteral("继续分析预算") << QStringLiteral("继续分析预算");
    QTest::newRow("a 500 fails the switch") << QStringLiteral("b") << 500 << QString() << QString();
    // The slash must be encoded. As a plain slash it would split the id over two path segments and
    // miss the route.
    QTest::newRow("a slash in the id is one segment") << QStringLiteral("x/y") << 200 << QString() << QStringLiteral("查清预算");
}

void WorkspacePartnersTest::enhancedSwitch()
{
    QFETCH(QString, partnerId);
    QFETCH(int, status);
    QFETCH(QString, answerPrefill);
    QFETCH(QString, composer);
    HistoryFixture fx(false);
    FakeAgentWorkspaceRoutes routes(fx.backend);
    Json answer = Json::object();
    // An empty column leaves the key out of the answer altogether, and the goal then fills the
    // composer.
    if (!answerPrefill.isEmpty())
        answer["prefill_message"] = json::toStd(answerPrefill);
    routes.routeContinueWithContext(partnerId, answer, status);
    fx.ready();
    QVERIFY(runTask(fx.session->switchToEnhancedPartner(partnerId, QStringLiteral("查清预算"), QStringLiteral("预算未定"))));
    const QList<RecordedRequest> sent = routes.requestsTo(FakeAgentWorkspaceRoutes::continueWithContextPath(partnerId));
    QCOMPARE(sent.size(), 1);
    const Json sentBody = FakeAgentWorkspaceRoutes::bodyOf(sent[0]);
    QVERIFY2(sentBody == (Json{{"goal", "查清预算"}, {"observation_summary", "预算未定"}}), qPrintable(json::dump(sentBody)));
    QCOMPARE(fx.composer.text, composer);
    // When the request fails, the partner selected before stays selected and the composer stays
    // empty.
    QCOMPARE(fx.session->model()->selectedPartnerId().value_or(QString()), status == 200 ? partnerId : QStringLiteral("a"));
    QCOMPARE(fx.toasts.contains(QStringLiteral("切换增强搭档失败")), status != 200);
}

// ---- the trust level ----

void WorkspacePartnersTest::settings_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("efficient and trustAuto send nothing") << QStringLiteral("efficient");
    QTest::newRow("confirmBefore sends the three switches off") << QStringLiteral("cautious");
    QTest::newRow("trust not allowed ignores trustAuto") << QStringLiteral("not-allowed");
    QTest::newRow("a save during a save is dropped") << QStringLiteral("twice");
    QTest::newRow("each partner's settings follow a switch") << QStringLiteral("switch");
}

void WorkspacePartnersTest::settings()
{
    QFETCH(QString, scenario);
    HistoryFixture fx(false);
    // The answer depends on the partner in the query, so a switch can be told by the settings that
    // arrive. The scenario is captured by reference and is declared before the fixture, so it
    // outlives the handler.
    fx.backend.route("GET", config::settingsPath, [&scenario](const RecordedRequest &request) {
        const QString partner = QUrlQuery(request.url).queryItemValue(QStringLiteral("partner_id"));
        Json body{{"auto_mode", "standard"}, {"save_followup_auto", true}};
        if (scenario == u"efficient" || (scenario == u"switch" && partner == u"b"))
            body["auto_mode"] = "efficient";
        if (scenario == u"not-allowed")
            body = Json{{"auto_mode", "cautious"}, {"trust_auto_allowed", false}};
        return FakeReply::json(json::dumpBytes(body));
    });
    // The update is answered with "cautious" whatever was sent, so what was sent is checked on the
    // recorded request.
    config::routeSettingsUpdate(fx.backend, Json{{"auto_mode", "cautious"}});
    fx.ready();
    AgentSettingsFlow &flow = *fx.session->model()->settingsFlow();
    // Reads and updates share one path, so the requests have to be told apart by their method.
    const auto patches = [&fx] { return fx.backend.requestsTo(config::settingsPath); };
    const auto patchCount = [&patches] {
        int n = 0;
        for (const RecordedRequest &r : patches())
            n += r.method == "PATCH" ? 1 : 0;
        return n;
    };
    // In the first case the mode is already the one asked for, and in the second the server does
    // not allow it. Neither may send an update.
    if (scenario == u"efficient" || scenario == u"not-allowed") {
        QVERIFY(runTask(flow.changePermission(AgentPermissionMode::trustAuto)));
        QCOMPARE(patchCount(), 0);
    } else if (scenario == u"cautious") {
        // The switch starts out on, so the check at the end shows that it was really turned off.
        QVERIFY(flow.settings().save_followup_auto);
        QVERIFY(runTask(flow.changePermission(AgentPermissionMode::confirmBefore)));
        Json body;
        for (const RecordedRequest &r : patches())
            if (r.method == "PATCH")
                body = FakeAgentWorkspaceRoutes::bodyOf(r);
        const Json expected{{"auto_mode", "cautious"}, {"save_followup_auto", false}, {"save_war_report_auto", false},
                            {"save_action_auto", false}};
        QVERIFY2(body == expected, qPrintable(json::dump(body)));
        QVERIFY(!flow.settings().save_followup_auto);
        QCOMPARE(flow.settings().auto_mode, QStringLiteral("cautious"));
    } else if (scenario == u"twice") {
        AgentSettings next = flow.settings();
        next.save_action_auto = true;
        // Both saves are started before either is awaited, so the second meets the first still
        // under way and sends nothing.
        auto first = flow.saveFromPanel(next);
        auto second = flow.saveFromPanel(next);
        QVERIFY(runTask(std::move(first)));
        QVERIFY(runTask(std::move(second)));
        QCOMPARE(patchCount(), 1);
    } else {
        // Goes there and back, so settings that merely stayed from the other partner would be
        // noticed in both directions.
        QCOMPARE(flow.settings().auto_mode, QStringLiteral("standard"));
        QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("b"))));
        QCOMPARE(flow.settings().auto_mode, QStringLiteral("efficient"));
        QVERIFY(runTask(fx.session->switchPartner(QStringLiteral("a"))));
        QCOMPARE(flow.settings().auto_mode, QStringLiteral("standard"));
    }
}

void WorkspacePartnersTest::localSettingsNoticeOnlyFromThePanel()
{
    HistoryFixture fx(true);
    FeatureFlags::setLocalMode(true);
    // The flag is process-wide, and a failed check returns early. The guard resets it in either
    // case, so later tests do not run in local mode.
    const auto localModeOff = qScopeGuard([] { FeatureFlags::setLocalMode(false); });
    fx.context.resize(800, 600);
    fx.context.show();
    const QString key = QStringLiteral("agent_settings_v1_a");
    // The stored settings hold a field that the settings flow does not own, to see whether a save
    // leaves it in place.
    PreferencesStore::instance().setString(key, QStringLiteral(R"({"auto_mode":"standard","kept_by_others":1})"));
    fx.ready();
    AgentSettingsFlow &flow = *fx.session->model()->settingsFlow();
    QCOMPARE(flow.settings().auto_mode, QStringLiteral("standard"));
    const auto savedNotices = [&fx] {
        int n = 0;
        // Banners already taken down may still be among the children, so they are not counted.
        for (auto *b : fx.context.findChildren<NoticeBanner *>())
            n += !b->isRemoved() && b->title() == u"设置已保存" ? 1 : 0;
        return n;
    };
    QVERIFY(runTask(flow.changePermission(AgentPermissionMode::confirmBefore)));
    // The change of permission is saved without a notice. Only the save from the panel below shows
    // one.
    QCOMPARE(savedNotices(), 0);
    AgentSettings next = flow.settings();
    next.save_action_auto = true;
    QVERIFY(runTask(flow.saveFromPanel(next)));
    QCOMPARE(savedNotices(), 1);
    const Json stored = json::parse(*PreferencesStore::instance().getString(key)).value_or(Json());
    // The mode comes from the change of permission and has to survive the panel's save, which
    // started from the settings as they were then.
    QCOMPARE(json::stringAt(stored, "auto_mode"), std::optional<QString>(QStringLiteral("cautious")));
    QCOMPARE(json::boolAt(stored, "save_action_auto"), std::optional<bool>(true));
    QCOMPARE(json::intAt(stored, "kept_by_others"), std::optional<qint64>(1)); // merged, not replaced
}

} // namespace corvana::test
