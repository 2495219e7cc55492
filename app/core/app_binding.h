#pragma once

#include <QCoreApplication>

namespace corvana {

// The running application object, or nullptr before it exists.
[[nodiscard]] QCoreApplication *bindingOrNull();

} // namespace corvana
