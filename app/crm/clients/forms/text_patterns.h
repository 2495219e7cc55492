#pragma once

#include "app/core/ecma_regex.h"

#include <QString>
#include <QStringList>

namespace corvana {

// The pieces between runs of white space, empty pieces dropped, in order.
[[nodiscard]] QStringList splitAtWhiteSpace(const QString &text);

} // namespace corvana
