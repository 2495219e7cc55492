#pragma once

#include "app/core/json.h"

#include <QString>

namespace corvana::llm {

// The first `count` characters (code points, so a pair is never split).
[[nodiscard]] QString leftCharacters(const QString &text, qsizetype count);

// A value read "as text": a missing key or null is empty, a text unquoted,
// anything else its JSON form.
[[nodiscard]] QString textAt(const Json &object, const char *key);
[[nodiscard]] QString textOf(const Json &value);
// The key's value, or null when the object lacks it.
[[nodiscard]] const Json &valueAt(const Json &object, const char *key);

// Strict UTF-8: FormatError on bytes that do not decode.
[[nodiscard]] QString decodeUtf8(const QByteArray &bytes);
// Decodes JSON text; FormatError when it is not JSON.
[[nodiscard]] Json decodeJson(const QString &text);

} // namespace corvana::llm
