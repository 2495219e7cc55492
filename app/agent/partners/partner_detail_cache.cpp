/*
 * Serves partner configs by id, running at most one load per id at a time. A first caller
 * registers a Pending and runs the load, while later callers wait for its done signal and read the
 * same result. The load answers from the stored entry if its stamp matches the current generation;
 * otherwise it races a fetch against the time limit and falls back to the stored entry.
 */
#include "app/agent/partners/partner_detail_cache.h"

#include "app/agent/partners/partner_api.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace corvana {

// One running load (or fetch) that several callers wait on.
class PartnerDetailCache::Pending : public QObject
{
    Q_OBJECT
public:
    bool finished = false;
    std::optional<PartnerConfig> config;
    std::optional<Partner> partner;
    QString error;

    void finish()
    {
        finished = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

namespace {

// Takes its arguments by value so that a fetch outlasting the time limit still owns its Pending; a
// late result lands there unread.
QCoro::Task<> runFetch(PartnerDetailCache::Fetch fetch, QString id, std::shared_ptr<PartnerDetailCache::Pending> race)
{
    try {
        auto fetching = fetch(id);
        race->partner = co_await fetching;
    } catch (...) {
        race->error = describeException(std::current_exception());
        // The load recognises a failure by non-empty text, so a blank description needs a
        // substitute.
        if (race->error.isEmpty())
            race->error = QStringLiteral("fetch failed");
    }
    race->finish();
}

PartnerDetailCache::Fetch defaultFetch()
{
    return [](QString id) { return fetchPartnerDetail(std::move(id)); };
}

} // namespace

PartnerDetailCache::PartnerDetailCache(Fetch fetch, QObject *parent)
    : QObject(parent)
    , m_fetch(fetch ? std::move(fetch) : defaultFetch())
{
}

PartnerDetailCache::~PartnerDetailCache() = default;

int PartnerDetailCache::invalidate()
{
    // Entries keep their old stamps, so the next load of each refetches but can still fall back on
    // them.
    return m_generation++;
}

QCoro::Task<std::optional<PartnerConfig>> PartnerDetailCache::get(QString partnerId)
{
    if (partnerId.isEmpty())
        co_return std::nullopt;
    // Named outside the if: GCC 12 loses a condition variable across a suspension.
    const std::shared_ptr<Pending> running = m_inFlight.value(partnerId);
    if (running) {
        // A finished Pending will not emit again, so waiting on one would never end.
        if (!running->finished) {
            auto waiting = qCoro(running.get(), &Pending::done);
            co_await waiting;
        }
        const std::optional<PartnerConfig> shared = running->config;
        co_return shared;
    }
    auto pending = std::make_shared<Pending>();
    m_inFlight.insert(partnerId, pending);
    QPointer<PartnerDetailCache> self(this);
    auto loading = load(partnerId);
    pending->config = co_await loading;
    // Deregistering before finish() lets a waiter that calls again on resuming start a new load.
    if (self && self->m_inFlight.value(partnerId) == pending)
        self->m_inFlight.remove(partnerId);
    const std::optional<PartnerConfig> result = pending->config;
    pending->finish();
    co_return result;
}

QCoro::Task<std::optional<PartnerConfig>> PartnerDetailCache::load(QString partnerId)
{
    // Captured before the fetch: if invalidate() moves 3 to 4 meanwhile, the entry is stamped 3
    // and the next call refetches.
    const int generation = m_generation;
    if (m_stamps.value(partnerId, -1) == generation && m_entries.contains(partnerId))
        co_return m_entries.value(partnerId);

    QPointer<PartnerDetailCache> self(this);
    auto race = std::make_shared<Pending>();
    // Not awaited directly: the time limit below may give up on it.
    auto fetching = runFetch(m_fetch, partnerId, race);
    // The fetch may already have completed synchronously, with its signal gone.
    if (!race->finished) {
        auto waiting = qCoro(race.get(), &Pending::done, m_timeLimit);
        co_await waiting;
    }
    if (!self)
        co_return std::nullopt;
    if (race->finished && race->partner && race->partner->id == partnerId) {
        const PartnerConfig config = PartnerConfig::of(*race->partner);
        m_entries.insert(partnerId, config);
        m_stamps.insert(partnerId, generation);
        co_return config;
    }
    // An empty answer or one with another id falls back without a warning.
    if (!race->finished || !race->error.isEmpty()) {
        Json data = Json::object();
        data["partner_id"] = json::toStd(partnerId);
        data["error"] = json::toStd(race->finished ? race->error : QStringLiteral("timed out"));
        Logger::warning(QStringLiteral("获取搭档配置失败，沿用上一次取到的配置"), QStringLiteral("AgentWorkspace"), data);
    }
    if (const auto it = m_entries.constFind(partnerId); it != m_entries.constEnd())
        co_return *it;
    co_return std::nullopt;
}

} // namespace corvana

#include "partner_detail_cache.moc"

#include "moc_partner_detail_cache.cpp"
