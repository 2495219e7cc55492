#pragma once

#include "app/data/sync/local_first_write.h"
#include "app/intake/pending_repository.h"

#include <QStringList>

#include <memory>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// Pending items of a personal space in local_pending_items. Edits commit with
// their outbox entry or not at all: an outbox failure rolls the row back and
// raises LocalWriteError. Server items and AI states are written without one.
// Works on the database it was made for.
class LocalPendingItemRepository : public PendingRepository
{
public:
    explicit LocalPendingItemRepository(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }
    [[nodiscard]] const std::shared_ptr<LocalDatabase> &database() const { return m_db; }

    QCoro::Task<std::optional<std::vector<PendingItem>>> list(PendingListQuery query) override;
    QCoro::Task<std::optional<std::vector<PendingCluster>>> listClusters(QString dateFrom, QString dateTo,
                                                                         QString keyword, QString status) override;
    // Clusters of pending items, not items.
    QCoro::Task<qint64> count() override;
    QCoro::Task<PendingPresetCounts> countsByPresets() override;
    QCoro::Task<bool> remove(QString id) override;
    QCoro::Task<bool> update(QString id, std::optional<QString> rawText, QString status) override;

    // Newest first; all rows without a limit. Database errors reach the caller.
    QCoro::Task<std::vector<PendingItem>> query(PendingListQuery query);
    QCoro::Task<std::vector<PendingItem>> getByIds(QStringList ids);
    QCoro::Task<> upsertFromServer(PendingItem item);
    QCoro::Task<qint64> setAiStatus(QString id, QString aiStatus, std::optional<QString> aiError = std::nullopt);
    // Answers the number of rows changed (0 for no ids or no match).
    QCoro::Task<qint64> markConfirmed(QStringList ids, PendingConfirmation fields);

    // --- steps for a caller's own job (one transaction) ---
    // Database order; each item with its local thumbnail.
    [[nodiscard]] static std::vector<PendingItem> getByIdsIn(LocalDbSession &s, const QStringList &ids);
    // The raw text and status as given, a new updated_at and an "update" entry;
    // false when no item has the id.
    static bool updateIn(LocalDbSession &s, const QString &id, const std::optional<QString> &rawText,
                         const QString &status, std::vector<OutboxChange> &outbox);
    static qint64 markConfirmedIn(LocalDbSession &s, const QStringList &ids, const PendingConfirmation &fields,
                                  std::vector<OutboxChange> &outbox);
    static OutboxChange outboxChange(const Json &payload, const QString &entityId, const QString &op,
                                     const DateTime &at);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

} // namespace corvana
