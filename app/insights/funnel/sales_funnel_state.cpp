/*
 * Holds the funnel page's period, loading flag, error text and data, and fills them through one
 * coroutine. choosePeriod() starts load(), which fetches from the local calculator or the backend,
 * depending on the data mode, then stores either a funnel or an error text. changed() goes out
 * when a load begins and again when its outcome is stored, so a listener has to read the getters
 * anew on each signal.
 */
#include "app/insights/funnel/sales_funnel_state.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/insights/funnel/local_funnel_calculator.h"

#include <QPointer>

namespace corvana {

namespace {

const QString kFunnelLoadFailed = QStringLiteral("加载失败，请重试");

// The period is taken by value because the coroutine's own copy has to last across the awaits.
QCoro::Task<std::optional<SalesFunnel>> fetchFunnelForMode(QString period)
{
    if (isLocalDataMode()) {
        const LocalFunnelCalculator calculator(LocalDatabase::current());
        auto computing = calculator.compute(period);
        SalesFunnel funnel = co_await computing;
        co_return std::optional<SalesFunnel>(std::move(funnel));
    }
    co_return co_await fetchSalesFunnel(period);
}

} // namespace

SalesFunnelState::SalesFunnelState(QObject *parent)
    : QObject(parent)
{
}

const QList<FunnelPeriodOption> &SalesFunnelState::periodOptions()
{
    static const QList<FunnelPeriodOption> options{{QStringLiteral("all"), QStringLiteral("全部")},
                                                   {QStringLiteral("week"), QStringLiteral("近7天")},
                                                   {QStringLiteral("month"), QStringLiteral("近30天")},
                                                   {QStringLiteral("quarter"), QStringLiteral("近90天")}};
    return options;
}

void SalesFunnelState::choosePeriod(const QString &period)
{
    if (period == m_period)
        return;
    m_period = period;
    // A QCoro task starts at once and runs on after its task object is dropped; the outcome
    // arrives through changed().
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<> SalesFunnelState::load()
{
    QPointer<SalesFunnelState> self(this);
    // Example: "week" takes generation 1 and "month" takes 2 while "week" is still pending; when
    // "week" answers, 1 != 2 and it returns. The checks test self first, since m_generation can't
    // be read once the object is gone.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
    const QString period = m_period;
    std::exception_ptr failure;
    std::optional<SalesFunnel> result;
    try {
        auto fetching = fetchFunnelForMode(period);
        result = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Logger::error(QStringLiteral("加载销售漏斗数据失败"), QStringLiteral("SalesFunnel"), describeException(failure));
        if (!self || generation != m_generation)
            co_return;
        m_loading = false;
        m_error = kFunnelLoadFailed;
        Q_EMIT changed();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (!result) {
        m_error = kFunnelLoadFailed;
        m_data.reset();
    } else {
        m_error.clear();
        m_data = std::move(result);
    }
    Q_EMIT changed();
}

} // namespace corvana

#include "moc_sales_funnel_state.cpp"
