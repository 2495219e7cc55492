#pragma once

#include <QStringView>

namespace corvana {

// This release's version: the update check compares against it, feedback
// reports it and the About card shows it.
inline constexpr QStringView kAppVersion = u"1.5.21";

} // namespace corvana
