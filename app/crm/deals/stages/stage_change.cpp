/*
 * Classifies the step from the next older follow-up's stage to the newer one, and turns the result
 * into a text, a banner label and a colour. stageChangeKind decides from the two stage keys and
 * returns the kind as text, which stageChangeTypeFromText can read back into the enum that
 * stageChangeLabel takes. Stage order, labels and badge colours come from the sales stage table.
 */
#include "app/crm/deals/stages/stage_change.h"

#include "app/crm/deals/stages/sales_stage.h"

#include <array>

namespace corvana {

namespace {

struct KindRow
{
    StageChangeType type;
    const char16_t *text;
    const char16_t *label;
};

// Rows must stand in the order of StageChangeType, because text and label are looked up with the
// enum value as the index.
constexpr std::array<KindRow, 6> kindRows{{
    // A move to won or lost reads as the stage's own label.
    {StageChangeType::closed, u"closed", nullptr},
    {StageChangeType::lost, u"lost", nullptr},
    {StageChangeType::reactivate, u"reactivate", u"重新激活"},
    {StageChangeType::rollback, u"rollback", u"销售阶段回退"},
    {StageChangeType::advance, u"advance", u"销售阶段推进"},
    {StageChangeType::none, u"none", u""},
}};

} // namespace

StageChangeType stageChangeTypeFromText(const QString &kind)
{
    for (const auto &row : kindRows)
        if (kind == QStringView(row.text))
            return row.type;
    return StageChangeType::none;
}

QString stageChangeTypeText(StageChangeType type)
{
    return QString::fromUtf16(kindRows[size_t(type)].text);
}

QString stageChangeLabel(StageChangeType type)
{
    // Closed and lost have to return before the table lookup, since their rows hold no label.
    if (type == StageChangeType::closed)
        return salesStageLabel(QStringLiteral("won"));
    if (type == StageChangeType::lost)
        return salesStageLabel(QStringLiteral("lost"));
    return QString::fromUtf16(kindRows[size_t(type)].label);
}

bool isStageChange(const std::optional<QString> &newer, const std::optional<QString> &older)
{
    if (!newer)
        return false;
    return !older || *newer != *older;
}

// The newer stage is tested first, so lost to won is closed, not reactivate. Otherwise the index
// decides: negotiating (3) to proposing (2) is a rollback. An unrecognised key counts as -1, below
// every known stage. Two equal open stages stay advance, so isStageChange is the test for whether
// anything moved.
QString stageChangeKind(const std::optional<QString> &newer, const std::optional<QString> &older)
{
    StageChangeType kind = StageChangeType::advance;
    if (!newer || !older)
        kind = StageChangeType::none;
    else if (*newer == u"won")
        kind = StageChangeType::closed;
    else if (*newer == u"lost")
        kind = StageChangeType::lost;
    else if (*older == u"lost" || *older == u"won")
        kind = StageChangeType::reactivate;
    else if (salesStageIndex(*newer).value_or(-1) < salesStageIndex(*older).value_or(-1))
        kind = StageChangeType::rollback;
    return stageChangeTypeText(kind);
}

QString stageLabelOrUnknown(const QString &key)
{
    return isKnownSalesStage(key) ? salesStageLabel(key) : QStringLiteral("未知");
}

QColor stageForeground(const QString &key, const AppPalette &palette)
{
    return stageBadgeStyle(key, palette).foreground;
}

} // namespace corvana
