#pragma once

#include "app/agent/engine/routing/local_agent_reply.h"
#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace corvana {

class ReactMessageBuilder;

// The client and pending item the workspace was opened for; every cloud
// request carries them.
struct PageParameters
{
    std::optional<QString> clientId;
    std::optional<QString> clientName;
    std::function<std::optional<QString>()> pendingId;
};

// One cloud turn's request as the stream call takes it.
struct CloudStreamRequest
{
    QString partnerId;
    QString prompt;
    std::optional<QString> clientId;
    std::optional<QString> clientName;
    QStringList images;
    std::optional<QString> pendingId;
    bool quickCommand = false;
    std::optional<Json> pendingCard;
};

// Where a stream delivers; nothing arrives after its subscription is cancelled.
struct CloudStreamSinks
{
    std::function<void(const SseEvent &)> onEvent;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onEnd;
};

using CloudStreamOpener = std::function<StreamSubscription(const CloudStreamRequest &, CloudStreamSinks)>;

// Delivers an opened event stream to the sinks; cancelling deletes it.
[[nodiscard]] StreamSubscription subscribeAgentStream(std::unique_ptr<AgentEventStream> stream, CloudStreamSinks sinks);
// The agent stream of the shared client (agent_api::streamMessage).
[[nodiscard]] StreamSubscription openAgentApiStream(const CloudStreamRequest &request, CloudStreamSinks sinks);

// The latest send of the process, for the error cards' resend.
struct LastSend
{
    QString partnerId;
    QString text;
};
[[nodiscard]] std::optional<LastSend> &lastSend();

inline constexpr int maxPromptLength = 8000;
inline constexpr int maxImageCount = 4;
inline constexpr qint64 maxImageDataChars = 20971520;

// The instruction plan mode appends to the prompt, one block of lines.
[[nodiscard]] QString planModeInstruction();

// A prompt within 8000 code units: the user's part and the instruction's
// line break and lines after it.
struct CutPrompt
{
    QString words;
    QString instruction; // empty, or a line break and the instruction
    bool cut = false;

    [[nodiscard]] QString whole() const { return words + instruction; }
};

// The prompt cut to 8000 code units. The instruction stays whole: the user
// and attachment part gives way (a cut through it would leave the model a
// half rule set).
[[nodiscard]] CutPrompt cutPrompt(const QString &prompt, const QString &instruction);

// What the controller needs of one send.
struct UserTurnInput
{
    // The user's part (typed text and attachment contents); `instruction`
    // follows it in what the model reads.
    QString prompt;
    QString instruction;
    QList<ChatAttachment> attachments;
    PageParameters parameters;
    bool quickCommand = false;
    QList<ChatMessage> conversation; // for the model history
    QString partnerId;
    std::optional<Json> pendingCard;
    CloudStreamOpener openStream;
    std::function<bool()> retryLocalDataImport;
};

// The controller's part of a turn: the on-device router first, else the
// cloud stream. Completes when the turn has ended.
QCoro::Task<> sendUserTurn(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn, UserTurnInput input);

struct OnDeviceOutcome
{
    bool handled = false;
    std::optional<LocalAgentReply> reply;
};
QCoro::Task<OnDeviceOutcome> tryOnDeviceTurn(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn,
                                             QStringList images, bool quickCommand,
                                             QList<ChatMessage> conversation, QString partnerId, QString prompt,
                                             QString instruction = {});
QCoro::Task<> openCloudStream(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn,
                              CloudStreamRequest request, CloudStreamOpener opener);

// Ends an on-device run's steps: open thinking done, running tools settled.
void finishLocalRun(AgentWorkspace &workspace, const TurnContext &turn);
void finishLocalRun(AgentWorkspace &workspace, const RunCallbacks &run);

// What the end of a turn tells its page; every member may be unset.
struct TurnEnding
{
    std::function<void(bool)> setBusy;
    std::function<void(const std::optional<QString> &)> onStatus;
    std::function<void()> afterRun;
    // The finish sweep; skipped, like the status clear, while the turn waits
    // for a confirmation.
    std::function<void()> onFinish;
    // Set: an on-device run's open steps are settled through these.
    std::optional<RunCallbacks> localRun;
    bool awaitsConfirmation = false; // besides a paused cloud run
};

// The one end of every turn (send, confirmation, resume, plan execution):
// busy off, the watchdog and the per-turn slots dropped, the page told.
// Nothing when the send generation moved from `generation` (a stop or a
// newer send): busy, status and run state are that turn's then. Answers
// whether the turn was ended here.
bool endTurn(AgentWorkspace &workspace, int generation, const TurnEnding &ending);
// Puts the reply's text into the answer streamed during the run; false when
// none was streamed.
bool fillAnswerMessage(AgentWorkspace &workspace, const TurnContext &turn, const QString &text);
// A skill suggestion of the reply as a card message; resets the skill-miss
// counts (the undo entries stay: a confirmed write's banner still needs them).
void emitSkillSuggestion(AgentWorkspace &workspace, const LocalAgentReply &reply, const TurnContext &turn);

} // namespace corvana
