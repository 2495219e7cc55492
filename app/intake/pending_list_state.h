#pragma once

#include "app/crm/clients/record/client.h"
#include "app/intake/cluster_summary.h"
#include "app/intake/pending_cluster.h"
#include "app/intake/pending_notice.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

// What the state asks of its screen: dialogs and messages. The state owns no
// widget; the page (or a test) answers these.
struct PendingListPrompts
{
    std::function<QCoro::Task<bool>(bool summaryExists)> confirmSummary;
    std::function<QCoro::Task<std::optional<ClusterSummary>>(std::optional<Client> client, ClusterSummary summary)>
        archiveDialog;
    std::function<void(const QString &)> infoToast;
    std::function<void(const QString &)> successToast;
    std::function<void(const QString &)> errorToast;
    // A warning bar: title and message.
    std::function<void(const QString &, const QString &)> warningBar;
    // An archive changed the number of pending clusters.
    std::function<void()> pendingCountChanged;
};

// The preference keys of one tenant: the cache holds customer data, so one
// space never reads another's.
[[nodiscard]] QString summaryCacheKeyFor(const QString &tenantKey);
[[nodiscard]] QString confirmedIdsKeyFor(const QString &tenantKey);
[[nodiscard]] QString archiveTimesKeyFor(const QString &tenantKey);
// Removes the three entries of every tenant (and unkeyed ones of older builds).
void clearPendingSummaries();

// The pending list's state: the clusters of today's window, their AI
// summaries and the archive runs. It has no widgets; the list page draws it
// and rebuilds on `changed`. Once the page closes (`close`), nothing that
// finishes later changes it or shows anything.
class PendingListState : public QObject
{
    Q_OBJECT
public:
    explicit PendingListState(PendingListPrompts prompts, QObject *parent = nullptr);

    // Restore, then the first visible cluster load.
    void start();
    void close() { m_open = false; }
    [[nodiscard]] bool isOpen() const { return m_open; }

    // --- clusters ---
    QCoro::Task<> loadClusters(bool silent = false);
    [[nodiscard]] const std::vector<PendingCluster> &clusters() const { return m_clusters; }
    [[nodiscard]] bool clustersLoading() const { return m_clustersLoading; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    // Tests and the list page: clusters known without a load.
    void setClusters(std::vector<PendingCluster> clusters);

    // --- summaries ---
    [[nodiscard]] std::optional<ClusterSummary> summaryFor(const PendingCluster &cluster) const;
    [[nodiscard]] const SummaryCache &summaryCache() const { return m_summaryCache; }
    SummaryCache &summaryCache() { return m_summaryCache; }
    [[nodiscard]] const QSet<QString> &confirmedIds() const { return m_confirmedIds; }
    [[nodiscard]] const QMap<QString, QString> &archiveTimes() const { return m_archiveTimes; }
    [[nodiscard]] const QMap<QString, QString> &archivedCompanyIds() const { return m_archivedCompanyIds; }
    [[nodiscard]] const QSet<QString> &summarizingKeys() const { return m_summarizingKeys; }
    [[nodiscard]] const QSet<QString> &archivingKeys() const { return m_archivingKeys; }
    [[nodiscard]] bool isDone(const PendingCluster &cluster) const;

    QCoro::Task<> requestSummary(PendingCluster cluster);
    QCoro::Task<> runSummary(PendingCluster cluster);
    void showSummaryFailure(const std::optional<QString> &errorText);
    void restoreSummaryCache();
    void persistSummaryCache();
    void mergeServerSummaries(const std::vector<PendingCluster> &clusters);

    // --- archive ---
    QCoro::Task<> openArchive(PendingCluster cluster, ClusterSummary summary);
    QCoro::Task<> runArchive(PendingCluster cluster, ClusterSummary edited, std::optional<QString> existingClientId);

Q_SIGNALS:
    void changed();

private:
    void notice(const PendingNotice &n) const;
    void archiveFailed(const PendingCluster &cluster, const ClusterSummary &summary);
    void archiveSucceeded(const PendingCluster &cluster, const ClusterSummary &summary, const QString &time,
                          const std::optional<QString> &companyId, const std::optional<QString> &contactWarning);

    PendingListPrompts m_prompts;
    bool m_open = true;
    std::vector<PendingCluster> m_clusters;
    bool m_clustersLoading = false;
    std::optional<QString> m_loadError;
    SummaryCache m_summaryCache;
    QSet<QString> m_confirmedIds;
    QMap<QString, QString> m_archiveTimes;
    QMap<QString, QString> m_archivedCompanyIds;
    QSet<QString> m_summarizingKeys;
    QSet<QString> m_archivingKeys;
    quint64 m_loadGeneration = 0;
};

// The archive's own look-up of an existing client in the local mode, by the
// summary's company, else the cluster's, else the customer (all trimmed).
QCoro::Task<std::optional<Client>> findExistingClientForArchive(PendingCluster cluster, ClusterSummary summary);

// The cluster's company, else the summary's, else the fallback.
[[nodiscard]] QString clusterNoticeName(const PendingCluster &cluster, const ClusterSummary &summary,
                                        const QString &fallback);

} // namespace corvana
