#pragma once

#include "app/ui_kit/theme_controller.h"

#include <QDBusVariant>

namespace corvana {

// Linux: the desktop portal's "org.freedesktop.appearance" "color-scheme"
// (1 dark, 2 light, 0 no preference). Until the portal answers, and when it
// never does or has no preference, the application palette's window lightness decides.
class PortalBrightness : public PlatformBrightness
{
    Q_OBJECT
public:
    explicit PortalBrightness(QObject *parent = nullptr);

    [[nodiscard]] bool isDark() const override;
    // 1, 2 or 0 as the portal reports it; nullopt before (or without) an answer.
    [[nodiscard]] std::optional<uint> colorScheme() const { return m_scheme; }

    // Reads a portal value that may arrive wrapped in one or more variants.
    [[nodiscard]] static std::optional<uint> schemeFromVariant(const QVariant &value);

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void apply(std::optional<uint> scheme);
    [[nodiscard]] static bool paletteLooksDark();

    std::optional<uint> m_scheme;
};

} // namespace corvana
