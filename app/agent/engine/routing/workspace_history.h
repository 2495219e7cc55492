#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana {

// The after-turn steps of the agent workspace that the on-device router
// triggers. The keys and limits are the workspace history store's too.

inline const QString localChatHistoryPrefix = QStringLiteral("agent_chat_history_v1_");
inline constexpr int localChatHistoryLimit = 200;

class DateTime;

// One entry of the local chat history: the type name's first letter and the
// time in microseconds as its id ("u…", "a…"), the type name, the text and
// the local ISO time.
[[nodiscard]] Json historyEntryMap(const QString &typeName, const QString &text, const DateTime &time);
// Appends the user's text and the agent's answer to the partner's history
// preference, keeping the newest 200 entries; never fails.
QCoro::Task<> appendLocalChatHistory(QString partnerId, QString userText, QString agentText);
// The partner's heartbeat on the backend; a failure is only a debug line.
QCoro::Task<> touchPartner(QString partnerId);

[[nodiscard]] QString partnerToolDeniedNotice(const QString &tool);

} // namespace corvana
