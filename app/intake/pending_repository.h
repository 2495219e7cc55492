#pragma once

#include "app/intake/pending_cluster.h"
#include "app/intake/pending_item.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// Preset key ("today", "yesterday", "last7days") → count.
struct PendingPresetCounts
{
    QMap<QString, qint64> pending;
    QMap<QString, qint64> confirmed;
};

// Filters of a pending list; empty texts and absent values filter nothing.
struct PendingListQuery
{
    QString status;
    QString dateFrom{};
    QString dateTo{};
    QString keyword{};
    std::optional<qint64> skip{};
    std::optional<qint64> limit{};
};

// The one way to read and change pending items, in the cloud or on the
// device. Reads answer none when they failed.
class PendingRepository
{
public:
    virtual ~PendingRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    virtual QCoro::Task<std::optional<std::vector<PendingItem>>> list(PendingListQuery query) = 0;
    virtual QCoro::Task<std::optional<std::vector<PendingCluster>>> listClusters(QString dateFrom, QString dateTo,
                                                                                 QString keyword, QString status) = 0;
    virtual QCoro::Task<qint64> count() = 0;
    virtual QCoro::Task<PendingPresetCounts> countsByPresets() = 0;
    virtual QCoro::Task<bool> remove(QString id) = 0;
    virtual QCoro::Task<bool> update(QString id, std::optional<QString> rawText, QString status) = 0;
};

// One window of items: a single read, or (cloud) pages of 200, at most ten.
QCoro::Task<std::optional<std::vector<PendingItem>>> listInWindow(std::shared_ptr<PendingRepository> repository,
                                                                  QString dateFrom, QString dateTo, QString keyword,
                                                                  bool fetchAllPages, QString status);

// The local repository in the local data mode, else the cloud one.
[[nodiscard]] std::shared_ptr<PendingRepository> createPendingItemRepository();
// The process-wide instance, until the next tenant or logout reset.
[[nodiscard]] std::shared_ptr<PendingRepository> pendingItemRepository();

} // namespace corvana
