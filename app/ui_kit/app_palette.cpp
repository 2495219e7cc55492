/*
 * Defines the two colour sets of the app, picks the one that applies to a widget and turns a set
 * into a QPalette for plain Qt widgets. Each set is built once and handed out by reference, so its
 * address serves as its identity. Lookup goes through the theme provider found for the widget and
 * falls back to the dark set.
 */
#include "app/ui_kit/app_palette.h"

#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

// Takes 0xAARRGGBB and keeps the alpha byte, which the plain QColor(QRgb) constructor would drop:
// 0x266E67F0 gets alpha 38 of 255, about 15 percent.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// A colour role added to AppPalette needs a value here and in makeAurora, because a default QColor
// is invalid.
AppPalette makeDeepSpace()
{
    AppPalette p;
    p.name = QStringLiteral("深空蓝");
    p.isDark = true;
    p.background = argb(0xFF090A10);
    p.surface = argb(0xFF0F1017);
    p.surfaceRaised = argb(0xFF14161F);
    p.surfaceHover = argb(0xFF1C1F2B);
    p.border = argb(0xFF262A3D);
    p.borderStrong = argb(0xFF2B3044);
    p.textPrimary = argb(0xFFEFF2F7);
    p.textSecondary = argb(0xFF9BA3B5);
    p.textTertiary = argb(0xFF5A6A82);
    p.accent = argb(0xFF6E67F0);
    p.accentStrong = argb(0xFF5B50D8);
    p.accentTint = argb(0x266E67F0);
    p.info = argb(0xFF34E0EF);
    p.success = argb(0xFF34D399);
    p.warning = argb(0xFFFBBF24);
    p.danger = argb(0xFFF87171);
    p.dangerBorder = argb(0xCCF87171);
    p.shadow = argb(0x80090A10);
    p.scrim = argb(0xDD000000);
    p.violet = argb(0xFF8B5CF6);
    p.onAccent = argb(0xFFFFFFFF);
    return p;
}

// The translucent roles carry less alpha than in the dark set, for example 0x0F against 0x80 for
// the shadow.
AppPalette makeAurora()
{
    AppPalette p;
    p.name = QStringLiteral("极光白");
    p.isDark = false;
    p.background = argb(0xFFF7F8F9);
    p.surface = argb(0xFFFFFFFF);
    p.surfaceRaised = argb(0xFFF9F9FB);
    p.surfaceHover = argb(0xFFF0F1F4);
    p.border = argb(0xFFE7E8EB);
    p.borderStrong = argb(0xFFD6D8DC);
    p.textPrimary = argb(0xFF1C1E25);
    p.textSecondary = argb(0xFF6B7280);
    p.textTertiary = argb(0xFF9CA1A8);
    p.accent = argb(0xFF5046E5);
    p.accentStrong = argb(0xFF4338CA);
    p.accentTint = argb(0x1F5046E5);
    p.info = argb(0xFF22D3EE);
    p.success = argb(0xFF10B981);
    p.warning = argb(0xFFD97706);
    p.danger = argb(0xFFDC2626);
    p.dangerBorder = argb(0x99DC2626);
    p.shadow = argb(0x0F000000);
    p.scrim = argb(0x42000000);
    p.violet = argb(0xFF8B5CF6);
    p.onAccent = argb(0xFFFFFFFF);
    return p;
}

} // namespace

// The static is built on the first call and keeps one address until exit. operator== relies on
// that: a copy of a palette compares unequal to its source.
const AppPalette &AppPalette::dark()
{
    static const AppPalette palette = makeDeepSpace();
    return palette;
}

const AppPalette &AppPalette::light()
{
    static const AppPalette palette = makeAurora();
    return palette;
}

const AppPalette &AppPalette::of(const QWidget *w)
{
    if (ThemeProvider *provider = ThemeProvider::find(w))
        return provider->palette();
    return dark();
}

// Replaces the alpha instead of scaling it: 0.5 gives lround(127.5) = 128 whatever alpha the
// colour had. Values outside 0..1 are clamped first, so 1.7 gives 255.
QColor withAlpha(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlpha(static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)));
    return c;
}

QPalette toQPalette(const AppPalette &p)
{
    QPalette q;
    // Active and Inactive get the same colours, so widgets do not change look when their window
    // loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        q.setColor(group, QPalette::Window, p.background);
        q.setColor(group, QPalette::WindowText, p.textPrimary);
        q.setColor(group, QPalette::Base, p.surfaceHover);
        q.setColor(group, QPalette::AlternateBase, p.surface);
        q.setColor(group, QPalette::Text, p.textPrimary);
        q.setColor(group, QPalette::PlaceholderText, p.textTertiary);
        q.setColor(group, QPalette::Button, p.surfaceHover);
        q.setColor(group, QPalette::ButtonText, p.textPrimary);
        q.setColor(group, QPalette::BrightText, p.onAccent);
        q.setColor(group, QPalette::Highlight, p.accent);
        q.setColor(group, QPalette::HighlightedText, p.onAccent);
        q.setColor(group, QPalette::Link, p.accent);
        q.setColor(group, QPalette::LinkVisited, p.accentStrong);
        q.setColor(group, QPalette::ToolTipBase, p.surface);
        q.setColor(group, QPalette::ToolTipText, p.textPrimary);
        q.setColor(group, QPalette::Light, p.borderStrong);
        q.setColor(group, QPalette::Midlight, p.border);
        q.setColor(group, QPalette::Mid, p.border);
        q.setColor(group, QPalette::Dark, p.surface);
        q.setColor(group, QPalette::Shadow, p.shadow);
    }
    // Disabled keeps the normal backgrounds and dims the text roles to textTertiary.
    q.setColor(QPalette::Disabled, QPalette::Window, p.background);
    q.setColor(QPalette::Disabled, QPalette::Base, p.surfaceHover);
    q.setColor(QPalette::Disabled, QPalette::Button, p.surfaceHover);
    q.setColor(QPalette::Disabled, QPalette::WindowText, p.textTertiary);
    q.setColor(QPalette::Disabled, QPalette::Text, p.textTertiary);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, p.textTertiary);
    q.setColor(QPalette::Disabled, QPalette::PlaceholderText, p.textTertiary);
    // A neutral highlight, so a selection in a disabled editor does not stand out in the accent.
    q.setColor(QPalette::Disabled, QPalette::Highlight, p.borderStrong);
    return q;
}

} // namespace corvana
