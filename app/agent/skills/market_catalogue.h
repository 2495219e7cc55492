#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvana {

// One ready-made skill shipped with the application.
struct MarketSkill
{
    QString id;
    QString name;
    QString description;
    QString category;
    QString icon;
    QString command;
    QString skillMarkdown;
    bool needsWebSearch = false;
};

// The eight entries, in the order of the market grid.
[[nodiscard]] const QList<MarketSkill> &marketSkillCatalogue();
// Matches a skill or tool name ("skill_deep_research", "Deep Research",
// "行业晨报") to a catalogue entry; ids are not matched.
[[nodiscard]] std::optional<MarketSkill> findMarketSkill(const QString &name);

} // namespace corvana
