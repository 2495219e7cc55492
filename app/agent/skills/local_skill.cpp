/*
 * Turns the registry text of installed skills into records in one pass and adds small value
 * helpers on those records. readLocalSkills feeds the JSON events to a RegistryReader, whose
 * current level and skip depth decide what an event means; an object in the list fills one pending
 * record and one error slot per field. When that object closes, the record joins the result if no
 * slot is filled, otherwise its first error is listed, so one bad record does not cost the others.
 * A syntax error or a top value that is not an array discards everything.
 */
#include "app/agent/skills/local_skill.h"

#include "app/core/json_reader.h"

#include <array>
#include <string_view>
#include <vector>

namespace corvana {

namespace {

// The record's keys in field order; the first failing one names a bad record.
constexpr std::array<std::string_view, 10> kKeys = {"id",     "name",    "description", "command", "icon",
                                                    "source", "enabled", "files",       "group",   "dirPath"};
// Each value is the index of its key in kKeys and of its slot in m_errors, so the two lists must
// change together: "enabled" is entry 6 and kEnabled is 6.
enum Field { kId, kName, kDescription, kCommand, kIcon, kSource, kEnabled, kFiles, kGroup, kDirPath };

// Exact, case-sensitive match; -1 marks a key that no field takes, whose value assign() and open()
// then ignore.
int fieldOf(const std::string &key)
{
    for (int i = 0; i < int(kKeys.size()); ++i) {
        if (key == kKeys[i])
            return i;
    }
    return -1;
}

QString keyName(int field)
{
    return QString::fromLatin1(kKeys[field].data(), qsizetype(kKeys[field].size()));
}

QString readError(const QString &path, const QString &message)
{
    return QString::fromUtf8(JsonReadError(path, message).what());
}

// Takes the parser's events for one registry text and fills the records as
// they go by. A container the records have no use for (under an unknown key, or
// where a text was due) is passed over by counting its depth. A repeated key
// replaces the earlier value, as a parsed tree would.
class RegistryReader
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return scalar(Kind::null, nullptr); }
    bool boolean(bool value)
    {
        m_bool = value;
        return scalar(Kind::boolean, nullptr);
    }
    bool number_integer(number_integer_t) { return scalar(Kind::other, nullptr); }
    bool number_unsigned(number_unsigned_t) { return scalar(Kind::other, nullptr); }
    bool number_float(number_float_t, const string_t &) { return scalar(Kind::other, nullptr); }
    bool string(string_t &value) { return scalar(Kind::text, &value); }
    bool binary(binary_t &) { return scalar(Kind::other, nullptr); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t &name)
    {
        if (m_skip > 0)
            return true;
        if (m_level == Level::skill)
            m_field = fieldOf(name);
        else if (m_level == Level::files)
            m_fileKey = text(name);
        return true;
    }

    // Returning false ends the parse, and finish() then drops the records read so far.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    // Syntax is tested first: a top-level object that breaks off halfway sets m_notArray too, but
    // is reported as a syntax error. The members are moved out, so a reader serves one text.
    [[nodiscard]] LocalSkillsRead finish(bool parsed)
    {
        if (!parsed)
            return {{}, {}, QStringLiteral("JSON syntax")};
        if (m_notArray)
            return {{}, {}, QStringLiteral("not an array")};
        return {std::move(m_skills), std::move(m_skipped), std::nullopt};
    }

private:
    enum class Kind { null, boolean, text, other };
    // Where the next value lands: the whole text, the list, a record, a record's files.
    enum class Level { top, list, skill, files };

    // The lexer has already refused malformed UTF-8, so the bytes are decoded
    // here without checking them again: Qt's checking decoder took a third of
    // the whole load. Decoding into one reused buffer and copying out the exact
    // length also keeps the texts at their size (QString::fromUtf8 reserves
    // for the worst case, three times what Chinese text needs).
    [[nodiscard]] QString text(const std::string &utf8)
    {
        const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *end = in + utf8.size();
        // One UTF-16 unit per byte is enough: sequences of 1, 2 and 3 bytes give one unit, and 4
        // bytes give two. The buffer only grows, and later texts reuse it.
        if (m_buffer.size() < utf8.size())
            m_buffer.resize(utf8.size());
        char16_t *out = m_buffer.data();
        while (in < end) {
            const unsigned lead = *in;
            if (lead < 0x80) {
                *out++ = char16_t(lead);
                ++in;
                continue;
            }
            // The lead byte gives the sequence length. E4 B8 AD is three bytes long and yields
            // 0x4000 | 0xE00 | 0x2D = 0x4E2D (中).
            const qsizetype length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // 0x80 to 0xC1 cannot start a valid sequence and nothing above 0xF4 encodes a code
            // point; the length test keeps in[1] to in[3] inside the text.
            if (lead < 0xC2 || lead > 0xF4 || end - in < length)
                return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); // not from the lexer after all
            if (length == 2) {
                *out++ = char16_t(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            } else if (length == 3) {
                *out++ = char16_t(((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F));
            } else {
                const char32_t point = ((lead & 0x07) << 18) | ((in[1] & 0x3F) << 12) | ((in[2] & 0x3F) << 6) | (in[3] & 0x3F);
                *out++ = QChar::highSurrogate(point);
                *out++ = QChar::lowSurrogate(point);
            }
            in += length;
        }
        return QString(reinterpret_cast<const QChar *>(m_buffer.data()), out - m_buffer.data());
    }

    [[nodiscard]] QString elementPath() const { return QStringLiteral("skills[%1]").arg(m_index); }
    [[nodiscard]] QString fieldPath(int field) const
    {
        return elementPath() + QLatin1Char('.') + keyName(field);
    }

    // Fills the field's error slot, which is enough to keep the whole record out in finishSkill().
    // A number under "name" in the first element is reported at skills[0].name as type 'String?'
    // expected.
    void wrongType(int field)
    {
        if (field == kFiles) {
            m_errors[field] = readError(fieldPath(field), QStringLiteral("not an object"));
            return;
        }
        const QString expected = field == kEnabled ? QStringLiteral("bool") : QStringLiteral("String?");
        m_errors[field] =
            readError(fieldPath(field), QStringLiteral("type '%1' expected for \"%2\"").arg(expected, keyName(field)));
    }

    // Null for kEnabled and kFiles, which are not texts; callers handle these two before they
    // dereference the result.
    [[nodiscard]] static QString *textField(LocalSkill &skill, int field)
    {
        switch (field) {
        case kId: return &skill.id;
        case kName: return &skill.name;
        case kDescription: return &skill.description;
        case kCommand: return &skill.command;
        case kIcon: return &skill.icon;
        case kSource: return &skill.source;
        case kGroup: return &skill.group;
        case kDirPath: return &skill.dirPath;
        default: return nullptr;
        }
    }

    // A present null reads as the missing key.
    void resetField(int field)
    {
        static LocalSkill defaults;
        // Null, not just empty, is what finishSkill() takes for no error, and clear() makes the
        // text null.
        m_errors[field].clear();
        if (field == kEnabled)
            m_skill.enabled = defaults.enabled;
        else if (field == kFiles)
            m_skill.files.clear();
        else
            *textField(m_skill, field) = *textField(defaults, field);
    }

    void assign(Kind kind, const std::string *text)
    {
        const int field = m_field;
        if (field < 0)
            return;
        if (kind == Kind::null) {
            resetField(field);
            return;
        }
        if (field == kEnabled && kind == Kind::boolean) {
            m_errors[field].clear();
            m_skill.enabled = m_bool;
            return;
        }
        // Any value that gets this far is wrong for the two non-text fields, since an object for
        // "files" goes through open() and not through here.
        if (field == kEnabled || field == kFiles || kind != Kind::text) {
            wrongType(field);
            return;
        }
        // A good value also wipes the error of an earlier one, so with {"name": 1, "name": "a"}
        // the record reads with name "a".
        m_errors[field].clear();
        *textField(m_skill, field) = this->text(*text);
    }

    // Here null is an error like any other non-text, unlike null for a field of the record. The
    // bad names are collected rather than reported at once because a repeated key with a text may
    // still put them right.
    void fileValue(Kind kind, const std::string *text)
    {
        if (kind == Kind::text) {
            m_badFiles.removeOne(m_fileKey);
            m_skill.files.insert(m_fileKey, this->text(*text));
            return;
        }
        m_skill.files.remove(m_fileKey);
        if (!m_badFiles.contains(m_fileKey))
            m_badFiles.append(m_fileKey);
    }

    void skipElement(const QString &error)
    {
        m_skipped.append(error);
        ++m_index;
    }

    bool scalar(Kind kind, const std::string *text)
    {
        if (m_skip > 0)
            return true;
        switch (m_level) {
        case Level::top: m_notArray = true; break;
        case Level::list: skipElement(readError(elementPath(), QStringLiteral("not an object"))); break;
        case Level::skill: assign(kind, text); break;
        case Level::files: fileValue(kind, text); break;
        }
        return true;
    }

    bool open(bool object)
    {
        // Inside a skipped container only the depth matters: for the unknown key in {"x": {"a":
        // [1]}} m_skip goes 1, 2, 1, 0 and the record continues.
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        switch (m_level) {
        case Level::top:
            if (object) {
                // The rest is still read through to the end, so that a later syntax error is
                // noticed.
                m_notArray = true;
                m_skip = 1;
            } else {
                m_level = Level::list;
            }
            break;
        case Level::list:
            if (object) {
                m_skill = LocalSkill();
                m_field = -1;
                for (QString &error : m_errors)
                    error.clear();
                m_level = Level::skill;
            } else {
                // The index is not advanced here as skipElement() does, because close() does so
                // when the array ends; doing both would count the element twice.
                m_skipped.append(readError(elementPath(), QStringLiteral("not an object")));
                m_skip = 1;
            }
            break;
        case Level::skill:
            if (object && m_field == kFiles) {
                resetField(kFiles);
                m_badFiles.clear();
                m_level = Level::files;
            } else {
                if (m_field >= 0)
                    wrongType(m_field);
                m_skip = 1;
            }
            break;
        case Level::files:
            fileValue(Kind::other, nullptr);
            m_skip = 1;
            break;
        }
        return true;
    }

    bool close()
    {
        if (m_skip > 0) {
            // The end of a skipped element of the list moves to the next one.
            if (--m_skip == 0 && m_level == Level::list)
                ++m_index;
            return true;
        }
        switch (m_level) {
        case Level::top: break;
        case Level::list: m_level = Level::top; break;
        case Level::skill: finishSkill(); break;
        case Level::files:
            // Only now are all repeats of a file key known. The first name still bad goes into the
            // error path, for example skills[2].files.a.md.
            if (!m_badFiles.isEmpty())
                m_errors[kFiles] = readError(fieldPath(kFiles) + QLatin1Char('.') + m_badFiles.first(),
                                             QStringLiteral("not a text"));
            m_level = Level::skill;
            break;
        }
        return true;
    }

    void finishSkill()
    {
        m_level = Level::list;
        // Slots are in field order, so of a bad "enabled" and a bad "name" the name is reported,
        // wherever they stood in the text.
        for (const QString &error : m_errors) {
            if (!error.isNull()) {
                skipElement(error);
                return;
            }
        }
        m_skills.append(std::move(m_skill));
        ++m_index;
    }

    Level m_level = Level::top;
    // Open containers inside the part being skipped; 0 means events count. m_level does not change
    // while it is above 0.
    int m_skip = 0;
    bool m_notArray = false;
    int m_index = 0;
    int m_field = -1;
    bool m_bool = false;
    QString m_fileKey;
    QStringList m_badFiles;
    LocalSkill m_skill;
    std::array<QString, kKeys.size()> m_errors;
    QList<LocalSkill> m_skills;
    QStringList m_skipped;
    std::vector<char16_t> m_buffer;
};

} // namespace

LocalSkillsRead readLocalSkills(const QByteArray &text)
{
    RegistryReader reader;
    const bool parsed = Json::sax_parse(text.cbegin(), text.cend(), &reader);
    return reader.finish(parsed);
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

std::optional<QString> LocalSkill::skillMarkdown() const
{
    // The name must match exactly, case included. A file that exists but is empty answers an empty
    // text, not nothing.
    const auto it = files.constFind(QStringLiteral("SKILL.md"));
    if (it == files.cend())
        return std::nullopt;
    return *it;
}

QString LocalSkill::commandKey() const
{
    // " Weekly-Report " becomes "weekly-report", so keys can be compared without regard to case.
    return (command.isEmpty() ? name : command).trimmed().toLower();
}

LocalSkill LocalSkill::withEnabled(bool on) const
{
    LocalSkill copy = *this;
    copy.enabled = on;
    return copy;
}

LocalSkill LocalSkill::withGroup(const QString &name) const
{
    LocalSkill copy = *this;
    // The argument hides the member called name, so the group receives the new name and the skill
    // keeps its own.
    copy.group = name;
    return copy;
}

LocalSkill LocalSkill::withDirPath(const QString &path) const
{
    LocalSkill copy = *this;
    copy.dirPath = path;
    return copy;
}

Json decodeJsonObjectOrEmpty(const std::optional<QString> &text)
{
    if (!text)
        return Json::object();
    std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return Json::object();
    return std::move(*parsed);
}

quint32 fnv1a32(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : text) {
        // The unit is mixed in before the multiplication, which wraps modulo 2^32. "a" gives
        // 0xE40C292C, and an empty text gives the start value 2166136261.
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

} // namespace corvana
