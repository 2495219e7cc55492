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
    // The platform prompt, taken when systemPrompt is empty.
    std::function<QString()> builtInSystemPrompt;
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
