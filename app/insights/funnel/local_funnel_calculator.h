#pragma once

#include "app/insights/funnel/sales_funnel.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvana {

class LocalDatabase;

// The funnel of the local data mode, from one GROUP BY of "local_projects"
// by stage. Its failures (the database's) reach the caller.
class LocalFunnelCalculator
{
public:
    explicit LocalFunnelCalculator(std::shared_ptr<LocalDatabase> database);

    QCoro::Task<SalesFunnel> compute(QString period) const;

    // The record from the counts per stage key (keys outside the six ignored).
    [[nodiscard]] static SalesFunnel funnelFromCounts(const QList<std::pair<QString, qint64>> &counts,
                                                      const QString &period);

private:
    std::shared_ptr<LocalDatabase> m_database;
};

} // namespace corvana
