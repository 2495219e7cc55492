/*
 * Builds the sales funnel from the local database. compute() turns the period into a filter on the
 * creation time, has the database count the projects per stage, and passes the pairs to
 * funnelFromCounts(), which needs no database and fills in totals, shares and conversion rates.
 */
#include "app/insights/funnel/local_funnel_calculator.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/local_db/local_tables.h"

#include <QHash>

namespace corvana {

namespace {

using StageCounts = QList<std::pair<QString, qint64>>;

double funnelShare(qint64 part, qint64 whole)
{
    // A whole of zero gives 0 instead of a division by zero.
    return whole >= 1 ? double(part) / double(whole) * 100.0 : 0.0;
}

} // namespace

LocalFunnelCalculator::LocalFunnelCalculator(std::shared_ptr<LocalDatabase> database)
    : m_database(std::move(database))
{
}

SalesFunnel LocalFunnelCalculator::funnelFromCounts(const StageCounts &counts, const QString &period)
{
    const QStringList &keys = salesStageOrder();
    // Each known stage starts at 0, so a stage without rows still appears in the result; unknown
    // keys find no entry and are dropped. A key given twice keeps its last count.
    QHash<QString, qint64> byStage;
    for (const QString &key : keys)
        byStage.insert(key, 0);
    for (const auto &[stage, count] : counts) {
        if (byStage.contains(stage))
            byStage[stage] = count;
    }
    SalesFunnel f;
    for (const QString &key : funnelActiveStages())
        f.totalActive += byStage.value(key);
    f.totalWon = byStage.value(QStringLiteral("won"));
    f.totalLost = byStage.value(QStringLiteral("lost"));
    const qint64 all = f.totalActive + f.totalWon + f.totalLost;
    for (const QString &key : keys) {
        FunnelStageStat s;
        s.stage = key;
        s.label = salesStageLabel(key);
        s.count = byStage.value(key);
        s.percentage = funnelShare(s.count, all);
        f.stages.append(s);
    }
    const QStringList &active = funnelActiveStages();
    for (int i = 0; i + 1 < active.size(); ++i) {
        FunnelConversion c;
        c.fromStage = active.at(i);
        c.toStage = active.at(i + 1);
        c.fromLabel = salesStageLabel(c.fromStage);
        c.toLabel = salesStageLabel(c.toStage);
        c.countFrom = byStage.value(c.fromStage);
        c.countTo = byStage.value(c.toStage);
        // Compares the present stock of two stages, so it can pass 100: 2 deals in the first and 5
        // in the next give 250.
        c.rate = funnelShare(c.countTo, c.countFrom);
        f.conversionRates.append(c);
    }
    // One more entry after the neighbouring pairs, won against all deals: 4 active, 2 won and 2
    // lost give 2 / 8 = 25. It is left out when no deal is active, even if some are won.
    if (f.totalActive > 0) {
        FunnelConversion c;
        c.fromStage = QStringLiteral("active");
        c.toStage = QStringLiteral("won");
        c.fromLabel = QStringLiteral("全部");
        c.toLabel = salesStageLabel(QStringLiteral("won"));
        c.countFrom = all;
        c.countTo = f.totalWon;
        c.rate = funnelShare(f.totalWon, all);
        f.conversionRates.append(c);
    }
    f.period = period;
    return f;
}

QCoro::Task<SalesFunnel> LocalFunnelCalculator::compute(QString period) const
{
    LocalFilter filter;
    if (const auto since = funnelSinceTime(period))
        filter.where(LocalProjectsTable::createdAt, CompareOp::greaterOrEqual, *since);
    std::function<StageCounts(LocalDbSession &)> work = [filter](LocalDbSession &s) {
        StageCounts out;
        for (const auto &[value, n] : s.groupCounts(LocalProjectsTable::def, filter, LocalProjectsTable::salesStage.index)) {
            // A group whose stage value is not text is skipped and so is missing from the totals
            // too.
            if (const auto *text = std::get_if<QString>(&value))
                out.append({*text, n});
        }
        return out;
    };
    auto reading = m_database->readValue<StageCounts>(std::move(work));
    const StageCounts counts = co_await reading;
    co_return funnelFromCounts(counts, period);
}

} // namespace corvana
