#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace corvana {

struct AppPalette;

// How a follow-up's stage moved against the next older one; the order is the
// banner table's.
enum class StageChangeType { closed, lost, reactivate, rollback, advance, none };

// "closed", "lost", "reactivate", "rollback" and "advance" read as themselves,
// every other text as none.
[[nodiscard]] StageChangeType stageChangeTypeFromText(const QString &kind);
[[nodiscard]] QString stageChangeTypeText(StageChangeType type);

// A follow-up without a stage is never marked; the oldest one with a stage is.
[[nodiscard]] bool isStageChange(const std::optional<QString> &newer, const std::optional<QString> &older);
// "none", "closed", "lost", "reactivate", "rollback" or "advance".
[[nodiscard]] QString stageChangeKind(const std::optional<QString> &newer, const std::optional<QString> &older);
// The banner's words per kind; none has no text.
[[nodiscard]] QString stageChangeLabel(StageChangeType type);

// The label of a known stage, "未知" for any other key.
[[nodiscard]] QString stageLabelOrUnknown(const QString &key);
// The foreground of the stage's badge.
[[nodiscard]] QColor stageForeground(const QString &key, const AppPalette &palette);

} // namespace corvana
