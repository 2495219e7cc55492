#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>

namespace corvana {

// The first of the values whose trimmed text is not empty, trimmed; empty when none.
[[nodiscard]] QString firstNonBlank(const std::optional<QString> &a, const std::optional<QString> &b,
                                    const std::optional<QString> &c = std::nullopt);

// The preview of a proposed local write when the reply gives none.
[[nodiscard]] QString localWritePreviewText(const QString &tool, const Json &args);

} // namespace corvana
