/*
 * Turns a run's state into the messages and options of one model call, and reads what the model
 * and its tools gave back. stepRequestFor lays out the fixed messages, StepReplay appends the
 * recent steps, and buildStepRequest hands the result to the caller. A StepReplay kept between
 * iterations reuses the messages of unchanged steps; without one they are built anew. The
 * remaining functions keep no state: they attach images, check tool calls, and shorten or decode
 * results.
 */
#include "app/agent/engine/run/step_request.h"

#include "app/agent/engine/engine_text.h"
#include "app/agent/engine/routing/intent_table.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"

#include <QHash>

#include <algorithm>

namespace corvana {

namespace {

// Cuts the result text of an internal step; its error text goes out whole.
constexpr qsizetype kFeedbackLimit = 1000;
// Compared with the summed length of the image strings; 20971520 / 1048576 gives the 20 MB that
// checkImagePayload's message counts in.
constexpr qsizetype kImagePayloadLimit = 20971520;

// Accepted by validateToolCalls even when the run's known names lack them.
const QStringList &engineToolNames()
{
    static const QStringList names{QStringLiteral("propose_write"), QStringLiteral("clarify"),
                                   QStringLiteral("spawn_sub_agents")};
    return names;
}

Json message(const char *role, const QString &content)
{
    return Json{{"role", role}, {"content", json::toStd(content)}};
}

QString resultText(const Json &result)
{
    return json::textOf(result);
}

// Internal notes ("__critic__", "__harness__", …) are feedback, not calls.
bool isInternalStep(const WorkingMemoryStep &step)
{
    return step.tool.startsWith(u"__");
}

// The order of the keys is their priority: a later key counts only when the earlier ones are
// absent or not truthy.
std::optional<QString> firstTruthyText(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (map.contains(key) && isTruthy(map.at(key)))
            return json::textOf(map.at(key));
    }
    return std::nullopt;
}

// The arguments text of a call: the provider's text as it came, a map as
// JSON, a text unchanged, else none.
std::optional<QString> argumentsText(const LlmToolCall &call)
{
    // The provider's text comes first so that validateToolCalls tests what the model wrote, syntax
    // errors included.
    if (call.argumentsText)
        return call.argumentsText;
    if (call.arguments.is_object())
        return json::dump(call.arguments);
    if (call.arguments.is_string())
        return json::textOf(call.arguments);
    return std::nullopt;
}

} // namespace

// A missing or null role reads as "user" and missing content as empty, so {"content":"hi"} gives
// "user: hi" and a message that is no object still takes a line.
QString historyLine(const Json &message)
{
    QString role = QStringLiteral("user");
    QString content;
    if (message.is_object()) {
        if (message.contains("role") && !message.at("role").is_null())
            role = json::textOf(message.at("role"));
        if (message.contains("content") && !message.at("content").is_null())
            content = json::textOf(message.at("content"));
    }
    return role + QStringLiteral(": ") + content;
}

QString historyText(const Json &messages)
{
    QStringList lines;
    if (messages.is_array()) {
        for (const auto &entry : messages)
            lines.append(historyLine(entry));
    }
    return lines.join(u'\n');
}

// m_first and m_observationLimit may stay as they are: with m_built empty there is nothing to
// reuse, and appendTo sets both as needed.
void StepReplay::clear()
{
    m_built.clear();
    m_toolsOf = nullptr;
    m_toolsFor = nullptr;
    m_shownTools = SharedJson();
}

const SharedJson &StepReplay::shownTools(const Json &tools, const IntentProfile &profile)
{
    // Only addresses are compared, not contents. A list changed in place, or another one at the
    // same address, would get the old selection unless clear() runs first.
    if (m_toolsOf != &tools || m_toolsFor != &profile) {
        m_shownTools = toolsShownForIntent(tools, profile);
        m_toolsOf = &tools;
        m_toolsFor = &profile;
    }
    return m_shownTools;
}

// Keeps a copy of the step's fields beside its messages, since appendTo compares them later to see
// whether the step changed. Uses m_observationLimit, which appendTo must have set before.
StepReplay::Built StepReplay::build(const WorkingMemoryStep &step, int uses) const
{
    Built built;
    built.iteration = step.iteration;
    built.tool = step.tool;
    built.args = step.args;
    built.argumentsText = step.argumentsText;
    built.result = step.result;
    built.error = step.error;
    built.uses = uses;
    built.messages = Json::array();
    if (isInternalStep(step)) {
        QString text;
        if (step.error)
            text = *step.error;
        else if (isTruthy(step.result))
            text = engine::leftUnits(resultText(step.result), kFeedbackLimit);
        // A note without text yields no message but still gets its entry, because m_built must
        // hold one entry per step for the indexes to match.
        if (!text.isEmpty())
            built.messages.push_back(message("system", QStringLiteral("[内部状态] ") + text));
        return built;
    }
    // The model pairs each tool message with its call by this id; a tool
    // called twice in one iteration needs a second one.
    built.key = step.tool + u'_' + QString::number(step.iteration);
    // The first call of a tool "search" in iteration 3 gets "call_search_3", the second
    // "call_search_3_1".
    const QString callId = QStringLiteral("call_") + built.key + (uses == 0 ? QString() : u'_' + QString::number(uses));
    // Arguments travel as text: the stored text of the call when there is one, else the step's
    // args dumped as JSON.
    const Json call{{"id", json::toStd(callId)},
                    {"type", "function"},
                    {"function", {{"name", json::toStd(step.tool)},
                                  {"arguments", json::toStd(step.argumentsText.value_or(json::dump(step.args)))}}}};
    // Call and result are built together, so a window cut between steps never leaves a tool
    // message without its call.
    built.messages.push_back({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", Json::array({call})}});

    // Its result is cut as UTF-8.
    std::string observation;
    // An error hides any result. A step with neither still gets a placeholder text, as the call
    // needs its answer.
    if (step.error)
        observation = json::toStd(QStringLiteral("错误: ") + *step.error);
    else if (isTruthy(step.result))
        observation = engine::leftUnitsUtf8(step.result, m_observationLimit);
    else
        observation = json::toStd(QStringLiteral("无返回"));
    built.messages.push_back({{"role", "tool"}, {"tool_call_id", json::toStd(callId)}, {"content", std::move(observation)}});
    return built;
}

// Appends the steps from index first to the end of the memory, rebuilding only what changed since
// the last call. The window may move forward cheaply; a step back, a jump past the kept entries or
// another limit starts from nothing.
void StepReplay::appendTo(Json &messages, const WorkingMemory &memory, std::size_t first, int observationLimit)
{
    // m_built[j] is the step at m_first + j; a window that moved on drops its front.
    if (observationLimit != m_observationLimit || first < m_first || first - m_first > m_built.size()) {
        m_built.clear();
        m_observationLimit = observationLimit;
    } else {
        // With m_first 2 and five entries (steps 2 to 6), a new first of 4 drops two and leaves
        // steps 4 to 6.
        m_built.erase(m_built.begin(), m_built.begin() + std::ptrdiff_t(first - m_first));
    }
    m_first = first;
    // The min keeps the unsigned subtraction from wrapping when first lies beyond the last step.
    const std::size_t count = memory.steps.size() - std::min(first, memory.steps.size());
    std::size_t kept = 0;
    while (kept < m_built.size() && kept < count) {
        const Built &built = m_built[kept];
        const WorkingMemoryStep &step = memory.steps[first + kept];
        // The use count is left out here: it depends on the window, not on the step, and is
        // checked below.
        if (built.iteration != step.iteration || built.tool != step.tool || built.error != step.error
            || built.args != step.args || built.argumentsText != step.argumentsText || built.result != step.result)
            break;
        ++kept;
    }
    // Everything from the first changed step on is dropped, even if later steps still match, and
    // is built again below.
    m_built.resize(kept);
    // A call id counts the same tool's calls of its iteration within the window.
    QHash<QString, int> keyUses;
    for (std::size_t i = 0; i < count; ++i) {
        const WorkingMemoryStep &step = memory.steps[first + i];
        int uses = 0;
        if (!isInternalStep(step)) {
            const QString key = i < kept ? m_built[i].key : step.tool + u'_' + QString::number(step.iteration);
            // A key not seen yet is inserted with 0, so the first call of a tool gets use 0.
            int &seen = keyUses[key];
            uses = seen++;
        }
        // An unchanged step can still need a new id: when the window drops the first of two
        // "search" calls of iteration 3, the second goes from use 1 to use 0 and its messages are
        // rebuilt with "call_search_3".
        if (i >= kept)
            m_built.push_back(build(step, uses));
        else if (m_built[i].uses != uses)
            m_built[i] = build(step, uses);
    }
    // Copied, not moved, since the entries serve the next call too.
    for (const Built &built : m_built)
        for (const Json &entry : built.messages)
            messages.push_back(entry);
}

// Needs profile and memory set; the assertion checks this in debug builds only. The fixed messages
// come first and the replayed steps follow the user's message, so the model reads its calls as the
// continuation of that request.
StepRequest stepRequestFor(const StepRequestInputs &inputs)
{
    Q_ASSERT(inputs.profile && inputs.memory);
    const IntentProfile &profile = *inputs.profile;
    const WorkingMemory &memory = *inputs.memory;

    // Only an empty prompt falls back; one of spaces is the partner's choice.
    QString systemText = inputs.systemPrompt;
    if (systemText.isEmpty() && inputs.builtInSystemPrompt)
        systemText = inputs.builtInSystemPrompt();
    systemText = intentRuleBlock(systemText, profile.intentId);

    StepRequest request;
    Json &messages = request.messages;
    messages.push_back(message("system", systemText));
    const QString stateText = inputs.stateText ? *inputs.stateText : memory.stateText();
    messages.push_back(message("system", QStringLiteral("当前工作状态:\n") + stateText));
    if (!inputs.retrievedContext.isEmpty() && profile.useRetrievalContext)
        messages.push_back(message("system", QStringLiteral("相关上下文:\n") + inputs.retrievedContext));
    if (!inputs.historyText.isEmpty())
        messages.push_back(message("system", QStringLiteral("历史对话:\n") + inputs.historyText));
    messages.push_back(message("user", inputs.userInput));

    // With 10 steps and a window of 4, first is 6 and steps 6 to 9 are replayed. A window of 0 or
    // less replays none, as first then equals the step count.
    const std::size_t window = std::size_t(std::max(profile.historyWindow, 0));
    const std::size_t first = memory.steps.size() > window ? memory.steps.size() - window : 0;
    const int observationLimit = std::max(profile.observationLimit, 0);
    if (inputs.replay) {
        inputs.replay->appendTo(messages, memory, first, observationLimit);
    } else {
        StepReplay once;
        once.appendTo(messages, memory, first, observationLimit);
    }

    ModelCallOptions &options = request.options;
    options.temperature = 0.3;
    if (inputs.replay)
        options.tools = inputs.replay->shownTools(inputs.tools, profile);
    else
        options.tools = toolsShownForIntent(inputs.tools, profile);
    options.enableSearch = webSearchEnabledForStep(profile, inputs.iteration, memory);
    // A tool call is forced only before anything has happened. A memory that already holds steps
    // gets "auto" even in iteration 1, so the model may answer from them.
    const bool forceFirstCall = inputs.iteration == 1 && profile.firstCallToolChoice == u"required" &&
        profile.crmFirst && memory.steps.empty();
    options.toolChoice = forceFirstCall ? QStringLiteral("required") : QStringLiteral("auto");
    return request;
}

// Not a coroutine itself: the inputs are read in full before the caller's task is returned.
QCoro::Task<LlmChatResult> buildStepRequest(const StepRequestInputs &inputs, const ModelCall &caller)
{
    StepRequest request = stepRequestFor(inputs);
    return caller(std::move(request.messages), std::move(request.options));
}

// Returns the error text for the user, or none when the images fit; a total exactly at the limit
// passes. A total of 26214400 reads as "25.0 MB".
std::optional<QString> checkImagePayload(const QStringList &images)
{
    qsizetype total = 0;
    for (const QString &image : images)
        total += image.size();
    if (total <= kImagePayloadLimit)
        return std::nullopt;
    return QStringLiteral("图片过大（共 ") + QString::number(double(total) / 1048576.0, 'f', 1) +
        QStringLiteral(" MB），请减少图片数量或压缩后重试。");
}

// Rewrites the content of the newest user message from plain text to a list of parts, the text
// first and then each image. On success the images are cleared, so a repeated call attaches
// nothing; on false both arguments are unchanged.
bool attachImagesToLastUserMessage(Json &messages, QStringList &images)
{
    if (images.isEmpty() || !messages.is_array())
        return false;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        Json &entry = *it;
        // A user message whose content is already a list of parts is passed over, and the search
        // goes on to older ones.
        if (!entry.is_object() || entry.value("role", Json()) != "user" || !entry.contains("content") ||
            !entry.at("content").is_string())
            continue;
        Json parts = Json::array({Json{{"type", "text"}, {"text", entry.at("content")}}});
        for (const QString &image : images)
            parts.push_back({{"type", "image_url"}, {"image_url", {{"url", json::toStd(image)}}}});
        entry["content"] = std::move(parts);
        images.clear();
        return true;
    }
    return false;
}

// Returns one text per problem, an empty list meaning that the calls are valid. A call can add
// two: an unknown name and unreadable arguments.
QStringList validateToolCalls(const std::vector<LlmToolCall> &calls, const QSet<QString> &knownToolNames)
{
    const auto known = [&knownToolNames](const QString &name) {
        return knownToolNames.contains(name) || engineToolNames().contains(name);
    };
    // The sorted list only for an error text: a valid step needs no copy of the names.
    const auto available = [&knownToolNames] {
        QSet<QString> allowed = knownToolNames;
        for (const QString &name : engineToolNames())
            allowed.insert(name);
        QStringList sorted(allowed.begin(), allowed.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted.join(QStringLiteral(", "));
    };

    QStringList errors;
    for (const LlmToolCall &call : calls) {
        const QString name = toolCallName(call);
        if (!known(name))
            errors.append(QStringLiteral("工具 '") + name + QStringLiteral("' 不存在。可用: ") + available());
        const std::optional<QString> arguments = argumentsText(call);
        // Tests only that the text parses as JSON, not that it fits the tool's parameters; a call
        // without arguments text passes.
        if (arguments && !json::parse(*arguments))
            errors.append(QStringLiteral("工具 '") + name + QStringLiteral("' 的参数格式无效"));
    }
    return errors;
}

// Shortens a tool result to a line of known facts.
// {"client_name":"A","clients":[{"name":"B"},{"name":"C"}]} gives "名称=A, clients(2条), 首条=B". Text
// that is not JSON, a bare value or an object with none of these keys falls back to truncate200.
QString observationDigest(const QString &result)
{
    const std::optional<Json> parsed = json::parse(result);
    if (!parsed)
        return truncate200(result);
    if (parsed->is_array())
        return listSummary(*parsed);
    if (!parsed->is_object())
        return truncate200(result);

    const Json &map = *parsed;
    QStringList facts;
    if (const auto name = firstTruthyText(map, {"name", "client_name", "company_name"}))
        facts.append(QStringLiteral("名称=") + *name);
    if (const auto id = firstTruthyText(map, {"id", "client_id"}))
        facts.append(QStringLiteral("id=") + engine::leftUnits(*id, 12));
    if (const auto stage = firstTruthyText(map, {"stage", "sales_stage"}))
        facts.append(QStringLiteral("阶段=") + *stage);
    if (const auto amount = firstTruthyText(map, {"amount", "total_amount", "contract_amount"}))
        facts.append(QStringLiteral("金额=") + *amount);
    for (const char *key : {"clients", "followups", "contacts", "results", "items"}) {
        if (!map.contains(key) || !map.at(key).is_array())
            continue;
        const Json &list = map.at(key);
        facts.append(QString::fromLatin1(key) + u'(' + QString::number(list.size()) + QStringLiteral("条)"));
        if (!list.empty() && list.front().is_object()) {
            if (const auto head = firstTruthyText(list.front(), {"name", "client_name", "company_name", "contact_name"}))
                facts.append(QStringLiteral("首条=") + *head);
        }
    }
    // Only null is passed over, so a total of 0 is still reported; the first key found ends the
    // search.
    for (const char *key : {"total", "count", "total_count"}) {
        if (map.contains(key) && !map.at(key).is_null()) {
            facts.append(QStringLiteral("总数=") + json::textOf(map.at(key)));
            break;
        }
    }
    return facts.isEmpty() ? truncate200(result) : facts.join(QStringLiteral(", "));
}

// None means that the step has no result or a blank one. Text that is not JSON comes back as a
// JSON string, so callers must check the type before looking up keys.
std::optional<Json> parseObservation(const WorkingMemoryStep &step)
{
    if (step.result.is_null())
        return std::nullopt;
    if (step.result.is_object())
        return step.result;
    if (step.result.is_string()) {
        // Most results are JSON text: read as the bytes stand, without the
        // way through UTF-16. Text that reads so reads the same trimmed.
        Json decoded = Json::parse(step.result.get_ref<const std::string &>(), nullptr, /*allow_exceptions=*/false);
        if (!decoded.is_discarded())
            return decoded;
    }
    // Reached by text that did not parse and by results such as arrays or numbers. Trimming here
    // also removes Unicode spaces, which the JSON parser does not skip.
    const QString text = resultText(step.result).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::optional<Json> decoded = json::parse(text))
        return decoded;
    return Json(json::toStd(text));
}

} // namespace corvana
