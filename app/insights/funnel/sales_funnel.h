#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class JsonReader;

// One stage's count and share of all deals.
struct FunnelStageStat
{
    QString stage;
    QString label;
    qint64 count = 0;
    double percentage = 0;
    std::optional<double> avgDurationDays;

    [[nodiscard]] static FunnelStageStat fromReader(const JsonReader &r);
    [[nodiscard]] Json toJson() const;
};

// The ratio of the stock of deals in one stage to the one before it.
struct FunnelConversion
{
    QString fromStage;
    QString toStage;
    QString fromLabel;
    QString toLabel;
    double rate = 0;
    qint64 countFrom = 0;
    qint64 countTo = 0;

    [[nodiscard]] static FunnelConversion fromReader(const JsonReader &r);
    [[nodiscard]] Json toJson() const;
};

// The deals by stage for a period ("all", "week", "month", "quarter"). A
// mistyped top-level value fails the read; a stage or conversion element
// that does not read is skipped with one warning line.
struct SalesFunnel
{
    QList<FunnelStageStat> stages;
    qint64 totalActive = 0;
    qint64 totalWon = 0;
    qint64 totalLost = 0;
    QList<FunnelConversion> conversionRates;
    QString period;

    [[nodiscard]] static SalesFunnel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

// "initial", "qualifying", "proposing", "negotiating": the funnel's order.
[[nodiscard]] const QStringList &funnelActiveStages();
// The start of the period: 7, 30 or 90 calendar days before now at the same
// local time; none for "all" and anything else.
[[nodiscard]] std::optional<DateTime> funnelSinceTime(const QString &period, const DateTime &now = DateTime::now());
[[nodiscard]] bool isFunnelEmpty(const SalesFunnel &funnel);

// The backend's funnel (status 200 only); empty after any failure, logged
// under "获取销售漏斗数据".
QCoro::Task<std::optional<SalesFunnel>> fetchSalesFunnel(QString period);

} // namespace corvana
