/*
 * Turns a stored or chosen theme mode into one of two palette objects and signals the change. The
 * active palette is held as a pointer to a shared object, so comparing addresses tells whether the
 * colours changed. Mode changes come in through setMode, desktop changes through
 * onPlatformBrightnessChanged, and both end in notify. The connection to the platform object is
 * kept for system mode only, with m_following recording whether it is made.
 */
#include "app/ui_kit/theme_controller.h"

#include "app/core/logger.h"
#include "app/core/preferences_store.h"

namespace corvana {

namespace {
const QString kThemeModeKey = QStringLiteral("app_theme_mode");
const QString kTag = QStringLiteral("ThemeController");
} // namespace

QString appThemeModeName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::system:
        return QStringLiteral("system");
    }
    return QStringLiteral("dark");
}

QString appThemeModeText(AppThemeMode mode)
{
    return QStringLiteral("AppThemeMode.") + appThemeModeName(mode);
}

AppThemeMode parseAppThemeMode(const std::optional<QString> &name)
{
    // An empty optional compares unequal to both names, and matching is case-sensitive, so "Light"
    // gives dark.
    if (name == QStringLiteral("light"))
        return AppThemeMode::light;
    if (name == QStringLiteral("system"))
        return AppThemeMode::system;
    return AppThemeMode::dark;
}

AppThemeMode loadThemeMode()
{
    return parseAppThemeMode(PreferencesStore::instance().getString(kThemeModeKey));
}

ThemeController::ThemeController(AppThemeMode mode, PlatformBrightness *platform, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_palette(&AppPalette::dark())
    , m_platform(platform)
{
    // Has to wait for the body: members initialise in declaration order, so m_platform is not yet
    // set when m_palette is, and paletteForMode reads it.
    m_palette = &paletteForMode(mode);
    followSystemBrightness();
}

ThemeController::~ThemeController()
{
    stopFollowing();
}

ThemeController &ThemeController::instance()
{
    static ThemeController *controller = new ThemeController(loadThemeMode(), PlatformBrightness::system());
    return *controller;
}

const AppPalette &ThemeController::paletteForMode(AppThemeMode mode) const
{
    switch (mode) {
    case AppThemeMode::dark:
        return AppPalette::dark();
    case AppThemeMode::light:
        return AppPalette::light();
    case AppThemeMode::system:
        // Without a binding the system counts as dark.
        if (!m_platform || m_platform->isDark())
            return AppPalette::dark();
        return AppPalette::light();
    }
    return AppPalette::dark();
}

void ThemeController::setMode(AppThemeMode mode)
{
    if (mode == m_mode)
        return;
    // Kept for notify: going from system on a dark desktop to dark emits changed() but not
    // themeChanged(), as the palette object stays the same.
    const AppPalette *previous = m_palette;
    m_mode = mode;
    m_palette = &paletteForMode(mode);
    // Screens switch first; the preference is written afterwards.
    notify(previous);
    followSystemBrightness();
    if (!PreferencesStore::instance().setString(kThemeModeKey, appThemeModeName(mode)))
        Logger::warning(QStringLiteral("主题模式保存失败"), kTag);
}

void ThemeController::toggle()
{
    // Goes by the palette in use, not the mode: system showing dark becomes an explicit light,
    // which also ends the following.
    setMode(m_palette->isDark ? AppThemeMode::light : AppThemeMode::dark);
}

void ThemeController::followSystemBrightness()
{
    const bool wanted = m_mode == AppThemeMode::system;
    if (wanted == m_following)
        return;
    if (!wanted) {
        stopFollowing();
        return;
    }
    if (!m_platform)
        return; // no binding yet: a later call tries again
    connect(m_platform, &PlatformBrightness::brightnessChanged, this,
            &ThemeController::onPlatformBrightnessChanged, Qt::UniqueConnection);
    m_following = true;
}

void ThemeController::stopFollowing()
{
    if (!m_following)
        return;
    m_following = false;
    if (m_platform)
        disconnect(m_platform, &PlatformBrightness::brightnessChanged, this,
                   &ThemeController::onPlatformBrightnessChanged);
}

void ThemeController::onPlatformBrightnessChanged()
{
    if (!m_platform || m_mode != AppThemeMode::system)
        return;
    const AppPalette *next = m_platform->isDark() ? &AppPalette::dark() : &AppPalette::light();
    if (next == m_palette)
        return;
    const AppPalette *previous = m_palette;
    m_palette = next;
    notify(previous);
}

void ThemeController::setPlatform(PlatformBrightness *platform)
{
    // Must run before the pointer is replaced, since it disconnects from the object m_platform
    // still names.
    stopFollowing();
    m_platform = platform;
    followSystemBrightness();
    // Catches up with the new object's present brightness, which may differ without any signal
    // having been sent.
    onPlatformBrightnessChanged();
}

void ThemeController::notify(const AppPalette *previous)
{
    Q_EMIT changed();
    if (previous != m_palette)
        Q_EMIT themeChanged();
}

} // namespace corvana

#include "moc_theme_controller.cpp"
