#pragma once

#include "app/agent/skills/local_skill.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvana {

inline constexpr int kMaxSkillCommandLength = 64;

// ^[a-z0-9_-]{1,64}$
[[nodiscard]] bool isValidSkillCommand(const QString &text);
// A usage line or a name made into a command candidate ("/report <x>" → "report").
[[nodiscard]] QString slugifySkillCommand(const QString &text);
// The slug when it is a valid command, else "skill".
[[nodiscard]] QString sanitizeSkillCommand(const QString &text);
// The registered skill whose command key is the command, skipping `excludedId`.
[[nodiscard]] std::optional<LocalSkill> findCommandOwner(const QList<LocalSkill> &skills, const QString &command,
                                                         const std::optional<QString> &excludedId);
// The first free one of base, base-2, base-3, ...; the base is shortened so
// that a suffixed command still fits the 64 characters.
[[nodiscard]] QString uniqueSkillCommand(const QString &base, const QList<LocalSkill> &skills,
                                         const std::optional<QString> &excludedId);

} // namespace corvana
