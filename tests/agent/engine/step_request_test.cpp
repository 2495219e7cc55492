/*
 * Checks how a step request is assembled from an intent profile, the working memory and the step's
 * inputs, and what a model caller then sends and returns. The request tests build messages and
 * options in memory and compare them as JSON or plain values. The call tests first script a route
 * on the shared fake backend, then run the coroutine to its end, then look at the outcome and at
 * what the backend received. Slots whose name ends in _data fill a table, and the slot of the same
 * name runs once for each row, with a new environment and backend each time.
 */
#include "tests/agent/engine/step_request_test.h"

#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/run/model_caller.h"
#include "app/agent/engine/run/step_request.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"
#include "tests/agent/engine/fake_model.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_llm_routes.h"
#include "tests/support/test_env.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace corvana::test {

namespace {

// Qt Test calls init and cleanup around each test function and each data row, so requests counted
// or routes scripted in one row are not seen by the next.
std::unique_ptr<TestEnv> g_env;
std::unique_ptr<FakeBackend> g_backend;

// Text that does not parse becomes a null value, the same as the text "null". A typing error in a
// row's JSON therefore shows up as a null in the comparison and not as a failure here.
Json parsed(const QString &text)
{
    return json::parse(text).value_or(Json());
}

// Only the name differs between definitions; toolNames reads it back from function.name.
Json toolDefinition(const QString &name)
{
    return Json{{"type", "function"},
                {"function", {{"name", json::toStd(name)}, {"description", "d"}, {"parameters", Json::object()}}}};
}

Json toolDefinitions(const QStringList &names)
{
    Json list = Json::array();
    for (const QString &name : names)
        list.push_back(toolDefinition(name));
    return list;
}

// Keeps the order of the definitions, so comparing the result with a list checks the order of the
// tools as well as which ones are there.
QStringList toolNames(const Json &definitions)
{
    QStringList names;
    for (const auto &definition : definitions)
        names.append(json::textOf(definition.at("function").at("name")));
    return names;
}

// Builds a step by hand, without running a tool. The arguments default to an empty map and not to
// null, which is why a step made without them is replayed with the arguments text "{}".
WorkingMemoryStep step(int iteration, const QString &tool, Json result, std::optional<QString> error = std::nullopt,
                       Json args = Json::object())
{
    WorkingMemoryStep s;
    s.iteration = iteration;
    s.tool = tool;
    s.args = std::move(args);
    s.result = std::move(result);
    s.error = std::move(error);
    return s;
}

// Returns a copy of the table's entry, so a test can change the window, the flags or the tool set
// without touching the table.
IntentProfile readProfile()
{
    return IntentTable::lookup(intent_id::crmRead);
}

// The inputs hold pointers to the profile and the memory, so both must outlive them and neither
// may be a temporary. It also means that a later change to either is seen by the next
// stepRequestFor with the same inputs, which replayBuiltOncePerRun relies on.
StepRequestInputs inputsFor(const IntentProfile &profile, const WorkingMemory &memory)
{
    StepRequestInputs inputs;
    inputs.systemPrompt = QStringLiteral("你是测试助手。");
    inputs.profile = &profile;
    inputs.memory = &memory;
    inputs.userInput = QStringLiteral("找华兴");
    inputs.tools = toolDefinitions({QStringLiteral("search_clients")});
    // A text found nowhere else in the inputs, so requestVariants can tell the fallback prompt
    // from one that was passed in.
    inputs.builtInSystemPrompt = [] { return QStringLiteral("BUILTIN"); };
    return inputs;
}

Json userText(const QString &text)
{
    return Json{{"role", "user"}, {"content", json::toStd(text)}};
}

std::shared_ptr<LlmClient> fakeClient()
{
    return fakeModelClient(*g_backend);
}

Json lastBody()
{
    return lastChatBody(*g_backend);
}

// Holds the result when the call returned and the error when it threw a ModelCallError; the tests
// check the one they expect before they dereference it.
struct CallOutcome
{
    std::optional<LlmChatResult> result;
    std::optional<ModelCallError> error;
};

// Turns a thrown ModelCallError into a value, so a test can look at its message and status after
// the event loop has finished. Exceptions of other types are not caught and leave through the
// awaiting task. The call is taken by value, so the coroutine owns it while it is suspended.
QCoro::Task<CallOutcome> outcomeOf(QCoro::Task<LlmChatResult> call)
{
    CallOutcome outcome;
    try {
        outcome.result = co_await std::move(call);
    } catch (const ModelCallError &error) {
        outcome.error = error;
    }
    co_return outcome;
}

// Runs one call to its end on the event loop. The outer wait is five seconds longer than the
// call's own limit, so a slow answer ends in the call's timeout error and not in the wait giving
// up: a limit of 1 gives a wait of 6.
CallOutcome callOnce(const ModelCaller &caller, Json messages, int timeoutSeconds = 10)
{
    return runTaskValue(outcomeOf(timedModelCall(caller.call(), timeoutSeconds, std::move(messages))),
                        std::chrono::seconds(timeoutSeconds + 5));
}

// Each request for the hooks gets a copy of the same set. Callbacks that capture a test's local
// variables by reference still point at them, so those locals must live until the call is over.
ModelCallHooksSource hooksOf(ModelCallHooks hooks)
{
    return [hooks] { return hooks; };
}

} // namespace

void StepRequestTest::init()
{
    g_env = std::make_unique<TestEnv>();
    g_backend = std::make_unique<FakeBackend>();
}

void StepRequestTest::cleanup()
{
    // Torn down in the reverse order of init: the backend goes while the environment it was
    // created in still exists.
    g_backend.reset();
    g_env.reset();
}

// --- the request ---

void StepRequestTest::replaysStepsAfterTheState()
{
    IntentProfile profile = readProfile();
    // Without this flag the retrieved context below would be left out of the messages, as the last
    // row of requestVariants shows.
    profile.useRetrievalContext = true;
    WorkingMemory memory = WorkingMemory::create(QStringLiteral("找华兴"));
    // Three calls share iteration 3. An id is made of the tool and the iteration, so the first
    // search gets call_search_clients_3, the second needs the suffix _1 to stay distinct, and
    // get_followups starts its own count without a suffix.
    memory.steps.push_back(step(3, QStringLiteral("search_clients"), Json(R"({"clients":[]})"), std::nullopt,
                                Json{{"q", "华"}}));
    // An empty list counts as no result, so the reply carries a fixed text in place of "[]". The
    // step before it holds text, which is replayed unchanged.
    memory.steps.push_back(step(3, QStringLiteral("search_clients"), Json::array(), std::nullopt, Json{{"q", "兴"}}));
    memory.steps.push_back(step(3, QStringLiteral("get_followups"), Json(), QStringLiteral("超时")));
    // Not a tool call: the step is replayed as one system message, with no call and no reply. Its
    // text comes from the error here, while replayIsBounded has it in the result.
    memory.steps.push_back(step(3, QStringLiteral("__critic__"), Json(), QStringLiteral("答案缺少数据")));
    // An internal step with nothing to say adds no message, so the expected list ends with the
    // critic's note.
    memory.steps.push_back(step(4, QStringLiteral("__harness__"), Json("")));

    StepRequestInputs inputs = inputsFor(profile, memory);
    inputs.historyText = QStringLiteral("user: 你好");
    inputs.retrievedContext = QStringLiteral("客户A");
    const StepRequest request = stepRequestFor(inputs);

    const auto system = [](const QString &text) { return Json{{"role", "system"}, {"content", json::toStd(text)}}; };
    // The arguments are a text that holds JSON, not a nested map, and the content is an explicit
    // null. The reply that follows must carry the same id, since that is what ties the two
    // together.
    const auto call = [](const char *id, const char *tool, const char *args) {
        return Json{{"role", "assistant"},
                    {"content", nullptr},
                    {"tool_calls",
                     Json::array({{{"id", id}, {"type", "function"}, {"function", {{"name", tool}, {"arguments", args}}}}})}};
    };
    const auto reply = [](const char *id, const QString &text) {
        return Json{{"role", "tool"}, {"tool_call_id", id}, {"content", json::toStd(text)}};
    };
    // The order is part of the check: prompt with the intent's rules, state, retrieved context,
    // history, user input, and only then the replayed steps from oldest to newest.
    const Json expected = Json::array({
        system(intentRuleBlock(QStringLiteral("你是测试助手。"), profile.intentId)),
        system(QStringLiteral("当前工作状态:\n") + memory.stateText()),
        system(QStringLiteral("相关上下文:\n客户A")),
        system(QStringLiteral("历史对话:\nuser: 你好")),
        userText(QStringLiteral("找华兴")),
        call("call_search_clients_3", "search_clients", R"({"q":"华"})"),
        reply("call_search_clients_3", QStringLiteral(R"({"clients":[]})")),
        call("call_search_clients_3_1", "search_clients", R"({"q":"兴"})"),
        reply("call_search_clients_3_1", QStringLiteral("无返回")),
        call("call_get_followups_3", "get_followups", "{}"),
        reply("call_get_followups_3", QStringLiteral("错误: 超时")),
        system(QStringLiteral("[内部状态] 答案缺少数据")),
    });
    QCOMPARE(json::dump(request.messages, 1), json::dump(expected, 1));
    QCOMPARE(request.options.temperature, 0.3);
    QCOMPARE(request.options.maxTokens, 4096);
}

// A run builds each step once and copies it at the next steps: what it sends
// stays what a fresh build sends while steps are added, changed, folded away
// and pushed out of the window.
void StepRequestTest::replayBuiltOncePerRun()
{
    IntentProfile profile = readProfile();
    // Small enough to be exceeded within the test: the two searches, the note and the two
    // follow-up calls make five steps, so the first search drops out at the last one.
    profile.historyWindow = 4;
    WorkingMemory memory = WorkingMemory::create(QStringLiteral("找华兴"));
    StepRequestInputs inputs = inputsFor(profile, memory);
    inputs.tools = toolDefinitions({QStringLiteral("search_clients"), QStringLiteral("get_followups")});
    StepReplay replay;
    // Builds the same request twice, once through the replay kept from the earlier stages and once
    // from nothing, and compares messages and tools. It returns a bool so that QVERIFY stays in
    // the test body, where its early return ends the test; the warning names the stage that
    // differed.
    const auto sameAsFresh = [&](const char *when) {
        StepRequestInputs cached = inputs;
        // The inputs are copied but the replay is shared by pointer, so what one stage stored is
        // there for the next. The plain inputs keep no replay.
        cached.replay = &replay;
        const StepRequest built = stepRequestFor(cached);
        const StepRequest fresh = stepRequestFor(inputs);
        if (json::dump(built.messages) != json::dump(fresh.messages) || built.options.tools != fresh.options.tools) {
            qWarning("differs %s", when);
            return false;
        }
        return true;
    };
    QVERIFY(sameAsFresh("with no steps"));
    memory.steps.push_back(step(1, QStringLiteral("search_clients"), Json(R"({"clients":[]})"), std::nullopt, Json{{"q", "华"}}));
    QVERIFY(sameAsFresh("after the first step"));
    memory.steps.push_back(step(1, QStringLiteral("search_clients"), Json("[]"), std::nullopt, Json{{"q", "兴"}}));
    memory.addNote(1, QStringLiteral("__system__"), QStringLiteral("换一种方式"));
    QVERIFY(sameAsFresh("after a second call of the iteration and a note"));
    // Changes a step that was already replayed, while the number of steps stays the same. A replay
    // that only looked for added steps would still send the old "[]".
    memory.steps[1].result = Json(R"({"clients":[{"name":"华兴"}]})");
    QVERIFY(sameAsFresh("after a result changed"));
    memory.steps.push_back(step(2, QStringLiteral("get_followups"), Json(), QStringLiteral("超时")));
    memory.steps.push_back(step(2, QStringLiteral("get_followups"), Json("[1]")));
    QVERIFY(sameAsFresh("once the window moved on"));
    // The first call of iteration 1 left the window: the second one's id loses its count.
    QVERIFY(json::dump(stepRequestFor(inputs).messages).contains(QStringLiteral("call_search_clients_1\"")));
    // The three steps left move two places forward, so a stored message that was matched by
    // position alone would now belong to another step.
    memory.steps.erase(memory.steps.begin(), memory.steps.begin() + 2);
    QVERIFY(sameAsFresh("after the memory folded its first steps"));
    // The inputs point at this profile, so both builds see the new limit. Texts stored under the
    // earlier limit must not be taken over unchecked.
    profile.observationLimit = 3;
    QVERIFY(sameAsFresh("with another observation limit"));
}

// The definitions are the largest part of a request: a run's steps hand on
// one list, filtered once, instead of a copy each; another list is filtered anew.
void StepRequestTest::stepsShareOneToolList()
{
    const IntentProfile profile = readProfile();
    WorkingMemory memory = WorkingMemory::create(QStringLiteral("找华兴"));
    StepRequestInputs inputs = inputsFor(profile, memory);
    inputs.tools = toolDefinitions({QStringLiteral("search_clients"), QStringLiteral("get_followups")});
    StepReplay replay;
    inputs.replay = &replay;
    const StepRequest first = stepRequestFor(inputs);
    memory.steps.push_back(step(1, QStringLiteral("search_clients"), Json(R"({"clients":[]})")));
    inputs.iteration = 2;
    const StepRequest second = stepRequestFor(inputs);
    // Compares addresses, not contents: two equal copies would fail here.
    QCOMPARE(&second.options.tools.get(), &first.options.tools.get());
    // Sharing must not change what is sent, so the shared list is compared with one filtered
    // directly.
    QVERIFY(first.options.tools.get() == toolsShownForIntent(inputs.tools, profile));

    // The copy still points at the same replay, so the stored list has to be recognised as
    // belonging to other definitions.
    StepRequestInputs other = inputs;
    other.tools = toolDefinitions({QStringLiteral("search_clients")});
    const StepRequest third = stepRequestFor(other);
    QVERIFY(&third.options.tools.get() != &first.options.tools.get());
    QCOMPARE(toolNames(third.options.tools), QStringList{QStringLiteral("search_clients")});
}

void StepRequestTest::requestVariants_data()
{
    // The sentPrompt column is the text that goes into intentRuleBlock, not the whole message.
    // Only an empty prompt falls back to the built-in one; three spaces are not empty and are sent
    // as they are.
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("useRetrieval");
    QTest::addColumn<QString>("sentPrompt");
    QTest::addColumn<bool>("contextSent");

    QTest::newRow("empty prompt: the built-in one") << "" << true << "BUILTIN" << true;
    QTest::newRow("blank prompt sent as it is") << "   " << true << "   " << true;
    QTest::newRow("context only with the retrieval flag") << "P" << false << "P" << false;
}

void StepRequestTest::requestVariants()
{
    QFETCH(QString, prompt);
    QFETCH(bool, useRetrieval);
    QFETCH(QString, sentPrompt);
    QFETCH(bool, contextSent);

    IntentProfile profile = readProfile();
    profile.useRetrievalContext = useRetrieval;
    const WorkingMemory memory = WorkingMemory::create(QStringLiteral("g"));
    StepRequestInputs inputs = inputsFor(profile, memory);
    inputs.systemPrompt = prompt;
    inputs.retrievedContext = QStringLiteral("ctx");
    const Json messages = stepRequestFor(inputs).messages;

    QCOMPARE(json::textOf(messages.at(0).at("content")), intentRuleBlock(sentPrompt, profile.intentId));
    // The place after prompt and state holds the context when it is sent and the user input when
    // it is not, so one comparison covers both cases.
    QCOMPARE(json::textOf(messages.at(2).at("content")) == QStringLiteral("相关上下文:\nctx"), contextSent);
    // No history text: no history message; the user input comes right after.
    QCOMPARE(int(messages.size()), contextSent ? 4 : 3);
    QCOMPARE(json::dump(messages.back()), json::dump(userText(QStringLiteral("找华兴"))));
}

void StepRequestTest::toolChoice_data()
{
    // The first row meets the four conditions for a forced choice: iteration 1, a CRM-first
    // intent, no steps yet, and a configured choice. The other rows break one condition each and
    // must fall back to "auto".
    QTest::addColumn<int>("iteration");
    QTest::addColumn<QString>("firstChoice");
    QTest::addColumn<bool>("crmFirst");
    QTest::addColumn<bool>("withStep");
    QTest::addColumn<QString>("choice");

    QTest::newRow("first call of a CRM-first intent") << 1 << "required" << true << false << "required";
    QTest::newRow("later iteration") << 2 << "required" << true << false << "auto";
    QTest::newRow("a step already ran") << 1 << "required" << true << true << "auto";
    QTest::newRow("not CRM-first") << 1 << "required" << false << false << "auto";
    QTest::newRow("no first-call choice") << 1 << "" << true << false << "auto";
}

void StepRequestTest::toolChoice()
{
    QFETCH(int, iteration);
    QFETCH(QString, firstChoice);
    QFETCH(bool, crmFirst);
    QFETCH(bool, withStep);
    QFETCH(QString, choice);

    IntentProfile profile = readProfile();
    profile.crmFirst = crmFirst;
    // An empty cell in the table stands for a profile without a first-call choice.
    profile.firstCallToolChoice = firstChoice.isEmpty() ? std::nullopt : std::optional<QString>(firstChoice);
    WorkingMemory memory = WorkingMemory::create(QStringLiteral("g"));
    // Even an internal step from iteration 0 counts as a step that ran, so a resumed run is not
    // forced into a tool call again.
    if (withStep)
        memory.steps.push_back(step(0, QStringLiteral("__system__"), Json(), QStringLiteral("resumed")));
    StepRequestInputs inputs = inputsFor(profile, memory);
    inputs.iteration = iteration;
    // A request without a choice would compare as an empty text, which no row expects, so it fails
    // and is not read as "auto".
    QCOMPARE(stepRequestFor(inputs).options.toolChoice.value_or(QString()), choice);
}

void StepRequestTest::intentToolSet_data()
{
    // An empty allowed column stands for a profile without a tool set. The sent column keeps the
    // order of the tools column, because filtering must not reorder the definitions.
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("sent");

    const QStringList mixed{u"search_clients"_s, u"get_followups"_s, u"save_memory"_s, u"mcp_crm_x"_s, u"skill_y"_s, u"clarify"_s};
    // Of the six tools only get_followups is dropped: it is neither in the allowed set nor one of
    // the kinds that stay regardless of it.
    QTest::newRow("memory, MCP and skill tools stay") << QStringList{u"search_clients"_s} << mixed
                                                      << QStringList{u"search_clients"_s, u"save_memory"_s, u"mcp_crm_x"_s,
                                                                     u"skill_y"_s, u"clarify"_s};
    // The allowed tool is not among the definitions, so filtering would leave only propose_write
    // and clarify. The whole list is sent instead, which brings get_followups back.
    QTest::newRow("only engine tools left: every tool")
        << QStringList{u"web_search"_s} << QStringList{u"get_followups"_s, u"propose_write"_s, u"clarify"_s}
        << QStringList{u"get_followups"_s, u"propose_write"_s, u"clarify"_s};
    QTest::newRow("no tool set") << QStringList() << mixed << mixed;
}

void StepRequestTest::intentToolSet()
{
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, tools);
    QFETCH(QStringList, sent);

    IntentProfile profile = readProfile();
    profile.allowedTools = allowed.isEmpty() ? std::nullopt
                                             : std::optional<QSet<QString>>(QSet<QString>(allowed.begin(), allowed.end()));
    const WorkingMemory memory = WorkingMemory::create(QStringLiteral("g"));
    StepRequestInputs inputs = inputsFor(profile, memory);
    inputs.tools = toolDefinitions(tools);
    QCOMPARE(toolNames(stepRequestFor(inputs).options.tools), sent);
}

void StepRequestTest::replayIsBounded()
{
    IntentProfile profile = readProfile();
    // Of the four steps below the last two are kept: the call of iteration 3 and the critic's
    // note. A note takes up a place in the window like a call does.
    profile.historyWindow = 2;
    profile.observationLimit = 10;
    WorkingMemory memory = WorkingMemory::create(QStringLiteral("g"));
    const QString longResult(50, u'结');
    for (int i = 1; i <= 3; ++i)
        memory.steps.push_back(step(i, QStringLiteral("t"), Json(json::toStd(longResult))));
    // Notes have a limit of their own: 1500 characters are cut to 1000, although the observation
    // limit of 10 applies to the tool result next to it. The prefix comes on top of the 1000.
    memory.steps.push_back(step(4, QStringLiteral("__critic__"), Json(json::toStd(QString(1500, u'注')))));

    const Json messages = stepRequestFor(inputsFor(profile, memory)).messages;
    // system, state, user, then step 3's call and reply and the note.
    QCOMPARE(int(messages.size()), 6);
    QCOMPARE(json::textOf(messages.at(3).at("tool_calls").at(0).at("id")), QStringLiteral("call_t_3"));
    QCOMPARE(json::textOf(messages.at(4).at("content")), longResult.left(10));
    QCOMPARE(json::textOf(messages.at(5).at("content")), QStringLiteral("[内部状态] ") + QString(1000, u'注'));
}

void StepRequestTest::stepRequestReachesTheProvider()
{
    // The route has to be scripted before the call runs, since the backend answers from it.
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("好的"))});
    const IntentProfile profile = readProfile();
    WorkingMemory memory = WorkingMemory::create(QStringLiteral("g"));
    memory.steps.push_back(step(1, QStringLiteral("search_clients"), Json("[]"), std::nullopt, Json{{"q", "华"}}));
    const ModelCaller caller = buildModelCaller({}, fakeClient());
    // The caller is captured by value, so the call stays usable for as long as the coroutine that
    // received it holds on to it.
    const ModelCall timed = [caller](Json messages, ModelCallOptions options) {
        return timedModelCall(caller.call(), 10, std::move(messages), std::move(options));
    };

    const StepRequestInputs inputs = inputsFor(profile, memory);
    // The inputs are locals of this test; waiting here for the task to finish keeps them alive
    // while the coroutine runs.
    const CallOutcome outcome = runTaskValue(outcomeOf(buildStepRequest(inputs, timed)));
    QVERIFY(outcome.result);
    QCOMPARE(llmResultContent(*outcome.result), QStringLiteral("好的"));

    const Json body = lastBody();
    // The body is compared with a separate build from the same inputs, so the caller may not add,
    // drop or reorder messages on the way out.
    QCOMPARE(json::dump(body.at("messages"), 1), json::dump(stepRequestFor(inputs).messages, 1));
    QCOMPARE(json::textOf(body.at("tool_choice")), QStringLiteral("auto"));
    QCOMPARE(body.at("temperature").get<double>(), 0.3);
    QCOMPARE(body.at("max_tokens").get<int>(), 4096);
    QCOMPARE(toolNames(body.at("tools")), QStringList{QStringLiteral("search_clients")});
    // Without delta hooks the field is absent altogether, not sent as false.
    QVERIFY(!body.contains("stream"));
}

// --- images, validation, digests ---

void StepRequestTest::historyLines_data()
{
    // A null content still gives the role, the colon and the space. Content that is neither text
    // nor null is written out as JSON, so it is not lost from the history.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    QTest::newRow("role and text") << R"({"role":"assistant","content":"好"})" << "assistant: 好";
    QTest::newRow("no role: user") << R"({"content":"hi"})" << "user: hi";
    QTest::newRow("no content") << R"({"role":"user","content":null})" << "user: ";
    QTest::newRow("content not text") << R"({"role":"user","content":[1]})" << "user: [1]";
}

void StepRequestTest::historyLines()
{
    QFETCH(QString, message);
    QFETCH(QString, line);
    QCOMPARE(historyLine(parsed(message)), line);
}

void StepRequestTest::imagePayload_data()
{
    // The limit is on the sum of the lengths and includes its end: 20 times 1024 times 1024 is
    // 20971520, which passes. Two texts of 10500000 make 21000000, which is over, yet divided by
    // 1048576 it is 20.03 and so reads 20.0 in the message. An empty refusal means accepted.
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("none") << QList<int>{} << "";
    QTest::newRow("exactly 20 MB") << QList<int>{20971520} << "";
    QTest::newRow("21,000,000 characters in two")
        << QList<int>{10500000, 10500000} << "图片过大（共 20.0 MB），请减少图片数量或压缩后重试。";
}

void StepRequestTest::imagePayload()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QString, refusal);
    QStringList images;
    // The check works on the length of the image texts, so a run of one letter serves as well as a
    // real data URL.
    for (int size : sizes)
        images.append(QString(size, u'a'));
    QCOMPARE(checkImagePayload(images).value_or(QString()), refusal);
}

void StepRequestTest::attachImages()
{
    // The images must land on the first message, because the later user message already has parts
    // and the last one is not a user message. Its text is kept as the first part, ahead of the
    // images.
    Json messages = Json::array({userText(QStringLiteral("早")),
                                 {{"role", "user"}, {"content", Json::array({{{"type", "text"}, {"text", "parts"}}})}},
                                 {{"role", "system"}, {"content", "s"}}});
    QStringList images{QStringLiteral("data:image/png;base64,AA"), QStringLiteral("data:image/png;base64,BB")};
    QVERIFY(attachImagesToLastUserMessage(messages, images));
    // A successful attach empties the caller's list, so the same images cannot be attached twice
    // by mistake.
    QVERIFY(images.isEmpty());
    // The message whose content is already parts is passed over.
    const Json expected = Json::array({{{"type", "text"}, {"text", "早"}},
                                       {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,AA"}}}},
                                       {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,BB"}}}}});
    QCOMPARE(json::dump(messages.at(0).at("content")), json::dump(expected));
    QCOMPARE(int(messages.at(1).at("content").size()), 1);

    QStringList more{QStringLiteral("data:x")};
    Json noUser = Json::array({{{"role", "system"}, {"content", "s"}}});
    // When no message can take the images the list is left as it was, so the caller still has
    // them.
    QVERIFY(!attachImagesToLastUserMessage(noUser, more));
    QCOMPARE(more.size(), 1);
    QStringList none;
    QVERIFY(!attachImagesToLastUserMessage(messages, none));
}

void StepRequestTest::imagesOnEveryCall_data()
{
    QTest::addColumn<bool>("vision");
    QTest::newRow("vision model: parts") << true;
    QTest::newRow("no vision: the note") << false;
}

void StepRequestTest::imagesOnEveryCall()
{
    QFETCH(bool, vision);
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("看到了"))});
    // Shared between the hooks source and the check at the end, so the test sees what the calls
    // leave behind.
    const auto turnImages = std::make_shared<QStringList>(QStringList{QStringLiteral("data:image/png;base64,AA")});
    const ModelCaller caller = buildModelCaller(
        [turnImages, vision] {
            ModelCallHooks hooks;
            // The source runs again for a call and copies the turn's list into the hooks. Whatever
            // a call does with its images happens to that copy.
            hooks.images = *turnImages;
            hooks.supportsVision = vision;
            return hooks;
        },
        fakeClient());

    // Two calls of one run: the turn's images stay for the second.
    for (int call = 0; call < 2; ++call) {
        QVERIFY(callOnce(caller, Json::array({userText(QStringLiteral("看图"))})).result);
        const Json messages = lastBody().at("messages");
        // With vision the message count stays at one, with the image as the second part after the
        // text. Without it the user's message is unchanged and a separate note follows, so the
        // model learns that images were there.
        if (vision) {
            QCOMPARE(int(messages.size()), 1);
            QCOMPARE(json::textOf(messages.at(0).at("content").at(1).at("image_url").at("url")), QStringLiteral("data:image/png;base64,AA"));
        } else {
            QCOMPARE(int(messages.size()), 2);
            QCOMPARE(json::dump(messages.at(0)), json::dump(userText(QStringLiteral("看图"))));
            QVERIFY(json::textOf(messages.at(1).at("content")).startsWith(QStringLiteral("当前模型不支持视觉输入")));
        }
    }
    QCOMPARE(turnImages->size(), 1);
}

void StepRequestTest::toolCallValidation_data()
{
    QTest::addColumn<QString>("name");
    // The cell is parsed once before the call is made. A map in the cell gives arguments that are
    // a map; a quoted text in the cell gives arguments that are a text holding JSON, which is the
    // second form the code has to accept.
    QTest::addColumn<QString>("arguments"); // JSON of the call's arguments value
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("parsedArguments"); // JSON of parseToolArguments

    // The test passes only search_clients and get_followups as known tools. The other three names
    // are the engine's own, added by the validation and sorted in with the rest.
    const QString unknown = QStringLiteral("工具 'nope' 不存在。可用: clarify, get_followups, propose_write, "
                                           "search_clients, spawn_sub_agents");
    const QString invalid = QStringLiteral("工具 'search_clients' 的参数格式无效");
    QTest::newRow("known tool, map") << "search_clients" << R"({"q":"华"})" << QStringList() << R"({"q":"华"})";
    QTest::newRow("map in a text") << "search_clients" << R"("{\"q\":1}")" << QStringList() << R"({"q":1})";
    QTest::newRow("engine tool") << "clarify" << "{}" << QStringList() << "{}";
    QTest::newRow("unknown tool: sorted names") << "nope" << "{}" << QStringList{unknown} << "{}";
    QTest::newRow("one open brace") << "search_clients" << R"("{")" << QStringList{invalid} << "{}";
    // The two functions differ here: 123 is valid JSON, so validation has no complaint, but it is
    // not a map, so parsing gives an empty one. A tool therefore never sees a number in place of
    // its arguments in this case.
    QTest::newRow("123 passes, no map") << "search_clients" << R"("123")" << QStringList() << "{}";
    QTest::newRow("no arguments text passes") << "search_clients" << "null" << QStringList() << "{}";
    // One call can give two errors, the unknown name before the invalid arguments.
    QTest::newRow("unknown and invalid") << "nope" << R"("{x")"
                                         << QStringList{unknown, QStringLiteral("工具 'nope' 的参数格式无效")} << "{}";
}

void StepRequestTest::toolCallValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QFETCH(QStringList, errors);
    QFETCH(QString, parsedArguments);
    const QSet<QString> known{QStringLiteral("search_clients"), QStringLiteral("get_followups")};
    const std::vector<LlmToolCall> calls{LlmToolCall{name, parsed(arguments)}};
    QCOMPARE(validateToolCalls(calls, known), errors);
    QCOMPARE(json::dump(parseToolArguments(parsed(arguments))), json::dump(parsed(parsedArguments)));
}

void StepRequestTest::digests_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("digest");

    const QString longText = QString(250, u'长');
    // A list without entries has no first name to show, but a total of 0 is a value and is still
    // written.
    QTest::newRow("empty clients, total 0") << R"({"clients":[],"total":0})" << "clients(0条), 总数=0";
    // The order of the facts is set by the digest, not by the map. Empty values are passed over
    // for the next candidate key: name gives way to company_name, stage to sales_stage. The id of
    // 16 characters is cut to 12.
    QTest::newRow("entity facts in order")
        << R"({"amount":5000,"stage":"","sales_stage":"谈判中","id":"abcdefghijklmnop","company_name":"华兴","name":""})"
        << "名称=华兴, id=abcdefghijkl, 阶段=谈判中, 金额=5000";
    // The first name may come from contact_name. The entry 3 in items is no map, so that list
    // shows only its count, and the null count gives way to total_count.
    QTest::newRow("lists and their first name")
        << R"({"followups":[{"contact_name":"王"}],"items":[3],"count":null,"total_count":7})"
        << "followups(1条), 首条=王, items(1条), 总数=7";
    QTest::newRow("not JSON: first 200") << longText << longText.left(200);
    QTest::newRow("map without facts: first 200") << R"({"ok":true})" << R"({"ok":true})";
    // The expected text comes from listSummary itself, so this row checks that a list is passed on
    // to it, not how the summary is worded.
    QTest::newRow("a list: its summary") << R"([{"name":"甲"},{"name":"乙"}])" << listSummary(parsed(uR"([{"name":"甲"},{"name":"乙"}])"_s));
    QTest::newRow("a number") << "42" << "42";
}

void StepRequestTest::digests()
{
    QFETCH(QString, result);
    QFETCH(QString, digest);
    QCOMPARE(observationDigest(result), digest);
}

void StepRequestTest::observations_data()
{
    QTest::addColumn<QString>("result"); // JSON of the step's result
    QTest::addColumn<QString>("observation"); // JSON of the answer, empty for none

    QTest::newRow("no result") << "null" << "";
    QTest::newRow("a map as it is") << R"({"a":1})" << R"({"a":1})";
    // The text is trimmed and parsed, so the answer is the map it holds and not the text. The next
    // row does not parse and stays a text, trimmed.
    QTest::newRow("text holding JSON") << R"(" {\"a\":[1]} ")" << R"({"a":[1]})";
    QTest::newRow("plain text trimmed") << R"("  好的 ")" << R"("好的")";
    QTest::newRow("blank text") << R"("   ")" << "";
    QTest::newRow("a list") << "[1,2]" << "[1,2]";
}

void StepRequestTest::observations()
{
    QFETCH(QString, result);
    QFETCH(QString, observation);
    const std::optional<Json> parsedStep = parseObservation(step(1, QStringLiteral("t"), parsed(result)));
    // Both sides are written out again, so spacing in the table does not matter. No observation
    // compares as an empty text, which cannot be mistaken for an observation, since even an empty
    // JSON text is written with its quotes.
    QCOMPARE(parsedStep ? json::dump(*parsedStep) : QString(), observation.isEmpty() ? QString() : json::dump(parsed(observation)));
}

// --- calls ---

void StepRequestTest::streamsAndHandsOverTheFinalText()
{
    // Reasoning and content arrive as separate events and must reach separate hooks, in the order
    // they were sent.
    llm_routes::routeChatStream(*g_backend, {llm_routes::reasoningEvent(QStringLiteral("想")),
                                             llm_routes::contentEvent(QStringLiteral("你")),
                                             llm_routes::contentEvent(QStringLiteral("好")), llm_routes::doneEvent()});
    QStringList deltas;
    QStringList reasoning;
    QStringList finals;
    ModelCallHooks hooks;
    hooks.onContentDelta = [&deltas](const QString &d) { deltas.append(d); };
    hooks.onReasoningDelta = [&reasoning](const QString &d) { reasoning.append(d); };
    hooks.onFinalText = [&finals](const QString &t) { finals.append(t); };
    const ModelCaller caller = buildModelCaller(hooksOf(hooks), fakeClient());

    const CallOutcome outcome = callOnce(caller, Json::array({userText(QStringLiteral("hi"))}));
    QVERIFY(outcome.result);
    QVERIFY(outcome.result->streamed);
    QCOMPARE(deltas, (QStringList{QStringLiteral("你"), QStringLiteral("好")}));
    QCOMPARE(reasoning, QStringList{QStringLiteral("想")});
    // The answer is handed over only when the final-answer step delivers it.
    QVERIFY(finals.isEmpty());
    // An empty text is not passed to the hook, so the two deliveries give one entry.
    caller.deliverFinalText(QString());
    caller.deliverFinalText(QStringLiteral("你好"));
    QCOMPARE(finals, QStringList{QStringLiteral("你好")});
}

void StepRequestTest::criticCallerFiresNoHook()
{
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(QStringLiteral(R"({"passed":true})"))});
    int fired = 0;
    ModelCallHooks hooks;
    hooks.onContentDelta = [&fired](const QString &) { ++fired; };
    hooks.onReasoningDelta = [&fired](const QString &) { ++fired; };
    hooks.onFinalText = [&fired](const QString &) { ++fired; };
    // The hooks are the same kind that make a normal call stream. The critic use must ignore them,
    // or the text of its verdict would show up in the user's answer.
    const ModelCaller critic = buildModelCaller(hooksOf(hooks), fakeClient(), ModelCallerUse::critic);

    const CallOutcome outcome = callOnce(critic, Json::array({userText(QStringLiteral("审核"))}));
    QVERIFY(outcome.result);
    QVERIFY(!outcome.result->streamed);
    QCOMPARE(llmResultContent(*outcome.result), QStringLiteral(R"({"passed":true})"));
    // Delivering on a critic caller does nothing, even with a text that is not empty.
    critic.deliverFinalText(QStringLiteral("x"));
    QCOMPARE(fired, 0);
    QVERIFY(!lastBody().contains("stream"));
}

void StepRequestTest::providerRefusalKeepsItsStatus()
{
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::refuse(429)});
    const CallOutcome outcome = callOnce(buildModelCaller({}, fakeClient()), Json::array({userText(QStringLiteral("hi"))}));
    QVERIFY(outcome.error);
    // A missing status compares as -1, so the failure shows a value and the empty optional is not
    // dereferenced.
    QCOMPARE(outcome.error->statusCode().value_or(-1), 429);
    QVERIFY(outcome.error->message().contains(QStringLiteral("429")));
}

void StepRequestTest::timeLimitCancelsTheCall()
{
    // The answer is scripted to come well after the limit of one second, so a call that ignored
    // its limit would come back with a result and fail the check for an error.
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("迟到"), 5000)});
    const CallOutcome outcome = callOnce(buildModelCaller({}, fakeClient()), Json::array({userText(QStringLiteral("hi"))}), 1);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->message(), QStringLiteral("AI 响应超时（1s）"));
    // A timeout carries no status, which sets it apart from a refusal by the provider and from the
    // 499 of a switched conversation.
    QVERIFY(!outcome.error->statusCode());
    // Cancelled at the limit: the provider's socket is closed, not left running.
    QTRY_COMPARE_WITH_TIMEOUT(g_backend->abandonedStreams(), 1, 2000);
}

void StepRequestTest::switchedConversationSendsNothing()
{
    // The route would answer if a request got through, so the check for an error and the count of
    // 0 both depend on the probe being asked before anything is sent.
    llm_routes::routeScriptedChat(*g_backend, {llm_routes::ScriptedAnswer::say(QStringLiteral("x"))});
    ModelCallHooks hooks;
    hooks.cancelProbe = [] { return true; };
    const CallOutcome outcome = callOnce(buildModelCaller(hooksOf(hooks), fakeClient()),
                                         Json::array({userText(QStringLiteral("hi"))}));
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->message(), QStringLiteral("本地对话已取消（会话已切换）"));
    QCOMPARE(outcome.error->statusCode().value_or(-1), 499);
    QCOMPARE(g_backend->countTo(llm_routes::chatPath), 0);

    // A sub-task stops with its turn.
    const CallOutcome sub = callOnce(buildModelCaller(hooksOf(hooks), fakeClient(), ModelCallerUse::subTask),
                                     Json::array({userText(QStringLiteral("hi"))}));
    QVERIFY(sub.error);
    QCOMPARE(sub.error->statusCode().value_or(-1), 499);
    // The count covers both calls of this test, so neither may have reached the chat path.
    QCOMPARE(g_backend->countTo(llm_routes::chatPath), 0);
}

void StepRequestTest::switchMidStreamClosesTheSocket()
{
    const QList<QByteArray> events{llm_routes::contentEvent(QStringLiteral("一")),
                                   llm_routes::contentEvent(QStringLiteral("二")),
                                   llm_routes::contentEvent(QStringLiteral("三")),
                                   llm_routes::contentEvent(QStringLiteral("四")), llm_routes::doneEvent()};
    llm_routes::routeChatStream(*g_backend, events, 400);
    QStringList shown;
    // The content hook sets the flag and the cancel probe reads it. Both lambdas hold the shared
    // pointer, so they see the same value even though the hooks are copied.
    auto switched = std::make_shared<bool>(false);
    ModelCallHooks hooks;
    // The user switches conversations while the first piece is on screen.
    hooks.onContentDelta = [&shown, switched](const QString &d) {
        shown.append(d);
        *switched = true;
    };
    hooks.cancelProbe = [switched] { return *switched; };

    // The first piece sets the flag from inside the hook; the pause before the next event gives
    // the caller time to ask the probe and stop, so the second piece is not shown.
    const CallOutcome outcome = callOnce(buildModelCaller(hooksOf(hooks), fakeClient()),
                                         Json::array({userText(QStringLiteral("hi"))}));
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->statusCode().value_or(-1), 499);
    QCOMPARE(shown, QStringList{QStringLiteral("一")});
    // The backend notices the closed socket through its own event handling, so the count is polled
    // and not read once.
    QTRY_COMPARE_WITH_TIMEOUT(g_backend->abandonedStreams(), 1, 2000);
    // Five events were queued; fewer written ones prove that the stream was cut and did not run to
    // its end unread.
    QVERIFY(g_backend->chunksWritten() < int(events.size()));
}

void StepRequestTest::runEventAdapter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("data");
    // The calls are written as texts by the callbacks below: the kind, then the tool where there
    // is one, then the thinking text, the error flag as 0 or 1 with the summary, or the arguments
    // as JSON. An empty list means that the event must not reach a callback.
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("thinking") << "thinking" << R"({"iteration":1,"text":"先查客户"})" << QStringList{u"thinking:先查客户"_s};
    QTest::newRow("streamed thinking dropped") << "thinking" << R"({"iteration":1,"text":"x","streamed":true})"
                                               << QStringList();
    QTest::newRow("empty thinking dropped") << "thinking" << R"({"iteration":1,"text":""})" << QStringList();
    QTest::newRow("failed tool") << "observation" << R"({"tool":"search_clients","is_error":true,"summary":"超时"})"
                                 << QStringList{u"observation:search_clients:1:超时"_s};
    // Only a real true counts as an error: the text "yes" gives 0. A missing summary arrives as an
    // empty optional, shown as a dash, and does not drop the event.
    QTest::newRow("observation without summary") << "observation" << R"({"tool":"t","is_error":"yes"})"
                                                 << QStringList{u"observation:t:0:-"_s};
    QTest::newRow("observation without tool dropped") << "observation" << R"({"is_error":true})" << QStringList();
    // Of the four entries the first has no tool and the last is no map, so both are skipped
    // without stopping the loop. The third has a text for its arguments and is passed on with an
    // empty map.
    QTest::newRow("tool calls: no tool skipped, text args are {}")
        << "tool_call"
        << R"({"iteration":2,"tools":[{"args":{}},{"tool":"spawn_sub_agents","args":{"task_count":2}},{"tool":"a","args":"x"},3]})"
        << QStringList{uR"(tool_call:spawn_sub_agents:{"task_count":2})"_s, u"tool_call:a:{}"_s};
    QTest::newRow("tools not a list") << "tool_call" << R"({"tools":{}})" << QStringList();
    QTest::newRow("other events dropped") << "critic" << R"({"iteration":1,"status":"checking"})" << QStringList();
}

void StepRequestTest::runEventAdapter()
{
    QFETCH(QString, name);
    QFETCH(QString, data);
    QFETCH(QStringList, calls);

    QStringList seen;
    RunEventCallbacks callbacks;
    callbacks.onThinking = [&seen](const QString &text) { seen.append(QStringLiteral("thinking:") + text); };
    callbacks.onObservation = [&seen](const QString &tool, bool isError, const std::optional<QString> &summary) {
        seen.append(QStringLiteral("observation:") + tool + u':' + QString::number(int(isError)) + u':' +
                    summary.value_or(QStringLiteral("-")));
    };
    callbacks.onToolCall = [&seen](const QString &tool, const Json &args) {
        seen.append(QStringLiteral("tool_call:") + tool + u':' + json::dump(args));
    };
    const RunEventSink sink = runEventSink(callbacks);
    QVERIFY(sink);
    // Emitting reports success for the dropped events too: an event that no callback wants is not
    // a failure of the run.
    QVERIFY(runTask(emitRunEvent(sink, name, parsed(data))));
    QCOMPARE(seen, calls);

    // Without a callback there is no sink, and emitting is a no-op.
    QVERIFY(!runEventSink(RunEventCallbacks()));
    QVERIFY(runTask(emitRunEvent({}, name, parsed(data))));
}

} // namespace corvana::test

#include "moc_step_request_test.cpp"
