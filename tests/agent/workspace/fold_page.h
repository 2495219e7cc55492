#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/session/react_message_builder.h"
#include "app/agent/workspace/session/stream_answers.h"
#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana::test {

// A page as the folding sees it: one conversation and everything the hooks
// were told, with the finish sweep and the answer credit done as the page does.
struct FoldPage
{
    ReactStreamState state;
    RevealTimers reveals;
    QList<ChatMessage> messages;
    QStringList statuses; // consecutive repeats folded into one
    QList<Json> cards;
    QList<int> credits;
    QList<int> answerCredits;
    QList<int> creditCounter;
    QList<qsizetype> replacedIndexes;
    std::optional<QStringList> suggestions;
    std::optional<Json> serverPlan;
    int redraws = 0;
    int userEchoes = 0;
    int planChanges = 0;
    int watchdogPauses = 0;
    int watchdogResumes = 0;

    [[nodiscard]] RunCallbacks callbacks();
    [[nodiscard]] StreamHooks hooks();
    [[nodiscard]] ReactMessageBuilder builder() { return ReactMessageBuilder(state, callbacks()); }

    // Folds [[type, data], …] in order.
    void feed(const QByteArray &events);
    void feed(const QString &type, const Json &data);

    // "think#1:text✓ | tools#1:name=status=result | obs#1:summary | text:answer$credit | card:type#n"
    [[nodiscard]] QString describe() const;
    [[nodiscard]] QString describeSubGoals() const;
    [[nodiscard]] QString cardTypes() const;
};

[[nodiscard]] Json jsonOf(const QByteArray &text);

} // namespace corvana::test
