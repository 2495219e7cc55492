#pragma once

#include "app/agent/partners/partner.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvana {

// A partner's role prompt and tool list for the on-device agent, fetched once
// per list generation and kept as a fallback when a later fetch fails.
class PartnerDetailCache : public QObject
{
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<std::optional<Partner>>(QString)>;

    // Without a fetch: fetchPartnerDetail on the shared client.
    explicit PartnerDetailCache(Fetch fetch = {}, QObject *parent = nullptr);
    ~PartnerDetailCache() override;

    // Never fails: the fetched config, else the last one known, else none.
    // Concurrent calls for one id share one fetch.
    QCoro::Task<std::optional<PartnerConfig>> get(QString partnerId);
    // Makes every entry stale (kept as fallback); answers the old generation.
    int invalidate();

    [[nodiscard]] int generation() const { return m_generation; }
    void setTimeLimitForTests(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    class Pending;

private:
    QCoro::Task<std::optional<PartnerConfig>> load(QString partnerId);

    Fetch m_fetch;
    std::chrono::milliseconds m_timeLimit{5000};
    QHash<QString, PartnerConfig> m_entries;
    QHash<QString, int> m_stamps;
    int m_generation = 0;
    QHash<QString, std::shared_ptr<Pending>> m_inFlight;
};

} // namespace corvana
