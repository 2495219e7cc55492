#pragma once

#include "app/agent/engine/local_agent_reply.h"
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

// The prompt cut to 8000 code units. The instruction stays whole: the user
// and attachment part gives way (a cut through it would leave the model a
// half rule set). Answers the prompt and whether it was cut.
[[nodiscard]] std::pair<QString, bool> cutPrompt(const QString &prompt, const QString &instruction);

// What the controller needs of one send.
struct UserTurnInput
{
    QString prompt;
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
                                             QList<ChatMessage> conversation, QString partnerId, QString prompt);
QCoro::Task<> openCloudStream(AgentWorkspace &workspace, std::shared_ptr<TurnContext> turn,
                              CloudStreamRequest request, CloudStreamOpener opener);

// Ends an on-device run's steps: open thinking done, running tools settled.
void finishLocalRun(AgentWorkspace &workspace, const TurnContext &turn);
// Puts the reply's text into the answer streamed during the run; false when
// none was streamed.
bool fillAnswerMessage(AgentWorkspace &workspace, const TurnContext &turn, const QString &text);
// A skill suggestion of the reply as a card message; resets the skill-miss
// counts (the undo entries stay: a confirmed write's banner still needs them).
void emitSkillSuggestion(AgentWorkspace &workspace, const LocalAgentReply &reply, const TurnContext &turn);

} // namespace corvana
