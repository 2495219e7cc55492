#pragma once

#include <QString>

namespace corvana {

// Texts of the preview and final steps.
[[nodiscard]] QString importModeTitle(const QString &mode);
[[nodiscard]] QString importModeConfirmText(const QString &mode);
[[nodiscard]] QString duplicateHandlingConfirmText(const QString &handling);
[[nodiscard]] QString previewHeadingText(qsizetype rows, qint64 total);
[[nodiscard]] QString creditEstimateText(qint64 rows);

} // namespace corvana
