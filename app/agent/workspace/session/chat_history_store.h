#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"
#include "app/core/json_items.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace corvana {

// The local chat history of each partner. The JSON form of one message lives
// here: only user texts, answers, briefs and cards other than error cards are
// kept, and an entry that does not read back is skipped, never half-read.
class ChatHistoryStore
{
public:
    [[nodiscard]] static bool isStorable(const ChatMessage &message);
    [[nodiscard]] static Json toJson(const ChatMessage &message);
    // One attachment's stored form (no path: a history never re-reads files).
    [[nodiscard]] static Json attachmentToJson(const ChatAttachment &attachment);
    [[nodiscard]] static std::optional<ChatAttachment> attachmentFromJson(const Json &item);
    // None when anything in the entry has the wrong kind or is missing.
    [[nodiscard]] static std::optional<ChatMessage> fromJson(const Json &entry);

    // The stored text into the history cache; a new partner becomes the
    // active one and its context summary is loaded.
    static void load(const QString &partnerId);
    // The last 50 storable messages of the cached text; none without one.
    // Entries before that window are kept aside for the next save.
    [[nodiscard]] static std::optional<QList<ChatMessage>> cached(const QString &partnerId);
    // The stored entries older than the loaded window, then the storable
    // messages, the last 200 of all.
    static void save(const QString &partnerId, const QList<ChatMessage> &messages);
    // A deleted partner: its history and its context summary.
    static void clear(const QString &partnerId);
    // Logout: every history, then every context summary. Throws when a
    // history could not be removed (the logout step logs it and goes on).
    static void clearAll();
    // Shared with the context summaries.
    [[nodiscard]] static const std::optional<QString> &activePartner();

private:
    // The stored entries in front of the window read last, as they lie in
    // the text read: written back unchanged, never built into values.
    struct OlderEntries
    {
        QByteArray text;
        std::vector<json::ItemSpan> items;
    };
    struct State
    {
        QHash<QString, QByteArray> texts;
        QHash<QString, OlderEntries> older;
    };
    static State &state();
};

inline const QString localChatHistoryPrefix = QStringLiteral("agent_chat_history_v1_");
inline constexpr int localChatHistoryLimit = 200;
inline constexpr int chatHistoryReadLimit = 50;

} // namespace corvana
