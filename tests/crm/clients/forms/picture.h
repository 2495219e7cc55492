#pragma once

#include <QString>

class QWidget;

namespace corvana::test {

// Saves `window` with the dialog on top of it (if one shows) under the build's test-artifacts.
bool saveWindowPicture(QWidget *window, const QString &fileName);

// The palette's name for file names: "dark" or "light".
[[nodiscard]] QString paletteSuffix(bool dark);

} // namespace corvana::test
