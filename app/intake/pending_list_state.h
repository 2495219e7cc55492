#pragma once

#include "app/crm/clients/record/client.h"
#include "app/crm/deals/sales_action.h"
#include "app/intake/cluster_summary.h"
#include "app/intake/pending_cluster.h"
#include "app/intake/pending_filters.h"
#include "app/intake/pending_item.h"
#include "app/intake/pending_notice.h"
#include "app/intake/pending_repository.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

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
    // An error toast with its title.
    std::function<void(const QString &text, const QString &title)> errorToastFor;
    // The recognised-text editor: the text saved, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(PendingItem item)> editText;
    // The destructive delete confirmation; `local` picks its message.
    std::function<QCoro::Task<bool>(bool local)> confirmDelete;
    // Scrolls to the cluster's tile; false when it is not built.
    std::function<bool(const QString &clusterKey)> reveal;
    // The count reported after each count refresh (the hub's badge).
    std::function<void(int count)> onPendingCount;
    // The selected item and its label; none, none when cleared.
    std::function<void(std::optional<QString> itemId, std::optional<QString> label)> onSelectionChanged;
};

// Where the list's data comes from; the defaults read the repositories of
// the current data mode. Tests replace single members.
struct PendingListSources
{
    using Items = std::function<QCoro::Task<std::optional<std::vector<PendingItem>>>(
        QString from, QString to, QString keyword, QString status)>;
    using Clusters = std::function<QCoro::Task<std::optional<std::vector<PendingCluster>>>(
        QString from, QString to, QString keyword, QString status)>;
    using Drafts = std::function<QCoro::Task<std::optional<std::vector<SalesAction>>>()>;
    using DraftMove = std::function<QCoro::Task<std::optional<SalesAction>>(QString id)>;
    using ItemCall = std::function<QCoro::Task<bool>(QString id)>;

    Items items;
    Clusters clusters;
    std::function<QCoro::Task<PendingPresetCounts>()> presetCounts;
    std::function<QCoro::Task<int>()> count;
    Drafts drafts;
    // The local mode's AI-status convergence over the loaded items.
    std::function<QCoro::Task<>(std::vector<PendingItem> items)> converge;
    ItemCall retryAi;
    ItemCall remove;
    std::function<QCoro::Task<bool>(QString id, QString rawText, QString status)> update;
    DraftMove confirmDraft;
    DraftMove skipDraft;
    std::function<bool()> isLocal;
};
[[nodiscard]] PendingListSources defaultPendingListSources();

// The preference keys of one tenant: the cache holds customer data, so one
// space never reads another's.
[[nodiscard]] QString summaryCacheKeyFor(const QString &tenantKey);
[[nodiscard]] QString confirmedIdsKeyFor(const QString &tenantKey);
[[nodiscard]] QString archiveTimesKeyFor(const QString &tenantKey);
// Removes the three entries of every tenant (and unkeyed ones of older builds).
void clearPendingSummaries();

// The recognition list's state: the filter, the items and clusters of its
// window, their AI summaries, the archive runs, the selection and the poll
// while AI recognition runs. It has no widgets; the list page draws it and
// rebuilds on `changed`. Each kind of load carries its own generation: an
// answer overtaken by a newer load of its kind is dropped. Once the page
// closes (`close`), nothing that finishes later changes it or shows anything.
class PendingListState : public QObject
{
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 3000;
    static constexpr int highlightMs = 3000;

    explicit PendingListState(PendingListPrompts prompts, QObject *parent = nullptr,
                              PendingListSources sources = defaultPendingListSources());
    ~PendingListState() override;

    // Restore, then the six visible loads, none awaiting another.
    void start();
    void close();
    [[nodiscard]] bool isOpen() const { return m_open; }

    // --- filter ---
    [[nodiscard]] const PendingFilter &filter() const { return m_filter; }
    PendingFilter &filter() { return m_filter; }
    void setStatusTab(const QString &tab);
    void setPreset(const QString &preset);
    void setCustomRange(const DateTime &start, const DateTime &end);
    void setSearchText(const QString &text);
    void resetFilters();

    // --- loads ---
    void refreshPendingView();
    void reload();
    QCoro::Task<> loadItems(bool silent = false);
    QCoro::Task<> loadClusters(bool silent = false);
    QCoro::Task<> loadPresetCounts();
    QCoro::Task<> refreshPendingCount();
    QCoro::Task<> loadActionDrafts(bool silent = false);

    [[nodiscard]] const std::vector<PendingItem> &items() const { return m_items; }
    [[nodiscard]] bool itemsLoading() const { return m_itemsLoading; }
    [[nodiscard]] const std::vector<PendingCluster> &clusters() const { return m_clusters; }
    [[nodiscard]] bool clustersLoading() const { return m_clustersLoading; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    [[nodiscard]] const PendingPresetCounts &presetCounts() const { return m_presetCounts; }
    // The counts of the shown tab.
    [[nodiscard]] const QMap<QString, qint64> &tabPresetCounts() const;
    [[nodiscard]] int pendingCount() const { return m_pendingCount; }
    [[nodiscard]] const std::vector<SalesAction> &actionDrafts() const { return m_actionDrafts; }
    [[nodiscard]] bool actionDraftsLoading() const { return m_actionDraftsLoading; }
    // Tests and the list page: data known without a load.
    void setClusters(std::vector<PendingCluster> clusters);
    void setItems(std::vector<PendingItem> items);
    void setActionDrafts(std::vector<SalesAction> drafts);

    // --- recognition poll ---
    [[nodiscard]] bool isPolling() const { return m_poll != nullptr; }
    [[nodiscard]] bool pollRoundRunning() const { return m_pollRound; }
    // One tick: skipped while the last round still runs.
    void pollTick();

    // --- selection and text ---
    [[nodiscard]] const std::optional<QString> &selectedItemId() const { return m_selectedItemId; }
    void selectItem(const PendingItem &item);
    void selectNewestPendingOf(const PendingCluster &cluster);
    [[nodiscard]] bool isTextExpanded(const QString &itemId) const { return m_expandedTextItemIds.contains(itemId); }
    void toggleTextExpanded(const QString &itemId);
    // The loaded items of the cluster, in list order.
    [[nodiscard]] std::vector<PendingItem> itemsOf(const PendingCluster &cluster) const;

    // --- focus ---
    [[nodiscard]] const std::optional<QString> &highlightCompany() const { return m_highlightCompany; }
    [[nodiscard]] bool isHighlighted(const PendingCluster &cluster) const;
    // The main window's focus on one client: the last 7 days of the pending
    // (or archived) tab, then the reveal; `reply` learns whether it was found.
    void focusPending(const QString &name, bool archived, std::function<void(bool found)> reply);
    // Another screen's focus on one company over a date range; a miss shows its toast.
    void openPendingForCompany(const QString &company, const DateTime &start, const DateTime &end);
    // The first cluster whose company equals or contains the name.
    [[nodiscard]] const PendingCluster *findClusterFor(const QString &name) const;
    bool revealCompany(const QString &company);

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

    // --- screenshot actions; a press while the item's last one waits does nothing ---
    QCoro::Task<> retryScreenshotAi(PendingItem item);
    QCoro::Task<> editRecognisedText(PendingItem item);
    QCoro::Task<> deleteScreenshot(PendingItem item);
    void forgetDeletedItem(const QString &itemId);
    [[nodiscard]] bool isItemBusy(const QString &itemId) const { return m_busyItemIds.contains(itemId); }

    // --- action drafts ---
    QCoro::Task<> confirmDraft(QString draftId);
    QCoro::Task<> skipDraft(QString draftId);
    [[nodiscard]] bool isDraftBusy(const QString &draftId) const { return m_busyDraftIds.contains(draftId); }

Q_SIGNALS:
    void changed();
    // A cluster load ended, whatever its outcome.
    void clustersSettled();

private:
    QCoro::Task<> openArchiveDialog(PendingCluster cluster, ClusterSummary summary);
    void applyPollRule();
    QCoro::Task<> runPollRound();
    void stopPoll();
    void dropSummariesCovering(const QString &itemId);
    QCoro::Task<> moveDraft(QString draftId, bool confirm);
    void focusThenReveal(const QString &name, std::function<void(bool found)> reply);
    void startHighlight(const QString &company);

    void notice(const PendingNotice &n) const;
    void archiveFailed(const PendingCluster &cluster, const ClusterSummary &summary);
    void archiveSucceeded(const PendingCluster &cluster, const ClusterSummary &summary, const QString &time,
                          const std::optional<QString> &companyId, const std::optional<QString> &contactWarning);

    PendingListPrompts m_prompts;
    PendingListSources m_sources;
    bool m_open = true;
    PendingFilter m_filter;
    std::vector<PendingItem> m_items;
    bool m_itemsLoading = true;
    std::vector<PendingCluster> m_clusters;
    bool m_clustersLoading = false;
    PendingPresetCounts m_presetCounts;
    int m_pendingCount = 0;
    std::vector<SalesAction> m_actionDrafts;
    bool m_actionDraftsLoading = false;
    QTimer *m_poll = nullptr;
    bool m_pollRound = false;
    std::optional<QString> m_selectedItemId;
    QSet<QString> m_expandedTextItemIds;
    std::optional<QString> m_highlightCompany;
    quint64 m_highlightGeneration = 0;
    QSet<QString> m_busyItemIds;
    QSet<QString> m_busyDraftIds;
    QSet<QString> m_openingArchiveKeys;
    quint64 m_itemsGeneration = 0;
    quint64 m_presetGeneration = 0;
    quint64 m_countGeneration = 0;
    quint64 m_draftsGeneration = 0;
    std::optional<QString> m_loadError;
    SummaryCache m_summaryCache;
    QSet<QString> m_confirmedIds;
    QMap<QString, QString> m_archiveTimes;
    QMap<QString, QString> m_archivedCompanyIds;
    QSet<QString> m_summarizingKeys;
    QSet<QString> m_archivingKeys;
    quint64 m_clustersGeneration = 0;
};

// The archive's own look-up of an existing client in the local mode, by the
// summary's company, else the cluster's, else the customer (all trimmed).
QCoro::Task<std::optional<Client>> findExistingClientForArchive(PendingCluster cluster, ClusterSummary summary);

// The cluster's company, else the summary's, else the fallback.
[[nodiscard]] QString clusterNoticeName(const PendingCluster &cluster, const ClusterSummary &summary,
                                        const QString &fallback);

} // namespace corvana
