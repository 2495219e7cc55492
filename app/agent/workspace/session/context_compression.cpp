/*
 * Builds the history sent to the model and keeps the summaries that stand in for its early part.
 * buildModelHistory filters the messages and lets planHistoryCompaction split them into a summary
 * entry and the latest turns. compressContextIfNeeded uses the same plan on the full history to
 * find entries no summary covers yet, and summarizeOlderTurns asks the workspace's summariser
 * about them. Both sides share the process-wide ContextSummaryCache, looked up by
 * currentPartnerId, with a copy of each summary in the preferences.
 */
#include "app/agent/workspace/session/context_compression.h"

#include "app/agent/workspace/session/agent_workspace.h"
#include "app/core/preferences_store.h"

#include <QPointer>

namespace corvana {

namespace {

const QString kSummaryHeading = QStringLiteral("【对话早期摘要（自动压缩，供指代与上下文参考）】\n");

Json historyEntryOf(const char *role, const QString &content)
{
    Json entry = Json::object();
    entry["role"] = role;
    entry["content"] = json::toStd(content);
    return entry;
}

// A non-object entry or a missing key reads as an empty string, so callers can compare the result
// without further checks.
QString entryText(const Json &entry, const char *key)
{
    return entry.is_object() ? json::stringAt(entry, key).value_or(QString()) : QString();
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

ContextSummaryCache &ContextSummaryCache::instance()
{
    static ContextSummaryCache cache;
    return cache;
}

QString contextSummaryKey(const QString &partnerId)
{
    return contextSummaryPrefix + partnerId;
}

// An entry goes in even when nothing is stored or the stored text does not parse. It stops a
// second read, and saveContextSummary accepts only partners that have an entry.
void loadContextSummary()
{
    ContextSummaryCache &cache = ContextSummaryCache::instance();
    if (!cache.currentPartnerId || cache.currentPartnerId->isEmpty()
        || cache.entries.contains(*cache.currentPartnerId))
        return;
    ContextSummaryCache::Entry entry;
    const auto stored = PreferencesStore::instance().getString(contextSummaryKey(*cache.currentPartnerId));
    if (stored) {
        const auto parsed = json::parse(*stored);
        if (parsed && parsed->is_object()) {
            entry.summary = json::stringAt(*parsed, "summary");
            // A missing or negative count becomes 0, so every older turn counts as not yet
            // summarised.
            entry.covered = int(std::max<qint64>(0, json::intAt(*parsed, "covered").value_or(0)));
        }
    }
    cache.entries.insert(*cache.currentPartnerId, entry);
}

void saveContextSummary(const QString &summary, int covered, const std::optional<QString> &partnerId)
{
    ContextSummaryCache &cache = ContextSummaryCache::instance();
    // An explicit id wins, because the current partner may have changed while the summary was
    // being made.
    const std::optional<QString> id = partnerId ? partnerId : cache.currentPartnerId;
    if (!id || id->isEmpty() || !cache.entries.contains(*id))
        return;
    cache.entries.insert(*id, ContextSummaryCache::Entry{summary, covered});
    Json stored = Json::object();
    stored["summary"] = json::toStd(summary);
    stored["covered"] = covered;
    // A failed write keeps the memory entry; the next save tries again.
    PreferencesStore::instance().setString(contextSummaryKey(*id), json::dump(stored));
}

// The load at the end runs on the first call only. Later calls return early, so they do not load
// the summary of a partner chosen since.
void migrateContextSummaryKey()
{
    ContextSummaryCache &cache = ContextSummaryCache::instance();
    if (cache.migrationDone)
        return;
    cache.migrationDone = true;
    PreferencesStore &prefs = PreferencesStore::instance();
    if (prefs.containsKey(legacyContextSummaryKey))
        prefs.remove(legacyContextSummaryKey);
    loadContextSummary();
}

void dropContextSummary(const QString &partnerId)
{
    if (partnerId.isEmpty())
        return;
    ContextSummaryCache::instance().entries.remove(partnerId);
    PreferencesStore::instance().remove(contextSummaryKey(partnerId));
}

// Leaves migrationDone as it is. The keys are listed before the loop because the loop removes from
// the same store.
void clearContextSummaries()
{
    ContextSummaryCache &cache = ContextSummaryCache::instance();
    cache.entries.clear();
    cache.currentPartnerId.reset();
    PreferencesStore &prefs = PreferencesStore::instance();
    const QStringList keys = prefs.keys();
    for (const QString &key : keys)
        if (key.startsWith(contextSummaryPrefix))
            prefs.remove(key);
}

Json buildModelHistory(const QList<ChatMessage> &messages, bool compact, const std::optional<QString> &currentInput)
{
    Json history = Json::array();
    for (const ChatMessage &m : messages) {
        if (isBlank(m.text))
            continue;
        // A failed send was never answered; its retry is the current input.
        if (m.type == ChatMessageType::userText && m.status != MessageStatus::error)
            history.push_back(historyEntryOf("user", *m.text));
        else if (m.type == ChatMessageType::agentText && !m.typewriter)
            history.push_back(historyEntryOf("assistant", *m.text));
    }
    // The message being sent may already be in the list; its entry is dropped so the model does
    // not get it twice. The prefix test also matches input that carries more than the shown text:
    // with a last user entry "Call Li" and the input "Call Li (file attached)", the entry goes.
    if (currentInput && !history.empty()) {
        const Json &last = history.back();
        const QString content = entryText(last, "content").trimmed();
        if (entryText(last, "role") == u"user" && !content.isEmpty() && currentInput->startsWith(content))
            history.erase(history.end() - 1);
    }
    if (!compact)
        return history;
    migrateContextSummaryKey();
    const CompactionPlan plan = planHistoryCompaction(history);
    Json out = plan.prefix;
    for (const Json &entry : plan.recent)
        out.push_back(entry);
    return out;
}

// Splits by position. With 20 entries and 5 covered, older is 8: entries 5 to 7 go to toSummarise,
// 8 to 19 to recent, and newCovered becomes 8. With 8 already covered there is no work.
CompactionPlan planHistoryCompaction(const Json &history)
{
    const ContextSummaryCache &cache = ContextSummaryCache::instance();
    CompactionPlan plan;
    plan.partnerId = cache.currentPartnerId;
    ContextSummaryCache::Entry cached;
    if (plan.partnerId)
        cached = cache.entries.value(*plan.partnerId);
    plan.previousSummary = cached.summary;
    const int n = int(history.size());
    // A short history goes out whole, without the summary entry, and the covered count stays as it
    // was.
    if (n <= recentHistoryTurns) {
        plan.recent = history;
        plan.newCovered = cached.covered;
        return plan;
    }
    const int older = n - recentHistoryTurns;
    if (!isBlank(cached.summary))
        plan.prefix.push_back(historyEntryOf("system", kSummaryHeading + *cached.summary));
    // The count can exceed older when the history has become shorter. With 15 entries and 10
    // covered, older is 3, the count is cut to 3 and nothing is left to summarise.
    const int covered = std::clamp(cached.covered, 0, older);
    for (int i = covered; i < older; ++i)
        plan.toSummarise.push_back(history[std::size_t(i)]);
    for (int i = older; i < n; ++i)
        plan.recent.push_back(history[std::size_t(i)]);
    plan.hasWork = !plan.toSummarise.empty();
    plan.newCovered = older;
    return plan;
}

// The previous summary leads the transcript because the new answer replaces it in the cache;
// without it, the facts of the earliest turns would be lost. Every role other than "user" is
// labelled as the assistant.
QString contextSummaryPrompt(const Json &turns, const std::optional<QString> &previousSummary)
{
    QString transcript;
    if (previousSummary && !previousSummary->isEmpty())
        transcript += QStringLiteral("【此前摘要】") + *previousSummary + u'\n';
    for (const Json &turn : turns) {
        transcript += entryText(turn, "role") == u"user" ? QStringLiteral("用户") : QStringLiteral("助手");
        transcript += QStringLiteral("：") + entryText(turn, "content") + u'\n';
    }
    return QStringLiteral("请将以下销售对话历史压缩为一段不超过 ") + QString::number(200)
           + QStringLiteral(" 字的摘要，必须保留：客户名、关键数字、承诺事项、未完成的动作。直接输出摘要正文，不要任何解释或前缀。\n\n")
           + transcript;
}

void compressContextIfNeeded(AgentWorkspace &controller, const QList<ChatMessage> &messages)
{
    if (controller.busy || controller.compressing)
        return;
    const Json history = buildModelHistory(messages, false);
    migrateContextSummaryKey();
    CompactionPlan plan = planHistoryCompaction(history);
    if (!plan.hasWork)
        return;
    // Set before the call, since a QCoro task starts running at once and may already clear the
    // flag before it returns. The coroutine goes on after the local task object is gone.
    controller.compressing = true;
    auto summarising = summarizeOlderTurns(&controller, plan.newCovered, std::move(plan.toSummarise),
                                           plan.previousSummary, plan.partnerId);
}

QCoro::Task<> summarizeOlderTurns(AgentWorkspace *controller, int newCovered, Json turns,
                                  std::optional<QString> previousSummary, std::optional<QString> partnerId)
{
    QPointer<AgentWorkspace> ws(controller);
    const QString prompt = contextSummaryPrompt(turns, previousSummary);
    std::optional<QString> summary;
    try {
        if (ws && ws->summariser) {
            auto asking = ws->summariser(prompt);
            summary = co_await asking;
        }
    } catch (...) {
        // Compression is best effort: the same turns go again next time.
        summary.reset();
    }
    // Cleared after a failure too, otherwise no later compression would start. The save below does
    // not need the workspace, because the cache belongs to the process.
    if (ws)
        ws->compressing = false;
    if (summary && !summary->trimmed().isEmpty())
        saveContextSummary(*summary, newCovered, partnerId);
}

} // namespace corvana
