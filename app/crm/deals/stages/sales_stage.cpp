/*
 * Keeps the sales stages in one fixed table and answers questions about a stage from its row
 * there. salesStageIndex turns a key into its row number, and the open test, the label and the
 * colour all start from that number. The way back from a label to its key goes through a hash
 * built once from the same rows plus some aliases. Inserting or reordering rows therefore also
 * shifts the limit in isOpenSalesStage and the cases in stageColor.
 */
#include "app/crm/deals/stages/sales_stage.h"

#include "app/ui_kit/app_palette.h"

#include <QHash>

#include <array>

namespace corvana {

namespace {

struct StageRow
{
    const char16_t *key;
    const char16_t *label;
};

const std::array<StageRow, 6> &stageRows()
{
    static const std::array<StageRow, 6> rows{{
        {u"initial", u"初接触"},
        {u"qualifying", u"需求确认"},
        {u"proposing", u"方案报价"},
        {u"negotiating", u"谈判中"},
        {u"won", u"已成交"},
        {u"lost", u"已流失"},
    }};
    return rows;
}

const QHash<QString, QString> &keysByLabel()
{
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> out;
        for (const auto &row : stageRows())
            out.insert(QString::fromUtf16(row.label), QString::fromUtf16(row.key));
        // Labels older tables used and short forms: read back, never shown.
        const std::array<std::pair<const char16_t *, const char16_t *>, 6> aliases{{
            {u"初步接触", u"initial"}, {u"商务谈判", u"negotiating"},
            {u"报价", u"proposing"}, {u"谈判", u"negotiating"}, {u"成交", u"won"}, {u"流失", u"lost"},
        }};
        // The aliases go in after the table's own labels, so a text present in both would take the
        // alias's key. As it stands, 谈判 and 谈判中 both read as negotiating.
        for (const auto &[alias, key] : aliases)
            out.insert(QString::fromUtf16(alias), QString::fromUtf16(key));
        return out;
    }();
    return keys;
}

} // namespace

const QStringList &salesStageOrder()
{
    static const QStringList order = [] {
        QStringList keys;
        for (const auto &row : stageRows())
            keys.append(QString::fromUtf16(row.key));
        return keys;
    }();
    return order;
}

std::optional<int> salesStageIndex(const QString &key)
{
    const int index = int(salesStageOrder().indexOf(key));
    return index < 0 ? std::nullopt : std::optional<int>(index);
}

bool isKnownSalesStage(const QString &key)
{
    return salesStageIndex(key).has_value();
}

bool isOpenSalesStage(const QString &key)
{
    const auto index = salesStageIndex(key);
    // Rows 0 to 3 are open: negotiating has index 3 and passes, won has 4 and fails. An unknown
    // key has no index and is not open.
    return index && *index < 4;
}

QString salesStageLabel(const QString &key)
{
    const auto index = salesStageIndex(key);
    return index ? QString::fromUtf16(stageRows()[size_t(*index)].label) : key;
}

std::optional<QString> stageKeyByLabel(const QString &label)
{
    const auto found = keysByLabel().constFind(label);
    if (found == keysByLabel().cend())
        return std::nullopt;
    return *found;
}

QColor stageColor(const QString &key, const AppPalette &palette)
{
    switch (salesStageIndex(key).value_or(-1)) {
    case 0: return palette.info;
    case 1: return palette.accent;
    case 2: return palette.warning;
    case 3: return QColor(0x8B, 0x5C, 0xF6);
    case 4: return palette.success;
    case 5: return palette.danger;
    // An unknown key arrives here as -1.
    default: return palette.textSecondary;
    }
}

StageBadgeStyle stageBadgeStyle(const QString &key, const AppPalette &palette)
{
    const bool known = isKnownSalesStage(key);
    const QColor base = stageColor(key, palette);
    // The tint is a little stronger for an unknown key, whose base is the secondary text colour.
    return StageBadgeStyle{withAlpha(base, known ? 0.12 : 0.15), base};
}

} // namespace corvana
