#pragma once

#include <QString>

namespace corvana {

// The preference behind "数据共享".
[[nodiscard]] QString traceConsentKey();

// Whether execution traces may carry the user's input and steps: off unless
// the user turned it on (a value of another type reads as unset).
[[nodiscard]] bool traceConsentEnabled();

} // namespace corvana
