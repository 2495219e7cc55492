#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// The classification a model answered: {"intent": text or null, "confidence":
// number, "extract": map}, read from the outermost braces of the answer (a
// code fence around them is fine); none when they hold no JSON object.
[[nodiscard]] std::optional<Json> parseIntentAnswer(const QString &text);

} // namespace corvana
