#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana::record_fields {

// Strict readers of the account answers: a missing required key or a value of
// the wrong type throws FormatError, so a malformed answer never half-applies.
[[nodiscard]] QString requiredText(const Json &object, const char *key);
[[nodiscard]] std::optional<QString> optionalText(const Json &object, const char *key);
[[nodiscard]] bool optionalBool(const Json &object, const char *key);
[[nodiscard]] int wholeSeconds(const Json &object, const char *key);

} // namespace corvana::record_fields
