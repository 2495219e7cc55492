#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// The readings every chat card takes of its card map. Each answers the
// reading's default for an absent key or a value of another type; none
// changes the map (with() answers a changed copy).
class CardMap
{
public:
    CardMap() = default;
    explicit CardMap(Json map) : m_map(map.is_object() ? std::move(map) : Json::object()) {}

    [[nodiscard]] const Json &json() const { return m_map; }
    [[nodiscard]] bool has(const char *key) const;
    // "type" as text, empty when absent or of another type.
    [[nodiscard]] QString type() const { return text("type"); }

    // text: a text value; absent, null and other types take the default.
    [[nodiscard]] std::optional<QString> optText(const char *key) const;
    [[nodiscard]] QString text(const char *key, const QString &fallback = QString()) const;
    // any → text: strings as they are, other values in their JSON form; null counts as absent.
    [[nodiscard]] std::optional<QString> optAnyText(const char *key) const;
    [[nodiscard]] QString anyText(const char *key, const QString &fallback = QString()) const;
    // whole number: integers only (2.9 is not one).
    [[nodiscard]] std::optional<qint64> optWhole(const char *key) const;
    [[nodiscard]] qint64 whole(const char *key, qint64 fallback = 0) const;
    // number → whole: any number, truncated toward zero.
    [[nodiscard]] std::optional<qint64> optNumberWhole(const char *key) const;
    // list: an array, else an empty one.
    [[nodiscard]] Json list(const char *key) const;
    // map: an object, else an empty one.
    [[nodiscard]] Json map(const char *key) const;
    // equals X: the value compared as JSON (1 never equals "1" or true).
    [[nodiscard]] bool equals(const char *key, const Json &expected) const;
    [[nodiscard]] bool equals(const char *key, const char *expected) const { return equals(key, Json(expected)); }
    [[nodiscard]] bool isType(const char *type) const { return equals("type", type); }

    // A copy of the map with the key set.
    [[nodiscard]] Json with(const char *key, const Json &value) const;

    bool operator==(const CardMap &other) const { return m_map == other.m_map; }

private:
    [[nodiscard]] const Json *find(const char *key) const;

    Json m_map = Json::object();
};

} // namespace corvana
