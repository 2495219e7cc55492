#pragma once

#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace corvana::test {

// A window in its own theme scope, for the pieces under test to sit in.
struct ThemedWindow
{
    ThemedWindow(AppThemeMode mode, QSize size);
    // Shows the window and waits until it is exposed.
    [[nodiscard]] bool show();

    ThemeController controller;
    QWidget window;
    ThemeProvider provider;
    QVBoxLayout *column = nullptr;
};

// Saves `window` with the dialog on top of it (if one shows) under the build's test-artifacts.
bool saveWindowPicture(QWidget *window, const QString &fileName);

// "title|message" of each notice banner still shown over `window` (the toasts).
[[nodiscard]] QStringList shownBannerMessages(QWidget *window);

// The palette's name for file names: "dark" or "light".
[[nodiscard]] QString paletteSuffix(bool dark);

} // namespace corvana::test
