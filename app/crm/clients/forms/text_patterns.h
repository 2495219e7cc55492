#pragma once

#include <QString>
#include <QStringList>

namespace corvana {

// The members of one regular-expression class for white space as the client
// forms mean it: tab to CR, space, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000 and U+FEFF. QRegularExpression's own `\s` is
// ASCII-only, so an ideographic space would not separate anything; the Unicode
// property option is no cure, since it also lets `\d` take full-width digits.
// Without the brackets, so that patterns can add members of their own.
[[nodiscard]] QString whiteSpaceClassMembers();

// The text without white space of that class at either end.
[[nodiscard]] QString trimWhiteSpace(const QString &text);

// The pieces between runs of white space, empty pieces dropped, in order.
[[nodiscard]] QStringList splitAtWhiteSpace(const QString &text);

} // namespace corvana
