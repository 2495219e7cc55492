#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvana {

// The role templates a new partner starts from.
struct PartnerPreset
{
    QString id;
    QString category;
    QString emoji;
    QString avatarPreset;
    QString name;
    QStringList tags;
    QString systemPrompt;
    std::optional<QStringList> toolIds; // none: every tool; empty: none
    QString depthTier;
    std::optional<QString> defaultName;
};

struct ToolCatalogEntry
{
    const char16_t *id;
    const char16_t *label;
    char32_t icon; // a Material Icons code point
};

struct ToolCapabilityGroup
{
    QString key;
    QString label;
    QStringList toolIds;
};

[[nodiscard]] const std::vector<PartnerPreset> &partnerPresets();
[[nodiscard]] const std::vector<ToolCatalogEntry> &toolCatalog();
// The eight named groups, without the computed "other".
[[nodiscard]] const std::vector<ToolCapabilityGroup> &toolCapabilityGroups();
// Preset key to emoji, in the picker's order.
[[nodiscard]] const std::vector<std::pair<QString, QString>> &avatarPresets();

// Tool id to group key; a tool no group names has no entry.
[[nodiscard]] std::optional<QString> toolGroupOf(const QString &toolId);
// The named groups with tools, then "other" ("其它") for the rest.
[[nodiscard]] const std::vector<ToolCapabilityGroup> &groupedToolCatalog();
[[nodiscard]] std::vector<ToolCatalogEntry> toolsOfGroup(const QString &key);
[[nodiscard]] const ToolCatalogEntry *toolCatalogEntry(const QString &toolId);

[[nodiscard]] QString depthTierFor(const QString &partnerKind);
// The emoji of a preset key, "💬" for anything else.
[[nodiscard]] QString avatarEmoji(const std::optional<QString> &avatar);
// The address of an uploaded avatar image, or none for a preset or no avatar.
[[nodiscard]] std::optional<QString> avatarImageUrl(const std::optional<QString> &avatar, const QString &baseUrl);

} // namespace corvana
