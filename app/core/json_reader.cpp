/*
 * Reads typed values out of a parsed JSON tree and throws JsonReadError with the key path when the
 * shape is wrong. The keyed reads get their value through at(), which turns an absent key, a null
 * and a non-object into the same null; the callers then decide whether that means nullopt, a
 * fallback, an empty list or an error. Child readers extend their parent's path. Readers point
 * into the tree without owning it, so the tree must outlive them and stay unchanged.
 */
#include "app/core/json_reader.h"

#include <cmath>
#include <limits>

namespace corvana {

namespace {

// Lives as long as the program, so at() can return a reference even when there is no value to
// refer to.
const Json kNull = nullptr;

// An empty path is the root: `id` stays `id`, while `items[2]` and `name` give `items[2].name`.
QString joined(const QString &path, const QString &key)
{
    return path.isEmpty() ? key : path + u'.' + key;
}

} // namespace

// The base class is built first and still needs both texts, so they are moved into the members
// only afterwards. The base's text includes the path; m_message does not.
JsonReadError::JsonReadError(QString path, QString message)
    : FormatError((path.isEmpty() ? message : message + QStringLiteral(" (at \"") + path + QStringLiteral("\")"))
                      .toStdString())
    , m_path(std::move(path))
    , m_message(std::move(message))
{
}

// Keeps only the address of `value`, so a temporary must not be passed to a reader that is used
// later.
JsonReader::JsonReader(const Json &value, QString path)
    : m_value(&value)
    , m_path(std::move(path))
{
}

QString JsonReader::pathOf(const char *key) const
{
    return joined(m_path, QString::fromUtf8(key));
}

bool JsonReader::has(const char *key) const
{
    return !at(key).is_null();
}

// A reader over a non-object answers as if the key were absent instead of throwing. The reference
// leads into the tree or to kNull; no value is copied.
const Json &JsonReader::at(const char *key) const
{
    if (!m_value->is_object())
        return kNull;
    const auto it = m_value->find(key);
    return it == m_value->end() ? kNull : *it;
}

// A null `key` blames the reader's own value instead of one of its members.
void JsonReader::fail(const char *key, const QString &message) const
{
    throw JsonReadError(key ? pathOf(key) : m_path, message);
}

void JsonReader::typeError(const char *key, const char *expected) const
{
    // Both texts go in with one arg() call, so a `%1` inside the key is not replaced in turn. For
    // `name` under `items[2]` the error reads: type 'String' expected for "name" (at
    // "items[2].name").
    fail(key, QStringLiteral("type '%1' expected for \"%2\"")
                  .arg(QString::fromLatin1(expected), QString::fromUtf8(key)));
}

QString JsonReader::text(const char *key) const
{
    const Json &v = at(key);
    if (!v.is_string())
        typeError(key, "String");
    return QString::fromStdString(v.get<std::string>());
}

std::optional<QString> JsonReader::optText(const char *key) const
{
    const Json &v = at(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        typeError(key, "String?");
    return QString::fromStdString(v.get<std::string>());
}

// The fallback covers absence and null only; a value of another type still throws from optText.
QString JsonReader::textOr(const char *key, const QString &fallback) const
{
    return optText(key).value_or(fallback);
}

std::optional<QString> JsonReader::optIdText(const char *key) const
{
    const Json &v = at(key);
    if (v.is_null())
        return std::nullopt;
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Asked before the signed case because is_number_integer() is true for unsigned numbers too,
    // and an id above qint64's range needs the unsigned read to keep its digits.
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    // Reals end up here too, so 42.0 is no id. typeError does not return, so no return statement
    // is needed after it.
    typeError(key, "String or int");
}

// A wrong type already throws inside optInteger; only absence or null is left to refuse here.
// number(), boolean() and dateTime() are built the same way.
qint64 JsonReader::integer(const char *key) const
{
    const auto v = optInteger(key);
    if (!v)
        typeError(key, "int");
    return *v;
}

std::optional<qint64> JsonReader::optInteger(const char *key) const
{
    const Json &v = at(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number_integer())
        typeError(key, "int");
    return v.get<qint64>();
}

qint64 JsonReader::integerOr(const char *key, qint64 fallback) const
{
    return optInteger(key).value_or(fallback);
}

double JsonReader::number(const char *key) const
{
    const auto v = optNumber(key);
    if (!v)
        typeError(key, "num");
    return *v;
}

std::optional<double> JsonReader::optNumber(const char *key) const
{
    const Json &v = at(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number())
        typeError(key, "num");
    return v.get<double>();
}

std::optional<qint64> JsonReader::optTruncated(const char *key) const
{
    const auto v = optNumber(key);
    if (!v)
        return std::nullopt;
    // Past qint64's range the cast is undefined: the nearest end instead.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Rounds towards zero, so -12.7 gives -12.
    const double whole = std::trunc(*v);
    // 2^63 is one past the largest qint64, hence `>=`; -2^63 is the smallest qint64 and still
    // fits, hence `<` in the next check.
    if (whole >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (whole < -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    // NaN fails both comparisons above, so it has to be caught before the cast.
    if (std::isnan(whole))
        return std::nullopt;
    return qint64(whole);
}

bool JsonReader::boolean(const char *key) const
{
    const auto v = optBool(key);
    if (!v)
        typeError(key, "bool");
    return *v;
}

std::optional<bool> JsonReader::optBool(const char *key) const
{
    const Json &v = at(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_boolean())
        typeError(key, "bool");
    return v.get<bool>();
}

bool JsonReader::boolOr(const char *key, bool fallback) const
{
    return optBool(key).value_or(fallback);
}

DateTime JsonReader::dateTime(const char *key) const
{
    const auto v = optDateTime(key);
    if (!v)
        typeError(key, "String");
    return *v;
}

std::optional<DateTime> JsonReader::optDateTime(const char *key) const
{
    // Absence and null are sorted out first, because text() would throw for them.
    if (!has(key))
        return std::nullopt;
    const auto text = this->text(key); // a date is always a text, optional or not
    const auto parsed = tryParseDateTime(text);
    if (!parsed)
        fail(key, QStringLiteral("Invalid date format for \"%1\": %2").arg(QString::fromUtf8(key), text));
    return parsed;
}

QStringList JsonReader::textList(const char *key) const
{
    const Json &v = at(key);
    QStringList out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        typeError(key, "List<String>");
    // One item of another type gives up the whole list; the error names the list's key, not the
    // item's index.
    for (const auto &item : v) {
        if (!item.is_string())
            typeError(key, "String");
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

// Absence and null throw here; optObject is the read that allows them.
JsonReader JsonReader::object(const char *key) const
{
    const Json &v = at(key);
    if (!v.is_object())
        typeError(key, "Map");
    return JsonReader(v, pathOf(key));
}

std::optional<JsonReader> JsonReader::optObject(const char *key) const
{
    const Json &v = at(key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_object())
        typeError(key, "Map?");
    return JsonReader(v, pathOf(key));
}

std::vector<JsonReader> JsonReader::array(const char *key) const
{
    const Json &v = at(key);
    std::vector<JsonReader> out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        typeError(key, "List");
    const QString base = pathOf(key);
    out.reserve(v.size());
    // Each reader refers to the element inside the tree. Item 3 of `lines` gets the path
    // `lines[3]`, so a fault in its `id` is reported at `lines[3].id`.
    for (std::size_t i = 0; i < v.size(); ++i)
        out.emplace_back(v[i], base + u'[' + QString::number(i) + u']');
    return out;
}

// Null is an error here, unlike in array(). With an empty path the first item is `[0]` and its
// `id` is `[0].id`.
std::vector<JsonReader> JsonReader::items() const
{
    std::vector<JsonReader> out;
    if (!m_value->is_array())
        throw JsonReadError(m_path, QStringLiteral("type 'List' expected"));
    out.reserve(m_value->size());
    for (std::size_t i = 0; i < m_value->size(); ++i)
        out.emplace_back((*m_value)[i], m_path + u'[' + QString::number(i) + u']');
    return out;
}

// `what` becomes the start of the key paths: with `client`, a fault in `name` is reported at
// `client.name`.
JsonReader readObject(const Json &value, const QString &what)
{
    if (!value.is_object())
        throw JsonReadError(what, QStringLiteral("type 'Map' expected"));
    return JsonReader(value, what);
}

} // namespace corvana
