/*
 * Maps a width to a layout class and turns enum values into "EnumName.value" strings. Except for
 * the single-valued CorvanaTabVariant, the enumText overloads use the value's integer position to
 * index a local name table, then let text() join the two parts.
 */
#include "app/ui_kit/design_enums.h"

namespace corvana {

LayoutSize layoutSizeForWidth(std::optional<double> width)
{
    // The empty check must come first, since the comparisons below dereference the optional. Zero
    // and negative widths pass it and count as mobile.
    if (!width || std::isnan(*width))
        return LayoutSize::desktop;
    if (*width < 768)
        return LayoutSize::mobile;
    // Both bounds are exclusive: 768 is already tablet, 1099.5 still is, and 1100 is desktop.
    if (*width < 1100)
        return LayoutSize::tablet;
    return LayoutSize::desktop;
}

namespace {
QString text(const char *enumName, const char *value)
{
    return QLatin1String(enumName) + QLatin1Char('.') + QLatin1String(value);
}
} // namespace

QString enumText(OverlayFeedbackSeverity v)
{
    // Must list the names in the enum's declared order, because the index is used unchecked:
    // warning is 1, giving "OverlayFeedbackSeverity.warning".
    static const char *names[] = {"success", "warning", "error", "info"};
    return text("OverlayFeedbackSeverity", names[static_cast<int>(v)]);
}

QString enumText(InfoBarSeverity v)
{
    static const char *names[] = {"success", "warning", "error", "info"};
    return text("InfoBarSeverity", names[static_cast<int>(v)]);
}

QString enumText(CorvanaToastType v)
{
    // Here error precedes warning, unlike in the severity tables above, so the tables are not
    // interchangeable.
    static const char *names[] = {"success", "error", "warning", "info"};
    return text("CorvanaToastType", names[static_cast<int>(v)]);
}

QString enumText(CorvanaBadgeType v)
{
    static const char *names[] = {"success", "warning", "error", "info", "neutral"};
    return text("CorvanaBadgeType", names[static_cast<int>(v)]);
}

QString enumText(CorvanaBadgeVariant v)
{
    static const char *names[] = {"subtle", "filled"};
    return text("CorvanaBadgeVariant", names[static_cast<int>(v)]);
}

QString enumText(CorvanaButtonVariant v)
{
    static const char *names[] = {"primary", "secondary", "danger", "success", "ghost"};
    return text("CorvanaButtonVariant", names[static_cast<int>(v)]);
}

QString enumText(CorvanaButtonSize v)
{
    static const char *names[] = {"small", "medium", "large"};
    return text("CorvanaButtonSize", names[static_cast<int>(v)]);
}

QString enumText(CorvanaCardVariant v)
{
    static const char *names[] = {"defaultCard", "interactive"};
    return text("CorvanaCardVariant", names[static_cast<int>(v)]);
}

QString enumText(CorvanaTabVariant)
{
    // A second enumerator would need a table here, as the argument is ignored.
    return text("CorvanaTabVariant", "pill");
}

QString enumText(LayoutSize v)
{
    static const char *names[] = {"mobile", "tablet", "desktop"};
    return text("LayoutSize", names[static_cast<int>(v)]);
}

} // namespace corvana
