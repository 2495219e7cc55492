#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

struct AppPalette;

// The six stage keys in their fixed order; the first four are open.
[[nodiscard]] const QStringList &salesStageOrder();
[[nodiscard]] bool isKnownSalesStage(const QString &key);
[[nodiscard]] bool isOpenSalesStage(const QString &key);
// Place in the order, none for an unrecognised key.
[[nodiscard]] std::optional<int> salesStageIndex(const QString &key);

// The one label of a stage wherever it is shown to a user or a model; an
// unknown key answers unchanged.
[[nodiscard]] QString salesStageLabel(const QString &key);

// A label back to its key: the labels above, the older long ones
// ("初步接触", "商务谈判") and the short aliases; none for other texts.
[[nodiscard]] std::optional<QString> stageKeyByLabel(const QString &label);

struct StageBadgeStyle
{
    QColor background;
    QColor foreground;
};
[[nodiscard]] QColor stageColor(const QString &key, const AppPalette &palette);
[[nodiscard]] StageBadgeStyle stageBadgeStyle(const QString &key, const AppPalette &palette);

} // namespace corvana
