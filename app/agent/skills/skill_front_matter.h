#pragma once

#include <QMap>
#include <QString>

namespace corvana {

// The forgiving front-matter subset of SKILL.md: flat keys, one level of
// nesting by leading spaces ("metadata.icon"), optional quotes, whole-line
// comments. A text without front matter gives an empty map.
[[nodiscard]] QMap<QString, QString> parseSkillFrontMatter(const QString &text);
// What follows the closing fence (the whole text when there is none).
[[nodiscard]] QString skillMarkdownBody(const QString &text);

} // namespace corvana
