/*
 * Splits SKILL.md into its front matter, read line by line into a flat map, and the body after it.
 * Both functions look for the closing fence in the same way, so they agree on where one ends and
 * the other begins.
 */
#include "app/agent/skills/skill_front_matter.h"

#include <QStringList>

namespace corvana {

namespace {

const QString kFence = QStringLiteral("---");

// Index of the closing fence, or -1. The fence may sit anywhere after the
// opening one, even inside a value.
qsizetype closingFence(const QString &text)
{
    if (!text.startsWith(kFence))
        return -1;
    return text.indexOf(kFence, 3);
}

QString unquoted(QString value, QChar quote)
{
    if (value.size() >= 2 && value.startsWith(quote) && value.endsWith(quote))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QMap<QString, QString> parseSkillFrontMatter(const QString &text)
{
    QMap<QString, QString> out;
    const qsizetype end = closingFence(text);
    if (end < 0)
        return out;
    QString parent;
    const QStringList lines = text.mid(3, end - 3).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Lines without a colon, or with nothing before it, are skipped.
        if (colon <= 0)
            continue;
        QString key = line.left(colon).trimmed();
        QString value = line.mid(colon + 1).trimmed();
        value = unquoted(unquoted(value, QLatin1Char('"')), QLatin1Char('\''));
        const bool indented = raw.startsWith(QLatin1Char(' '));
        // An unindented key without a value opens a group instead of being stored: after
        // "metadata:", the line "  icon: x" is stored as "metadata.icon". An unindented key with a
        // value closes the group.
        if (!value.isEmpty() || indented) {
            if (!parent.isEmpty() && indented)
                key = parent + QLatin1Char('.') + key;
            else if (!parent.isEmpty())
                parent.clear();
            if (!key.isEmpty())
                out.insert(key, value);
        } else {
            parent = key;
        }
    }
    return out;
}

QString skillMarkdownBody(const QString &text)
{
    const qsizetype end = closingFence(text);
    if (end < 0)
        return text;
    // Three is the length of the fence.
    return text.mid(end + 3);
}

} // namespace corvana
