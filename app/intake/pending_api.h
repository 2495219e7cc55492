#pragma once

#include "app/core/json.h"
#include "app/intake/cluster_summary.h"
#include "app/intake/pending_archive_input.h"
#include "app/intake/pending_repository.h"

#include <stdexcept>

namespace corvana {

// A summary request that failed in the HTTP layer; the text is what the page shows.
class SummaryRequestError : public std::runtime_error
{
public:
    explicit SummaryRequestError(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The backend's pending-item calls. Every failure is logged under the call's
// operation name and gives the neutral result; so does a status other than 2xx.
// A list element that does not read is skipped with one warning.
class PendingApi
{
public:
    // POST /pending/summarize: the summary on 2xx, none for another status.
    // A failure of the HTTP layer raises SummaryRequestError with
    // "Exception: " and the user's message; any other failure is logged and
    // raised as it is.
    static QCoro::Task<std::optional<ClusterSummary>> summarize(QStringList ids, std::optional<QString> existing);
    // POST /pending/batch: the answer object on 2xx, else none (logged under "批量确认").
    static QCoro::Task<std::optional<Json>> batchConfirm(PendingArchiveInput input);
    // The body of a batch call, its keys in the backend's order.
    [[nodiscard]] static Json batchBody(const PendingArchiveInput &input);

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
