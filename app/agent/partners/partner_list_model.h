#pragma once

#include "app/agent/partners/partner.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

class PartnerDetailCache;

// The partner slice of the workspace model: the ordered list and the pins
// merged into it. Once the device's pin set has loaded it alone decides every
// partner's pin; a toggle made while it loads is shown at once and stored
// after the loaded set.
class PartnerListModel : public QObject
{
    Q_OBJECT
public:
    using PinLoader = std::function<QCoro::Task<QSet<QString>>()>;

    // Starts the pin-set load (the device's store without a loader).
    explicit PartnerListModel(PartnerDetailCache *cache = nullptr, PinLoader loader = {}, QObject *parent = nullptr);
    ~PartnerListModel() override;

    [[nodiscard]] const std::vector<Partner> &partners() const { return m_partners; }
    [[nodiscard]] const std::optional<QSet<QString>> &pinnedIds() const { return m_pinnedIds; }
    [[nodiscard]] bool pinsLoaded() const { return m_pinsLoaded; }
    [[nodiscard]] const Partner *partner(const QString &id) const;

    void setPartners(std::vector<Partner> partners);
    [[nodiscard]] std::vector<Partner> mergePinned(std::vector<Partner> partners) const;
    void togglePin(const QString &partnerId);
    void setPinned(const QString &partnerId, bool pinned);
    QCoro::Task<> setPinnedWhenLoaded(QString partnerId, bool pinned);
    // Stamps the time of the last reply (the only other local change).
    void setLastMessageAt(const QString &partnerId, const DateTime &at);
    void dispose() { m_disposed = true; }

Q_SIGNALS:
    void changed();
    void pinsLoadFinished();

private:
    QCoro::Task<> loadPins(PinLoader loader);
    [[nodiscard]] int indexOf(const QString &id) const;

    PartnerDetailCache *m_cache;
    std::vector<Partner> m_partners;
    std::optional<QSet<QString>> m_pinnedIds;
    bool m_pinsLoaded = false;
    bool m_disposed = false;
};

} // namespace corvana
