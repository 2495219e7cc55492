#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace corvana {

// One of the two constant palettes; compare palettes by address (there are only
// the two singletons). Never fails: a widget outside any theme scope gets dark.
struct AppPalette
{
    QString name;  // "深空蓝" or "极光白", shown in the settings
    bool isDark = true;

    QColor background;
    QColor surface;
    QColor surfaceRaised;
    QColor surfaceHover;
    QColor border;
    QColor borderStrong;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor accent;
    QColor accentStrong;
    QColor accentTint;
    QColor info;
    QColor success;
    QColor warning;
    QColor danger;
    QColor dangerBorder;
    QColor shadow;
    QColor scrim;
    QColor violet;
    QColor onAccent;

    // DeepSpacePalette ("深空蓝"), the default.
    [[nodiscard]] static const AppPalette &dark();
    // AuroraPalette ("极光白").
    [[nodiscard]] static const AppPalette &light();
    // The palette of the nearest theme scope above `w`; dark when there is none.
    [[nodiscard]] static const AppPalette &of(const QWidget *w);

    bool operator==(const AppPalette &other) const { return this == &other; }
};

// `color` with its alpha replaced by `alpha` (0..1); views vary roles this way.
[[nodiscard]] QColor withAlpha(const QColor &color, double alpha);

// The Qt palette that makes plain Qt widgets (labels, editors, tooltips) follow
// a palette: window = background, text = textPrimary, highlight = accent.
[[nodiscard]] QPalette toQPalette(const AppPalette &palette);

} // namespace corvana
