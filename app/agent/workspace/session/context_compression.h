#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class AgentWorkspace;

inline const QString contextSummaryPrefix = QStringLiteral("agent_ctx_summary_v1_p_");
inline const QString legacyContextSummaryKey = QStringLiteral("agent_ctx_summary_v1_local");
// Turns sent as they are; everything older goes into the summary.
inline constexpr int recentHistoryTurns = 12;

// The summaries of the partners' early turns, process-wide. `covered` counts
// the oldest history entries a summary already describes; it only grows.
class ContextSummaryCache
{
public:
    struct Entry
    {
        std::optional<QString> summary;
        int covered = 0;
    };

    [[nodiscard]] static ContextSummaryCache &instance();

    std::optional<QString> currentPartnerId;
    QHash<QString, Entry> entries;
    bool migrationDone = false;
};

[[nodiscard]] QString contextSummaryKey(const QString &partnerId);
// The current partner's stored summary into memory, once per partner.
void loadContextSummary();
// Kept only while the partner still has an entry: a summary that comes back
// after the chat was cleared is dropped.
void saveContextSummary(const QString &summary, int covered, const std::optional<QString> &partnerId = std::nullopt);
// Removes the old single key, once per process; then loads.
void migrateContextSummaryKey();
// One partner's summary (its chat was cleared or the partner deleted).
void dropContextSummary(const QString &partnerId);
// Every summary (logout); the current partner is forgotten too.
void clearContextSummaries();

// {"role", "content"} entries of the conversation: user texts and answers
// whose reveal has ended. With `compact`, the last 12 after one system entry
// holding the summary of the older ones.
[[nodiscard]] Json buildModelHistory(const QList<ChatMessage> &messages, bool compact = true,
                                     const std::optional<QString> &currentInput = std::nullopt);

struct CompactionPlan
{
    std::optional<QString> partnerId;
    Json prefix = Json::array();
    Json recent = Json::array();
    Json toSummarise = Json::array();
    bool hasWork = false;
    int newCovered = 0;
    std::optional<QString> previousSummary;
};
[[nodiscard]] CompactionPlan planHistoryCompaction(const Json &history);

// After an on-device turn: starts the summary of the turns that became older
// since the last one; never waits for it.
void compressContextIfNeeded(AgentWorkspace &controller, const QList<ChatMessage> &messages);
QCoro::Task<> summarizeOlderTurns(AgentWorkspace *controller, int newCovered, Json turns,
                                  std::optional<QString> previousSummary, std::optional<QString> partnerId);
// The prompt of one summary call.
[[nodiscard]] QString contextSummaryPrompt(const Json &turns, const std::optional<QString> &previousSummary);

} // namespace corvana
