#include "app/account/record_fields.h"

#include "app/core/api_errors.h"

#include <string>

namespace corvana::record_fields {

namespace {

[[noreturn]] void missingOrMistyped(const char *key)
{
    throw FormatError(std::string("missing or mistyped \"") + key + "\"");
}

[[noreturn]] void mistyped(const char *key)
{
    throw FormatError(std::string("mistyped \"") + key + "\"");
}

} // namespace

QString requiredText(const Json &object, const char *key)
{
    auto value = json::stringAt(object, key);
    if (!value)
        missingOrMistyped(key);
    return *value;
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        mistyped(key);
    return json::toQString(it->get<std::string>());
}

bool optionalBool(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        mistyped(key);
    return it->get<bool>();
}

int wholeSeconds(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        missingOrMistyped(key);
    return int(it->get<double>());
}

} // namespace corvana::record_fields
