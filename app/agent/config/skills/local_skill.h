#pragma once

#include "app/core/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace corvana {

// One skill installed on this device. Read strictly: a present key of the wrong
// type fails the whole record.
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

    // Throws JsonReadError on a value of the wrong type.
    [[nodiscard]] static LocalSkill fromJson(const Json &value, const QString &path);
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

// The JSON object the text holds; an empty object for no text, text that does
// not parse, or any other JSON value (null included). Never throws.
[[nodiscard]] Json decodeJsonObjectOrEmpty(const std::optional<QString> &text);

// FNV-1a over UTF-16 code units (whole units, not bytes).
[[nodiscard]] quint32 fnv1a32(const QString &text);

} // namespace corvana
