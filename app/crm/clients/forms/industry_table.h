#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// One category of the fixed industry classification with its subcategories.
struct IndustryCategory
{
    QString name;
    QStringList subcategories;
};

// The classification in display order, which is also the search order of
// splitIndustry: 8 categories, 137 subcategories, no name twice, none with "-".
[[nodiscard]] const QList<IndustryCategory> &industryTable();
// The table's subcategories of `category`; empty for a name outside the table.
[[nodiscard]] QStringList industrySubcategories(const QString &category);

struct IndustryParts
{
    std::optional<QString> category;
    std::optional<QString> subcategory;

    bool operator==(const IndustryParts &) const = default;
};

// Reads any stored industry: "category-subcategory" (split at "-", parts as
// they stand), a bare subcategory of the table, or free text (subcategory only).
[[nodiscard]] IndustryParts splitIndustry(const std::optional<QString> &value);
// "category > subcategory" when both parts are known, else the stored text;
// "未设置" without a value.
[[nodiscard]] QString formatIndustry(const std::optional<QString> &value);

} // namespace corvana
