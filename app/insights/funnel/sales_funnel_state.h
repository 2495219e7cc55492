#pragma once

#include "app/insights/funnel/sales_funnel.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

struct FunnelPeriodOption
{
    QString value;
    QString label;
};

// The funnel page's state. Each load takes a new generation; an answer of an
// older one, or one after the page is gone, changes nothing.
class SalesFunnelState : public QObject
{
    Q_OBJECT
public:
    explicit SalesFunnelState(QObject *parent = nullptr);

    // The backend's funnel, or the local deals' in the local data mode.
    QCoro::Task<> load();
    // A different period loads; the current one does nothing.
    void choosePeriod(const QString &period);

    [[nodiscard]] static const QList<FunnelPeriodOption> &periodOptions();
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const QString &period() const { return m_period; }
    [[nodiscard]] quint64 generation() const { return m_generation; }
    [[nodiscard]] const std::optional<SalesFunnel> &data() const { return m_data; }
    [[nodiscard]] const QString &error() const { return m_error; }

Q_SIGNALS:
    void changed();

private:
    bool m_loading = true;
    QString m_period = QStringLiteral("all");
    quint64 m_generation = 0;
    std::optional<SalesFunnel> m_data;
    QString m_error;
};

} // namespace corvana
