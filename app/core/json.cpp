/*
 * Parses and writes JSON text and reads typed values out of JSON objects. Parsing answers nullopt
 * for malformed input instead of throwing, and the readers do the same for a missing key or
 * another type. Writing replaces invalid UTF-8; dumpBytes() has a faster path of its own for a
 * value that is a single valid string.
 */
#include "app/core/json.h"

#include <array>
#include <cstring>

namespace corvana::json {

std::optional<Json> parse(const QByteArray &bytes)
{
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    // Malformed or empty input comes back as a discarded value. The text null is valid and gives a
    // Json null inside the optional, not nullopt.
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QString &text)
{
    return parse(text.toUtf8());
}

std::optional<Json> parse(const QString &text, QString *errorText)
{
    const QByteArray bytes = text.toUtf8();
    // This overload lets the library throw because the exception carries the error text. errorText
    // may be null and is left untouched on success.
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception &error) {
        if (errorText)
            *errorText = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

namespace {

// Invalid UTF-8 in a string must not throw out of a log or save path.
std::string dumpReplacing(const Json &value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Extra bytes each byte costs inside a JSON string: 1 for a short escape,
// 5 for a \u00XX one.
constexpr std::array<unsigned char, 256> kEscapeCost = [] {
    std::array<unsigned char, 256> cost{};
    for (int c = 0; c < 0x20; ++c)
        cost[std::size_t(c)] = 5;
    // Must run after the loop above: five of these characters are control characters whose cost of
    // 5 is lowered to 1 here.
    for (const char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'})
        cost[static_cast<unsigned char>(c)] = 1;
    return cost;
}();

// The same text the library writes for a valid UTF-8 string (no ASCII forcing),
// sized first and filled once: long texts have an escape every few bytes.
QByteArray escapedString(const std::string &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t extra = 0;
    for (std::size_t i = 0; i < size; ++i)
        extra += kEscapeCost[in[i]];
    // Exact size, the 2 being the quotes; the writes below are unchecked, so kEscapeCost and the
    // switch must agree. The four bytes a, ", b and 0x01 cost 1 + 5 extra: 4 + 6 + 2 = 12 bytes.
    QByteArray out(qsizetype(size + extra + 2), Qt::Uninitialized);
    char *to = out.data();
    *to++ = '"';
    if (extra == 0) {
        std::memcpy(to, in, size);
        to += size;
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char c = in[i];
            if (kEscapeCost[c] == 0) {
                *to++ = char(c);
                continue;
            }
            *to++ = '\\';
            switch (c) {
            case '"': *to++ = '"'; break;
            case '\\': *to++ = '\\'; break;
            case '\b': *to++ = 'b'; break;
            case '\t': *to++ = 't'; break;
            case '\n': *to++ = 'n'; break;
            case '\f': *to++ = 'f'; break;
            case '\r': *to++ = 'r'; break;
            default:
                *to++ = 'u';
                *to++ = '0';
                *to++ = '0';
                *to++ = hex[c >> 4];
                *to++ = hex[c & 0xF];
            }
        }
    }
    *to = '"';
    return out;
}

} // namespace

QByteArray dumpBytes(const Json &value, int indent)
{
    if (value.is_string()) {
        // Long texts (kept chat histories) are written often; the library's
        // escaper checks each byte's UTF-8 state, a plain scan is much cheaper.
        const std::string &text = value.get_ref<const std::string &>();
        // escapedString() copies bytes of 0x80 and above as they are, so it may only see valid
        // UTF-8. An invalid string falls through to the library, which replaces the bad bytes.
        // Indentation does not matter for a lone string.
        if (QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8())
            return escapedString(text);
    }
    const std::string out = dumpReplacing(value, indent);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// Appends without clearing out, so several values can be written into one buffer without a
// temporary string for each. The serializer sits in the library's detail namespace, which is not
// public API: check this function when the library is updated.
void appendDump(std::string &out, const Json &value)
{
    // The library's own writer behind dump(), pointed at the caller's string.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(value, false, false, 0);
}

QString dump(const Json &value, int indent)
{
    const std::string out = dumpReplacing(value, indent);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString textOf(const Json &value)
{
    // A string is returned bare, without quotes or escapes, so the string "null" and a JSON null
    // give the same text.
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    if (value.is_null())
        return QStringLiteral("null");
    return dump(value);
}

std::optional<QString> stringAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // A key that is missing, null or of another type gives the same answer, so callers cannot tell
    // these apart.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

std::optional<bool> boolAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // No conversion: 1 and "true" are not booleans here.
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<qint64> intAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // Goes by how the number was stored: 3 is accepted, 3.0 is a float and gives nullopt.
    // numberAt() takes both.
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<double> numberAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

Json fromStringList(const QStringList &list)
{
    // Starts as an array so that an empty list is written as [] and not as null.
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(toStd(s));
    return out;
}

QStringList toStringList(const Json &value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    // Items that are not strings are skipped, so positions may shift: ["a", 1, "b"] gives a and b.
    for (const auto &item : value)
        if (item.is_string())
            out.append(toQString(item.get<std::string>()));
    return out;
}

} // namespace corvana::json
