#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// One skill installed on this device. Read strictly (readLocalSkills): a present
// key of the wrong type fails the whole record.
struct LocalSkill
{
    QString id;
    QString name;
    QString description;
    QString command;
    QString icon = QStringLiteral("⚡");
    QString source = QStringLiteral("installed");
    bool enabled = true;
    QMap<QString, QString> files;
    QString group;
    QString dirPath;

    // All ten keys, in field order.
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] std::optional<QString> skillMarkdown() const;
    // The command, or the name when it is empty; trimmed and lower-cased.
    [[nodiscard]] QString commandKey() const;

    [[nodiscard]] LocalSkill withEnabled(bool on) const;
    [[nodiscard]] LocalSkill withGroup(const QString &name) const;
    [[nodiscard]] LocalSkill withDirPath(const QString &path) const;

    bool operator==(const LocalSkill &) const = default;
};

// What a registry text holds: the skills that read, one error text for each
// element left out, or the reason the whole text is unusable.
struct LocalSkillsRead
{
    QList<LocalSkill> skills;
    QStringList skipped;
    std::optional<QString> failure;
};

// Reads a JSON array of skills straight into records, with no JSON tree in
// between (the registry is mostly file texts). null stands for a missing key.
[[nodiscard]] LocalSkillsRead readLocalSkills(const QByteArray &text);

// The JSON object the text holds; an empty object for no text, text that does
// not parse, or any other JSON value (null included). Never throws.
[[nodiscard]] Json decodeJsonObjectOrEmpty(const std::optional<QString> &text);

// FNV-1a over UTF-16 code units (whole units, not bytes).
[[nodiscard]] quint32 fnv1a32(const QString &text);

} // namespace corvana
