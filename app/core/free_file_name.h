#pragma once

#include <QString>

namespace corvana {

// The first path in `folder` under which nothing exists yet: `wantedName`
// itself, else "stem (1).ext", "stem (2).ext" … A file the user keeps (a
// filled-in download, an earlier copy) is never written over.
[[nodiscard]] QString firstFreeFileName(const QString &folder, const QString &wantedName);

} // namespace corvana
