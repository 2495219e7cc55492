/*
 * Runs one agent turn as a loop of model steps. run() checks the budgets, asks the model, and
 * hands the reply either to finalAnswerStep (text only) or to runToolStep (tool calls), which
 * gives ordinary tools to executeToolCalls. Both step methods return an optional result: a filled
 * one ends the turn, an empty one means the loop goes on. What the tools return, refuse or fail
 * with is written to the working memory, from which the next request is built, while the trace
 * collects one entry after another for the result. LookupSkim and isEmptyCrmLookup judge whether a
 * lookup found anything, and that feeds the stale count that stops a turn without progress.
 */
#include "app/agent/engine/loop/react_loop.h"

#include "app/agent/engine/loop/answer_guards.h"
#include "app/agent/engine/loop/write_flow.h"
#include "app/agent/engine/routing/intent_classifier.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/run/llm_error_text.h"
#include "app/agent/engine/run/partial_answers.h"
#include "app/agent/engine/run/step_request.h"
#include "app/agent/engine/run/system_prompt.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/data/local_db/tenant_scope.h"

#include <QElapsedTimer>

#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace corvana {

namespace {

// This text goes into the memory as a note for the model; the three below it are final texts of a
// run.
const QString emptyResponseNote =
    QStringLiteral("你的上一步输出既没有调用工具也没有给出回复。请调用工具获取数据，或输出最终回复。");
const QString timeExceededText = QStringLiteral("执行时间已超限，请简化请求或分步提问。");
const QString outOfStepsText = QStringLiteral("需要更多步骤才能完成，请简化您的请求或分步提问。");
const QString invalidTwiceText =
    QStringLiteral("抱歉，我在处理您的请求时遇到了困难。请尝试用更简单的方式描述您的需求。");
// Read by the model as the result of a refused write, so it names the tool to call instead.
const QString writeGuardText =
    QStringLiteral("写操作需用户确认。请改为调用 propose_write 工具提交草稿（preview 中给出将要写入的完整内容），等待用户确认。");

// Becomes the error of a step that was refused before it ran, so the model gets a reason and a way
// on instead of a missing result.
QString withheldToolText(const QString &name)
{
    return QStringLiteral("子任务只做只读分析，不能调用「") + name
           + QStringLiteral("」。请把需要写入或导出的内容写进结论，由主任务处理。请勿向用户展示确认卡片，也不要声称已保存。");
}

// These names go to the tool handler in runToolStep and are kept out of the ordinary batch. The
// two loops there rely on the same test, so a name is never taken by both.
bool isEngineTool(const QString &name)
{
    return name == u"propose_write" || name == u"clarify" || name == u"spawn_sub_agents";
}

// The length counts UTF-16 units, so a character outside the basic plane takes two of them.
QString cut(const QString &text, qsizetype length)
{
    return text.size() > length ? text.left(length) : text;
}

// A defect of the program rather than a failure of a service.
std::optional<QString> internalErrorType(const std::exception &e)
{
    // The JSON library's exceptions derive from std::exception but not from std::logic_error, so
    // they need casts of their own; the last test would not catch them.
    if (dynamic_cast<const Json::type_error *>(&e) || dynamic_cast<const std::bad_optional_access *>(&e)
        || dynamic_cast<const std::bad_variant_access *>(&e) || dynamic_cast<const std::bad_cast *>(&e))
        return QStringLiteral("TypeError");
    // Has to come before the logic_error test: std::out_of_range derives from std::logic_error and
    // would otherwise be reported as "LogicError".
    if (dynamic_cast<const Json::out_of_range *>(&e) || dynamic_cast<const std::out_of_range *>(&e))
        return QStringLiteral("RangeError");
    if (dynamic_cast<const std::logic_error *>(&e))
        return QStringLiteral("LogicError");
    // None of these kinds: run() then throws the exception on to its caller instead of turning it
    // into a failed result.
    return std::nullopt;
}

// Gives milliseconds since this call, not a time of day, so only differences between two readings
// mean anything. The lambda shares ownership of the timer and keeps it alive as long as a copy of
// the function exists.
std::function<qint64()> steadyClockMs()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

// Made outside the coroutines: GCC 12 mishandles capturing lambdas inside one.
ModelCall timedCallOf(const ModelCaller &caller, int timeoutSeconds)
{
    // The call is taken out of the caller here and copied into the lambda, which therefore does
    // not depend on the lifetime of the caller object.
    ModelCall call = caller.call();
    return [call, timeoutSeconds](Json messages, ModelCallOptions options) {
        return timedModelCall(call, timeoutSeconds, std::move(messages), std::move(options));
    };
}

std::function<QString()> builtInPromptSource()
{
    return [] { return builtInSystemPrompt(); };
}

// The calls as the trace shows them. Arguments that are not an object appear as {}, the same
// replacement the memory steps make; the raw text is kept only in a step's argumentsText.
Json callEntries(const std::vector<LlmToolCall> &calls)
{
    Json list = Json::array();
    for (const LlmToolCall &call : calls)
        list.push_back(Json{{"name", json::toStd(toolCallName(call))},
                            {"args", call.arguments.is_object() ? call.arguments : Json::object()}});
    return list;
}

// Trace and memory are copied into the result, so the state is still whole after the call.
ReactRunResult failedRun(ReactRunState &state, const QString &text, int iteration, std::optional<Json> data = {})
{
    return ReactRunResult::simple(text, iteration, QStringLiteral("failed"), state.trace, state.memory(),
                                  std::move(data));
}

// The top level of a lookup's result text, read without building its
// document: what the empty-lookup test asks of a map. Only a map that the
// keys decide is answered here; anything else takes the decoded way.
class LookupSkim : public nlohmann::json_sax<Json>
{
public:
    // A null is recorded as present but of no use to the test: {"found": null} is not a false
    // "found".
    bool null() override { return scalar(Kind::other); }
    bool boolean(bool value) override
    {
        // Only values directly under the top-level map are kept. scalar() hands the kept value to
        // record() at once, before the next one can replace it.
        if (m_depth == 1)
            m_boolValue = value;
        return scalar(Kind::boolean);
    }
    bool number_integer(number_integer_t value) override { return number(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(double(value)); }
    bool number_float(number_float_t value, const string_t &) override { return number(value); }
    bool string(string_t &value) override
    {
        if (m_depth == 1)
            m_textEmpty = value.empty();
        return scalar(Kind::text);
    }
    bool binary(binary_t &) override { return scalar(Kind::other); }
    // An object is "other" because the test has no use for a map under a key. At depth 0 the same
    // kind tells open() that the whole text is a map.
    bool start_object(std::size_t) override { return open(Kind::other); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Kind::list); }
    bool end_array() override { return close(); }
    bool key(string_t &value) override
    {
        // Keys of nested maps are passed over, so in {"data": {"items": []}} the inner "items"
        // does not count as a list key.
        if (m_depth == 1)
            m_key = indexOf(value);
        return true;
    }
    // Returning false makes sax_parse fail, and isEmptyCrmLookup then goes on to the decoded way.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

    // Whether the lookup came back empty; none: the keys do not decide it.
    [[nodiscard]] std::optional<bool> verdict() const
    {
        // A top-level list or a bare value is left to the decoded way.
        if (!m_isMap)
            return std::nullopt;
        // The order of the keys in the table decides, not their order in the text: {"items": [1],
        // "results": []} is empty, because "results" is tried first. A list key that holds
        // something other than a list is passed over.
        for (int i = 0; i < kListKeys; ++i)
            if (m_values[i].kind == Kind::list)
                return m_values[i].emptyList;
        const auto isFalse = [this](int i) { return m_values[i].kind == Kind::boolean && !m_values[i].boolValue; };
        const Value &total = m_values[kTotal];
        // Tested before the names, so {"total": 0, "name": "A"} counts as empty.
        if (isFalse(kFound) || isFalse(kMatched) || (total.kind == Kind::number && total.number == 0))
            return true;
        // The first name key that is present settles it, whatever the later ones hold. {"name":
        // "", "client_name": "X"} stops at "name" and stays undecided.
        for (int i = kName; i < kKeys; ++i) {
            if (m_values[i].kind == Kind::none)
                continue;
            if (m_values[i].kind == Kind::text && !m_values[i].textEmpty)
                return false;
            break;
        }
        return std::nullopt; // the whole map's text decides
    }

private:
    enum class Kind { none, list, boolean, number, text, other };
    struct Value
    {
        // Kind none means the key did not occur. A list counts as empty until element() sees
        // something in it.
        Kind kind = Kind::none;
        bool emptyList = true;
        bool boolValue = false;
        bool textEmpty = true;
        double number = 0;
    };
    // The list keys first, in the order the test tries them.
    static constexpr int kListKeys = 5;
    // These are positions in the key table of indexOf: 0 to 4 the lists, 5 to 7 the single tests,
    // 8 to 10 the names. Table, positions and the key lists in isEmptyCrmLookup must change
    // together, or the two ways would judge the same text differently.
    static constexpr int kFound = 5, kMatched = 6, kTotal = 7, kName = 8, kKeys = 11;
    static int indexOf(const std::string &key)
    {
        static constexpr const char *keys[kKeys] = {"results", "items", "clients", "contacts", "data", "found",
                                                    "matched", "total", "name", "client_name", "company_name"};
        for (int i = 0; i < kKeys; ++i)
            if (key == keys[i])
                return i;
        // A key the test does not use; record() drops its value.
        return -1;
    }

    bool number(double value)
    {
        if (m_depth == 1)
            m_number = value;
        return scalar(Kind::number);
    }
    // Depth 1 is a value under a top-level key, depth 2 an element of a list (or a member of a
    // map) under such a key. Deeper values cannot change the verdict.
    bool scalar(Kind kind)
    {
        if (m_depth == 1)
            record(kind);
        else if (m_depth == 2)
            element();
        return true;
    }
    bool open(Kind kind)
    {
        // The container is judged at the depth it stands in, and only then does the depth go up.
        // In {"items": [{}]} the inner {} opens at depth 2 and so counts as an element, which
        // makes "items" a filled list.
        if (m_depth == 0)
            m_isMap = kind == Kind::other;
        else if (m_depth == 1)
            record(kind);
        else if (m_depth == 2)
            element();
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }
    // A later duplicate key wins, as in the decoded map.
    void record(Kind kind)
    {
        // Reset for every value that is not a list, so that the members of a nested map are not
        // taken for elements of an earlier list.
        m_inList = kind == Kind::list ? m_key : -1;
        if (!m_isMap || m_key < 0)
            return;
        Value value;
        value.kind = kind;
        // These three may be left over from an earlier key. That does no harm, because verdict()
        // looks at the kind before it reads the matching field.
        value.boolValue = m_boolValue;
        value.textEmpty = m_textEmpty;
        value.number = m_number;
        m_values[m_key] = value;
    }
    // An element of the list being read under a key.
    void element()
    {
        if (m_inList >= 0)
            m_values[m_inList].emptyList = false;
    }

    // Number of containers open at the moment: 0 outside the text's top level, 1 inside it.
    int m_depth = 0;
    bool m_isMap = false;
    // Position of the last top-level key, or -1 for one the test does not use.
    int m_key = -1;
    int m_inList = -1;
    bool m_boolValue = false;
    bool m_textEmpty = true;
    double m_number = 0;
    Value m_values[kKeys];
};

} // namespace

ReactRunResult ReactRunResult::simple(QString text, int iterations, QString status, Json trace, WorkingMemory memory,
                                      std::optional<Json> data)
{
    ReactRunResult result;
    result.text = std::move(text);
    result.status = std::move(status);
    // Read before the memory is moved away below; the other order would read a moved-from object.
    result.creditUsed = memory.creditUsed;
    result.iterations = iterations;
    result.workingMemory = std::move(memory);
    result.trace = std::move(trace);
    result.data = std::move(data);
    return result;
}

QCoro::Task<> ReactRunState::sendEvent(QString name, Json data) const
{
    // Without a sink events are dropped and the run goes on as usual.
    if (!in.sink)
        co_return;
    // A copy in the coroutine's own frame, so the function object stays alive while the await is
    // suspended.
    const RunEventSink sink = in.sink;
    co_await sink(std::move(name), std::move(data));
}

bool isGuardedWriteTool(const QString &name)
{
    // Every write, a memory included, runs only from a confirmed proposal.
    return isSupportedWriteTool(name);
}

bool isEmptyCrmLookup(const WorkingMemoryStep &step)
{
    static const QSet<QString> lookups{QStringLiteral("search_clients"), QStringLiteral("get_client_summary"),
                                       QStringLiteral("get_client_detail"), QStringLiteral("list_contacts"),
                                       QStringLiteral("search_contacts")};
    // Results of other tools are not judged here, so in run() they count as progress when they
    // have no error.
    if (!lookups.contains(step.tool))
        return false;
    // A shortcut past decoding large results. It has to give the same answer as the code below, so
    // a change to one needs the same change in the other.
    if (step.result.is_string()) {
        LookupSkim skim;
        if (Json::sax_parse(step.result.get_ref<const std::string &>(), &skim)) {
            if (const std::optional<bool> empty = skim.verdict())
                return *empty;
        }
    }
    const auto saysNotFound = [](const QString &text) {
        return text.contains(u"未找到") || text.contains(u"没有找到") || text.contains(u"无匹配");
    };
    const std::optional<Json> value = parseObservation(step);
    // A lookup whose result cannot be read counts as empty.
    if (!value)
        return true;
    if (value->is_array())
        return value->empty();
    if (!value->is_object()) {
        // A bare value: its text is searched for a not-found phrase, and an empty text or an empty
        // pair of brackets counts as nothing found.
        const QString text = value->is_string() ? json::textOf(*value) : json::dump(*value);
        return saysNotFound(text) || text == u"[]" || text == u"{}" || text.isEmpty();
    }
    for (const char *key : {"results", "items", "clients", "contacts", "data"}) {
        const auto it = value->find(key);
        if (it != value->end() && it->is_array())
            return it->empty();
    }
    const auto isFalse = [&](const char *key) {
        const auto it = value->find(key);
        return it != value->end() && it->is_boolean() && !it->get<bool>();
    };
    const auto total = value->find("total");
    if (isFalse("found") || isFalse("matched") || (total != value->end() && total->is_number() && total->get<double>() == 0))
        return true;
    // Mirrors the skim: only the first name key that is present is looked at.
    for (const char *key : {"name", "client_name", "company_name"}) {
        const auto it = value->find(key);
        if (it == value->end())
            continue;
        if (it->is_string() && !it->get<std::string>().empty())
            return false;
        break;
    }
    // No key decided, so the text of the whole map, nested values included, is searched for a
    // not-found phrase.
    return !value->empty() && saysNotFound(json::dump(*value));
}

std::optional<QString> stepErrorText(const WorkingMemoryStep &step)
{
    // An error of blanks only is passed over, and the result text is examined instead.
    if (step.error && !step.error->trimmed().isEmpty())
        return step.error;
    if (!step.result.is_string())
        return std::nullopt;
    // Only a text that says "error" can be an envelope: the others are not decoded.
    if (step.result.get_ref<const std::string &>().find("error") == std::string::npos)
        return std::nullopt;
    const QString text = json::textOf(step.result);
    if (!text.trimmed().startsWith(u'{'))
        return std::nullopt;
    const std::optional<Json> value = json::parse(text);
    // Only an object whose status is "error" counts. The "write_guard" answer of executeToolCalls
    // has another status and is not a failure.
    if (!value || !value->is_object() || json::stringAt(*value, "status") != QStringLiteral("error"))
        return std::nullopt;
    const QString message = json::stringAt(*value, "message").value_or(QString()).trimmed();
    return message.isEmpty() ? QStringLiteral("工具执行失败") : message;
}

QCoro::Task<std::vector<WorkingMemoryStep>> ReactLoop::executeToolCalls(const ReactRunState &state,
                                                                        std::vector<LlmToolCall> calls, int iteration)
{
    // Copied into the coroutine frame, so the awaits below do not depend on the state's own
    // members staying unchanged.
    const ExecutorBinding binding = state.in.binding;
    const std::function<qint64()> clock = state.in.toolClockMs;
    const std::shared_ptr<TenantScope> scope = state.in.scope;
    const std::function<bool()> stopped = state.in.stopProbe;
    std::vector<WorkingMemoryStep> steps;
    // The calls run one after another in the model's order, each awaited before the next starts.
    // After a stop, the steps done so far are returned and the remaining calls leave no step.
    for (LlmToolCall &call : calls) {
        // A tool of the batch may have switched the space or closed the page.
        if (stopped && stopped())
            break;
        WorkingMemoryStep step;
        step.iteration = iteration;
        step.tool = toolCallName(call);
        step.args = call.arguments.is_object() ? call.arguments : Json::object();
        step.argumentsText = call.argumentsText;
        const qint64 started = clock();
        // The order of the tests matters: a partner's tool set is checked before the write guard,
        // so a write outside the set is refused outright instead of being pointed to
        // propose_write. A partner without a tool list is not limited here.
        if (binding.partner && binding.partner->tool_ids && !isToolAllowed(*binding.partner, step.tool)) {
            step.error = QStringLiteral("当前搭档没有使用工具「") + step.tool
                         + QStringLiteral("」的权限（它不在这个搭档的工具集里）。不要重试调用这个工具，也不要改用别名或让子任务代为调用；"
                                          "请只用你可用的工具继续完成任务，或直接告知用户：这个操作不在当前搭档的能力范围内。");
        } else if (isGuardedWriteTool(step.tool)) {
            const QString message =
                step.tool.startsWith(u"mcp_")
                    ? QStringLiteral("MCP 工具属外部系统操作，需用户确认。请改为调用 propose_write（write_tool 填「") + step.tool
                          + QStringLiteral("」，write_args 填原工具参数，preview 概述将执行的操作），等待用户确认后执行。")
                    : writeGuardText;
            // Stored as a result, not as an error: no failure event is sent for it, and run()
            // counts the step as progress.
            step.result = json::toStd(json::dump(
                Json{{"status", "write_guard"}, {"message", json::toStd(message)}, {"preview", step.args}}));
        } else if (!binding.executor) {
            step.error = QStringLiteral("本地工具不可用");
        } else {
            std::optional<QString> reply;
            std::optional<QString> failure;
            try {
                if (scope) {
                    auto running = binding.executor->execute(step.tool, step.args, *scope);
                    reply = co_await running;
                } else {
                    auto running = binding.executor->execute(step.tool, step.args);
                    reply = co_await running;
                }
            } catch (const std::exception &e) {
                // The text is copied because the exception ends with the catch block. A failing
                // tool ends only its own call; the rest of the batch still runs.
                failure = QString::fromUtf8(e.what());
            }
            // An empty failure text is replaced, so the step cannot end up with a blank error.
            // Without a failure the reply is set, which makes reading it valid.
            if (failure)
                step.error = failure->isEmpty() ? QStringLiteral("工具执行失败") : *failure;
            else
                step.result = json::toStd(*reply);
        }
        step.durationMs = clock() - started;
        steps.push_back(std::move(step));
    }
    co_return steps;
}

QCoro::Task<std::optional<ReactRunResult>> ReactLoop::runToolStep(ReactRunState &state, int iteration, QString answer,
                                                                 std::vector<LlmToolCall> calls, Json entry)
{
    WorkingMemory &memory = state.memory();
    // Withheld calls are taken out first and recorded as failed steps, so they do not count as
    // validation errors and the other calls of the batch can still run.
    if (!state.in.withheldTools.isEmpty()) {
        std::vector<LlmToolCall> allowed;
        for (LlmToolCall &call : calls) {
            const QString name = toolCallName(call);
            if (!state.in.withheldTools.contains(name)) {
                allowed.push_back(std::move(call));
                continue;
            }
            WorkingMemoryStep refused;
            refused.iteration = iteration;
            refused.tool = name;
            refused.args = call.arguments.is_object() ? call.arguments : Json::object();
            refused.argumentsText = call.argumentsText;
            refused.error = withheldToolText(name);
            memory.steps.push_back(std::move(refused));
        }
        calls = std::move(allowed);
    }
    // Validation first: a broken call of a tool just used must still be named
    // to the model, not only be taken for a repeat.
    const QStringList errors = validateToolCalls(calls, state.in.knownToolNames);
    if (!errors.isEmpty()) {
        // The second failure without an accepted step in between ends the run. Invalid, valid,
        // invalid counts 1, 0, 1 and goes on; invalid twice in a row reaches 2.
        memory.validationFailures += 1;
        entry["validation_errors"] = json::fromStringList(errors);
        if (memory.validationFailures >= 2) {
            entry["action"] = "degraded_final_answer";
            entry["degraded"] = true;
            state.trace.push_back(std::move(entry));
            co_return ReactRunResult::simple(invalidTwiceText, iteration, QStringLiteral("degraded"), state.trace,
                                             memory);
        }
        memory.addNote(iteration, QStringLiteral("__validation_error__"),
                QStringLiteral("输出格式错误: ") + errors.join(QStringLiteral("; ")) + QStringLiteral("。请修正后重试。"));
        state.trace.push_back(std::move(entry));
        co_return std::nullopt;
    }
    // Loop guard: a tool of the last two steps called again makes no progress.
    if (iteration >= 2 && memory.steps.size() >= 2) {
        const WorkingMemoryStep &last = memory.steps[memory.steps.size() - 1];
        const WorkingMemoryStep &before = memory.steps[memory.steps.size() - 2];
        // One repeated name drops the whole batch: after steps A and B, the calls C and A run
        // neither. Steps are counted per call, so both of the last two may come from one
        // iteration.
        for (const LlmToolCall &call : calls) {
            const QString name = toolCallName(call);
            if (name != last.tool && name != before.tool)
                continue;
            memory.addNote(iteration, QStringLiteral("__system__"),
                    QStringLiteral("你已经多次调用 ") + name
                        + QStringLiteral("，但没有推进任务。请换一种方式：如果是写操作草稿，必须立即调用 propose_write；如果是搜索不到结果，"
                                         "尝试用不同的关键词；如果实在无法完成，直接给出你能做到的最佳回复。不要再重复调用相同工具。"));
            Json hint = entry;
            hint["action"] = "repeated_call_hint";
            state.trace.push_back(std::move(hint));
            co_return std::nullopt;
        }
    }

    // Reached only by a batch that passed the validation and the loop guard; a repeat leaves the
    // count as it was.
    memory.validationFailures = 0;

    // Engine tools are handled before the ordinary ones, wherever they stand in the batch.
    for (const LlmToolCall &call : calls) {
        const QString name = toolCallName(call);
        if (!isEngineTool(name))
            continue;
        EngineToolCall engineCall;
        engineCall.sink = state.in.sink;
        engineCall.trace = &state.trace;
        engineCall.iteration = iteration;
        engineCall.stepText = answer;
        engineCall.arguments = call.arguments.is_object() ? call.arguments : Json::object();
        engineCall.name = name;
        // The handler gets pointers to the entry, the trace and the memory, so they must stay
        // valid until its await ends; the entry lives in this coroutine's frame.
        engineCall.entry = &entry;
        engineCall.memory = &memory;
        auto handling = state.in.toolHandler.handle(std::move(engineCall));
        EngineToolOutcome outcome = co_await handling;
        // Once handled, these two end the step even when nothing was paused. For search_clients
        // followed by propose_write, the search is not run. A handled spawn_sub_agents lets the
        // other calls go on.
        if (outcome.handled && (name == u"propose_write" || name == u"clarify"))
            co_return std::move(outcome.paused); // a refusal drops the step's other calls
    }

    std::vector<LlmToolCall> ordinary;
    for (const LlmToolCall &call : calls) {
        const QString name = toolCallName(call);
        if (!isEngineTool(name) && state.in.knownToolNames.contains(name))
            ordinary.push_back(call);
    }
    QStringList summaries;
    if (!ordinary.empty()) {
        auto executing = executeToolCalls(state, std::move(ordinary), iteration);
        std::vector<WorkingMemoryStep> steps = co_await executing;
        // The same end as a model call of a stopped turn: nothing more is run or told.
        if (state.in.stopProbe && state.in.stopProbe()) {
            // The steps just run are not added to the memory in this case.
            const ModelCallError cancelled = ModelCallError::conversationCancelled();
            co_return failedRun(state, llmErrorText(cancelled.message(), state.in.secret), iteration,
                                Json{{"statusCode", *cancelled.statusCode()}});
        }
        std::vector<std::pair<QString, QString>> failures;
        for (WorkingMemoryStep &step : steps) {
            // The error is read from the tool's own text, before the wrapping below replaces it.
            // The events go out after this loop, when the memory already holds the whole batch.
            if (const std::optional<QString> error = stepErrorText(step))
                failures.emplace_back(step.tool, *error);
            memory.creditUsed += step.credit;
            if (isTruthy(step.result)) {
                const QString shown = wrapUserGeneratedContent(step.result);
                step.result = json::toStd(shown);
                summaries << cut(shown, 200);
            }
            memory.steps.push_back(std::move(step));
        }
        for (const auto &[tool, text] : failures) {
            Json event{{"tool", json::toStd(tool)}, {"is_error", true}, {"summary", json::toStd(text)}};
            co_await state.sendEvent(QStringLiteral("observation"), std::move(event));
        }
        entry["observation_summary"] = json::toStd(cut(summaries.join(QStringLiteral("; ")), 500));
    }
    entry["action"] = "tool_call";
    state.trace.push_back(std::move(entry));
    co_return std::nullopt;
}

QCoro::Task<ReactRunResult> ReactLoop::run(ReactLoopInputs inputs)
{
    ReactRunState state{std::move(inputs)};
    // executeToolCalls calls the clock without testing it, so it must be set before the first
    // step.
    if (!state.in.toolClockMs)
        state.in.toolClockMs = steadyClockMs();
    WorkingMemory &memory = state.memory();
    const QString userInput = state.in.userInput;

    // A fresh run is sorted by the rule classifier, so the intent's guards act;
    // a resumed one keeps what its memory holds.
    Json &metadata = memory.metadata;
    if (!metadata.contains("intent_id") && !isTruthy(metadata.value("resuming_after_confirm", Json())))
        metadata["intent_id"] = json::toStd(RuleIntentClassifier::classify(userInput).intentId);
    const Json intentValue = metadata.value("intent_id", Json());
    // The fallback keeps the lookup going for a resumed run whose memory holds no intent.
    const IntentProfile &profile =
        IntentTable::lookup(isTruthy(intentValue) ? json::textOf(intentValue) : QStringLiteral("INT-UNKNOWN"));
    state.profile = &profile;
    // Only a resumed run gets here without an intent, as a fresh one was classified above. The id
    // of the profile found is stored.
    if (!metadata.contains("intent_id"))
        metadata["intent_id"] = json::toStd(profile.intentId);
    state.trace.push_back(Json{{"action", "intent_resolved"},
                               {"intent_id", json::toStd(profile.intentId)},
                               {"enable_search_default", profile.enableSearchDefault}});
    // This only marks the run. The two limits in the trace are the ones the loop uses for other
    // intents too.
    if (profile.lightweight) {
        metadata["lightweight_mode"] = true;
        state.trace.push_back(Json{{"action", "lightweight_mode"},
                                   {"max_iterations", state.in.maxIterations},
                                   {"credit_cap", ReactBudgets::creditCap}});
    }

    const ModelCall call = timedCallOf(state.in.modelCaller, state.in.modelCallTimeoutSeconds);
    // The review has the same time limit; a review that runs out is skipped.
    state.in.criticCaller = ModelCaller(timedCallOf(state.in.criticCaller, state.in.modelCallTimeoutSeconds), {});
    const int staleLimit = userInput.startsWith(u"[系统提示]") ? ReactBudgets::resumedStaleThreshold
                                                               : ReactBudgets::staleThreshold;
    // Time spent in tools during this run; waiting for the model is not part of it.
    qint64 toolTimeMs = 0;
    // Made once: a copy of the tool definitions per step is all waste.
    StepRequestInputs request;
    request.systemPrompt = state.in.systemPrompt;
    request.historyText = state.in.historyText;
    // The request keeps pointers to the profile, the memory and the replay, which must outlive the
    // loop. Changes to the memory are therefore seen by the next step without setting it again.
    request.profile = &profile;
    request.retrievedContext = state.in.retrievedContext;
    request.tools = state.in.tools;
    request.userInput = userInput;
    request.memory = &memory;
    request.builtInSystemPrompt = builtInPromptSource();
    StepReplay replay;
    request.replay = &replay;
    for (int i = 1; i <= state.in.maxIterations; ++i) {
        memory.iteration = i;
        // Told before the budget checks and the model call, so the caller knows the step that was
        // reached even if an exception leaves this method.
        if (state.in.reachedIteration)
            *state.in.reachedIteration = i;
        // The budgets are checked only between steps. Credits and tool time are added after a
        // step's tools have run, so one step can go past a limit before the next iteration ends
        // the run.
        if (memory.creditUsed >= ReactBudgets::creditCap) {
            Json event{{"degraded", true},
                       {"credit_used", memory.creditUsed},
                       {"credit_cap", ReactBudgets::creditCap}};
            co_await state.sendEvent(QStringLiteral("budget_exceeded"), std::move(event));
            co_return budgetExceededResult(i, state.trace, memory);
        }
        if (toolTimeMs > ReactBudgets::toolTimeLimitMs)
            co_return failedRun(state, timeExceededText, i);
        // With a limit of 3, say, and no progress from the first step on, the count becomes 1, 2
        // and 3 in iterations 2, 3 and 4, and the run ends at the start of iteration 5.
        if (memory.staleCount >= staleLimit)
            co_return staleResult(state.trace, i, userInput, memory);
        // The state text it measured is the one this step's request shows.
        request.stateText = memory.compressIfNeeded([](const QString &text) { return observationDigest(text); });

        Json counting{{"count", i}};
        // The estimated step range and the label go out with the first event only.
        if (i == 1) {
            const auto [least, most] = intentStepRange(profile.intentId);
            counting["total_steps_min"] = least;
            counting["total_steps_max"] = most;
            const QString label = intentLabel(profile.intentId);
            counting["intent_label"] = json::toStd(label.isEmpty() ? QStringLiteral("处理请求") : label);
        }
        co_await state.sendEvent(QStringLiteral("iteration"), std::move(counting));

        request.iteration = i;
        std::optional<LlmChatResult> response;
        std::optional<ReactRunResult> ended;
        // Rethrown after the handlers: GCC 12 terminates on a throw inside a
        // coroutine's catch block.
        std::exception_ptr unexpected;
        try {
            auto asking = buildStepRequest(request, call);
            response = co_await asking;
        } catch (const ModelCallError &e) {
            // No status (a time-out) leaves the key out: the router reads its presence.
            Json data = Json::object();
            if (e.statusCode())
                data["statusCode"] = *e.statusCode();
            ended = failedRun(state, llmErrorText(e.message(), state.in.secret), i, std::move(data));
        } catch (const std::exception &e) {
            // The text names only the kind of the error; what the exception itself says is not put
            // into the result.
            const std::optional<QString> type = internalErrorType(e);
            if (!type)
                unexpected = std::current_exception();
            else
                ended = failedRun(state,
                                  QStringLiteral("处理请求时出现意外错误（") + *type
                                      + QStringLiteral("），请稍后重试或简化问题。"),
                                  i);
        }
        if (unexpected)
            std::rethrow_exception(unexpected);
        if (ended)
            co_return std::move(*ended);

        const QString thinking = llmResultThinking(*response);
        const std::vector<LlmToolCall> calls = response->toolCalls;
        const QString answer = llmResultContent(*response);
        if (!thinking.isEmpty()) {
            Json data{{"iteration", i}};
            // For a streamed reply the event carries the flag and an empty text instead of the
            // whole thinking.
            if (response->streamed) {
                data["text"] = "";
                data["streamed"] = true;
            } else {
                data["text"] = json::toStd(thinking);
            }
            co_await state.sendEvent(QStringLiteral("thinking"), std::move(data));
        }
        // The entry is moved into the step methods, which complete it with an action, so it must
        // not be used after that. credit_before is the sum before this step's tools.
        Json entry{{"iteration", i},
                   {"thinking", thinking.isEmpty() ? Json() : Json(json::toStd(cut(thinking, 500)))},
                   {"tool_calls", callEntries(calls)},
                   {"text_content", answer.isEmpty() ? Json() : Json(json::toStd(cut(answer, 2000)))},
                   {"credit_before", memory.creditUsed}};

        if (i == 1) {
            memory.staleCount = 0;
        } else {
            // A step is judged one iteration later, when its results are in the memory. A single
            // call without an error and with something found is enough to set the count back to 0.
            bool progressed = false;
            for (const WorkingMemoryStep &step : memory.steps) {
                if (step.iteration == i - 1 && !step.error && !isEmptyCrmLookup(step)) {
                    progressed = true;
                    break; // one is enough: the others need not be decoded
                }
            }
            memory.staleCount = progressed ? 0 : memory.staleCount + 1;
        }

        if (calls.empty()) {
            if (!answer.isEmpty()) {
                // An empty result means the answer was not accepted, and the loop asks the model
                // again.
                auto finishing = finalAnswerStep(state, i, answer, std::move(entry));
                std::optional<ReactRunResult> accepted = co_await finishing;
                if (accepted)
                    co_return std::move(*accepted);
            } else {
                entry["action"] = "empty_response";
                state.trace.push_back(std::move(entry));
                memory.addNote(i, QStringLiteral("__system__"), emptyResponseNote);
            }
        } else {
            // Text that came along with tool calls is not handed on, so the engine tools get an
            // empty stepText; it stays only in the entry's text_content.
            auto stepping = runToolStep(state, i, QString(), calls, std::move(entry));
            std::optional<ReactRunResult> paused = co_await stepping;
            if (paused)
                co_return std::move(*paused);
        }

        // A second event for the same count, now with the credits after the tools. A step that
        // ends the run sends only the first.
        Json event{{"count", i},
                   {"credit_used", memory.creditUsed},
                   {"estimated_total", memory.estimatedTotal}};
        co_await state.sendEvent(QStringLiteral("iteration"), std::move(event));
        for (const WorkingMemoryStep &step : memory.steps)
            if (step.iteration == i && step.durationMs > 0)
                toolTimeMs += step.durationMs;
    }
    const int maxIterations = state.in.maxIterations;
    // The iterations are used up. If an answer can still be made from the memory, the run ends as
    // "degraded" with that text, otherwise as "failed".
    if (std::optional<QString> partial = visitAdviceFallback(userInput, memory)) {
        state.trace.push_back(Json{{"action", "max_iterations_partial_answer"}});
        co_return ReactRunResult::simple(std::move(*partial), maxIterations, QStringLiteral("degraded"), state.trace,
                                         memory);
    }
    co_return ReactRunResult::simple(outOfStepsText, maxIterations, QStringLiteral("failed"), state.trace, memory);
}

} // namespace corvana
