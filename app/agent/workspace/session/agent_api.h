#pragma once

#include "app/core/date_time.h"
#include "app/core/http/http_types.h"
#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class AgentEventStream;
class AgentWorkspace;
class JsonReader;

// The workspace's REST calls to the agent backend. Each carries the device id
// as "device_id"; ids in a path are one percent-encoded segment.
namespace agent_api {

// One user turn for the cloud agent; the optional parts are sent only when given.
struct StreamMessageRequest
{
    QString partnerId;
    QString content; // the prepared text of the turn
    std::optional<QString> clientId{};
    std::optional<QString> clientName{};
    std::optional<QString> pendingId{};
    // The card waiting for the user's answer at the moment of the send, as it is.
    std::optional<Json> workspaceCard{};
    QStringList images{}; // data URLs
    bool quickCommand = false;
};

// A turn may think for minutes between events; silence longer than this is a dead stream.
inline constexpr std::chrono::seconds kStreamReceiveTimeout{180};
// Counted as an upload moving no byte: a 20 MB image body on a slow link is
// not cut while it moves.
inline constexpr std::chrono::seconds kStreamSendTimeout{30};

[[nodiscard]] QString streamMessagePath(const QString &partnerId);
// Keys in the order the backend documents them.
[[nodiscard]] Json streamMessageBody(const StreamMessageRequest &request);
[[nodiscard]] HttpRequest streamMessageHttpRequest(const StreamMessageRequest &request);

// POSTs the turn and streams its events; the request leaves once the event
// loop runs again, so the caller connects to the stream first. Deleting the
// stream cancels it.
[[nodiscard]] std::unique_ptr<AgentEventStream> streamMessage(const StreamMessageRequest &request);

// --- The calls the workspace makes besides the stream. None / false after a
// failure, which has been logged once; no body or prompt reaches a log line.

struct BriefQuickAction
{
    QString label;
    QString text; // what the action sends; its label when the backend gives none
};

// The daily brief, read strictly: a value of the wrong type under any of its
// keys, kept or not, fails the whole answer.
struct AgentBrief
{
    int pendingCount = 0;
    int suggestFollowupCount = 0;
    int todayNewClients = 0;
    QStringList bullets;
    QList<BriefQuickAction> quickActions;
};

// Throws JsonReadError for a value of the wrong type.
[[nodiscard]] AgentBrief readAgentBrief(const Json &value);
// GET /api/v1/agent/brief; a 2xx answer is read, any other gives none.
[[nodiscard]] QCoro::Task<std::optional<AgentBrief>> fetchAgentBrief();

// One batch of the agent's writes as the backend lists them.
struct AgentActionRecord
{
    QString id;
    QString triggerTool;
    std::optional<QString> intentSummary;
    QString status;
    DateTime createdAt; // now when absent or unreadable
    int itemCount = 0;
    std::optional<QString> routingSource;
    std::optional<QString> planId;
    std::optional<int> planStepCount;
    std::optional<DateTime> quickUndoDeadline;
    std::optional<DateTime> rolledBackAt;

    // A field of the wrong type throws JsonReadError.
    [[nodiscard]] static AgentActionRecord fromReader(const JsonReader &reader);
};

inline constexpr int kActionListLimit = 10;
// A list whose element fails to read skips it with one warning.
[[nodiscard]] QList<AgentActionRecord> readActionList(const Json &value);
// GET /api/v1/agent/actions?limit=10: the newest batches.
[[nodiscard]] QCoro::Task<std::optional<QList<AgentActionRecord>>> listActions();

// POST /api/v1/agent/sessions/<id>/interrupt: true only for a 200 answer.
[[nodiscard]] QCoro::Task<bool> interrupt(QString sessionId);
// Stops the workspace's run once more and tells the backend to end the
// partner's run; the answer is not used (the local run is stopped either way).
// Without a workspace (the run already ended here) only the backend is told.
QCoro::Task<> interruptRemoteRun(AgentWorkspace *workspace, QString partnerId);

// One element of a partner's server history.
struct ServerChatMessage
{
    QString id;
    QString role;
    QString content;
    QList<Json> cards; // each a map
    std::optional<DateTime> createdAt; // none also when unreadable
    std::optional<double> confidence;
    bool forceManual = false;
    std::optional<QString> processJson; // a JSON list of process steps

    // A value of the wrong type under any key (also "intent" and "plan_id",
    // which are not kept) throws JsonReadError.
    [[nodiscard]] static ServerChatMessage fromReader(const JsonReader &reader);
};

// A history element that fails to read is skipped with one warning; a body
// that is not a list throws.
[[nodiscard]] QList<ServerChatMessage> readServerHistory(const Json &value);
[[nodiscard]] QString messagesPath(const QString &partnerId);
// GET /api/v1/agent/partners/<id>/messages: a 200 list answer, else none.
[[nodiscard]] QCoro::Task<std::optional<QList<ServerChatMessage>>> getMessages(QString partnerId);
// GET /api/v1/agent/react/session/<key>/status: a 200 map answer, else none.
[[nodiscard]] QCoro::Task<std::optional<Json>> getReactStatus(QString sessionKey);

// POST /api/v1/agent/partners/<id>/continue-with-context {"goal",
// "observation_summary"}: the answer object on HTTP 200. Anything else throws
// ("深化分析上下文携带失败" for another status), logged first.
[[nodiscard]] QCoro::Task<Json> continueWithContext(QString partnerId, QString goal, QString observationSummary);

// --- Confirmations, the agent's tool calls and plans.

// One sentence for a failed agent REST call; the fallback for anything that
// is not an HTTP error and for statuses without their own text.
[[nodiscard]] QString agentHttpErrorText(std::exception_ptr error, const QString &fallback);

// The confirmation stream may run as long as a whole turn.
inline constexpr std::chrono::seconds kConfirmReceiveTimeout{300};
[[nodiscard]] QString confirmPath(const QString &planId);
// POST …/react/<plan>/confirm, streamed; "user_modifications" only when given.
[[nodiscard]] HttpRequest confirmStreamHttpRequest(const QString &planId, const QString &userAction,
                                                   const std::optional<Json> &modifications);
[[nodiscard]] std::unique_ptr<AgentEventStream> confirmStream(const QString &planId, const QString &userAction,
                                                              const std::optional<Json> &modifications);
// The plain cancel of a paused confirmation: true only for a 200 answer.
[[nodiscard]] QCoro::Task<bool> cancelConfirm(QString planId);

// POST /api/v1/agent/tools/save-followup: the answer map, none on failure.
[[nodiscard]] QCoro::Task<std::optional<Json>> saveFollowup(QString clientId, QString summary);

struct ArchiveResult
{
    std::optional<QString> batchId;
    std::optional<QString> supportReferenceId;
    std::optional<DateTime> quickUndoDeadline;
};
// Strict: a key of the wrong type, or a deadline that is no date-time, throws.
[[nodiscard]] ArchiveResult readArchiveResult(const Json &value);
// POST /api/v1/agent/tools/archive-pending.
[[nodiscard]] QCoro::Task<std::optional<ArchiveResult>> archivePending(QString clientId, QStringList pendingIds);
// POST /api/v1/agent/actions/<id>/rollback: true only for a 200 answer.
[[nodiscard]] QCoro::Task<bool> rollbackAction(QString actionId);

inline constexpr int kPlanBoardLimit = 5;
// The partner's latest plans as the backend sent them; empty for a non-200
// answer and in the local data mode (nothing is asked); none after an error.
[[nodiscard]] QCoro::Task<std::optional<QList<Json>>> fetchPlanBoard(QString partnerId);
// POST …/plans/<plan>/steps/<seq>/status?status=done|pending.
[[nodiscard]] QCoro::Task<bool> updatePlanStepStatus(QString planId, QString seq, bool done);

struct PlanTraceStep
{
    int index = 0;
    QString tool;
    QString status;
};

struct PlanTrace
{
    QString id;
    std::optional<QString> intentSummary;
    QList<PlanTraceStep> steps;
};
// Strict also for the keys it does not keep; throws JsonReadError.
[[nodiscard]] PlanTrace readPlanTrace(const Json &value);
// GET /api/v1/agent/plans/<plan>; none for any failure.
[[nodiscard]] QCoro::Task<std::optional<PlanTrace>> fetchPlanTrace(QString planId);

// --- Ratings of answers.

// Waits the given time before a retry; the default is a real timer.
using RetryWait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
// POST /api/v1/agent/feedback {trace_id, rating}: true for a 2xx answer. A 404
// (the trace may not be stored yet) is tried again after 300 and 600 ms, three
// attempts in all; never throws.
[[nodiscard]] QCoro::Task<bool> submitTraceRating(QString traceId, int score, RetryWait wait = {});

} // namespace agent_api
} // namespace corvana
