#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/theme_controller.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <QWidget>

namespace corvana {


// The theme scope: carries a controller's palette down one widget tree (or, with
// no root, to every window not under another scope). When the palette object
// changes it resets the Qt palette of its tree and sends a ThemeChange event to
// every widget in it, so open windows restyle without a restart.
class ThemeProvider : public QObject
{
    Q_OBJECT
public:
    // `root` null: the application-wide scope (at most one; the newest wins).
    ThemeProvider(ThemeController *controller, QWidget *root);
    ~ThemeProvider() override;

    [[nodiscard]] ThemeController *controller() const { return m_controller; }
    [[nodiscard]] const AppPalette &palette() const;
    [[nodiscard]] QWidget *root() const { return m_root; }

    // The nearest scope above `w` (the widget itself included), else the
    // application scope, else null.
    [[nodiscard]] static ThemeProvider *find(const QWidget *w);
    // Throws std::logic_error("ThemeProvider not found in widget tree") without one.
    [[nodiscard]] static ThemeController &of(const QWidget *w);

    // Restyles `w` and everything below it now (also for widgets just reparented).
    static void restyleTree(QWidget *w);

private:
    void onControllerChanged();
    void restyleAll();

    QPointer<ThemeController> m_controller;
    QPointer<QWidget> m_root;
    const QWidget *m_rootKey = nullptr;
    const AppPalette *m_palette = nullptr;
};

// Gives `root` a theme scope of its own in the mode of `palette` (a dialog
// shown in its opener's palette rather than its window's).
void scopeToPalette(QWidget *root, const AppPalette &palette);

// Sent to each widget of a scope whose palette changed.
[[nodiscard]] QEvent::Type themeChangeEventType();
// True for the events after which a widget should read its palette again
// (theme change, reparenting, first polish).
[[nodiscard]] bool isThemeEvent(const QEvent *event);

} // namespace corvana
