#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The space's skills configured on the backend. Nothing on any failure (logged
// under the operation's name).
QCoro::Task<std::optional<QList<Json>>> fetchCloudSkills();
QCoro::Task<std::optional<Json>> setCloudSkillEnabled(QString id, bool enabled);

// Only the objects whose "enabled" is the boolean true.
[[nodiscard]] QList<Json> enabledCloudSkills(const QList<Json> &skills);
// "command", else "name", else "skill_id".
[[nodiscard]] QString skillCommandKey(const Json &cloudSkill);

} // namespace corvana
