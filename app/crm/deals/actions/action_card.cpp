/*
 * Formats already parsed actions, risks and countdowns into the texts and colours of the action
 * list, with no fetching or painting. ActionCard::of combines the due text and the score badge
 * into one card, while the remaining functions word the headers and rows of the watch cards. Time
 * enters only through `now`, so a fixed `now` gives repeatable texts.
 */
#include "app/crm/deals/actions/action_card.h"

#include <cmath>

namespace corvana {

QString dueCountdownText(const SalesAction &action, const DateTime &now)
{
    if (!action.dueAt)
        return {};
    const qint64 dueUs = action.dueAt->microsecondsSinceEpoch();
    const qint64 nowUs = now.microsecondsSinceEpoch();
    constexpr qint64 second = 1'000'000;
    constexpr qint64 minute = 60 * second;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    // The comparison is strict, so an action due exactly now takes the branch below and reads "0
    // 分钟后到期". An action 90 minutes late skips the second and minute tiers and reads "逾期 1 小时".
    if (dueUs < nowUs) {
        const qint64 d = nowUs - dueUs;
        if (d < minute)
            return QStringLiteral("逾期 %1 秒").arg(d / second);
        if (d < hour)
            return QStringLiteral("逾期 %1 分钟").arg(d / minute);
        if (d < day)
            return QStringLiteral("逾期 %1 小时").arg(d / hour);
        return QStringLiteral("逾期 %1 天").arg(d / day);
    }
    const qint64 r = dueUs - nowUs;
    // There is no tier for seconds on this side: with 45 seconds left the text is "0 分钟后到期".
    if (r < hour)
        return QStringLiteral("%1 分钟后到期").arg(r / minute);
    if (r < day)
        return QStringLiteral("%1 小时后到期").arg(r / hour);
    return QStringLiteral("%1 天后到期").arg(r / day);
}

std::optional<ActionScoreBadge> ActionScoreBadge::of(std::optional<qint64> score, const AppPalette &palette)
{
    if (!score)
        return std::nullopt;
    ActionScoreBadge badge;
    badge.text = QStringLiteral("%1 分").arg(*score);
    // Each bound belongs to the higher tier: 14 is tertiary, 15 to 29 warning, 30 and above
    // danger.
    badge.color = *score < 15 ? palette.textTertiary : *score < 30 ? palette.warning : palette.danger;
    return badge;
}

ActionCard ActionCard::of(const SalesAction &action, const AppPalette &palette, const DateTime &now)
{
    ActionCard card;
    card.id = action.id;
    card.title = action.title;
    card.withConfirm = action.status == QLatin1String("draft");
    QStringList meta;
    if (action.clientNameSnapshot && !action.clientNameSnapshot->isEmpty())
        meta.append(*action.clientNameSnapshot);
    meta.append(salesActionTypeLabel(action.actionType));
    if (card.withConfirm)
        meta.append(QStringLiteral("待确认"));
    // An empty due text is left out, since joining it would leave a trailing separator. A late
    // draft with a client reads: client · type · 待确认 · 逾期 2 天.
    const QString due = dueCountdownText(action, now);
    if (!due.isEmpty())
        meta.append(due);
    card.meta = meta.join(QStringLiteral(" · "));
    card.reason = action.reason.value_or(QString());
    card.badge = ActionScoreBadge::of(action.score, palette);
    return card;
}

namespace {

template<typename Row, typename IsHigh>
QString watchHeader(const std::vector<Row> &rows, const QString &lead, const QString &high, const QString &rest,
                    IsHigh isHigh)
{
    qsizetype h = 0;
    for (const Row &row : rows)
        if (isHigh(row))
            ++h;
    // Counts every row that is not high, whatever its level says. Five cooling risks with two high
    // give "冷却风险：2 个客户高风险，3 个中风险"; when all are high, the second clause is dropped.
    const qsizetype m = qsizetype(rows.size()) - h;
    QString text = lead + QString::number(h) + high;
    if (m >= 1)
        text += QStringLiteral("，") + QString::number(m) + rest;
    return text;
}

} // namespace

QString coolingRiskHeaderText(const std::vector<CoolingRisk> &rows)
{
    return watchHeader(rows, QStringLiteral("冷却风险："), QStringLiteral(" 个客户高风险"), QStringLiteral(" 个中风险"),
                       [](const CoolingRisk &r) { return r.riskLevel == QLatin1String("high"); });
}

QString dealCountdownHeaderText(const std::vector<DealCountdown> &rows)
{
    return watchHeader(rows, QStringLiteral("成交倒计时："), QStringLiteral(" 个客户进入紧迫窗口"),
                       QStringLiteral(" 个临近关注"),
                       [](const DealCountdown &r) { return r.urgencyLevel == QLatin1String("high"); });
}

QString countdownDaysText(double daysLeft)
{
    if (daysLeft >= 0)
        return QStringLiteral("剩 %1 天").arg(qint64(std::ceil(daysLeft)));
    // The sign is flipped before rounding, so a late span rounds up in size: −0.5 becomes 0.5 and
    // then 1, where the ceiling of −0.5 itself would be 0.
    return QStringLiteral("已逾期 %1 天").arg(qint64(std::ceil(-daysLeft)));
}

QString watchRowName(const QString &clientName, const std::optional<QString> &customerLevel)
{
    if (!customerLevel)
        return clientName;
    return clientName + QStringLiteral("（") + *customerLevel + QStringLiteral(" 级）");
}

} // namespace corvana
