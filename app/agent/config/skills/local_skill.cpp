/*
 * Converts a skill between its JSON form and the value type, and offers lookups and modified
 * copies of it. Reading and writing use the same keys, so a written skill can be read back. Two
 * free helpers decode optional JSON text leniently and hash a text to 32 bits.
 */
#include "app/agent/config/skills/local_skill.h"

#include "app/core/json_reader.h"

namespace corvana {

// Absent keys fall back to defaults, but a value that is not an object, or a malformed "files"
// entry, throws with its path, so no partly read skill is returned.
LocalSkill LocalSkill::fromJson(const Json &value, const QString &path)
{
    if (!value.is_object())
        throw JsonReadError(path, QStringLiteral("not an object"));
    const JsonReader r(value, path);
    LocalSkill skill;
    skill.id = r.textOr("id", {});
    skill.name = r.textOr("name", {});
    skill.description = r.textOr("description", {});
    skill.command = r.textOr("command", {});
    // Icon and source fall back to the values a fresh LocalSkill already carries, not to empty
    // text.
    skill.icon = r.textOr("icon", skill.icon);
    skill.source = r.textOr("source", skill.source);
    skill.enabled = r.boolOr("enabled", true);
    if (r.has("files")) {
        const Json &files = r.at("files");
        if (!files.is_object())
            throw JsonReadError(r.pathOf("files"), QStringLiteral("not an object"));
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (!it.value().is_string())
                throw JsonReadError(r.pathOf("files") + QLatin1Char('.') + json::toQString(it.key()),
                                    QStringLiteral("not a text"));
            // By reference: the texts are the bulk of the registry.
            const std::string &text = it.value().get_ref<const std::string &>();
            skill.files.insert(QString::fromUtf8(it.key().data(), qsizetype(it.key().size())),
                               QString::fromUtf8(text.data(), qsizetype(text.size())));
        }
    }
    skill.group = r.textOr("group", {});
    skill.dirPath = r.textOr("dirPath", {});
    return skill;
}

Json LocalSkill::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["name"] = json::toStd(name);
    out["description"] = json::toStd(description);
    out["command"] = json::toStd(command);
    out["icon"] = json::toStd(icon);
    out["source"] = json::toStd(source);
    out["enabled"] = enabled;
    Json fileObject = Json::object();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        fileObject[json::toStd(it.key())] = json::toStd(it.value());
    out["files"] = std::move(fileObject);
    out["group"] = json::toStd(group);
    out["dirPath"] = json::toStd(dirPath);
    return out;
}

// The lookup is by exact, case-sensitive name; nullopt means the file is absent, while a present
// but empty file gives an empty text.
std::optional<QString> LocalSkill::skillMarkdown() const
{
    const auto it = files.constFind(QStringLiteral("SKILL.md"));
    if (it == files.cend())
        return std::nullopt;
    return *it;
}

// Normalised for comparison: command " Foo " gives "foo", and the name stands in only when the
// command is empty.
QString LocalSkill::commandKey() const
{
    return (command.isEmpty() ? name : command).trimmed().toLower();
}

// Like the other with… methods, this leaves the original untouched, so the caller must keep the
// returned copy.
LocalSkill LocalSkill::withEnabled(bool on) const
{
    LocalSkill copy = *this;
    copy.enabled = on;
    return copy;
}

LocalSkill LocalSkill::withGroup(const QString &name) const
{
    LocalSkill copy = *this;
    copy.group = name;
    return copy;
}

LocalSkill LocalSkill::withDirPath(const QString &path) const
{
    LocalSkill copy = *this;
    copy.dirPath = path;
    return copy;
}

// Absent text, unparsable text and valid JSON of another kind, such as [1], all give {}, so
// callers cannot tell these cases apart.
Json decodeJsonObjectOrEmpty(const std::optional<QString> &text)
{
    if (!text)
        return Json::object();
    std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return Json::object();
    return std::move(*parsed);
}

// Mixes in one whole UTF-16 unit per round, not one byte, so results match a bytewise UTF-8 FNV-1a
// only for ASCII text. Unsigned overflow wraps modulo 2^32 as the hash requires; empty text
// returns the starting value.
quint32 fnv1a32(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

} // namespace corvana
