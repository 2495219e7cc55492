/*
 * Checks how the agent's ReAct loop treats proposed writes and clarifying questions by playing
 * scripted model answers and inspecting the result, its cards, trace and notes. A refused call
 * puts a __system__ note into working memory and the model is asked again; an accepted one pauses
 * the run with a card. init seeds three clients and hooks a memory stub into the shared executor,
 * inputsFor assembles a run and runLoop plays it. Later tests call the helpers directly: id
 * cleaning, before-write snapshots, deal notices and client lookup.
 */
#include "tests/agent/writes/write_proposals_test.h"

#include "app/agent/engine/loop/react_loop.h"
#include "app/agent/engine/proposals/write_proposals.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/agent/engine/fake_model.h"
#include "tests/agent/engine/loop_script.h"
#include "tests/agent/engine/router_fixture.h"
#include "tests/support/fake_llm_routes.h"

#include <QTest>

using namespace Qt::StringLiterals;
using corvana::test::llm_routes::ScriptedAnswer;

namespace corvana::test {

namespace {

std::unique_ptr<RouterFixture> g_fx;
// Cleared only in init, so events of a second run in the same test add to those of the first.
// Count them before starting another run.
QList<std::pair<QString, Json>> g_events;

const QString noCard = u"请勿向用户展示确认卡片，也不要声称已保存。"_s;

// Saves a memory only when the executor is asked to run save_memory.
class MemoryStub : public LocalToolHooks
{
public:
    // Handles save_memory alone and answers nullopt for other names, which keeps them out of
    // saved. The name and arguments come by value because a coroutine holds its parameters in its
    // frame, where a reference could outlive its source.
    QCoro::Task<std::optional<QString>> runWriteTool(LocalToolExecutor &, std::shared_ptr<LocalDatabase>, QString name,
                                                     Json args) override
    {
        if (name != u"save_memory")
            co_return std::nullopt;
        saved.push_back(args);
        co_return QStringLiteral(R"({"status": "success"})");
    }

    std::vector<Json> saved;
};

// Borrowed: the executor owns the stub once init has passed it to setHooks. It would dangle after
// the hooks are replaced, so cleanup sets it back to null.
MemoryStub *g_memories = nullptr;

QCoro::Task<> recordEvent(QString name, Json data)
{
    g_events.append({name, data});
    co_return;
}

// A main run's inputs: every defined tool, the real handler over the executor.
ReactLoopInputs inputsFor(const QString &goal, std::optional<PartnerConfig> partner = std::nullopt)
{
    const std::shared_ptr<LlmClient> client = fakeModelClient(g_fx->backend());
    ReactLoopInputs in;
    in.userInput = goal;
    in.memory = WorkingMemory::create(goal);
    in.sink = &recordEvent;
    in.modelCaller = buildModelCaller({}, client);
    in.criticCaller = buildModelCaller({}, client, ModelCallerUse::critic);
    in.modelCallTimeoutSeconds = 5;
    in.tools = loadToolDefinitions();
    for (const Json &definition : in.tools)
        in.knownToolNames.insert(toolDefinitionName(definition));
    in.systemPrompt = QStringLiteral("你是测试助手。");
    // The partner goes both into the binding and into the guard around the tool handler, and the
    // two have to agree. Without a partner both hold nullopt.
    in.binding = ExecutorBinding{&LocalToolExecutor::instance(), partner};
    in.toolHandler = PartnerToolGuard{partner, engineToolHandlerFor(&LocalToolExecutor::instance())};
    return in;
}

ReactRunResult runLoop(ReactLoopInputs in, const QList<ScriptedAnswer> &script)
{
    // Routed before the run starts, because the first model call happens inside it. A script ends
    // early where the run is expected to pause.
    llm_routes::routeScriptedChat(g_fx->backend(), script);
    return runTaskValue(ReactLoop::run(std::move(in)), std::chrono::seconds(30));
}

const QString proposalGoal = u"给华兴机械记一条跟进"_s;

} // namespace

void WriteProposalsTest::init()
{
    g_fx = std::make_unique<RouterFixture>();
    RouterFixture::markReady();
    ClientSeed huaxing{u"c1"_s, u"华兴机械"_s, u"制造业"_s};
    // The stage stands both on the client and on its deal p1, and the two must match: the snapshot
    // and deal notice rows expect negotiating as the old stage.
    huaxing.stage = u"negotiating"_s;
    huaxing.projectId = u"p1"_s;
    addClient(*g_fx, huaxing);
    addDeal(*g_fx, u"p1"_s, u"c1"_s, u"默认商机"_s, u"negotiating"_s);
    // c2 and c3 share the prefix 北辰物流, which makes that text ambiguous in the lookup rows. c2 has
    // no industry and neither client is given a deal, which other rows depend on.
    addClient(*g_fx, ClientSeed{u"c2"_s, u"北辰物流华东"_s, std::nullopt});
    addClient(*g_fx, ClientSeed{u"c3"_s, u"北辰物流华南"_s, u"物流"_s});
    auto stub = std::make_unique<MemoryStub>();
    g_memories = stub.get();
    LocalToolExecutor::instance().setHooks(std::move(stub));
    g_events.clear();
}

void WriteProposalsTest::cleanup()
{
    // The executor outlives the test, so the hooks have to come out here. This gives up the stub,
    // and the pointer to it is cleared right after.
    LocalToolExecutor::instance().setHooks(nullptr);
    g_memories = nullptr;
    g_fx.reset();
}

void WriteProposalsTest::refusedWriteTools_data()
{
    // The note lists the proposable tools in alphabetical order, so a tool that becomes proposable
    // has to be added at its place here.
    const QString twelve = u"archive_pending, complete_action, create_action, create_calendar_event, reschedule_action, "
                           "save_client, save_contract, save_followup, save_memory, save_war_report, update_client, "
                           "update_sales_stage。"_s;
    QTest::addColumn<Json>("writeTool");
    QTest::addColumn<QString>("note");
    QTest::newRow("contact tool gets the hint")
        << Json("save_contact")
        << u"不支持的写操作工具「save_contact」。propose_write 仅允许: "_s + twelve
               + u"当前不支持通过 Agent 直接创建联系人。请先 search_clients / get_client_summary 定位客户，然后引导用户到客户详情页的"
                 "「联系人」标签手动添加，可用 navigate_to 打开对应客户详情。"_s + noCard;
    QTest::newRow("absent tool") << Json() << u"不支持的写操作工具「(空)」。propose_write 仅允许: "_s + twelve + noCard;
    QTest::newRow("artifact rendering has no executor")
        << Json("render_sales_artifact")
        << u"不支持的写操作工具「render_sales_artifact」。propose_write 仅允许: "_s + twelve + noCard;
}

void WriteProposalsTest::refusedWriteTools()
{
    QFETCH(Json, writeTool);
    QFETCH(QString, note);
    Json args{{"preview", "记录联系人"}, {"write_args", {{"name", "张三"}}}};
    // The null row leaves the key out of the call altogether, and the note then shows (空) as the
    // name.
    if (!writeTool.is_null())
        args["write_tool"] = writeTool;
    // The second answer is there because a refusal does not end the run: the model is asked again
    // and finishes with plain text, hence done and no card.
    const ReactRunResult result =
        runLoop(inputsFor(proposalGoal), {calling(u"propose_write"_s, args), ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(result.status, u"done"_s);
    QVERIFY(result.cards.empty());
    QCOMPARE(notesOf(result.workingMemory, u"__system__"_s), QStringList{note});
    QVERIFY(actionsOf(result.trace).contains(u"propose_write_blocked_unsupported_tool"_s));
    QVERIFY(eventsNamed(g_events, u"loop_paused"_s).isEmpty());
}

void WriteProposalsTest::proposalPausesWithCard()
{
    // An MCP tool is a write too; the name in write_args becomes the client's id.
    const Json args{{"preview", "在外部 CRM 建线索"},
                    {"write_tool", "mcp_crm_create_lead"},
                    {"write_args", {{"client_id", "华兴机械"}, {"title", "新线索"}}},
                    {"note", "carried"}};
    ReactLoopInputs in = inputsFor(proposalGoal);
    in.memory.id = u"wm-1"_s;
    // One answer with two calls. The proposal pauses the run at once, so one iteration is enough
    // and the script holds no second answer.
    const ReactRunResult result =
        runLoop(std::move(in), {calling({{u"propose_write"_s, args}, {u"search_clients"_s, Json{{"query", "华兴"}}}})});
    QCOMPARE(result.status, u"awaiting_confirm"_s);
    QCOMPARE(result.text, QString());
    QCOMPARE(result.iterations, 1);
    // The lookup turned 华兴机械 into c1. Card, data and event carry this cleaned form, while
    // pausedAction keeps the name as the model sent it.
    const Json cleaned{{"client_id", "c1"}, {"title", "新线索"}};
    const Json card{{"type", "plan_confirm"}, {"plan_id", "wm-1"},   {"preview", "在外部 CRM 建线索"},
                    {"tool", "mcp_crm_create_lead"}, {"args", cleaned}, {"step_index", 1},
                    {"step_total", 1},  {"step_title", "mcp_crm_create_lead"}};
    QCOMPARE(result.cards.size(), std::size_t(1));
    QCOMPARE(json::dump(result.cards[0]), json::dump(card));
    // This is what the confirm step needs to run the write. The extra note key of the call is not
    // part of it.
    QVERIFY(result.data == (Json{{"write_tool", "mcp_crm_create_lead"}, {"write_args", cleaned},
                                 {"preview", "在外部 CRM 建线索"}, {"working_memory_id", "wm-1"}}));
    // The proposal as the model sent it, for the resume.
    QVERIFY(result.workingMemory.pausedAction == args);
    // The search of the same step never ran.
    for (const WorkingMemoryStep &step : result.workingMemory.steps)
        QVERIFY(step.tool != u"search_clients");
    const QList<Json> proposed = eventsNamed(g_events, u"propose_write"_s);
    QCOMPARE(proposed.size(), 1);
    QVERIFY(proposed[0]["args"] == cleaned);
    QVERIFY(proposed[0]["working_memory_id"] == "wm-1");
    const QList<Json> paused = eventsNamed(g_events, u"loop_paused"_s);
    QVERIFY(paused.size() == 1 && paused[0] == (Json{{"reason", "confirm"}}));
    QCOMPARE(actionsOf(result.trace).last(), u"propose_write"_s);

    // A contract moves its deal to won: the card says so. A run without an id gets a UUID.
    const ReactRunResult contract = runLoop(
        inputsFor(proposalGoal),
        {calling(u"propose_write"_s, Json{{"preview", "为华兴机械创建合同草稿"},
                                          {"write_tool", "save_contract"},
                                          {"write_args", {{"client_name", "华兴机械"}, {"amount", 50000}}}})});
    QCOMPARE(contract.status, u"awaiting_confirm"_s);
    // The second line is the deal notice. It names deal p1 of c1, found through client_name
    // because no client_id was given.
    QCOMPARE(json::textOf(contract.cards[0]["preview"]), u"为华兴机械创建合同草稿\n商机「默认商机」将变为「已成交」"_s);
    QVERIFY(contract.data->at("preview") == contract.cards[0]["preview"]);
    const QString planId = json::textOf(contract.cards[0]["plan_id"]);
    // UUID text has 36 characters, and index 14, after 8 + 1 + 4 + 1, holds the version: 4 for a
    // random one.
    QVERIFY(planId.size() == 36 && planId[14] == u'4');
    QCOMPARE(contract.workingMemory.id, std::optional<QString>(planId));
}

void WriteProposalsTest::partnerToolRule_data()
{
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<bool>("card");
    // The rule looks at the tool to be written, update_client, and not at propose_write, which is
    // in neither list.
    QTest::newRow("not in the partner's tools") << QStringList{u"search_clients"_s} << false;
    QTest::newRow("listed") << QStringList{u"search_clients"_s, u"update_client"_s} << true;
}

void WriteProposalsTest::partnerToolRule()
{
    QFETCH(QStringList, tools);
    QFETCH(bool, card);
    const PartnerConfig partner{u"p1"_s, QString(), tools};
    const Json args{{"preview", "把华兴机械的行业改成汽车"},
                    {"write_tool", "update_client"},
                    {"write_args", {{"client_id", "c1"}, {"industry", "汽车"}}}};
    const ReactRunResult result =
        runLoop(inputsFor(proposalGoal, partner), {calling(u"propose_write"_s, args), ScriptedAnswer::say(u"好的。"_s)});
    QCOMPARE(result.status, card ? u"awaiting_confirm"_s : u"done"_s);
    QCOMPARE(result.cards.size(), std::size_t(card ? 1 : 0));
    if (!card) {
        QCOMPARE(notesOf(result.workingMemory, u"__system__"_s),
                 QStringList{u"当前搭档没有使用工具「update_client」的权限（它不在这个搭档的工具集里）。不要重试调用这个工具，"
                             "也不要改用别名或让子任务代为调用；请只用你可用的工具继续完成任务，或直接告知用户：这个操作不在当前"
                             "搭档的能力范围内。"_s
                             + noCard});
        QVERIFY(actionsOf(result.trace).contains(u"propose_write_blocked_partner_tool"_s));
    }
}

void WriteProposalsTest::memoryOnlyAfterConfirmation()
{
    const Json memory{{"content", "客户偏好下午沟通"}, {"category", "preference"}};
    ReactLoopInputs in = inputsFor(u"记住华兴机械偏好下午沟通"_s);
    // Makes the name known to this run, as the direct call has to get as far as the write guard.
    in.knownToolNames << u"save_memory"_s;
    const ReactRunResult direct =
        runLoop(std::move(in), {calling(u"save_memory"_s, memory), ScriptedAnswer::say(u"还需要你确认。"_s)});
    QVERIFY(g_memories->saved.empty());
    const WorkingMemoryStep &guarded = direct.workingMemory.steps.at(0);
    QCOMPARE(guarded.tool, u"save_memory"_s);
    QVERIFY(json::parse(json::textOf(guarded.result)).value_or(Json())["status"] == "write_guard");

    const ReactRunResult proposed = runLoop(
        inputsFor(u"记住华兴机械偏好下午沟通"_s),
        {calling(u"propose_write"_s, Json{{"preview", "记住：客户偏好下午沟通"}, {"write_tool", "save_memory"}, {"write_args", memory}})});
    QCOMPARE(proposed.status, u"awaiting_confirm"_s);
    // A card alone saves nothing. The stub is filled only by the execute call below, once and with
    // the proposed arguments unchanged.
    QVERIFY(g_memories->saved.empty());
    // The confirm step runs the pending write through the executor.
    const Json pending = *proposed.data;
    (void)runTaskValue(LocalToolExecutor::instance().execute(json::textOf(pending["write_tool"]), pending["write_args"]));
    QCOMPARE(g_memories->saved.size(), std::size_t(1));
    QVERIFY(g_memories->saved[0] == memory);
}

void WriteProposalsTest::clarifyWithoutQuestion()
{
    // Neither call has a usable question: the first is blank, the second has no message. Only the
    // first is sent back with a note; the second pauses the run with a stock question, so the
    // model gets one correction and not an endless series.
    const ReactRunResult result = runLoop(inputsFor(proposalGoal), {calling(u"clarify"_s, Json{{"message", "  "}}),
                                                                     calling(u"clarify"_s, Json{{"options", {"A", "B"}}})});
    QCOMPARE(notesOf(result.workingMemory, u"__system__"_s),
             QStringList{u"你发起了 clarify 但没有写 message。clarify 必须附带具体问题：在 message 字段写明要向用户确认什么（缺少的关键信息、"
                         "可选方案），并可提供 options 选项；若任务其实可以直接执行，请改用 tool_call 或 final_answer。"_s});
    QCOMPARE(result.status, u"clarifying"_s);
    const QString fallback =
        u"这个问题我需要先和你确认一下再继续。请补充你的具体要求或期望（例如目标、范围、格式偏好），我会立即开始。"_s;
    QCOMPARE(result.text, fallback);
    QVERIFY(result.cards == Json::array({Json{{"type", "clarify"}, {"message", json::toStd(fallback)}, {"options", {"A", "B"}}}}));
    QCOMPARE(actionsOf(result.trace).mid(actionsOf(result.trace).size() - 2),
             (QStringList{u"clarify_blocked_empty_message"_s, u"clarify"_s}));
    const QList<Json> paused = eventsNamed(g_events, u"loop_paused"_s);
    QVERIFY(paused.size() == 1 && paused[0] == (Json{{"reason", "clarify"}}));
}

void WriteProposalsTest::prematureNotFound()
{
    // The same question is sent twice. It is refused while no client lookup has been made and let
    // through once search_clients has run, so what changes the outcome is the lookup and not the
    // wording.
    const Json question{{"message", "系统中没有华兴机械的记录，要新建吗？"}};
    const ReactRunResult result =
        runLoop(inputsFor(proposalGoal), {calling(u"clarify"_s, question), calling(u"search_clients"_s, Json{{"query", "华兴"}}),
                                          calling(u"clarify"_s, question)});
    QCOMPARE(notesOf(result.workingMemory, u"__system__"_s),
             QStringList{u"禁止在未调用 search_clients 或 get_client_summary 的情况下声称「系统中未找到客户」。请先调用 search_clients "
                         "查询 CRM，再根据真实结果决定记跟进、新建客户或 clarify。"_s});
    QVERIFY(actionsOf(result.trace).contains(u"clarify_blocked_premature_crm"_s));
    // After a lookup that found the client, the question stands.
    QCOMPARE(result.status, u"clarifying"_s);
    QCOMPARE(result.iterations, 3);
    QVERIFY(result.cards[0]["options"] == Json::array());
}

void WriteProposalsTest::advisoryFirst()
{
    // A visit ahead: the new client waits until the model gave its advice.
    ReactLoopInputs in = inputsFor(u"明天去拜访星河科技，帮我建个客户"_s);
    // The intent and a goal that mentions a coming visit set up the case in which save_client has
    // to wait for advice.
    in.memory.metadata["intent_id"] = "INT-WRITE-FLOW";
    const Json args{{"preview", "新建客户星河科技"}, {"write_tool", "save_client"}, {"write_args", {{"name", "星河科技"}}}};
    const ReactRunResult result =
        runLoop(std::move(in), {calling(u"propose_write"_s, args), ScriptedAnswer::say(u"1. 准备演示环境；2. 准备报价。"_s)});
    QVERIFY(result.cards.empty());
    QCOMPARE(notesOf(result.workingMemory, u"__system__"_s).size(), 1);
    QVERIFY(notesOf(result.workingMemory, u"__system__"_s)[0].startsWith(u"禁止在未输出准备建议前 propose_write(save_client)。"_s));
    QVERIFY(actionsOf(result.trace).contains(u"propose_write_blocked_need_advisory"_s));

    // Once the advice was given the proposal passes; advice in its preview is kept for the resumed run.
    ReactLoopInputs advised = inputsFor(u"明天去拜访星河科技，帮我建个客户"_s);
    advised.memory.metadata["intent_id"] = "INT-WRITE-FLOW";
    // This flag stands for advice given earlier in the run; a save_client proposal like the one
    // refused above now gets its card.
    advised.memory.metadata["advisory_emitted"] = true;
    const QString advice = u"拜访准备建议：1. 确认对方的决策人和预算；2. 准备行业案例和报价区间；3. 约好演示环境并提前测试网络。"_s;
    Json withAdvice = args;
    withAdvice["preview"] = json::toStd(advice);
    const ReactRunResult card = runLoop(std::move(advised), {calling(u"propose_write"_s, withAdvice)});
    QCOMPARE(card.status, u"awaiting_confirm"_s);
    QVERIFY(card.workingMemory.metadata["advisory_text"] == json::toStd(advice));
    // Step 1 of 2, although a single write was proposed; the MCP card above counts 1 of 1.
    QVERIFY(card.cards[0]["step_index"] == 1 && card.cards[0]["step_total"] == 2 && card.cards[0]["step_title"] == "新建客户");
}

void WriteProposalsTest::normalizedIds_data()
{
    QTest::addColumn<Json>("args");
    QTest::addColumn<bool>("withResolver");
    QTest::addColumn<Json>("expected");
    const Json upper = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    QTest::newRow("one client of that name") << Json{{"client_id", "华兴机械"}} << true << Json{{"client_id", "c1"}};
    // 北辰物流 is part of both c2 and c3. With no single match the id is dropped, not guessed, and the
    // other arguments stay.
    QTest::newRow("two clients contain it") << Json{{"client_id", "北辰物流"}, {"content", "x"}} << true
                                            << Json{{"content", "x"}};
    // Text shaped like a UUID is taken as an id without regard to case, even though no such client
    // was seeded.
    QTest::newRow("an id stays, upper case too") << Json{{"client_id", upper}, {"contact_id", upper}} << true
                                                 << Json{{"client_id", upper}, {"contact_id", upper}};
    // Names are looked up for clients only. Text in contact_id or pending_id that is no id is
    // removed.
    QTest::newRow("names of a contact and a pending item go")
        << Json{{"contact_id", "张三"}, {"pending_id", "截图1"}} << true << Json::object();
    // Only non-blank text counts as a name to resolve or drop; the rest passes through as it came.
    QTest::newRow("blank and non-text values stay")
        << Json{{"client_id", " "}, {"contact_id", 42}, {"pending_id", nullptr}} << true
        << Json{{"client_id", " "}, {"contact_id", 42}, {"pending_id", nullptr}};
    QTest::newRow("a sub-task run resolves no name") << Json{{"client_id", "华兴机械"}} << false << Json::object();
}

void WriteProposalsTest::normalizedIds()
{
    QFETCH(Json, args);
    QFETCH(bool, withResolver);
    QFETCH(Json, expected);
    // An empty handler leaves nothing to look names up with, so a client name is dropped even
    // where exactly one client matches.
    const EngineToolHandler handler = withResolver ? engineToolHandlerFor(&LocalToolExecutor::instance()) : EngineToolHandler{};
    QCOMPARE(json::dump(runTaskValue(normalizeWriteIds(handler, args))), json::dump(expected));
}

void WriteProposalsTest::snapshots_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<Json>("args");
    QTest::addColumn<Json>("expected");
    // c2 has no industry, so the old value reads （空）. The empty city is no proposed change and
    // gets no entry.
    QTest::newRow("a field the client lacks")
        << u"update_client"_s << Json{{"client_id", "c2"}, {"industry", "制造"}, {"city", ""}}
        << Json{{"client_name", "北辰物流华东"}, {"industry", {{"label", "行业"}, {"old", "（空）"}}}};
    QTest::newRow("by name, fields in order")
        << u"update_client"_s << Json{{"client_name", "华兴机械"}, {"level", "A"}, {"name", "华兴重工"}, {"industry", "汽车"}}
        << Json{{"client_name", "华兴机械"},
                {"name", {{"label", "客户名称"}, {"old", "华兴机械"}}},
                {"industry", {{"label", "行业"}, {"old", "制造业"}}},
                {"level", {{"label", "客户等级"}, {"old", "（空）"}}}};
    QTest::newRow("stage key shows the old key")
        << u"update_sales_stage"_s << Json{{"client_id", "c1"}, {"new_stage", "won"}}
        << Json{{"client_name", "华兴机械"}, {"new_stage", {{"label", "销售阶段"}, {"old", "negotiating"}, {"old_raw", "negotiating"}}}};
    // The old value follows the form of the proposed stage: a label shows 谈判中, a key shows
    // negotiating. old_raw is the key in both cases.
    QTest::newRow("stage label shows the old label, under the key the write carries")
        << u"update_sales_stage"_s << Json{{"client_id", "c1"}, {"stage", "已成交"}}
        << Json{{"client_name", "华兴机械"}, {"stage", {{"label", "销售阶段"}, {"old", "谈判中"}, {"old_raw", "negotiating"}}}};
    QTest::newRow("a stage key under \"stage\" is keyed \"stage\"")
        << u"update_sales_stage"_s << Json{{"client_id", "c1"}, {"stage", "won"}}
        << Json{{"client_name", "华兴机械"}, {"stage", {{"label", "销售阶段"}, {"old", "negotiating"}, {"old_raw", "negotiating"}}}};
    // An id that matches no client falls back to client_name, here c3. It has no stage, so the
    // first one, initial or 初接触, counts as old.
    QTest::newRow("no stage yet is the first one")
        << u"update_sales_stage"_s << Json{{"client_id", "nope"}, {"client_name", "北辰物流华南"}, {"new_stage", "方案报价"}}
        << Json{{"client_name", "北辰物流华南"}, {"new_stage", {{"label", "销售阶段"}, {"old", "初接触"}, {"old_raw", "initial"}}}};
    QTest::newRow("unknown client") << u"update_client"_s << Json{{"client_name", "北辰物流"}, {"city", "上海"}}
                                    << Json::object();
    QTest::newRow("other tools compare nothing") << u"save_followup"_s << Json{{"client_id", "c1"}} << Json::object();
}

void WriteProposalsTest::snapshots()
{
    QFETCH(QString, tool);
    QFETCH(Json, args);
    QFETCH(Json, expected);
    QCOMPARE(json::dump(runTaskValue(LocalToolExecutor::instance().snapshotBeforeWrite(tool, args))), json::dump(expected));
}

void WriteProposalsTest::dealMoveLines_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<Json>("args");
    QTest::addColumn<QString>("line");
    QTest::newRow("contract wins the deal") << u"save_contract"_s << Json{{"client_id", "c1"}}
                                            << u"商机「默认商机」将变为「已成交」"_s;
    QTest::newRow("follow-up stage by label") << u"save_followup"_s << Json{{"client_id", "c1"}, {"stage", "方案报价"}}
                                              << u"商机「默认商机」将变为「方案报价」"_s;
    QTest::newRow("follow-up at the deal's stage") << u"save_followup"_s
                                                   << Json{{"client_name", "华兴机械"}, {"stage", "negotiating"}} << QString();
    QTest::newRow("stage the write refuses") << u"save_followup"_s << Json{{"client_id", "c1"}, {"stage", "签约"}} << QString();
    QTest::newRow("follow-up without stage") << u"save_followup"_s << Json{{"client_id", "c1"}} << QString();
    // A follow-up with a stage gives a client without a deal the default one, so a move is
    // announced; a contract for the same client, in the next row, announces none.
    QTest::newRow("client without deal gets one") << u"save_followup"_s << Json{{"company_name", "北辰物流华东"}, {"stage", "won"}}
                                                  << u"商机「默认商机」将变为「已成交」"_s;
    QTest::newRow("contract without deal moves none") << u"save_contract"_s << Json{{"company", "北辰物流华东"}} << QString();
    QTest::newRow("other writes") << u"update_client"_s << Json{{"client_id", "c1"}, {"stage", "won"}} << QString();
}

void WriteProposalsTest::dealMoveLines()
{
    QFETCH(QString, tool);
    QFETCH(Json, args);
    QFETCH(QString, line);
    const std::optional<QString> notice = runTaskValue(dealMoveNotice(LocalToolExecutor::instance(), tool, args));
    QCOMPARE(notice.value_or(QString()), line);
}

void WriteProposalsTest::resolveClientId_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    // The blanks are trimmed first. 澜海 also occurs in 澜海贸易, but an exact match, a1, is preferred
    // to a name that merely contains it.
    QTest::newRow("exact before contains") << u" 澜海 "_s << u"a1"_s;
    QTest::newRow("contains one") << u"海贸"_s << u"a2"_s;
    QTest::newRow("contained in the text") << u"星河科技有限公司"_s << u"s1"_s;
    QTest::newRow("two contain it") << u"北辰物流"_s << QString();
    QTest::newRow("two of the same name") << u"重名公司"_s << QString();
    // As a LIKE wildcard the percent sign would also let 50x折扣 match, and two hits give no id.
    // Taken literally, only m1 contains 50%.
    QTest::newRow("percent is a character") << u"50%"_s << u"m1"_s;
    QTest::newRow("underscore is a character") << u"A_B商贸"_s << u"u1"_s;
    QTest::newRow("case as given") << u"acme"_s << QString();
    // Trimmed to nothing, the text would be contained in each name, so a blank has to give no id
    // without matching.
    QTest::newRow("blank") << u"  "_s << QString();
    QTest::newRow("nothing overlaps") << u"不存在的公司"_s << QString();
}

void WriteProposalsTest::resolveClientId()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    const std::pair<const char *, const char *> clients[] = {
        {"a1", "澜海"},     {"a2", "澜海贸易"}, {"s1", "星河"},     {"d1", "重名公司"}, {"d2", "重名公司"},
        {"m1", "50%折扣"}, {"m2", "50x折扣"},  {"u1", "A_B"},      {"u2", "AxB"},      {"k1", "Acme"},
    };
    // Added to the three clients of init, which count in the lookup too: the 北辰物流 row depends on
    // c2 and c3.
    for (const auto &[clientId, clientName] : clients)
        addClient(*g_fx, ClientSeed{QString::fromUtf8(clientId), QString::fromUtf8(clientName)});
    QCOMPARE(runTaskValue(LocalToolExecutor::instance().resolveClientId(name)).value_or(QString()), id);
}

} // namespace corvana::test

#include "moc_write_proposals_test.cpp"
