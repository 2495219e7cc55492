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

// The four label tables; each screen keeps the one its area names. Every
// lookup answers an unknown key unchanged.
enum class StageLabelTable { stage, project, followup, agent };
[[nodiscard]] QString stageLabelIn(StageLabelTable table, const QString &key);
[[nodiscard]] QString salesStageLabel(const QString &key);    // stage bar, forms, reports
[[nodiscard]] QString projectStageLabel(const QString &key);  // client list chip and filter
[[nodiscard]] QString followupStageLabel(const QString &key); // follow-up editor
[[nodiscard]] QString agentStageLabel(const QString &key);    // funnel, agent read tools

// A label back to its key: every label of the four tables and the short
// aliases; none for other texts.
[[nodiscard]] std::optional<QString> stageKeyByLabel(const QString &label);

struct StageBadgeStyle
{
    QColor background;
    QColor foreground;
};
[[nodiscard]] QColor stageColor(const QString &key, const AppPalette &palette);
[[nodiscard]] StageBadgeStyle stageBadgeStyle(const QString &key, const AppPalette &palette);

} // namespace corvana
