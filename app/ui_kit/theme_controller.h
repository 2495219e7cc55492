#pragma once

#include "app/ui_kit/app_palette.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace corvana {

enum class AppThemeMode { dark, light, system };

[[nodiscard]] QString appThemeModeName(AppThemeMode mode);  // "dark"
[[nodiscard]] QString appThemeModeText(AppThemeMode mode);  // "AppThemeMode.dark"
// Absent or unknown names give dark.
[[nodiscard]] AppThemeMode parseAppThemeMode(const std::optional<QString> &name);
// The stored "app_theme_mode" preference (dark when unset or unknown).
[[nodiscard]] AppThemeMode loadThemeMode();

// The desktop's light/dark setting. Implementations report changes with
// brightnessChanged(); isDark() answers the last value known.
class PlatformBrightness : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual bool isDark() const = 0;

    // The desktop portal's "color-scheme" (read asynchronously, followed through
    // SettingChanged), or the application palette's lightness when no portal
    // answers. Null before a QGuiApplication exists.
    [[nodiscard]] static PlatformBrightness *system();

Q_SIGNALS:
    void brightnessChanged();
};

// Owns the theme mode and the active palette; follows the platform brightness
// only while the mode is system. Saving the mode can fail only inside the
// preferences store, which logs it; the palette changes regardless.
class ThemeController : public QObject
{
    Q_OBJECT
public:
    // `platform` stands for the toolkit binding; null means none (system = dark).
    explicit ThemeController(AppThemeMode mode, PlatformBrightness *platform = nullptr,
                             QObject *parent = nullptr);
    ~ThemeController() override;

    // The process-wide controller, built on first use from the stored mode.
    [[nodiscard]] static ThemeController &instance();

    [[nodiscard]] AppThemeMode mode() const { return m_mode; }
    [[nodiscard]] const AppPalette &palette() const { return *m_palette; }
    [[nodiscard]] bool isFollowing() const { return m_following; }
    [[nodiscard]] const AppPalette &paletteForMode(AppThemeMode mode) const;

    void setMode(AppThemeMode mode);
    void toggle();
    void followSystemBrightness();
    void onPlatformBrightnessChanged();
    // Tests and late start-up: a binding that appears after construction.
    void setPlatform(PlatformBrightness *platform);

Q_SIGNALS:
    // Every notification (a mode change, or a platform switch that changed the palette).
    void changed();
    // Only when the palette object changed; widgets restyle on this.
    void themeChanged();

private:
    void notify(const AppPalette *previous);
    void stopFollowing();

    AppThemeMode m_mode;
    const AppPalette *m_palette;
    QPointer<PlatformBrightness> m_platform;
    bool m_following = false;
};

} // namespace corvana
