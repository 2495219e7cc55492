#pragma once

#include "app/crm/deals/action_centre_api.h"
#include "app/crm/deals/sales_action.h"
#include "app/ui_kit/app_palette.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

namespace corvana {

// "逾期 30 秒", "23 小时后到期", …: whole elapsed units (24-hour days), cut
// toward zero; empty without due_at.
[[nodiscard]] QString dueCountdownText(const SalesAction &action, const DateTime &now = DateTime::now());

// The score chip before a card's title: "12 分" in its tier colour.
struct ActionScoreBadge
{
    QString text{};
    QColor color{};

    // None without a score (the chip takes no space then).
    [[nodiscard]] static std::optional<ActionScoreBadge> of(std::optional<qint64> score, const AppPalette &palette);
};

// What one action card shows; the list delegate paints it.
struct ActionCard
{
    QString id{};
    QString title{};
    QString meta{};
    QString reason{};
    std::optional<ActionScoreBadge> badge{};
    bool withConfirm = false;

    [[nodiscard]] static ActionCard of(const SalesAction &action, const AppPalette &palette,
                                       const DateTime &now = DateTime::now());
};

// The header line of the two watch cards and their rows.
[[nodiscard]] QString coolingRiskHeaderText(const std::vector<CoolingRisk> &rows);
[[nodiscard]] QString dealCountdownHeaderText(const std::vector<DealCountdown> &rows);
// "剩 1 天" (days_left 0.2), "已逾期 1 天" (−0.5): the ceiling of the span.
[[nodiscard]] QString countdownDaysText(double daysLeft);
// The client's name, with "（A 级）" when the level is known.
[[nodiscard]] QString watchRowName(const QString &clientName, const std::optional<QString> &customerLevel);

// What the action list's rows are: the header, the two watch cards, then
// one card per action.
enum class ActionRowKind { header, coolingRisks, dealCountdowns, action };

// A pressable part of a row, in the row's own coordinates.
struct ActionHitArea
{
    QString name{};
    QRect rect{};
};

} // namespace corvana
