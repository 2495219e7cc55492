#pragma once

#include <QString>
#include <QStringList>

namespace corvana {

// The text without white space (the ECMAScript class) at either end.
[[nodiscard]] QString trimWhiteSpace(const QString &text);

// The pieces between runs of white space, empty pieces dropped, in order.
[[nodiscard]] QStringList splitAtWhiteSpace(const QString &text);

} // namespace corvana
