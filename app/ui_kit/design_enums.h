/*
 * Declares the UI kit's scoped enums, the width classification and one enumText overload per enum.
 * Scoped enums do not convert to int implicitly, so the argument's type alone selects the
 * overload, and a new enum needs its own.
 */
#pragma once

#include <QString>

#include <cmath>
#include <optional>

namespace corvana {

// Value order matters: colours and icons are picked by position.
enum class OverlayFeedbackSeverity { success, warning, error, info };
enum class InfoBarSeverity { success, warning, error, info };
// Position 1 is error here but warning in InfoBarSeverity, so converting between them through int
// would swap the two.
enum class CorvanaToastType { success, error, warning, info };
// The first four positions match InfoBarSeverity; neutral, at 4, has no counterpart there.
enum class CorvanaBadgeType { success, warning, error, info, neutral };
enum class CorvanaBadgeVariant { subtle, filled };
enum class CorvanaButtonVariant { primary, secondary, danger, success, ghost };
enum class CorvanaButtonSize { small, medium, large };
enum class CorvanaCardVariant { defaultCard, interactive };
enum class CorvanaTabVariant { pill };
// Runs from narrow to wide, so relational operators compare widths: mobile < desktop.
enum class LayoutSize { mobile, tablet, desktop };

// Width class: below 768 mobile, below 1100 tablet, else (also unknown) desktop.
[[nodiscard]] LayoutSize layoutSizeForWidth(std::optional<double> width);

// Text forms "EnumName.value".
[[nodiscard]] QString enumText(OverlayFeedbackSeverity value);
[[nodiscard]] QString enumText(InfoBarSeverity value);
[[nodiscard]] QString enumText(CorvanaToastType value);
[[nodiscard]] QString enumText(CorvanaBadgeType value);
[[nodiscard]] QString enumText(CorvanaBadgeVariant value);
[[nodiscard]] QString enumText(CorvanaButtonVariant value);
[[nodiscard]] QString enumText(CorvanaButtonSize value);
[[nodiscard]] QString enumText(CorvanaCardVariant value);
[[nodiscard]] QString enumText(CorvanaTabVariant value);
[[nodiscard]] QString enumText(LayoutSize value);

} // namespace corvana
