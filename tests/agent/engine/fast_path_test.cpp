/*
 * Tests how the agent answers turns from local data, first the text helpers alone, then the router
 * with real local tables and a fake backend. The router tests share one global fixture, which is
 * made before and dropped after each run of a test function, so the helpers that use it work only
 * inside a test. A test scripts the model's answers in the order the router asks for them,
 * normally the classification and then the steps of the loop. It then checks the reply and also
 * the side effects, such as the number of requests, uploaded traces and saved history.
 */
#include "tests/agent/engine/fast_path_test.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/engine/routing/fast_path.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/selected_local_model.h"
#include "app/agent/models/local_model_store.h"
#include "app/core/api_client.h"
#include "app/core/preferences_store.h"
#include "app/core/trace_consent.h"
#include "app/data/local_db/tenant_scope.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_llm_routes.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace corvana::test {

namespace {

// One turn on a router the test may delete mid-turn; a failure of the run
// ends it like a decline.
QCoro::Task<> routeIgnoringFailure(AgentRouter *router, QString text)
{
    // The text parameter is a copy, because the coroutine's frame must own it while the caller
    // carries on. The router pointer is used only to start the turn and not after the await, which
    // is what lets a test delete the router while this task is suspended.
    try {
        auto routing = router->route(turnOf(text));
        co_await routing;
    } catch (...) {
    }
}

// Builds a reply whose entries share one timestamp and are numbered from 0 in their summaries, so
// a line in the shown text tells which entry it came from.
QString followupsReply(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"created_at", "2024-05-06T08:00:00Z"}, {"summary", "回访" + std::to_string(i)}});
    return json::dump(Json{{"followups", list}});
}

QStringList lines(const QString &text)
{
    // The split keeps empty parts, so a text with ten line breaks gives eleven entries.
    return text.split(u'\n');
}

} // namespace

void FastPathTextTest::replyTexts_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");

    // The expected body of the first row is taken from the function's own output with the first
    // line replaced, so that row pins the header only. The entries below it are checked separately
    // in replyTexts.
    const QString twelve = fastPathReplyText(QStringLiteral("get_followups"), followupsReply(12));
    QTest::newRow("12 follow-ups: newest 10")
        << "get_followups" << followupsReply(12) << (QStringLiteral("最近 10 条跟进（共 12 条）：\n") + lines(twelve).mid(1).join(u'\n'));
    // The timestamp "2024-05-06T08:00:00Z" is cut to its date part, "2024-05-06".
    QTest::newRow("one follow-up, date cut")
        << "get_followups" << followupsReply(1) << QStringLiteral("共 1 条跟进：\n• [2024-05-06] 回访0");
    // The header counts the list as it came, so it says 3 although the bare number 7 gets no line.
    // A date shorter than ten characters, such as "2024", is shown whole.
    QTest::newRow("no date, no summary, not an object skipped")
        << "get_followups" << R"({"followups":[{"summary":"只有摘要"},{"created_at":"2024"},7]})"
        << QStringLiteral("共 3 条跟进：\n• [] 只有摘要\n• [2024] ");
    QTest::newRow("no follow-ups")
        << "get_followups" << R"({"followups":[]})"
        << QStringLiteral("还没有跟进记录。可以在客户详情页记一条，或直接说「帮我给某某记一条跟进」。");
    QTest::newRow("follow-ups not a list: unchanged") << "get_followups" << R"({"followups":{}})" << R"({"followups":{}})";
    // The missing counter for new clients is shown as 0 and does not make the reply unreadable.
    // The period "month" reads as 30 days, "week" as 7 and "quarter" as 90 in the rows below.
    QTest::newRow("stats, month, missing counter")
        << "get_sales_stats" << R"({"period":"month","stats":{"total_clients":12,"total_followups":30}})"
        << QStringLiteral("销售统计（近 30 天）：客户 12 家，其中新增 0 家，累计跟进 30 条。");
    // The levels keep the order of the reply, B before A; sorting them would break this row.
    QTest::newRow("stats, week, levels in order")
        << "get_sales_stats"
        << R"({"period":"week","stats":{"total_clients":3,"new_clients_in_period":1,"total_followups":2,"clients_by_level":{"B":2,"A":1}}})"
        << QStringLiteral("销售统计（近 7 天）：客户 3 家，其中新增 1 家，累计跟进 2 条。\n客户等级分布：B 2 家、A 1 家");
    // A level map without entries adds no second line, so the heading for the levels never stands
    // alone.
    QTest::newRow("stats, quarter, empty levels")
        << "get_sales_stats" << R"({"period":"quarter","stats":{"clients_by_level":{}}})"
        << QStringLiteral("销售统计（近 90 天）：客户 0 家，其中新增 0 家，累计跟进 0 条。");
    QTest::newRow("stats not JSON: unchanged") << "get_sales_stats" << "统计失败" << "统计失败";
    QTest::newRow("envelope unwrapped")
        << "list_pending_items" << R"({"status":"success","data":"待确认 2 条"})" << QStringLiteral("待确认 2 条");
    QTest::newRow("envelope with empty data shown raw")
        << "list_pending_items" << R"({"status":"success","data":""})" << R"({"status":"success","data":""})";
    // Only a successful envelope is unwrapped. An error keeps its whole text, so its data cannot
    // be taken for a normal answer.
    QTest::newRow("error envelope shown raw")
        << "get_sales_funnel" << R"({"status":"error","data":"x"})" << R"({"status":"error","data":"x"})";
    QTest::newRow("plain text tools unchanged") << "list_clients" << "共有 2 家客户" << "共有 2 家客户";
}

void FastPathTextTest::replyTexts()
{
    QFETCH(QString, tool);
    QFETCH(QString, reply);
    QFETCH(QString, text);
    const QString shown = fastPathReplyText(tool, reply);
    QCOMPARE(shown, text);
    // Ten entries plus the header make 11 lines. The last line is entry 9, which shows that the
    // first ten of the list are kept in their order and entries 10 and 11 are dropped.
    if (reply == followupsReply(12)) {
        QCOMPARE(lines(shown).size(), 11);
        QCOMPARE(lines(shown).at(10), QStringLiteral("• [2024-05-06] 回访9"));
    }
}

void FastPathTextTest::semanticRoutes_data()
{
    QTest::addColumn<QString>("intent");
    QTest::addColumn<QString>("extract");
    QTest::addColumn<QString>("tool"); // empty: no route
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("args");

    QTest::newRow("search by name, trimmed") << "search_clients" << R"({"query":"  华兴 "})" << "search_clients"
                                             << "search_client" << R"({"query":"华兴"})";
    // A listed industry wins over the query: "x" is dropped and the search runs by industry alone.
    QTest::newRow("search by a listed industry") << "search_clients" << R"({"industry":"物流","query":"x"})"
                                                 << "search_clients" << "search_client"
                                                 << R"({"query":"","industry":"物流"})";
    // An industry outside the list is ignored without giving up the route, so the search runs with
    // an empty query and no industry filter.
    QTest::newRow("industry not listed, no query") << "search_clients" << R"({"industry":"汽车"})" << "search_clients"
                                                   << "search_client" << R"({"query":""})";
    // A field of the wrong type cancels the route, unlike an unknown industry, which is merely
    // left out.
    QTest::newRow("query not a text: no route") << "search_clients" << R"({"query":5})" << "" << "" << "";
    QTest::newRow("industry not a text: no route") << "search_clients" << R"({"industry":["物流"]})" << "" << "" << "";
    QTest::newRow("client list") << "client_list" << "{}" << "search_clients" << "client_list" << R"({"query":""})";
    QTest::newRow("reminders") << "followup_reminders" << "{}" << "list_followup_reminders" << "followup_reminders" << "{}";
    QTest::newRow("follow-ups") << "followup_list" << "{}" << "get_followups" << "followup_list" << "{}";
    QTest::newRow("stats") << "sales_stats" << "{}" << "get_sales_stats" << "sales_stats" << "{}";
    QTest::newRow("complex") << "complex" << "{}" << "" << "" << "";
    QTest::newRow("chitchat") << "chitchat" << "{}" << "" << "" << "";
}

void FastPathTextTest::semanticRoutes()
{
    QFETCH(QString, intent);
    QFETCH(QString, extract);
    QFETCH(QString, tool);
    QFETCH(QString, label);
    QFETCH(QString, args);
    // The parsed extract is dereferenced unchecked, so each row must hold valid JSON.
    const std::optional<FastPathRoute> route = resolveSemanticRoute(intent, *json::parse(extract));
    QCOMPARE(route.has_value(), !tool.isEmpty());
    // Rows that expect no route end here, since the checks below need a value.
    if (!route)
        return;
    QCOMPARE(route->tool, tool);
    QCOMPARE(route->intentLabel, label);
    // The arguments are compared as dumped text, so the order of their keys counts too: query
    // comes before industry.
    QCOMPARE(json::dump(route->args), args);
}

void FastPathTextTest::writeConfirmTail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut"); // "-": none

    // The second escape is a variation selector, which is invisible by itself but part of the
    // text. Written as an escape it cannot get lost unnoticed in an editor.
    const QString warn = QStringLiteral("\u26A0\uFE0F 写入确认必需：");
    QTest::newRow("no marker") << QStringLiteral("已找到 2 家客户") << QStringLiteral("-");
    // The spaces and the line break before the marker go together with the tail, so the kept text
    // ends in its last visible character.
    QTest::newRow("one line break") << (QStringLiteral("草稿内容  \n") + warn + QStringLiteral("请调用")) << QStringLiteral("草稿内容");
    QTest::newRow("blank line") << (QStringLiteral("草稿\n\n") + warn + QStringLiteral("x")) << QStringLiteral("草稿");
    // Two markers appear here. Cutting at the later one would leave the first instruction in the
    // shown text; cutting at the earlier one leaves only the result line.
    QTest::newRow("earliest marker wins")
        << QStringLiteral("结果\n不要回复用户说草稿已生成\npropose_write 参数（复制使用）") << QStringLiteral("结果");
    // With the marker at the very start nothing stands before it, so the first line is kept rather
    // than showing an empty reply.
    QTest::newRow("marker first: its first line")
        << QStringLiteral("propose_write 参数（复制使用）\n{\"a\":1}") << QStringLiteral("propose_write 参数（复制使用）");
}

void FastPathTextTest::writeConfirmTail()
{
    QFETCH(QString, text);
    QFETCH(QString, cut);
    // A dash stands for "nothing to cut", which lets the table use plain text columns instead of
    // optionals.
    QCOMPARE(stripWriteConfirmTail(text).value_or(QStringLiteral("-")), cut);
}

// --- the router with its real pieces ---

namespace {

// Lives from init to cleanup. The helpers below dereference it without a check, so they must not
// run outside a test.
std::unique_ptr<RouterFixture> g_fx;

void selectModel(const QString &key)
{
    // The address and key are captured by value because the reader is called later, after this
    // function has returned. With an empty key the router finds no usable model, which the tests
    // use to reach the paths without one.
    const QString base = g_fx->backend().baseUrl() + QStringLiteral("/v1");
    installSelectedLocalModelReader([base, key]() -> QCoro::Task<std::optional<LocalModelConfig>> {
        co_return LocalModelConfig{base, key, QStringLiteral("fake-model"), QStringLiteral("openai"), false};
    });
}

// A router whose engine exists, as after the first model turn.
QCoro::Task<> primed(AgentRouter &router)
{
    // One-shot calls such as chatRaw do not create the engine themselves; without this step they
    // end in noModelConfig, as noEngineOrKeyHasNoModel checks.
    co_await router.initEngine();
}

AgentTurn chipTurn(const QString &text)
{
    AgentTurn turn = turnOf(text);
    // The flag is what separates a tapped phrase from a typed one; the tests with typed text leave
    // it unset and so pass through the classification when a model is available.
    turn.quickCommand = true;
    return turn;
}

Json lastRequestBody()
{
    const auto requests = g_fx->backend().requestsTo(llm_routes::chatPath);
    return requests.isEmpty() ? Json() : json::parse(requests.last().body).value_or(Json());
}

// A typed turn for the loop: no fast path, no client question, one goal.
const QString loopTurnText = QStringLiteral("帮我分析一下最近一个月整体的销售情况");
// A confidence of 0.3 lies below the 0.6 needed for a semantic route, and "complex" has no such
// route anyway, so this answer sends the turn on to the loop.
const QString complexIntent = QStringLiteral(R"({"intent":"complex","confidence":0.3})");
const QString tracePath = QStringLiteral("/api/v1/agent/traces");

void traceEveryRun()
{
    // Tracing needs a device id and the user's consent. Tests that expect no trace switch both on
    // first, so that a count of 0 shows the run was stopped and not that uploading was off. The
    // device id sits on a shared instance and has to be cleared at the end of the test.
    g_fx->backend().route("POST", tracePath, FakeReply::json("{}"));
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
    PreferencesStore::instance().setBool(traceConsentKey(), true);
}

// The classification at once, then every step of the loop held until `hold` is released.
void routeHeldLoop(const std::shared_ptr<ReplyHold> &hold, llm_routes::ScriptedAnswer step)
{
    // The order matters: the first chat request is the classification, and only the one after it
    // is held. If the classification were held, the router would stop before it ever reached the
    // loop.
    g_fx->backend().routeSequence("POST", llm_routes::chatPath,
                                  {llm_routes::ScriptedAnswer::say(complexIntent).reply(), step.reply().heldBy(hold)});
}

QList<Json> chatBodies()
{
    QList<Json> bodies;
    for (const RecordedRequest &request : g_fx->backend().requestsTo(llm_routes::chatPath))
        bodies.append(json::parse(request.body).value_or(Json()));
    // A body that cannot be parsed is kept as null, so the list has one entry for each request and
    // in the same order.
    return bodies;
}

// Answers every tool itself and runs `onFirst` from the event loop while the
// first one is still running, as a switch or a page rebuild would come.
class BatchStopTools : public LocalToolHooks
{
public:
    QCoro::Task<std::optional<QString>> runExtensionTool(QString name, Json) override
    {
        // The name is recorded before any wait, so a tool that is interrupted still counts as
        // started.
        calls << name;
        if (calls.size() == 1 && onFirst) {
            // A zero timer fires only when control is back in the event loop. The 50 ms wait gives
            // it that chance while this tool is still unfinished; without the wait the tool would
            // return first and the stop would come too late for the test.
            QTimer::singleShot(0, onFirst);
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
        co_return QStringLiteral(R"({"results":[{"name":"华兴机械"}]})");
    }

    // The tool names in the order they were started; the test reads them after the turn has ended.
    QStringList calls;
    // May be left unset, in which case the first tool is answered at once like the others.
    std::function<void()> onFirst;
};

bool isPreviewRequest(const Json &body)
{
    // The limit of 200 tokens together with the opening words marks a preview. The classification
    // asks for 60 tokens, and chatRaw asks for 400 when no limit is given.
    return body["max_tokens"] == 200 && json::textOf(body["messages"][0]["content"]).startsWith(u"用户任务：");
}

} // namespace

void LocalRouteTest::init()
{
    // Qt Test calls this before each test function and again before each data row, so rows cannot
    // see one another's data.
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    addClient(*g_fx, ClientSeed{QStringLiteral("c1"), QStringLiteral("华兴机械"), QStringLiteral("制造业")});
    addClient(*g_fx, ClientSeed{QStringLiteral("c2"), QStringLiteral("北辰物流"), QStringLiteral("物流")});
    // The only follow-up belongs to the first client; several tests look for its summary in the
    // reply.
    addFollowup(*g_fx, FollowupSeed{QStringLiteral("f1"), QStringLiteral("c1"), QStringLiteral("首次拜访")});
    // A failed check leaves a test at once and skips the reset at its end, so hooks from an
    // earlier test are removed here as well.
    LocalToolExecutor::instance().setHooks(nullptr);
}

void LocalRouteTest::cleanup()
{
    // The installed reader may still hold the address of this fixture's backend, so it is taken
    // out before the backend goes away.
    installSelectedLocalModelReader({});
    g_fx.reset();
}

void LocalRouteTest::executorChecksToolAndPartner()
{
    FastPathExecutor executor(&LocalToolExecutor::instance());
    // The executor works in a captured space, so the capture has to come after the fixture has set
    // up its tenant.
    executor.setScope(std::make_shared<TenantScope>(*runTaskValue(TenantScope::capture())));

    // The argument is called "keyword" here and not "query", and the search must still find the
    // client.
    const FastPathResult found =
        runTaskValue(executor.run(QStringLiteral("search_clients"), Json{{"keyword", "华兴"}}));
    QVERIFY2(found.text.contains(QStringLiteral("华兴机械")), qPrintable(found.text));
    QCOMPARE(found.tool, QStringLiteral("search_clients"));

    // Neither name is a fast-path tool. The second is an alias of get_followups that counts in a
    // partner's tool list but cannot be run under that name.
    QVERIFY_THROWS_EXCEPTION(FastPathUnsupported, runTaskValue(executor.run(QStringLiteral("help"), Json::object())));
    QVERIFY_THROWS_EXCEPTION(FastPathUnsupported,
                             runTaskValue(executor.run(QStringLiteral("list_followups"), Json::object())));

    // A partner listing only the alias may read follow-ups and nothing else.
    executor.setPartnerConfig(PartnerConfig{QStringLiteral("p1"), QStringLiteral("r"), QStringList{QStringLiteral("list_followups")}});
    const FastPathResult followups = runTaskValue(executor.run(QStringLiteral("get_followups"), Json::object()));
    QVERIFY2(followups.text.startsWith(QStringLiteral("共 1 条跟进：\n• [")), qPrintable(followups.text));
    QVERIFY(followups.text.endsWith(QStringLiteral("] 首次拜访")));
    QVERIFY_THROWS_EXCEPTION(FastPathUnsupported,
                             runTaskValue(executor.run(QStringLiteral("list_clients"), Json::object())));

    // The tool executor's own failure passes unchanged.
    executor.setPartnerConfig(std::nullopt);
    // An array as query makes the tool itself fail. The handler for FastPathUnsupported has to
    // stand before the general one, which would otherwise take a refusal for the expected failure.
    bool threw = false;
    try {
        runTaskValue(executor.run(QStringLiteral("search_clients"), Json{{"query", Json::array()}}));
    } catch (const FastPathUnsupported &) {
        QFAIL("a tool failure is not a refusal");
    } catch (...) {
        threw = true;
    }
    QVERIFY(threw);
}

void LocalRouteTest::oneShotCalls_data()
{
    // The kind selects the scripted answer. The status is both the code sent for a refusal and the
    // one expected afterwards, with 0 for calls that end without a status.
    QTest::addColumn<int>("kind"); // 0 text, 1 refusal, 2 cut socket
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("intent"); // "-": failure
    QTest::addColumn<double>("confidence");
    QTest::addColumn<QString>("failure");

    // Models often wrap JSON in a Markdown code block; the object inside must still be found.
    QTest::newRow("code fence") << 0 << "```json\n{\"intent\":\"client_list\",\"confidence\":0.9}\n```" << 0
                                << "client_list" << 0.9 << "";
    // A number sent as text is accepted: "0.8" gives the confidence 0.8.
    QTest::newRow("confidence as text") << 0 << R"({"intent":"search_clients","confidence":"0.8","extract":{"query":"示例"}})"
                                        << 0 << "search_clients" << 0.8 << "";
    // An intent that is not text becomes null without failing the call, and the missing confidence
    // is read as 0.
    QTest::newRow("intent not a text") << 0 << R"({"intent":5})" << 0 << "" << 0.0 << "";
    // Both braces are there but in the wrong order, so no object can be cut out of the answer.
    // That is invalid output, while an answer of spaces in the next row counts as empty.
    QTest::newRow("no object") << 0 << "}{" << 0 << "-" << 0.0 << "ChatRawFailure.invalidOutput";
    QTest::newRow("blank answer") << 0 << "   " << 0 << "-" << 0.0 << "ChatRawFailure.emptyResponse";
    QTest::newRow("401") << 1 << "" << 401 << "-" << 0.0 << "ChatRawFailure.httpError";
    QTest::newRow("cut socket") << 2 << "" << 503 << "-" << 0.0 << "ChatRawFailure.connectionFailed";
}

void LocalRouteTest::oneShotCalls()
{
    QFETCH(int, kind);
    QFETCH(QString, answer);
    QFETCH(int, status);
    QFETCH(QString, intent);
    QFETCH(double, confidence);
    QFETCH(QString, failure);

    selectModel(QStringLiteral("sk-fake"));
    llm_routes::ScriptedAnswer scripted = kind == 1   ? llm_routes::ScriptedAnswer::refuse(status)
                                          : kind == 2 ? llm_routes::ScriptedAnswer::cutSocket()
                                                      : llm_routes::ScriptedAnswer::say(answer);
    llm_routes::routeScriptedChat(g_fx->backend(), {scripted});
    AgentRouter router(false, {});
    // The engine has to exist before the one-shot calls, or all rows would fail with noModelConfig
    // and never reach the backend.
    runTask(primed(router));

    const IntentClassifyResult result = runTaskValue(router.classifyIntent(QStringLiteral("找一下华兴")));
    if (intent == u"-") {
        QVERIFY(!result.map);
        // The failure rows make a second call through the lower-level method, because the status
        // code is read from its result.
        const ChatRawResult raw = runTaskValue(router.chatRawDetailed(QStringLiteral("p"), 10));
        if (kind == 2) {
            // Qt now and then takes a socket closed after whole chunks for the
            // body's end: the half answer then fails as unreadable. Either way
            // the cut is a failure, never an answer.
            const QString text = chatRawFailureText(*result.failure);
            QVERIFY2(text == failure || text == u"ChatRawFailure.unknown", qPrintable(text));
            QVERIFY(!raw.text);
            // A missing status passes, but if one is reported it has to be the 503 of the row.
            QVERIFY(raw.statusCode.value_or(status) == status);
        } else {
            QCOMPARE(chatRawFailureText(*result.failure), failure);
            // The default of 0 makes "no status" match the rows that expect none.
            QCOMPARE(raw.statusCode.value_or(0), status);
        }
    } else {
        QVERIFY(!result.failure);
        QVERIFY((*result.map)["intent"] == (intent.isEmpty() ? Json() : Json(json::toStd(intent))));
        QCOMPARE((*result.map)["confidence"].get<double>(), confidence);
    }
    // One user message, no tools, 60 tokens, the prompt verbatim around the text.
    const Json body = json::parse(g_fx->backend().requestsTo(llm_routes::chatPath).first().body).value_or(Json());
    QVERIFY(body["messages"].size() == 1);
    QVERIFY(body["messages"][0]["content"] == json::toStd(intentClassificationPrompt(QStringLiteral("找一下华兴"))));
    QVERIFY(body["max_tokens"] == 60);
    QVERIFY(body["temperature"] == 0.3);
    QVERIFY(!body.contains("tools"));
    // The short input pins the frame around the user's text: the quotes and the closing
    // instruction to answer in one line of JSON.
    QVERIFY(intentClassificationPrompt(QStringLiteral("X")).contains(QStringLiteral("\n\n用户输入：\"X\"\n\n请只输出一行 JSON")));
}

void LocalRouteTest::classifyGivesUpAtItsLimit()
{
    selectModel(QStringLiteral("sk-fake"));
    // The scripted answer is valid and names a known intent, so only its delay of 5000 can make
    // the classification fail.
    llm_routes::routeScriptedChat(g_fx->backend(),
                                  {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"intent":"client_list"})"), 5000)});
    AgentRouter router(false, {});
    runTask(primed(router));
    const IntentClassifyResult result = runTaskValue(router.classifyIntent(QStringLiteral("客户")));
    QVERIFY(!result.map);
    QCOMPARE(*result.failure, ChatRawFailure::timeout);
    // Cancelled at the limit: the provider's socket is closed, not left hanging.
    QTRY_COMPARE_WITH_TIMEOUT(g_fx->backend().abandonedStreams(), 1, 2000);
}

void LocalRouteTest::noEngineOrKeyHasNoModel()
{
    selectModel(QStringLiteral("sk-fake"));
    AgentRouter router(false, {});
    // A model is selected but the engine is missing. Further down the engine exists and the key is
    // empty, so each condition is shown to be enough on its own.
    QCOMPARE(runTaskValue(router.chatRawDetailed(QStringLiteral("p"), 10)).failure, ChatRawFailure::noModelConfig);
    QVERIFY(!runTaskValue(router.chatRaw(QStringLiteral("p"))));

    selectModel(QString());
    runTask(primed(router));
    QCOMPARE(runTaskValue(router.chatRawDetailed(QStringLiteral("p"), 10)).failure, ChatRawFailure::noModelConfig);
    QVERIFY(!router.engine()->client);
    // The count covers all calls so far: a missing engine or key is noticed before anything is
    // sent.
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 0);

    // A resolved client is cached on the engine with its route facts.
    selectModel(QStringLiteral("sk-fake"));
    // The earlier failure is not remembered. The same engine resolves its client anew once a key
    // is there.
    llm_routes::routeScriptedChat(g_fx->backend(), {llm_routes::ScriptedAnswer::say(QStringLiteral("好"))});
    QCOMPARE(runTaskValue(router.chatRaw(QStringLiteral("p"))), QStringLiteral("好"));
    QVERIFY(router.engine()->client);
    QCOMPARE(router.engine()->route, QStringLiteral("byok"));
    QCOMPARE(router.engine()->modelId, QStringLiteral("fake-model"));
    // No limit was passed to chatRaw, so this pins its default of 400 tokens.
    QVERIFY(lastRequestBody()["max_tokens"] == 400);
}

void LocalRouteTest::chipsAnswerFromLocalData_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shows");

    QTest::newRow("客户列表") << "客户列表" << "client_list" << "华兴机械";
    QTest::newRow("今日简报") << "今日简报" << "daily_brief" << "";
    QTest::newRow("待确认有几条") << "待确认有几条" << "list_pending" << "";
    QTest::newRow("查待跟进") << "查待跟进" << "followup_reminders" << "";
    QTest::newRow("销售漏斗") << "销售漏斗" << "sales_funnel" << "";
    QTest::newRow("今日行动") << "今日行动" << "list_today_actions" << "";
}

void LocalRouteTest::chipsAnswerFromLocalData()
{
    QFETCH(QString, chip);
    QFETCH(QString, label);
    QFETCH(QString, shows);
    // No model is selected in this test, and the chat count of 0 below confirms that the answer
    // came from local data alone.
    AgentRouter router(true, {});
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(chipTurn(chip)));
    QVERIFY(reply);
    QCOMPARE(reply->kind, QStringLiteral("fast_path"));
    QVERIFY(!reply->text.isEmpty());
    // A text that opens with a brace would be a tool's raw JSON shown to the user instead of a
    // formatted answer.
    QVERIFY2(!reply->text.startsWith(u'{'), qPrintable(reply->text));
    QVERIFY2(reply->text.contains(shows), qPrintable(reply->text));
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 0);

    // One turn must leave exactly one telemetry record. Its model fields are null because no model
    // took part.
    const QList<Json> records = RouterFixture::telemetry();
    QCOMPARE(records.size(), 1);
    QVERIFY(records[0]["intent_id"] == json::toStd(label));
    QVERIFY(records[0]["route"] == "local_fast_path");
    QVERIFY(records[0]["finish_reason"] == "fast_path");
    QVERIFY(records[0]["model_id"].is_null() && records[0]["model_protocol"].is_null());
    QVERIFY(records[0]["engine_version"] == "1.5.21");
}

void LocalRouteTest::typedTurns()
{
    selectModel(QStringLiteral("sk-fake"));
    int loads = 0;
    // The loader returns the same partner for any id, with list_clients as its only tool, so a
    // route to follow-ups is outside what the partner may do.
    AgentRouter router(true, [&loads](QString) -> QCoro::Task<std::optional<PartnerConfig>> {
        ++loads;
        co_return PartnerConfig{QStringLiteral("p1"), QStringLiteral("r"), QStringList{QStringLiteral("list_clients")}};
    });

    // Classified with enough confidence: answered by the semantic route.
    llm_routes::routeScriptedChat(
        g_fx->backend(), {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"intent":"search_clients","confidence":0.8,"extract":{"query":"华兴"}})"))});
    // The confidence of 0.8 clears the limit of 0.6, so one scripted answer is enough: the search
    // then runs locally, without a second model call.
    std::optional<LocalAgentReply> reply = runTaskValue(router.route(turnOf(QStringLiteral("华兴"))));
    QCOMPARE(reply->kind, QStringLiteral("semantic_route"));
    QVERIFY2(reply->text.contains(QStringLiteral("华兴机械")), qPrintable(reply->text));

    // Below 0.6 the turn goes to the run layer and its loop.
    llm_routes::routeScriptedChat(
        g_fx->backend(), {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"intent":"search_clients","confidence":0.59,"extract":{"query":"华兴"}})")),
                          llm_routes::ScriptedAnswer::say(QStringLiteral("华兴机械是你的客户。"))});
    // The log may already hold such lines, so the test compares the count before and after the
    // turn instead of expecting a total.
    const int logged = RouterFixture::logCount(QStringLiteral("[LocalAgent] 本地运行输入: intent=INT-"));
    reply = runTaskValue(router.route(turnOf(QStringLiteral("华兴"))), std::chrono::seconds(20));
    QCOMPARE(reply->text, QStringLiteral("华兴机械是你的客户。"));
    QCOMPARE(RouterFixture::logCount(QStringLiteral("[LocalAgent] 本地运行输入: intent=INT-")) - logged, 1);

    // A partner without the routed tool: the route is dropped. A read bound to
    // one client that names none is asked about before any run.
    llm_routes::routeScriptedChat(
        g_fx->backend(), {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"intent":"followup_list","confidence":0.9})"))});
    // The backend goes on counting when a new script is installed, so the number of requests is
    // taken as a difference from this value.
    const int asked = g_fx->backend().countTo(llm_routes::chatPath);
    reply = runTaskValue(router.route(turnOf(QStringLiteral("跟进记录"), QStringLiteral("p1"))), std::chrono::seconds(20));
    QCOMPARE(reply->kind, QStringLiteral("clarify"));
    QVERIFY2(reply->text.startsWith(QStringLiteral("要查看「跟进记录」需要指定客户。")), qPrintable(reply->text));
    QVERIFY(reply->data && json::stringAt(*reply->data, "type") == QStringLiteral("clarify"));
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath) - asked, 1); // the classification only
    // Named, the loop answers.
    llm_routes::routeScriptedChat(
        g_fx->backend(), {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"intent":"followup_list","confidence":0.9})")),
                          llm_routes::ScriptedAnswer::say(QStringLiteral("好的。"))});
    // The client named here is not one of the seeded rows. A name in the text is enough to pass
    // the question about the client, and the loop then gives the reply.
    AgentTurn partnered = turnOf(QStringLiteral("华兴科技的跟进记录"), QStringLiteral("p1"));
    reply = runTaskValue(router.route(std::move(partnered)), std::chrono::seconds(20));
    QCOMPARE(reply->text, QStringLiteral("好的。"));
    QCOMPARE(loads, 2); // once for each partnered turn

    // No model: the keyword fallback answers.
    selectModel(QString());
    // A second router starts without the engine and cached client of the first one, so the missing
    // key takes effect.
    AgentRouter bare(true, {});
    reply = runTaskValue(bare.route(turnOf(QStringLiteral("看看跟进记录"))));
    QCOMPARE(reply->kind, QStringLiteral("fast_path"));
    QVERIFY2(reply->text.contains(QStringLiteral("首次拜访")), qPrintable(reply->text));
}

void LocalRouteTest::quickCommandOutsideTheTen()
{
    // "帮助" has a keyword rule whose tool is no fast path: one retry without
    // the keyword step, which the loop answers (on the gateway: no model is chosen).
    AgentRouter router(true, {});
    std::optional<LocalAgentReply> reply = runTaskValue(router.route(chipTurn(QStringLiteral("帮助"))));
    QVERIFY(reply->text != QStringLiteral("该请求暂不支持本地执行，请换一种问法试试。"));
    // Reaching the gateway at least once shows that the turn really went on to the loop instead of
    // ending in the refusal text.
    QVERIFY(g_fx->backend().countTo(llm_routes::gatewayPath) >= 1);

    // No quick phrase, but a keyword rule on a fast-path tool: the run layer
    // answers, its keyword copied to the query.
    reply = runTaskValue(router.route(chipTurn(QStringLiteral("查一下华兴"))));
    QCOMPARE(reply->kind, QStringLiteral("fast_path"));
    QVERIFY2(reply->text.contains(QStringLiteral("华兴机械")), qPrintable(reply->text));

    // Text made only of spaces counts as empty and gets a hint with its own kind, even when it
    // comes from a chip.
    reply = runTaskValue(router.route(chipTurn(QStringLiteral("  "))));
    QCOMPARE(reply->text, QStringLiteral("请输入你想做的事，例如：生成今日战报、待确认有几条。"));
    QCOMPARE(reply->kind, QStringLiteral("empty"));
}

void LocalRouteTest::keywordAnswerLeavesATrace()
{
    const QString tracePath = QStringLiteral("/api/v1/agent/traces");
    g_fx->backend().route("POST", tracePath, FakeReply::json("{}"));
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
    PreferencesStore::instance().setBool(traceConsentKey(), true);
    AgentRouter router(true, {});
    const std::optional<LocalAgentReply> reply = runTaskValue(router.route(chipTurn(QStringLiteral("查一下华兴"))));
    QCOMPARE(reply->kind, QStringLiteral("fast_path"));

    const auto sent = g_fx->backend().requestsTo(tracePath);
    QCOMPARE(sent.size(), 1);
    const Json body = *json::parse(sent[0].body);
    QVERIFY(body["routingSource"] == "fast_path");
    QVERIFY(body["sessionId"] == "local-agent");
    QVERIFY(body["userInput"] == "查一下华兴");
    QVERIFY(body["planStatus"] == "done");
    // The answer used no loop, yet the trace still carries one step that names the tool, its
    // arguments and the text shown.
    const Json &entry = body["executionTrace"][0];
    QVERIFY(entry["action"] == "fast_path_hit");
    QVERIFY(entry["tool_calls"][0]["name"] == "search_clients");
    // The arguments are logged in a readable form without quotes, not as JSON, and with the
    // keyword as the rule found it.
    QVERIFY(entry["tool_calls"][0]["args"] == "{keyword: 华兴}");
    QVERIFY(entry["observation_summary"] == json::toStd(reply->text));

    // The router of the undo banner uploads nothing.
    AgentRouter untraced(false, {});
    runTaskValue(untraced.route(chipTurn(QStringLiteral("查一下华兴"))));
    QCOMPARE(g_fx->backend().countTo(tracePath), 1);
    // The device id belongs to a shared instance that outlives this test, so it is cleared here to
    // keep tracing off for the next one.
    ApiClient::instance().setDeviceId(std::nullopt);
}

// A page rebuild deleted the router while the loop waited for its model; the
// answer then read the freed engine.
void LocalRouteTest::deletedBoxEndsItsHeldTurn()
{
    selectModel(QStringLiteral("sk-fake"));
    traceEveryRun();
    // Shared between the test and the scripted answer: the test sees through it that a request is
    // waiting and decides when the answer goes out.
    auto hold = std::make_shared<ReplyHold>();
    routeHeldLoop(hold, llm_routes::ScriptedAnswer::say(QStringLiteral("分析完成。")));
    // Created with new because the test itself ends the router's life in the middle of the turn.
    auto *router = new AgentRouter(true, {});
    auto sending = routeIgnoringFailure(router, loopTurnText);
    // The deletion must come after the loop's request has arrived. Deleting earlier would stop the
    // turn during the classification, which is a different case.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 2); // the classification, then the loop's first step

    delete router;
    // The call in flight is cancelled: the turn unwinds while its answer is still held.
    QVERIFY(runTask(std::move(sending)));
    // The answer is let go only after the turn has ended. The pause then gives a late reaction
    // time to show itself as another request, a trace or a saved message.
    hold->release();
    QTest::qWait(100);
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 2);
    QCOMPARE(g_fx->backend().countTo(tracePath), 0);
    QVERIFY(RouterFixture::history(QStringLiteral("default")).empty());
    ApiClient::instance().setDeviceId(std::nullopt);
}

// A space switch while the loop waited for its model: the answer's tool call
// and the next step went out under the other space's login.
void LocalRouteTest::spaceSwitchEndsTheTurn()
{
    selectModel(QStringLiteral("sk-fake"));
    traceEveryRun();
    auto hold = std::make_shared<ReplyHold>();
    // The step has no text, only a tool call, so a turn that went on would run the search and ask
    // the model a third time.
    llm_routes::ScriptedAnswer step = llm_routes::ScriptedAnswer::say(QString());
    Json call = Json::object();
    call["name"] = "search_clients";
    call["arguments"] = Json{{"query", "华兴"}};
    step.toolCalls.push_back(std::move(call));
    routeHeldLoop(hold, step);
    AgentRouter router(true, {});
    auto routing = router.route(turnOf(loopTurnText));
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));

    // The switch comes before the release, so the model's answer arrives when the other space is
    // already the current one.
    RouterFixture::switchTenant(QStringLiteral("t2"));
    hold->release();
    const std::optional<LocalAgentReply> reply = runTaskValue(std::move(routing), std::chrono::seconds(20));
    // The classification and the held step make 2. A third request would carry the tool's result
    // to the model under the other space.
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 2);
    QVERIFY(reply);
    // The caller still gets a reply, unlike after a deletion: it says that the local agent is
    // unavailable.
    QCOMPARE(reply->kind, QStringLiteral("local_unavailable"));
    QCOMPARE(g_fx->backend().countTo(tracePath), 0);
    QVERIFY(RouterFixture::history(QStringLiteral("default")).empty());
    ApiClient::instance().setDeviceId(std::nullopt);
}

void LocalRouteTest::stopEndsTheToolBatch_data()
{
    QTest::addColumn<bool>("deleteRouter"); // else: the space is switched
    QTest::newRow("router deleted during the first tool") << true;
    QTest::newRow("space switched during the first tool") << false;
}

// A stop during a step's first tool still ran the rest of its batch, on a
// freed router or in the other space.
void LocalRouteTest::stopEndsTheToolBatch()
{
    QFETCH(bool, deleteRouter);
    selectModel(QStringLiteral("sk-fake"));
    traceEveryRun();
    llm_routes::ScriptedAnswer step = llm_routes::ScriptedAnswer::say(QString());
    // Both calls belong to one step. The first is interrupted, and the second must then never
    // start.
    step.toolCalls.push_back(Json{{"name", "search_clients"}, {"arguments", Json{{"query", "华兴"}}}});
    step.toolCalls.push_back(Json{{"name", "get_sales_stats"}, {"arguments", Json{{"period", "month"}}}});
    llm_routes::routeScriptedChat(g_fx->backend(), {llm_routes::ScriptedAnswer::say(complexIntent), step,
                                                    llm_routes::ScriptedAnswer::say(QStringLiteral("分析完成。"))});
    auto tools = std::make_unique<BatchStopTools>();
    // The executor takes over the hooks, so this plain pointer stays valid only until they are
    // replaced at the end of the test.
    BatchStopTools *seen = tools.get();
    LocalToolExecutor::instance().setHooks(std::move(tools));
    // The guarded pointer turns null when the router is deleted. The final delete is therefore
    // harmless in the row that deleted it already, and frees the router in the other row.
    QPointer<AgentRouter> router = new AgentRouter(true, {});
    seen->onFirst = [deleteRouter, router] {
        if (deleteRouter)
            delete router.data();
        else
            RouterFixture::switchTenant(QStringLiteral("t2"));
    };
    auto sending = routeIgnoringFailure(router, loopTurnText);
    QVERIFY(runTask(std::move(sending), std::chrono::seconds(20)));
    // Leaves time for a second tool or a further step to appear before the counts are checked.
    QTest::qWait(100);

    // Only the first tool may have started; the sales stats from the same batch must be absent.
    QCOMPARE(seen->calls, QStringList{QStringLiteral("search_clients")});
    QCOMPARE(g_fx->backend().countTo(llm_routes::chatPath), 2); // the classification, then the one step
    QCOMPARE(g_fx->backend().countTo(tracePath), 0);
    QVERIFY(RouterFixture::history(QStringLiteral("default")).empty());
    delete router.data();
    LocalToolExecutor::instance().setHooks(nullptr);
    ApiClient::instance().setDeviceId(std::nullopt);
}

// The first turn after a model change classified with the previous model:
// from Auto to an own model, the platform's credit paid for it.
void LocalRouteTest::modelChangeReachesTheClassification()
{
    // Uses the real reader of the stored selection instead of a fixed model, so changing the
    // selection later in the test reaches the router the way it does in use.
    installSelectedLocalModelReader(&local_models::selectedLocalModel);
    AgentRouter router(true, {});
    // Auto: the gateway classifies and the semantic route answers.
    llm_routes::routeGatewayStream(
        g_fx->backend(),
        {llm_routes::contentEvent(QStringLiteral(R"({"intent":"search_clients","confidence":0.9,"extract":{"query":"华兴"}})")),
         llm_routes::doneEvent()});
    QCOMPARE(runTaskValue(router.route(turnOf(QStringLiteral("找一下华兴")))).value().kind, QStringLiteral("semantic_route"));
    // Taken as the baseline: after the change of model this number must not grow.
    const int onGateway = g_fx->backend().countTo(llm_routes::gatewayPath);
    QCOMPARE(onGateway, 1);

    const QString base = g_fx->backend().baseUrl() + QStringLiteral("/v1");
    // The model is stored under the same name that the next call selects, so it has to be saved
    // first.
    runTask(local_models::save(QStringLiteral("own"), LocalModelConfig{base, QStringLiteral("sk-own"), QStringLiteral("own-model"),
                                                                       QStringLiteral("openai"), false}));
    runTask(local_models::setSelectedLocalModel(QStringLiteral("own")));
    llm_routes::routeScriptedChat(g_fx->backend(), {llm_routes::ScriptedAnswer::say(complexIntent),
                                                    llm_routes::ScriptedAnswer::say(QStringLiteral("【任务计划】先看漏斗")),
                                                    llm_routes::ScriptedAnswer::say(QStringLiteral("分析完成。"))});
    AgentTurn turn = turnOf(loopTurnText);
    // The callback does nothing, but its presence makes the router ask for a plan preview, and the
    // test needs that request to see which model it goes to.
    turn.onThinking = [](const QString &) {};
    QVERIFY(runTaskValue(router.route(std::move(turn)), std::chrono::seconds(20)));
    // The preview is not tied to the end of the turn, so its request may still be on the way when
    // the reply is there.
    QVERIFY(waitUntil([] {
        const QList<Json> bodies = chatBodies();
        return std::any_of(bodies.begin(), bodies.end(), isPreviewRequest);
    }));

    // The classification, the plan preview and the loop all went to the own model.
    QCOMPARE(g_fx->backend().countTo(llm_routes::gatewayPath), onGateway);
    const QList<Json> bodies = chatBodies();
    // At least three requests are expected: the classification, recognised by its 60 tokens, the
    // preview and one step of the loop.
    QVERIFY(bodies.size() >= 3);
    QVERIFY(bodies.first()["max_tokens"] == 60);
    for (const Json &body : bodies)
        QVERIFY(body["model"] == "own-model");
    // The selection is stored outside the router, so it is set back to none for the tests that
    // follow.
    runTask(local_models::setSelectedLocalModel(std::nullopt));
}

void LocalRouteTest::planPreviewOnlyWithListener_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("no thinking callback: no preview request") << false;
    QTest::newRow("thinking callback: the preview shown") << true;
}

// Every long typed turn sent a plan-preview request whose answer was thrown
// away when the caller showed no thinking.
void LocalRouteTest::planPreviewOnlyWithListener()
{
    QFETCH(bool, listening);
    selectModel(QStringLiteral("sk-fake"));
    llm_routes::routeScriptedChat(g_fx->backend(), {llm_routes::ScriptedAnswer::say(complexIntent),
                                                    llm_routes::ScriptedAnswer::say(QStringLiteral("【任务计划】先看漏斗"))});
    AgentRouter router(true, {});
    QStringList thinking;
    AgentTurn turn = turnOf(loopTurnText);
    // The two rows differ only in this callback; the text, the model and the scripted answers are
    // the same.
    if (listening)
        turn.onThinking = [&thinking](const QString &text) { thinking.append(text); };
    QVERIFY(runTaskValue(router.route(std::move(turn)), std::chrono::seconds(20)));
    // With a listener the test can wait for the preview text itself. Without one there is nothing
    // to wait for, so a fixed pause has to do.
    if (listening)
        QVERIFY(waitUntil([&] { return thinking.contains(QStringLiteral("【任务计划】先看漏斗")); }));
    else
        QTest::qWait(100); // a preview started with the turn would have been sent by now
    const QList<Json> bodies = chatBodies();
    // With a listener exactly one preview is allowed, so a repeated request fails the test just as
    // an unwanted one does.
    QCOMPARE(std::count_if(bodies.begin(), bodies.end(), isPreviewRequest), listening ? 1 : 0);
}

} // namespace corvana::test

#include "moc_fast_path_test.cpp"
