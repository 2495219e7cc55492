#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <optional>

namespace corvana {

// The local chat history of each partner. The JSON form of one message lives
// here: only user texts, answers, briefs and cards other than error cards are
// kept, and an entry that does not read back is skipped, never half-read.
class ChatHistoryStore
{
public:
    [[nodiscard]] static bool isStorable(const ChatMessage &message);
    [[nodiscard]] static Json toJson(const ChatMessage &message);
    // None when anything in the entry has the wrong kind or is missing.
    [[nodiscard]] static std::optional<ChatMessage> fromJson(const Json &entry);
};

} // namespace corvana
