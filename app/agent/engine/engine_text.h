#pragma once

#include "app/core/json.h"

#include <QString>

#include <string>

namespace corvana::engine {

// The first `units` UTF-16 code units of the text, one less when the cut
// would split a surrogate pair.
[[nodiscard]] QString leftUnits(const QString &text, qsizetype units);
// leftUnits of a JSON value's text; of a long string only the bytes the cut
// can reach are decoded.
[[nodiscard]] QString leftUnitsOf(const Json &value, qsizetype units);
// The same as UTF-8, cut without decoding when the string is well-formed.
[[nodiscard]] std::string leftUnitsUtf8(const Json &value, qsizetype units);

} // namespace corvana::engine
