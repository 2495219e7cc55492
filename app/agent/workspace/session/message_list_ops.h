#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvana {

// The value when it is a text with at least one character.
[[nodiscard]] std::optional<QString> nonEmptyStringOrNull(const Json &value);

// What an error card carries for its retry control.
struct CardRetry
{
    QString kind = QStringLiteral("resend");
    // "confirm": the plan and how it was answered.
    std::optional<QString> planId;
    Json args = Json::object();
    std::optional<Json> modifications;
    QString userAction = QStringLiteral("confirmed");
    // "resend": the text and files of the failed turn.
    std::optional<QString> originalText;
    std::optional<QList<ChatAttachment>> attachments;
};
[[nodiscard]] CardRetry parseCardRetry(const Json &card);

// The attachments as an error card keeps them for its retry (path included:
// the retry reads the files again).
[[nodiscard]] Json retryAttachmentsJson(const QList<ChatAttachment> &attachments);
[[nodiscard]] QList<ChatAttachment> retryAttachmentsFrom(const Json &list);

// The card's "type", empty when it has none.
[[nodiscard]] QString cardTypeOf(const Json &card);

} // namespace corvana
