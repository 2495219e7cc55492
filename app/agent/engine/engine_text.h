#pragma once

#include <QString>

namespace corvana::engine {

// The first `units` UTF-16 code units of the text, one less when the cut
// would split a surrogate pair.
[[nodiscard]] QString leftUnits(const QString &text, qsizetype units);

} // namespace corvana::engine
