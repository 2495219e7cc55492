/*
 * Answers typed readings from one JSON object and leaves that object unchanged. The readings go
 * through find(), which gives null for an absent key, and then check the stored type. The opt
 * forms report a miss as nullopt, and the plain forms put the caller's fallback in its place.
 */
#include "app/agent/workspace/cards/card_map.h"

#include <cmath>

namespace corvana {

const Json *CardMap::find(const char *key) const
{
    const auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &*it;
}

bool CardMap::has(const char *key) const
{
    // A stored null counts as present here, though optAnyText() treats it as absent.
    return find(key) != nullptr;
}

std::optional<QString> CardMap::optText(const char *key) const
{
    const Json *value = find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return json::toQString(value->get<std::string>());
}

QString CardMap::text(const char *key, const QString &fallback) const
{
    return optText(key).value_or(fallback);
}

std::optional<QString> CardMap::optAnyText(const char *key) const
{
    const Json *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    return json::textOf(*value);
}

QString CardMap::anyText(const char *key, const QString &fallback) const
{
    return optAnyText(key).value_or(fallback);
}

std::optional<qint64> CardMap::optWhole(const char *key) const
{
    const Json *value = find(key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

qint64 CardMap::whole(const char *key, qint64 fallback) const
{
    return optWhole(key).value_or(fallback);
}

std::optional<qint64> CardMap::optNumberWhole(const char *key) const
{
    const Json *value = find(key);
    if (!value || !value->is_number())
        return std::nullopt;
    // Integers skip the double, which holds every whole number exactly only up to 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    const double number = value->get<double>();
    // NaN and values past the integer range are outside the format.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return std::nullopt;
    // 2.9 gives 2 and -2.9 gives -2. The range check must come first, since casting a double
    // beyond the integer's range is undefined.
    return static_cast<qint64>(std::trunc(number));
}

Json CardMap::list(const char *key) const
{
    const Json *value = find(key);
    return value && value->is_array() ? *value : Json::array();
}

Json CardMap::map(const char *key) const
{
    const Json *value = find(key);
    return value && value->is_object() ? *value : Json::object();
}

bool CardMap::equals(const char *key, const Json &expected) const
{
    // An absent key equals nothing, not even an expected null.
    const Json *value = find(key);
    // JSON equality: a number never equals a text or a flag.
    return value && *value == expected;
}

Json CardMap::with(const char *key, const Json &value) const
{
    Json copy = m_map;
    copy[key] = value;
    return copy;
}

} // namespace corvana
