#pragma once

#include "app/agent/engine/run/model_caller.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

struct IntentProfile;
struct LlmChatResult;
struct LlmToolCall;
struct WorkingMemory;
struct WorkingMemoryStep;

// "role: content" of one history message; role "user" when absent.
[[nodiscard]] QString historyLine(const Json &message);
// The history messages as lines, the step request's "历史对话" text.
[[nodiscard]] QString historyText(const Json &messages);

// The replayed steps' messages of one run, each built once: a run replays all
// its steps at every step, and rebuilding them made a run quadratic in its
// steps. A step that is no longer what was built (the memory folded or
// replaced it, the window moved) is built again, with every step after it.
class StepReplay
{
public:
    // Appends the messages of memory.steps[first, end) to `messages`.
    void appendTo(Json &messages, const WorkingMemory &memory, std::size_t first, int observationLimit);
    // The definitions the intent shows, filtered once for the run's own list
    // and shared by every step's request.
    [[nodiscard]] const SharedJson &shownTools(const Json &tools, const IntentProfile &profile);
    void clear();

private:
    struct Built
    {
        int iteration = 0;
        QString tool;
        Json args;
        std::optional<QString> argumentsText;
        Json result;
        std::optional<QString> error;
        QString key;    // tool and iteration, counted for the call id
        int uses = 0;   // calls of the same key before it in the window
        Json messages;  // none, one (a note) or two (the call and its result)
    };
    [[nodiscard]] Built build(const WorkingMemoryStep &step, int uses) const;

    std::size_t m_first = 0;
    int m_observationLimit = -1;
    std::vector<Built> m_built;
    const Json *m_toolsOf = nullptr;
    const IntentProfile *m_toolsFor = nullptr;
    SharedJson m_shownTools;
};

// What the run knows when it asks the model for its next step.
struct StepRequestInputs
{
    QString systemPrompt;
    QString historyText;
    const IntentProfile *profile = nullptr;
    int iteration = 1;
    QString retrievedContext;
    Json tools = Json::array();
    QString userInput;
    const WorkingMemory *memory = nullptr;
    // The memory's stateText() when the caller has just built it; none: built here.
    std::optional<QString> stateText;
    // The platform prompt, taken when systemPrompt is empty.
    std::function<QString()> builtInSystemPrompt;
    // The run's built steps and shown tools; none builds them afresh.
    StepReplay *replay = nullptr;
};

// The messages and options of one step: prompt and intent rules, working
// state, context, history, user input, then the replayed steps.
struct StepRequest
{
    Json messages = Json::array();
    ModelCallOptions options;
};
[[nodiscard]] StepRequest stepRequestFor(const StepRequestInputs &inputs);
// Sends stepRequestFor(inputs) through the caller.
QCoro::Task<LlmChatResult> buildStepRequest(const StepRequestInputs &inputs, const ModelCall &caller);

// The refusal text when the images exceed 20 MB together, else none.
[[nodiscard]] std::optional<QString> checkImagePayload(const QStringList &images);

// Turns the last user message with text content into text and image parts;
// empties `images` and answers true when it found one.
bool attachImagesToLastUserMessage(Json &messages, QStringList &images);

// One error text per unknown tool and per arguments text that is not JSON;
// the engine's own tools are always known.
[[nodiscard]] QStringList validateToolCalls(const std::vector<LlmToolCall> &calls, const QSet<QString> &knownToolNames);

// The short form of a tool result that the working memory keeps once it
// folds older steps: the result's key facts, else its first 200 characters.
[[nodiscard]] QString observationDigest(const QString &result);

// A step's result as JSON: a map as is, a text that holds JSON decoded, other
// text trimmed; none for no result or a blank one.
[[nodiscard]] std::optional<Json> parseObservation(const WorkingMemoryStep &step);

} // namespace corvana
