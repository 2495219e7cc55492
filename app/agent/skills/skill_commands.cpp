/*
 * Turns usage lines and names into slash commands and finds free ones among the registered skills.
 * Text is first cut down to a slug, then held against the command rule, with a fixed word standing
 * in when the slug fails. The search for a free command asks findCommandOwner about each
 * candidate, so both share one notion of a taken command.
 */
#include "app/agent/skills/skill_commands.h"

#include <QRegularExpression>

namespace corvana {

bool isValidSkillCommand(const QString &text)
{
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9_-]{1,64}$"));
    return rule.match(text).hasMatch();
}

// The order matters: lower-casing comes first because the later patterns know only small letters,
// and placeholders go before the split. "/Foo.Bar <x>" becomes "foo-bar"; a text with nothing
// usable gives an empty slug.
QString slugifySkillCommand(const QString &text)
{
    static const QRegularExpression leadingSlashes(QStringLiteral("^/+"));
    static const QRegularExpression placeholders(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9_-]+"));
    static const QRegularExpression dashes(QStringLiteral("-{2,}"));
    static const QRegularExpression ends(QStringLiteral("^[-_]+|[-_]+$"));
    QString slug = text.toLower();
    slug.remove(leadingSlashes);
    slug.remove(placeholders);
    slug = slug.split(blanks).value(0);
    slug.replace(others, QStringLiteral("-"));
    slug.replace(dashes, QStringLiteral("-"));
    slug.remove(ends);
    return slug;
}

QString sanitizeSkillCommand(const QString &text)
{
    const QString slug = slugifySkillCommand(text);
    return isValidSkillCommand(slug) ? slug : QStringLiteral("skill");
}

std::optional<LocalSkill> findCommandOwner(const QList<LocalSkill> &skills, const QString &command,
                                           const std::optional<QString> &excludedId)
{
    const QString key = command.trimmed().toLower();
    // A blank command has no owner.
    if (key.isEmpty())
        return std::nullopt;
    for (const LocalSkill &skill : skills) {
        if (excludedId && skill.id == *excludedId)
            continue;
        if (skill.commandKey() == key)
            return skill;
    }
    return std::nullopt;
}

QString uniqueSkillCommand(const QString &base, const QList<LocalSkill> &skills,
                           const std::optional<QString> &excludedId)
{
    const QString start = isValidSkillCommand(base) ? base : sanitizeSkillCommand(base);
    if (!findCommandOwner(skills, start, excludedId))
        return start;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral("-%1").arg(n);
        // With 64 characters in the start, "-2" keeps 62 of them and "-10" keeps 61.
        const QString candidate = start.left(kMaxSkillCommandLength - suffix.size()) + suffix;
        if (!findCommandOwner(skills, candidate, excludedId))
            return candidate;
    }
}

} // namespace corvana
