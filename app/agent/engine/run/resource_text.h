#pragma once

#include <QString>

namespace corvana {

// The text of a bundled resource, read once and kept; empty when missing.
[[nodiscard]] QString resourceText(const QString &path);

} // namespace corvana
