/*
 * Keeps the partner list and lays the device's pins over it. The constructor starts loading the
 * pins, independently of setPartners(); whichever comes second merges the two through
 * mergePinned(). Pins are written to the store by setPinned() alone, which builds on the loaded
 * set, so togglePin() defers that call until pinsLoadFinished() when the set is not there yet.
 */
#include "app/agent/partners/partner_list_model.h"

#include "app/agent/partners/partner_detail_cache.h"
#include "app/agent/partners/partner_pins.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace corvana {

namespace {

QCoro::Task<QSet<QString>> devicePins()
{
    co_return loadPinnedPartners();
}

} // namespace

PartnerListModel::PartnerListModel(PartnerDetailCache *cache, PinLoader loader, QObject *parent)
    : QObject(parent)
    , m_cache(cache)
{
    // A loader that finishes without suspending, as devicePins() does, completes the load inside
    // the constructor, before anything can connect to the signals; pinsLoaded() tells.
    auto loading = loadPins(loader ? std::move(loader) : PinLoader(devicePins));
}

PartnerListModel::~PartnerListModel()
{
    m_disposed = true;
}

QCoro::Task<> PartnerListModel::loadPins(PinLoader loader)
{
    QPointer<PartnerListModel> self(this);
    auto loading = loader();
    const QSet<QString> pins = co_await loading;
    if (!self)
        co_return;
    m_pinnedIds = pins;
    if (!m_disposed && !m_partners.empty()) {
        m_partners = mergePinned(std::move(m_partners));
        Q_EMIT changed();
    }
    // Set after m_pinnedIds and before the signal, so a waiting setPinned() builds on the loaded
    // set.
    m_pinsLoaded = true;
    Q_EMIT pinsLoadFinished();
}

int PartnerListModel::indexOf(const QString &id) const
{
    for (std::size_t i = 0; i < m_partners.size(); ++i)
        if (m_partners[i].id == id)
            return int(i);
    return -1;
}

const Partner *PartnerListModel::partner(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_partners[std::size_t(i)];
}

void PartnerListModel::setPartners(std::vector<Partner> partners)
{
    m_partners = mergePinned(std::move(partners));
    // Done before changed(), so listeners do not meet details cached for the old list.
    if (m_cache)
        m_cache->invalidate();
    Q_EMIT changed();
}

std::vector<Partner> PartnerListModel::mergePinned(std::vector<Partner> partners) const
{
    // Before the load the incoming flags are left alone; a loaded but empty set clears them all.
    if (!m_pinnedIds)
        return partners;
    for (Partner &p : partners)
        p.is_pinned = m_pinnedIds->contains(p.id);
    return partners;
}

void PartnerListModel::togglePin(const QString &partnerId)
{
    const int i = indexOf(partnerId);
    if (i < 0)
        return;
    Partner &p = m_partners[std::size_t(i)];
    const bool pinned = !p.is_pinned;
    p = p.copyWith(std::nullopt, pinned);
    Q_EMIT changed();
    if (m_pinnedIds) {
        setPinned(partnerId, pinned);
        return;
    }
    // Not awaited: it runs once the loaded set is in place.
    auto waiting = setPinnedWhenLoaded(partnerId, pinned);
}

void PartnerListModel::setPinned(const QString &partnerId, bool pinned)
{
    const int i = indexOf(partnerId);
    if (i < 0)
        return;
    Partner &p = m_partners[std::size_t(i)];
    if (p.is_pinned != pinned)
        p = p.copyWith(std::nullopt, pinned);
    // Starts from the whole set, so pins of partners outside the current list survive: {b} with a
    // pinned becomes {a, b}.
    QSet<QString> pins = m_pinnedIds.value_or(QSet<QString>());
    if (pinned)
        pins.insert(partnerId);
    else
        pins.remove(partnerId);
    m_pinnedIds = pins;
    Q_EMIT changed();
    savePinnedPartners(pins);
}

// Takes the id by value because togglePin() does not wait for it. The flag is tested first because
// a signal that has already fired would never end the wait.
QCoro::Task<> PartnerListModel::setPinnedWhenLoaded(QString partnerId, bool pinned)
{
    QPointer<PartnerListModel> self(this);
    if (!m_pinsLoaded) {
        auto waiting = qCoro(this, &PartnerListModel::pinsLoadFinished);
        co_await waiting;
    }
    if (!self || m_disposed)
        co_return;
    setPinned(partnerId, pinned);
}

void PartnerListModel::setLastMessageAt(const QString &partnerId, const DateTime &at)
{
    const int i = indexOf(partnerId);
    if (i < 0)
        return;
    m_partners[std::size_t(i)] = m_partners[std::size_t(i)].copyWith(std::optional<DateTime>(at));
    Q_EMIT changed();
}

} // namespace corvana

#include "moc_partner_list_model.cpp"
