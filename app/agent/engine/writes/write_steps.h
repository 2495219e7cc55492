#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

struct Client;
struct ClientWriteRequest;
class LocalDbSession;

// What the write tools and their undo share; not for other areas.
namespace write_steps {

// The argument in its text form (a number 12 becomes "12"); none when absent or null.
[[nodiscard]] std::optional<QString> anyText(const Json &args, const char *key);
// The first present of the keys, trimmed, empty when none.
[[nodiscard]] QString firstTrimmed(const Json &args, std::initializer_list<const char *> keys);
// The first of the keys with a text form that is not empty once trimmed.
[[nodiscard]] QString firstAnyText(const Json &args, std::initializer_list<const char *> keys);
// An update that keeps every field of the client as it is.
[[nodiscard]] ClientWriteRequest writeRequestOf(const Client &client);
// The row's updated_at as the undo compares it; empty for none.
[[nodiscard]] QString stampOf(const std::optional<DateTime> &updatedAt);
// The deal a contract of this client marks won: the named one when it is this
// client's, else the client's default deal; empty for none. A stale id from
// another client's search never moves that client's deal.
[[nodiscard]] QString contractDealIdIn(LocalDbSession &s, const QString &clientId, const QString &projectId);
// "无效的销售阶段「…」。可选值：初接触(initial)、…" with every stage.
[[nodiscard]] QString invalidStageText(const QString &stage);

inline const QString writeFailedText = QStringLiteral("本地写入失败，请重试");
inline const QString changedSinceText = QStringLiteral("撤销失败：目标已在之后被修改，未撤销。");
inline const QString logTag = QStringLiteral("LocalToolExecutor");

} // namespace write_steps
} // namespace corvana
