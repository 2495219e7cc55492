#pragma once

#include "app/intake/pending_repository.h"

namespace corvana {

// The backend's pending-item calls. Every failure is logged under the call's
// operation name and gives the neutral result; so does a status other than 2xx.
// A list element that does not read is skipped with one warning.
class PendingApi
{
public:
    static QCoro::Task<std::optional<std::vector<PendingItem>>> listPending(PendingListQuery query);
    static QCoro::Task<std::optional<PendingItem>> getPendingItem(QString id);
    static QCoro::Task<qint64> getPendingCount();
    static QCoro::Task<PendingPresetCounts> countsByPresets();
    static QCoro::Task<bool> deletePending(QString id);
    static QCoro::Task<bool> updatePending(QString id, std::optional<QString> rawText, QString status);
    static QCoro::Task<bool> retryAi(QString id);
    static QCoro::Task<std::optional<std::vector<PendingCluster>>> listClusters(QString dateFrom, QString dateTo,
                                                                                QString keyword, QString status);
};

class ApiPendingItemRepo : public PendingRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<std::optional<std::vector<PendingItem>>> list(PendingListQuery query) override;
    QCoro::Task<std::optional<std::vector<PendingCluster>>> listClusters(QString dateFrom, QString dateTo,
                                                                         QString keyword, QString status) override;
    QCoro::Task<qint64> count() override;
    QCoro::Task<PendingPresetCounts> countsByPresets() override;
    QCoro::Task<bool> remove(QString id) override;
    QCoro::Task<bool> update(QString id, std::optional<QString> rawText, QString status) override;
};

} // namespace corvana
