/*
 * Holds the recognition list's filter, loaded rows, selection, busy marks and AI summaries, and
 * fires changed() when the page should redraw. A filter change starts coroutines that read through
 * m_sources; each takes a generation number and throws its answer away if a newer load has begun
 * or the state is closed. Item loads also decide whether the poll timer runs, and cluster loads
 * merge server summaries into the local cache. Summaries, confirmed ids and archive times are kept
 * per tenant in PreferencesStore, restored in start() before the first load. Every coroutine that
 * touches the state after a wait checks a QPointer to it first.
 */
#include "app/intake/pending_list_state.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_runner.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/intake/local_pending_archive_service.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/pending_ai_status_sync.h"
#include "app/intake/pending_api.h"
#include "app/intake/pending_repository.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/shell_registry.h"

#include <QDate>
#include <QDateTime>

#include <exception>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("PendingList");
// These three bases name what restoreSummaryCache() reads, persistSummaryCache() writes and
// clearPendingSummaries() wipes. They are part of the stored keys, so changing one leaves the
// entries already on disk unread.
const QString summaryCacheBase = QStringLiteral("corvana_summary_cache_v1");
const QString confirmedIdsBase = QStringLiteral("corvana_confirmed_ids_v1");
const QString archiveTimesBase = QStringLiteral("corvana_archive_times_v1");

// Joins base and tenant with "@": tenant "t1" gives "corvana_summary_cache_v1@t1".
// clearPendingSummaries() matches on the same separator, so the two must change together.
QString keyed(const QString &base, const QString &tenantKey)
{
    return base + QLatin1Char('@') + tenantKey;
}

QString currentTenantKey()
{
    return LocalDatabase::currentTenantKey();
}

// year-month-day hour:minute:second, zero-padded, local time.
QString archiveTimeText(const DateTime &at)
{
    return at.toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Json objectOf(const QMap<QString, QString> &map)
{
    Json j = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        j[json::toStd(it.key())] = json::toStd(it.value());
    return j;
}

} // namespace

QString summaryCacheKeyFor(const QString &tenantKey)
{
    return keyed(summaryCacheBase, tenantKey);
}

QString confirmedIdsKeyFor(const QString &tenantKey)
{
    return keyed(confirmedIdsBase, tenantKey);
}

QString archiveTimesKeyFor(const QString &tenantKey)
{
    return keyed(archiveTimesBase, tenantKey);
}

// Wipes the stored entries of every tenant, not just the current one. It touches the preferences
// alone: a live PendingListState keeps its maps in memory and writes them back at its next
// persistSummaryCache().
void clearPendingSummaries()
{
    PreferencesStore &store = PreferencesStore::instance();
    for (const QString &key : store.keys()) {
        for (const QString &base : {summaryCacheBase, confirmedIdsBase, archiveTimesBase}) {
            // The "@" is part of the prefix test, so a longer key that merely starts with a base,
            // such as "corvana_summary_cache_v1x", is left alone. The bare base is matched too,
            // for entries saved without a tenant.
            if (key == base || key.startsWith(base + QLatin1Char('@'))) {
                store.remove(key);
                break;
            }
        }
    }
}

// The cluster's own company wins over the one in the summary, and the fallback is used when both
// are unset or empty. Nothing is trimmed here, so a name of blanks counts as a name.
QString clusterNoticeName(const PendingCluster &cluster, const ClusterSummary &summary, const QString &fallback)
{
    if (cluster.company && !cluster.company->isEmpty())
        return *cluster.company;
    if (summary.company && !summary.company->isEmpty())
        return *summary.company;
    return fallback;
}

namespace {

// The arguments come by value because the coroutine can outlive the caller's strings; its frame
// keeps these copies across the wait.
QCoro::Task<std::optional<std::vector<PendingItem>>> repositoryItems(QString from, QString to, QString keyword,
                                                                     QString status)
{
    // The repository is fetched anew for each call and held in the frame, so it stays alive until
    // the awaited listing has finished. The other repository helpers below follow the same
    // pattern.
    auto repository = pendingItemRepository();
    // The cloud reads the whole window in pages; the device in one query.
    auto listing = listInWindow(repository, from, to, keyword, true, status);
    auto items = co_await listing;
    co_return items;
}

QCoro::Task<std::optional<std::vector<PendingCluster>>> repositoryClusters(QString from, QString to, QString keyword,
                                                                           QString status)
{
    auto repository = pendingItemRepository();
    auto listing = repository->listClusters(from, to, keyword, status);
    auto clusters = co_await listing;
    co_return clusters;
}

QCoro::Task<PendingPresetCounts> repositoryPresetCounts()
{
    auto repository = pendingItemRepository();
    auto counting = repository->countsByPresets();
    auto counts = co_await counting;
    co_return counts;
}

QCoro::Task<std::optional<std::vector<SalesAction>>> repositoryDrafts()
{
    auto repository = salesActionRepository();
    auto listing = repository->listDrafts();
    auto drafts = co_await listing;
    co_return drafts;
}

std::shared_ptr<LocalPendingItemRepository> localItems()
{
    return std::make_shared<LocalPendingItemRepository>(LocalDatabase::current());
}

// The sync object lives in this coroutine's frame, so it lasts until converge() is done even
// though runPollRound() lets go of the task without waiting.
QCoro::Task<> convergeLocal(std::vector<PendingItem> items)
{
    PendingAiStatusSync sync(localItems());
    co_await sync.converge(std::move(items));
}

// In local mode the retry runs through PendingAiStatusSync on the device's database; otherwise it
// is a request to PendingApi. False means the retry was not accepted, and retryScreenshotAi()
// turns it into an error toast.
QCoro::Task<bool> retryItem(QString id)
{
    if (isLocalDataMode()) {
        // Made afresh for each retry, over the current tenant's database.
        PendingAiStatusSync sync(localItems());
        const bool accepted = co_await sync.retry(id);
        co_return accepted;
    }
    const bool accepted = co_await PendingApi::retryAi(id);
    co_return accepted;
}

QCoro::Task<bool> removeItem(QString id)
{
    auto repository = pendingItemRepository();
    const bool removed = co_await repository->remove(id);
    co_return removed;
}

QCoro::Task<bool> updateItem(QString id, QString rawText, QString status)
{
    auto repository = pendingItemRepository();
    std::optional<QString> text = rawText;
    const bool updated = co_await repository->update(id, text, status);
    co_return updated;
}

QCoro::Task<std::optional<SalesAction>> confirmAction(QString id)
{
    auto repository = salesActionRepository();
    auto moving = repository->confirm(id);
    auto moved = co_await moving;
    co_return moved;
}

QCoro::Task<std::optional<SalesAction>> skipAction(QString id)
{
    auto repository = salesActionRepository();
    auto moving = repository->skip(id, std::nullopt);
    auto moved = co_await moving;
    co_return moved;
}

} // namespace

// Binds the state to the real repositories and services. Each entry looks up its repository or the
// data mode when called, not when bound, so one set of sources follows a later change of mode or
// tenant.
PendingListSources defaultPendingListSources()
{
    PendingListSources s;
    s.items = repositoryItems;
    s.clusters = repositoryClusters;
    s.presetCounts = repositoryPresetCounts;
    s.count = [] { return PendingCountSource::load(); };
    s.drafts = repositoryDrafts;
    s.converge = convergeLocal;
    s.retryAi = retryItem;
    s.remove = removeItem;
    s.update = updateItem;
    s.confirmDraft = confirmAction;
    s.skipDraft = skipAction;
    s.isLocal = [] { return isLocalDataMode(); };
    return s;
}

PendingListState::PendingListState(PendingListPrompts prompts, QObject *parent, PendingListSources sources)
    : QObject(parent)
    , m_prompts(std::move(prompts))
    , m_sources(std::move(sources))
{
}

PendingListState::~PendingListState()
{
    m_open = false;
}

// Restores the cache first because a cluster load merges server summaries into it, and a load that
// need not wait finishes inside this very call. The five loads then run side by side: QCoro tasks
// start at once and go on after the local handles are gone.
void PendingListState::start()
{
    restoreSummaryCache();
    auto items = loadItems(false);
    auto clusters = loadClusters(false);
    auto presets = loadPresetCounts();
    auto count = refreshPendingCount();
    auto drafts = loadActionDrafts(false);
}

// Cancels no load or dialog that is under way. Their coroutines see m_open false when they resume
// and leave without touching the lists or showing toasts.
void PendingListState::close()
{
    m_open = false;
    stopPoll();
}

// ---------------------------------------------------------------- filter

void PendingListState::setStatusTab(const QString &tab)
{
    // Pressing the current tab again causes no reload, unlike setPreset(), which reloads even for
    // the same preset.
    if (m_filter.statusTab == tab)
        return;
    m_filter.statusTab = tab;
    // The running poll belongs to the old tab's items. The reload below starts a new one through
    // applyPollRule() if the new items need it.
    stopPoll();
    Q_EMIT changed();
    reload();
}

void PendingListState::setPreset(const QString &preset)
{
    m_filter.datePreset = preset;
    // A custom range left over from earlier must not stay beside a named preset, so both ends are
    // cleared with the change.
    m_filter.customStart.reset();
    m_filter.customEnd.reset();
    Q_EMIT changed();
    reload();
}

void PendingListState::setCustomRange(const DateTime &start, const DateTime &end)
{
    m_filter.datePreset = QStringLiteral("custom");
    m_filter.customStart = start;
    m_filter.customEnd = end;
    Q_EMIT changed();
    reload();
}

// Has no changed() of its own: the loads that reload() starts are not silent and fire it before
// their first wait. Typing is not debounced here, so each call starts a load of items and
// clusters.
void PendingListState::setSearchText(const QString &text)
{
    m_filter.searchText = text;
    reload();
}

void PendingListState::resetFilters()
{
    // A default-built filter replaces tab, preset, custom range and search text in one go. The
    // counts are refreshed as well, which the plain filter setters do not do.
    m_filter = PendingFilter{};
    stopPoll();
    Q_EMIT changed();
    reload();
    auto presets = loadPresetCounts();
    auto count = refreshPendingCount();
}

// ---------------------------------------------------------------- loads

void PendingListState::refreshPendingView()
{
    auto items = loadItems(false);
    auto clusters = loadClusters(false);
    auto drafts = loadActionDrafts(false);
    auto presets = loadPresetCounts();
    auto count = refreshPendingCount();
}

// Runs just the two loads that take the filter as input. Drafts, preset counts and the pending
// count do not depend on it; refreshPendingView() covers those too.
void PendingListState::reload()
{
    auto items = loadItems(false);
    auto clusters = loadClusters(false);
}

// Returns a reference into m_presetCounts, chosen by the current tab. The next loadPresetCounts()
// that succeeds replaces the contents, so callers should not hold on to it across a return to the
// event loop.
const QMap<QString, qint64> &PendingListState::tabPresetCounts() const
{
    return m_filter.archived() ? m_presetCounts.confirmed : m_presetCounts.pending;
}

// Loads the items for the current filter. A silent load shows no loading state and reports no
// error on the page, which suits the poll; a loud one does both. A failed load leaves the previous
// items in place.
QCoro::Task<> PendingListState::loadItems(bool silent)
{
    QPointer self(this);
    // Taken before the first wait, so the newest call holds the highest number. With loads 4 and 5
    // under way, load 4 finds the counter at 5 and drops its answer, whichever of the two comes
    // back first.
    const quint64 generation = ++m_itemsGeneration;
    if (!silent) {
        m_itemsLoading = true;
        m_loadError.reset();
        Q_EMIT changed();
    }
    // The filter is read once, before the wait. If it changes meanwhile, the setter's reload()
    // raises the generation, so rows fetched for the old filter are not shown under the new one.
    const PendingWindow window = windowOf(m_filter);
    const QString status = m_filter.itemStatus();
    const QString keyword = m_filter.searchText;
    std::optional<std::vector<PendingItem>> loaded;
    try {
        auto listing = m_sources.items(window.start.value_or(QString()), window.end.value_or(QString()), keyword,
                                       status);
        loaded = co_await listing;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取待确认列表"));
    }
    // Closed, or overtaken by a newer item load: dropped without a trace.
    if (!self || !m_open || generation != m_itemsGeneration)
        co_return;
    // Cleared by silent loads too: a silent load may have overtaken a loud one, which then left
    // early without clearing the flag itself.
    m_itemsLoading = false;
    if (!loaded) {
        if (!silent)
            m_loadError = QStringLiteral("加载识别列表失败，请重试");
        Q_EMIT changed();
        co_return;
    }
    m_items = std::move(*loaded);
    m_loadError.reset();
    // An item that is no longer in the fresh list cannot stay selected. The listener is told with
    // two empty values, so whatever followed the selection lets go of it as well.
    if (m_selectedItemId) {
        const bool present = std::any_of(m_items.begin(), m_items.end(),
                                         [this](const PendingItem &i) { return i.id == *m_selectedItemId; });
        if (!present) {
            m_selectedItemId.reset();
            if (m_prompts.onSelectionChanged)
                m_prompts.onSelectionChanged(std::nullopt, std::nullopt);
        }
    }
    // Must come after m_items is replaced, since the rule looks at the statuses of the new items.
    applyPollRule();
    Q_EMIT changed();
}

// Works like loadItems() with its own generation, and also fires clustersSettled() on success and
// on failure. An overtaken load does not fire it; the newer load does so in its place.
QCoro::Task<> PendingListState::loadClusters(bool silent)
{
    QPointer self(this);
    const quint64 generation = ++m_clustersGeneration;
    if (!silent) {
        m_clustersLoading = true;
        m_loadError.reset();
        Q_EMIT changed();
    }
    const PendingWindow window = windowOf(m_filter);
    const QString status = m_filter.itemStatus();
    const QString keyword = m_filter.searchText;
    std::optional<std::vector<PendingCluster>> loaded;
    try {
        auto listing = m_sources.clusters(window.start.value_or(QString()), window.end.value_or(QString()),
                                          keyword, status);
        loaded = co_await listing;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取待确认聚类"));
    }
    if (!self || !m_open || generation != m_clustersGeneration)
        co_return;
    m_clustersLoading = false;
    if (!loaded) {
        if (!silent)
            m_loadError = QStringLiteral("加载识别列表失败，请重试");
        Q_EMIT changed();
        Q_EMIT clustersSettled();
        co_return;
    }
    m_clusters = std::move(*loaded);
    m_loadError.reset();
    // Merged before changed() is fired, so listeners see the new clusters together with their
    // summaries.
    mergeServerSummaries(m_clusters);
    Q_EMIT changed();
    Q_EMIT clustersSettled();
}

QCoro::Task<> PendingListState::loadPresetCounts()
{
    QPointer self(this);
    const quint64 generation = ++m_presetGeneration;
    PendingPresetCounts counts;
    try {
        auto counting = m_sources.presetCounts();
        counts = co_await counting;
    } catch (...) {
        // On failure the old counts stay and nothing is shown. The generation has still gone up,
        // so an older load that answers later is dropped as well.
        logOperationError(std::current_exception(), QStringLiteral("获取筛选计数"));
        co_return;
    }
    if (!self || !m_open || generation != m_presetGeneration)
        co_return;
    m_presetCounts = std::move(counts);
    Q_EMIT changed();
}

QCoro::Task<> PendingListState::refreshPendingCount()
{
    QPointer self(this);
    const quint64 generation = ++m_countGeneration;
    int count = 0;
    try {
        count = co_await m_sources.count();
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取待确认数量"));
        co_return;
    }
    if (!self || !m_open || generation != m_countGeneration)
        co_return;
    // The number goes out twice: through changed() for this list's own views, and through
    // onPendingCount for whoever else shows it. Neither happens on failure, so the last known
    // count stays.
    m_pendingCount = count;
    Q_EMIT changed();
    if (m_prompts.onPendingCount)
        m_prompts.onPendingCount(count);
}

QCoro::Task<> PendingListState::loadActionDrafts(bool silent)
{
    QPointer self(this);
    const quint64 generation = ++m_draftsGeneration;
    if (!silent) {
        m_actionDraftsLoading = true;
        Q_EMIT changed();
    }
    std::optional<std::vector<SalesAction>> loaded;
    try {
        auto listing = m_sources.drafts();
        loaded = co_await listing;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取行动草稿"));
    }
    if (!self || !m_open || generation != m_draftsGeneration)
        co_return;
    m_actionDraftsLoading = false;
    // A failed load keeps the drafts already shown. It does not set m_loadError, so the failure is
    // visible in the log alone.
    if (loaded)
        m_actionDrafts = std::move(*loaded);
    Q_EMIT changed();
}

// Replaces the list directly and leaves the generation alone, so a load still under way will
// overwrite it when it answers. Server summaries are not merged on this path. setItems() likewise
// skips the selection check and the poll rule.
void PendingListState::setClusters(std::vector<PendingCluster> clusters)
{
    m_clusters = std::move(clusters);
    m_clustersLoading = false;
    Q_EMIT changed();
}

void PendingListState::setItems(std::vector<PendingItem> items)
{
    m_items = std::move(items);
    m_itemsLoading = false;
    Q_EMIT changed();
}

void PendingListState::setActionDrafts(std::vector<SalesAction> drafts)
{
    m_actionDrafts = std::move(drafts);
    m_actionDraftsLoading = false;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- poll

void PendingListState::applyPollRule()
{
    // Polling lasts just as long as at least one loaded item is "processing". Every successful
    // item load asks again, so the poll ends by itself with the round that finds none left.
    const bool processing = std::any_of(m_items.begin(), m_items.end(), [](const PendingItem &i) {
        return i.aiStatus == QStringLiteral("processing");
    });
    if (!processing) {
        stopPoll();
        return;
    }
    // A running timer is kept as it is. Making a new one after each silent load would restart the
    // interval each time.
    if (m_poll)
        return;
    m_poll = new QTimer(this);
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &PendingListState::pollTick);
    m_poll->start();
}

void PendingListState::stopPoll()
{
    if (!m_poll)
        return;
    m_poll->stop();
    // Deleted later, not at once: a poll round whose load finishes without waiting gets here from
    // inside the timer's own timeout signal.
    m_poll->deleteLater();
    m_poll = nullptr;
}

void PendingListState::pollTick()
{
    // A round of pages and clusters can outlast the interval: never two at once.
    if (m_pollRound || !m_open)
        return;
    auto round = runPollRound();
}

// One round: nudge the local AI statuses, then reload items and clusters silently. m_pollRound is
// set before the first wait and cleared when both loads are over, even if they were overtaken or
// failed, since the loads catch errors from their sources.
QCoro::Task<> PendingListState::runPollRound()
{
    QPointer self(this);
    m_pollRound = true;
    // Converging applies to local mode alone and is skipped while another run is active. It is not
    // awaited, so statuses it changes after this round's loads are seen by a later round.
    if (m_sources.isLocal && m_sources.isLocal() && m_sources.converge && !PendingAiStatusSync::isRunning()) {
        auto converging = m_sources.converge(m_items);
        Q_UNUSED(converging)
    }
    auto items = loadItems(true);
    auto clusters = loadClusters(true);
    // Both loads were started above and run side by side; the two waits just mark the point where
    // both are over.
    co_await items;
    co_await clusters;
    if (self)
        m_pollRound = false;
}

// ---------------------------------------------------------------- selection

void PendingListState::selectItem(const PendingItem &item)
{
    // Items in any other status are ignored without a word, and the present selection stays.
    if (item.status != QStringLiteral("pending"))
        return;
    // The label is the trimmed company, else the trimmed customer name, else "待确认". A company of
    // blanks and a customer "Li" give "Li".
    QString label = item.company.value_or(QString()).trimmed();
    if (label.isEmpty())
        label = item.customerName.value_or(QString()).trimmed();
    if (label.isEmpty())
        label = QStringLiteral("待确认");
    m_selectedItemId = item.id;
    Q_EMIT changed();
    if (m_prompts.onSelectionChanged)
        m_prompts.onSelectionChanged(item.id, label);
}

// Searches the loaded items, not the cluster, so ids whose items are not loaded are passed over.
// On equal creation times the first in list order stays, because the comparison is strict; with no
// match the selection is unchanged.
void PendingListState::selectNewestPendingOf(const PendingCluster &cluster)
{
    std::optional<PendingItem> newest;
    for (const PendingItem &item : m_items) {
        if (!cluster.pendingIds.contains(item.id) || item.status != QStringLiteral("pending"))
            continue;
        if (!newest || item.createdAt > newest->createdAt)
            newest = item;
    }
    if (newest)
        selectItem(*newest);
}

void PendingListState::toggleTextExpanded(const QString &itemId)
{
    // remove() reports whether the id was there, so one call both collapses an expanded text and
    // tells when to expand it instead.
    if (!m_expandedTextItemIds.remove(itemId))
        m_expandedTextItemIds.insert(itemId);
    Q_EMIT changed();
}

// Returns copies in the order of m_items, not of pendingIds. The result can be shorter than
// pendingIds, as items and clusters are loaded separately and may differ for a moment.
std::vector<PendingItem> PendingListState::itemsOf(const PendingCluster &cluster) const
{
    std::vector<PendingItem> out;
    for (const PendingItem &item : m_items)
        if (cluster.pendingIds.contains(item.id))
            out.push_back(item);
    return out;
}

// ---------------------------------------------------------------- focus

bool PendingListState::isHighlighted(const PendingCluster &cluster) const
{
    // Both empty checks matter: every string contains the empty one, so without them a blank name
    // would light up all clusters. The match goes both ways: a highlight "AB" lights "ABC", and a
    // highlight "ABC" lights "AB".
    if (!m_highlightCompany || m_highlightCompany->isEmpty())
        return false;
    const QString company = cluster.company.value_or(QString());
    if (company.isEmpty())
        return false;
    return company.contains(*m_highlightCompany) || m_highlightCompany->contains(company);
}

// Takes the first match in list order and looks one way: "AB" finds the cluster "ABC", but "ABC"
// does not find "AB". The pointer leads into m_clusters and dies when the next load or
// setClusters() replaces the list.
const PendingCluster *PendingListState::findClusterFor(const QString &name) const
{
    for (const PendingCluster &cluster : m_clusters) {
        const QString company = cluster.company.value_or(QString());
        if (company == name || company.contains(name))
            return &cluster;
    }
    return nullptr;
}

bool PendingListState::revealCompany(const QString &company)
{
    const PendingCluster *cluster = findClusterFor(company);
    return cluster && m_prompts.reveal && m_prompts.reveal(cluster->key);
}

void PendingListState::startHighlight(const QString &company)
{
    m_highlightCompany = company;
    // The timer of an earlier highlight still fires, but finds a higher generation and leaves the
    // newer highlight alone. So focusing a second company gives it its full highlightMs.
    const quint64 generation = ++m_highlightGeneration;
    QPointer self(this);
    QTimer::singleShot(highlightMs, this, [self, generation] {
        if (!self || !self->m_open || generation != self->m_highlightGeneration)
            return;
        self->m_highlightCompany.reset();
        Q_EMIT self->changed();
    });
}

void PendingListState::focusThenReveal(const QString &name, std::function<void(bool found)> reply)
{
    // The reveal waits for this cluster load, whatever its outcome.
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer self(this);
    *connection = connect(this, &PendingListState::clustersSettled, this, [self, connection, name, reply] {
        // Disconnects on the first signal, so one focus request causes one reveal and later
        // cluster loads do not scroll the list again.
        disconnect(*connection);
        // changed() has just gone out for the new clusters. Waiting one turn of the event loop
        // lets views that queue their rebuild make the tile before it is scrolled to.
        QTimer::singleShot(0, self, [self, name, reply] {
            if (!self || !self->m_open)
                return;
            const bool found = self->revealCompany(name);
            if (reply)
                reply(found);
        });
    });
    // Comes after the connect, because a load that finishes without waiting fires
    // clustersSettled() inside this call. It also raises the generation, so a cluster load begun
    // earlier cannot settle in its place.
    reload();
}

void PendingListState::focusPending(const QString &name, bool archived, std::function<void(bool found)> reply)
{
    startHighlight(name);
    const QString tab = archived ? QStringLiteral("archived") : QStringLiteral("pending");
    // The pending tab with the last seven days is already on show, so the loaded clusters are used
    // and just the reveal is put off by one turn. The archived tab takes the long way and reloads,
    // even if it is open.
    if (!archived && m_filter.statusTab == tab && m_filter.datePreset == QStringLiteral("last7days")) {
        Q_EMIT changed();
        QPointer self(this);
        QTimer::singleShot(0, this, [self, name, reply] {
            if (!self || !self->m_open)
                return;
            const bool found = self->revealCompany(name);
            if (reply)
                reply(found);
        });
        return;
    }
    if (m_filter.statusTab != tab)
        stopPoll();
    // The filter is set by hand and changed() fired once, since setStatusTab() and setPreset()
    // would each start a reload of their own. The search text is left as it is.
    m_filter.statusTab = tab;
    m_filter.datePreset = QStringLiteral("last7days");
    m_filter.customStart.reset();
    m_filter.customEnd.reset();
    Q_EMIT changed();
    focusThenReveal(name, std::move(reply));
    if (archived) {
        auto presets = loadPresetCounts();
        auto count = refreshPendingCount();
    }
}

void PendingListState::openPendingForCompany(const QString &company, const DateTime &start, const DateTime &end)
{
    startHighlight(company);
    if (m_filter.statusTab != QStringLiteral("pending"))
        stopPoll();
    m_filter.statusTab = QStringLiteral("pending");
    m_filter.datePreset = QStringLiteral("custom");
    // Both ends are cut to the start of their local day: an end of 3 May 18:20 becomes 3 May
    // 00:00. The custom range thus carries whole dates, whatever times the caller passes.
    m_filter.customStart = DateTime::fromQDateTime(start.toLocal().date().startOfDay());
    m_filter.customEnd = DateTime::fromQDateTime(end.toLocal().date().startOfDay());
    Q_EMIT changed();
    QPointer self(this);
    focusThenReveal(company, [self, company](bool found) {
        if (!found && self && self->m_prompts.infoToast)
            self->m_prompts.infoToast(QStringLiteral("未找到「") + company + QStringLiteral("」的待处理卡片"));
    });
}

// ---------------------------------------------------------------- screenshot actions

QCoro::Task<> PendingListState::retryScreenshotAi(PendingItem item)
{
    // Shared pattern of the screenshot actions: the id is marked busy before the wait, so a second
    // press does nothing. Afterwards the QPointer is tested before any member is touched, and the
    // mark is lifted before the m_open check.
    QPointer self(this);
    const QString id = item.id;
    if (m_busyItemIds.contains(id))
        co_return;
    m_busyItemIds.insert(id);
    bool accepted = false;
    try {
        accepted = co_await m_sources.retryAi(id);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("重试AI识别"));
    }
    if (!self)
        co_return;
    m_busyItemIds.remove(id);
    if (!m_open)
        co_return;
    if (!accepted) {
        if (m_prompts.errorToastFor)
            m_prompts.errorToastFor(QStringLiteral("AI 识别重试失败，请稍后重试"), QStringLiteral("操作失败"));
        co_return;
    }
    // A loud reload on purpose of the new status: if the item now reads "processing", loadItems()
    // starts the poll through applyPollRule().
    auto items = loadItems(false);
    auto clusters = loadClusters(false);
}

QCoro::Task<> PendingListState::editRecognisedText(PendingItem item)
{
    QPointer self(this);
    const QString id = item.id;
    if (m_busyItemIds.contains(id) || !m_prompts.editText)
        co_return;
    // Marked while the editor is still open, so the same item cannot be retried, deleted or edited
    // a second time behind it. Cancelling lifts the mark below.
    m_busyItemIds.insert(id);
    auto asking = m_prompts.editText(item);
    const std::optional<QString> text = co_await asking;
    if (!self)
        co_return;
    if (!text || !m_open) {
        m_busyItemIds.remove(id);
        co_return;
    }
    bool saved = false;
    try {
        // The item's status is passed back as it was when the editor opened, so the call changes
        // the text alone.
        saved = co_await m_sources.update(id, *text, item.status);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("更新识别文字"));
    }
    if (!self)
        co_return;
    m_busyItemIds.remove(id);
    if (!m_open)
        co_return;
    if (!saved) {
        if (m_prompts.errorToastFor)
            m_prompts.errorToastFor(QStringLiteral("保存失败，请稍后重试"), QStringLiteral("编辑失败"));
        co_return;
    }
    // The editor promises a fresh "AI 汇总": a summary over the old text goes.
    dropSummariesCovering(id);
    persistSummaryCache();
    auto items = loadItems(false);
    if (m_prompts.successToast)
        m_prompts.successToast(QStringLiteral("识别文字已更新"));
}

QCoro::Task<> PendingListState::deleteScreenshot(PendingItem item)
{
    QPointer self(this);
    const QString id = item.id;
    if (m_busyItemIds.contains(id) || !m_prompts.confirmDelete)
        co_return;
    m_busyItemIds.insert(id);
    // Read before the question, since the prompt is told whether the data is local.
    const bool local = m_sources.isLocal && m_sources.isLocal();
    const bool confirmed = co_await m_prompts.confirmDelete(local);
    if (!self)
        co_return;
    if (!confirmed || !m_open) {
        m_busyItemIds.remove(id);
        co_return;
    }
    bool removed = false;
    try {
        removed = co_await m_sources.remove(id);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除截图"));
    }
    if (!self)
        co_return;
    m_busyItemIds.remove(id);
    if (!m_open)
        co_return;
    if (!removed) {
        if (m_prompts.errorToastFor)
            m_prompts.errorToastFor(QStringLiteral("删除失败，请稍后重试"), QStringLiteral("删除失败"));
        co_return;
    }
    // Local traces go first and the loads follow, so the cluster load merges server summaries into
    // a cache that no longer covers the deleted id.
    forgetDeletedItem(id);
    auto items = loadItems(false);
    auto clusters = loadClusters(true);
    auto count = refreshPendingCount();
    auto presets = loadPresetCounts();
}

// Looks at both id lists of a summary, as either may name the item. Keys are gathered first and
// removed afterwards, so the entries are not changed while being walked.
void PendingListState::dropSummariesCovering(const QString &itemId)
{
    QStringList keys;
    for (const auto &[key, summary] : m_summaryCache.entries())
        if (summary.summarizedIds.contains(itemId) || summary.pendingIds.contains(itemId))
            keys.append(key);
    for (const QString &key : keys)
        m_summaryCache.remove(key);
}

void PendingListState::forgetDeletedItem(const QString &itemId)
{
    m_confirmedIds.remove(itemId);
    dropSummariesCovering(itemId);
    // The keys are ids joined by ",": compared whole, "a1" never takes "a10,b2".
    QStringList keys;
    for (auto it = m_archiveTimes.cbegin(); it != m_archiveTimes.cend(); ++it)
        if (it.key().split(QLatin1Char(',')).contains(itemId))
            keys.append(it.key());
    // m_archivedCompanyIds uses the same joined keys as m_archiveTimes but can lack an entry, when
    // an archive returned no company id. It lives in memory alone: persistSummaryCache() does not
    // write it.
    for (auto it = m_archivedCompanyIds.cbegin(); it != m_archivedCompanyIds.cend(); ++it)
        if (it.key().split(QLatin1Char(',')).contains(itemId) && !keys.contains(it.key()))
            keys.append(it.key());
    for (const QString &key : keys) {
        m_archiveTimes.remove(key);
        m_archivedCompanyIds.remove(key);
    }
    persistSummaryCache();
}

// ---------------------------------------------------------------- drafts

QCoro::Task<> PendingListState::confirmDraft(QString draftId)
{
    co_await moveDraft(std::move(draftId), true);
}

QCoro::Task<> PendingListState::skipDraft(QString draftId)
{
    co_await moveDraft(std::move(draftId), false);
}

// Confirm and skip share one path and one busy mark, so a draft cannot be confirmed while its skip
// is still under way.
QCoro::Task<> PendingListState::moveDraft(QString draftId, bool confirm)
{
    QPointer self(this);
    if (m_busyDraftIds.contains(draftId))
        co_return;
    m_busyDraftIds.insert(draftId);
    std::optional<SalesAction> moved;
    try {
        auto moving = confirm ? m_sources.confirmDraft(draftId) : m_sources.skipDraft(draftId);
        moved = co_await moving;
    } catch (...) {
        logOperationError(std::current_exception(), confirm ? QStringLiteral("确认行动") : QStringLiteral("跳过行动"));
    }
    if (!self)
        co_return;
    m_busyDraftIds.remove(draftId);
    if (!m_open)
        co_return;
    if (!moved) {
        if (m_prompts.errorToastFor)
            m_prompts.errorToastFor(confirm ? QStringLiteral("确认失败，请稍后重试") : QStringLiteral("跳过失败，请稍后重试"),
                                    QStringLiteral("操作失败"));
        co_return;
    }
    // The draft is taken out of the list directly instead of reloading. The search is by id, so it
    // does no harm if a load has already removed it during the wait.
    std::erase_if(m_actionDrafts, [&draftId](const SalesAction &a) { return a.id == draftId; });
    Q_EMIT changed();
    if (m_prompts.successToast)
        m_prompts.successToast(confirm ? QStringLiteral("已加入行动清单") : QStringLiteral("已跳过该行动"));
    requestSync();
}

std::optional<ClusterSummary> PendingListState::summaryFor(const PendingCluster &cluster) const
{
    return clusterSummaryFor(m_summaryCache, cluster.pendingIds);
}

// Done needs a summary and every pending id confirmed. With ids a and b confirmed, a new
// screenshot c in the cluster makes it open again.
bool PendingListState::isDone(const PendingCluster &cluster) const
{
    if (!summaryFor(cluster))
        return false;
    for (const QString &id : cluster.pendingIds)
        if (!m_confirmedIds.contains(id))
            return false;
    return true;
}

// ---------------------------------------------------------------- summaries

QCoro::Task<> PendingListState::requestSummary(PendingCluster cluster)
{
    QPointer self(this);
    // Only tells the dialog whether to speak of a first or a repeated summary. runSummary() looks
    // again, as the cache can change while the dialog is up.
    const bool exists = summaryFor(cluster).has_value();
    if (m_summarizingKeys.contains(cluster.key))
        co_return;
    if (!m_prompts.confirmSummary)
        co_return;
    const bool confirmed = co_await m_prompts.confirmSummary(exists);
    if (!confirmed || !self || !m_open)
        co_return;
    co_await runSummary(std::move(cluster));
}

QCoro::Task<> PendingListState::runSummary(PendingCluster cluster)
{
    QPointer self(this);
    const auto existing = summaryFor(cluster);
    const QStringList known = existing ? existing->summarizedIds : QStringList();
    // Ids the cached summary does not cover yet. With a and b summarised and a, b, c pending,
    // fresh is c and the request goes ahead; with just a and b pending it ends here with a toast.
    QStringList fresh;
    for (const QString &id : cluster.pendingIds)
        if (!known.contains(id))
            fresh.append(id);
    if (existing && fresh.isEmpty()) {
        if (m_prompts.infoToast)
            m_prompts.infoToast(QStringLiteral("摘要已是最新，无新增截图"));
        co_return;
    }
    const QString key = cluster.key;
    m_summarizingKeys.insert(key);
    Q_EMIT changed();

    // The whole cluster is sent, not just the fresh ids. The same list is stored as summarizedIds
    // on success, which is what the check for new screenshots compares against next time.
    const QStringList sent = cluster.pendingIds;
    std::optional<ClusterSummary> result;
    std::optional<QString> errorText;
    try {
        auto call = PendingApi::summarize(sent, std::nullopt);
        result = co_await call;
    } catch (const SummaryRequestError &e) {
        errorText = e.text();
    } catch (const std::exception &e) {
        errorText = QString::fromUtf8(e.what());
    } catch (...) {
        // An unknown exception leaves an empty text, which showSummaryFailure() answers with its
        // general message.
        errorText = QString();
    }
    if (!self || !m_open)
        co_return;
    if (!result) {
        m_summarizingKeys.remove(key);
        Q_EMIT changed();
        showSummaryFailure(errorText);
        co_return;
    }
    // The answer has arrived; this second try covers storing and announcing it. A throw here shows
    // the failure toast, though a summary already put in the cache stays there.
    try {
        m_summarizingKeys.remove(key);
        m_summaryCache.insert(key, result->withSummarizedIds(sent));
        Q_EMIT changed();
        persistSummaryCache();
        PendingNotice n;
        n.type = QStringLiteral("aiSummaryComplete");
        n.priority = 1;
        n.title = QStringLiteral("AI汇总完成");
        n.subtitle = clusterNoticeName(cluster, *result, QStringLiteral("待确认"));
        n.actionTarget = key;
        n.data = Json{{"cluster_key", json::toStd(key)}};
        notice(n);
        if (m_prompts.successToast)
            m_prompts.successToast(QStringLiteral("AI 汇总完成"));
    } catch (...) {
        m_summarizingKeys.remove(key);
        Q_EMIT changed();
        if (m_prompts.errorToast)
            m_prompts.errorToast(QStringLiteral("AI 汇总失败，请稍后重试"));
    }
}

void PendingListState::showSummaryFailure(const std::optional<QString> &errorText)
{
    QString text = QStringLiteral("AI 汇总失败，请稍后重试");
    const QString prefix = QStringLiteral("Exception: ");
    // Shows the error's own words just when they carry the "Exception: " prefix: "Exception: quota
    // reached" becomes "quota reached". Other texts, and a prefix with nothing behind it, give the
    // general message.
    if (errorText && errorText->startsWith(prefix)) {
        const QString rest = errorText->mid(prefix.size()).trimmed();
        if (!rest.isEmpty())
            text = rest;
    }
    if (m_prompts.errorToast)
        m_prompts.errorToast(text);
}

void PendingListState::restoreSummaryCache()
{
    PreferencesStore &store = PreferencesStore::instance();
    const QString tenant = currentTenantKey();
    // Entries of older builds were shared by every space: dropped unread.
    for (const QString &base : {summaryCacheBase, confirmedIdsBase, archiveTimesBase})
        if (store.containsKey(base))
            store.remove(base);
    // One try spans all three entries: a malformed one ends the restore, keeps what was read
    // before it and leaves the later ones unread. A single bad summary is milder, as the inner try
    // skips it and goes on.
    try {
        if (const auto text = store.getString(summaryCacheKeyFor(tenant))) {
            const auto parsed = json::parse(*text);
            if (!parsed || !parsed->is_object())
                throw std::runtime_error("summary cache is no JSON object");
            SummaryCache restored;
            for (const auto &[key, value] : parsed->items()) {
                try {
                    restored.insert(json::toQString(key), ClusterSummary::fromJson(value));
                } catch (...) {
                    Logger::warning(QStringLiteral("解析摘要缓存失败（可忽略）"), kTag);
                }
            }
            if (!restored.isEmpty() && m_open)
                for (const auto &[key, summary] : restored.entries())
                    m_summaryCache.insert(key, summary);
        }
        if (const auto text = store.getString(confirmedIdsKeyFor(tenant))) {
            const auto parsed = json::parse(*text);
            if (!parsed || !parsed->is_array())
                throw std::runtime_error("confirmed ids are no JSON array");
            if (m_open)
                for (const auto &id : *parsed)
                    if (id.is_string())
                        m_confirmedIds.insert(json::toQString(id.get<std::string>()));
        }
        if (const auto text = store.getString(archiveTimesKeyFor(tenant))) {
            const auto parsed = json::parse(*text);
            if (!parsed || !parsed->is_object())
                throw std::runtime_error("archive times are no JSON object");
            if (m_open)
                for (const auto &[key, value] : parsed->items())
                    if (value.is_string())
                        m_archiveTimes.insert(json::toQString(key), json::toQString(value.get<std::string>()));
        }
    } catch (...) {
        Logger::warning(QStringLiteral("加载持久化摘要失败（可忽略）"), kTag);
    }
    Q_EMIT changed();
}

// Writes all three entries under the tenant that is current now. Failures are logged and otherwise
// ignored; the maps in memory stay valid for this session.
void PendingListState::persistSummaryCache()
{
    PreferencesStore &store = PreferencesStore::instance();
    const QString tenant = currentTenantKey();
    try {
        Json cache = Json::object();
        for (const auto &[key, summary] : m_summaryCache.entries())
            cache[json::toStd(key)] = summary.toJson();
        bool ok = store.setString(summaryCacheKeyFor(tenant), json::dump(cache));
        // The write stands before "&& ok", so it runs even if the previous one failed; the other
        // way round, a first failure would skip the rest.
        ok = store.setString(confirmedIdsKeyFor(tenant), json::dump(json::fromStringList(QStringList(
                                                             m_confirmedIds.begin(), m_confirmedIds.end()))))
             && ok;
        ok = store.setString(archiveTimesKeyFor(tenant), json::dump(objectOf(m_archiveTimes))) && ok;
        if (!ok)
            Logger::warning(QStringLiteral("持久化摘要失败（可忽略）"), kTag);
    } catch (...) {
        Logger::warning(QStringLiteral("持久化摘要失败（可忽略）"), kTag);
    }
}

// Decides per cluster between the cached summary and the server's. A cached one over exactly the
// cluster's ids wins, as does one that covers ids no longer in the cluster; otherwise the server's
// is taken. Clusters without a server summary are passed over.
void PendingListState::mergeServerSummaries(const std::vector<PendingCluster> &clusters)
{
    // Of two cached summaries over the same ids the later key stays.
    QMap<QString, ClusterSummary> byIds;
    QMap<QString, QString> keyOfIds;
    // Walks a copy of the entries, because the loop removes from the cache itself.
    for (const auto &[key, summary] : std::vector(m_summaryCache.entries())) {
        const QString ids = clusterIdsKey(summary.summarizedIds);
        if (const auto earlier = keyOfIds.find(ids); earlier != keyOfIds.end())
            m_summaryCache.remove(*earlier);
        keyOfIds.insert(ids, key);
        byIds.insert(ids, summary);
    }
    bool handled = false;
    for (const auto &cluster : clusters) {
        if (!cluster.aiSummaryJson)
            continue;
        handled = true;
        const QString ids = clusterIdsKey(cluster.pendingIds);
        if (const auto known = byIds.find(ids); known != byIds.end()) {
            // Stores the known summary under the cluster's present key, which matters when the key
            // changed but the ids did not. The entry under the old key may remain until the next
            // merge removes the earlier of the two.
            m_summaryCache.insert(cluster.key, *known);
            continue;
        }
        if (const ClusterSummary *cached = m_summaryCache.find(cluster.key)) {
            // Cached over a and b while the cluster now holds b alone: a has departed, so the
            // cached summary stays. Cached over a while the cluster holds a and b: nothing
            // departed, so the server's newer text replaces it.
            bool coversDeparted = false;
            for (const QString &id : cached->summarizedIds)
                if (!cluster.pendingIds.contains(id))
                    coversDeparted = true;
            if (coversDeparted)
                continue;
            m_summaryCache.remove(cluster.key);
        }
        try {
            const auto parsed = json::parse(*cluster.aiSummaryJson);
            if (!parsed || !parsed->is_object())
                throw std::runtime_error("ai_summary_json is no JSON object");
            m_summaryCache.insert(cluster.key, ClusterSummary::fromJson(*parsed));
        } catch (...) {
            Logger::warning(QStringLiteral("解析聚类摘要失败（可忽略）"), kTag);
        }
    }
    if (handled && m_open)
        Q_EMIT changed();
}

// ---------------------------------------------------------------- archive

QCoro::Task<std::optional<Client>> findExistingClientForArchive(PendingCluster cluster, ClusterSummary summary)
{
    // The name is the first that is not blank: the summary's company, the cluster's company, then
    // the summary's customer. With none there is no look-up, as a blank name could not identify a
    // client.
    QString name;
    if (summary.company && !summary.company->trimmed().isEmpty())
        name = summary.company->trimmed();
    else if (cluster.company && !cluster.company->trimmed().isEmpty())
        name = cluster.company->trimmed();
    else if (summary.customer)
        name = summary.customer->trimmed();
    if (name.isEmpty())
        co_return std::nullopt;
    try {
        // One exact look-up of the trimmed name, however many clients match
        // the name as a keyword.
        auto lookup = LocalPendingArchiveService(LocalDatabase::current()).findClientByTrimmedName(name);
        auto found = co_await lookup;
        co_return found;
    } catch (...) {
        Logger::error(QStringLiteral("F-03 本地归档预查既有客户失败（忽略）"), QStringLiteral("PendingArchive"),
                      describeException(std::current_exception()));
    }
    // A failed look-up is treated like no match: the dialog still opens, without an existing
    // client.
    co_return std::nullopt;
}

QCoro::Task<> PendingListState::openArchive(PendingCluster cluster, ClusterSummary summary)
{
    QPointer self(this);
    // A second press while the dialog of the first is up opens nothing.
    const QString key = cluster.key;
    // Two sets, because archiving can also be under way without a dialog. The opening mark is held
    // until openArchiveDialog() returns, and that includes the archive it runs.
    if (m_openingArchiveKeys.contains(key) || m_archivingKeys.contains(key))
        co_return;
    m_openingArchiveKeys.insert(key);
    co_await openArchiveDialog(std::move(cluster), std::move(summary));
    if (self)
        m_openingArchiveKeys.remove(key);
}

QCoro::Task<> PendingListState::openArchiveDialog(PendingCluster cluster, ClusterSummary summary)
{
    QPointer self(this);
    std::optional<Client> existing;
    // A client id on the cluster is tried first. If there is none, or reading it fails or finds
    // nothing, local mode goes on to search by name; cloud mode goes on without a client.
    if (cluster.clusterClientId && !cluster.clusterClientId->isEmpty()) {
        try {
            auto repository = clientRepoForDataMode();
            auto reading = repository->getById(*cluster.clusterClientId);
            existing = co_await reading;
        } catch (...) {
            logOperationError(std::current_exception(), QStringLiteral("读取归档客户"));
        }
    }
    if (!self || !m_open)
        co_return;
    if (!existing && isLocalDataMode()) {
        auto finding = findExistingClientForArchive(cluster, summary);
        existing = co_await finding;
    }
    // self is tested first, since m_prompts belongs to the state and may be gone after the waits
    // above.
    if (!self || !m_open || !m_prompts.archiveDialog)
        co_return;
    auto dialog = m_prompts.archiveDialog(existing, summary);
    const std::optional<ClusterSummary> edited = co_await dialog;
    if (!edited || !self || !m_open)
        co_return;
    const std::optional<QString> existingId = existing ? std::optional<QString>(existing->id) : std::nullopt;
    co_await runArchive(std::move(cluster), *edited, existingId);
}

QCoro::Task<> PendingListState::runArchive(PendingCluster cluster, ClusterSummary edited,
                                           std::optional<QString> existingClientId)
{
    QPointer self(this);
    const QString key = cluster.key;
    if (m_archivingKeys.contains(key))
        co_return;
    m_archivingKeys.insert(key);
    Q_EMIT changed();

    // Taken before the request, so the time shown and stored is when archiving began, not when the
    // answer came.
    const QString time = archiveTimeText(DateTime::now());
    std::optional<Json> result;
    const bool local = isLocalDataMode();
    try {
        if (local) {
            const bool hasOwn = cluster.clusterClientId && !cluster.clusterClientId->isEmpty();
            // Locally the cluster's own client id has priority over the one found for the dialog.
            // The cloud call below passes the cluster's id alone.
            const auto input = archiveInputOf(cluster, edited, hasOwn ? cluster.clusterClientId : existingClientId);
            LocalPendingArchiveService service(LocalDatabase::current());
            auto archiving = service.archive(input);
            result = co_await archiving;
        } else {
            auto archiving = PendingApi::batchConfirm(archiveInputOf(cluster, edited, cluster.clusterClientId));
            result = co_await archiving;
        }
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("归档"));
        // An exception ends as an empty result, so it takes the same failure path as a call that
        // returned nothing.
        result.reset();
    }
    if (!self)
        co_return;
    m_archivingKeys.remove(key);
    if (!m_open)
        co_return;
    if (!result) {
        Q_EMIT changed();
        archiveFailed(cluster, edited);
        co_return;
    }
    const auto companyId = json::stringAt(*result, "company_id");
    const auto warning = local ? json::stringAt(*result, "contact_warning") : std::nullopt;
    archiveSucceeded(cluster, edited, time, companyId, warning);
}

void PendingListState::archiveFailed(const PendingCluster &cluster, const ClusterSummary &summary)
{
    const QString name = clusterNoticeName(cluster, summary, QStringLiteral("未知公司"));
    PendingNotice n;
    n.type = QStringLiteral("archiveError");
    n.priority = 0;
    n.title = QStringLiteral("归档失败");
    n.subtitle = name;
    n.actionTarget = name;
    n.data = Json{{"error", "归档请求返回空结果"}};
    notice(n);
    if (m_prompts.errorToast)
        m_prompts.errorToast(QStringLiteral("归档失败，请重试"));
}

void PendingListState::archiveSucceeded(const PendingCluster &cluster, const ClusterSummary &summary,
                                        const QString &time, const std::optional<QString> &companyId,
                                        const std::optional<QString> &contactWarning)
{
    // The ids are marked confirmed and the edited summary cached before any reload, so isDone()
    // can hold at once. Saving before the loads keeps this even if they fail.
    for (const QString &id : cluster.pendingIds)
        m_confirmedIds.insert(id);
    // The time is filed under the joined ids, not the cluster key, so it is tied to this exact set
    // of screenshots. A cluster that gains one has a different key and no archive time.
    const QString idsKey = clusterIdsKey(cluster.pendingIds);
    m_archiveTimes.insert(idsKey, time);
    if (companyId && !companyId->isEmpty())
        m_archivedCompanyIds.insert(idsKey, *companyId);
    m_summaryCache.insert(cluster.key, summary);
    Q_EMIT changed();
    persistSummaryCache();
    // Items, clusters and drafts reload silently: the list does not fall back to its loading
    // state, and a failed refresh does not put an error over a successful archive.
    auto clusters = loadClusters(true);
    auto items = loadItems(true);
    auto count = refreshPendingCount();
    auto presets = loadPresetCounts();
    auto drafts = loadActionDrafts(true);
    requestSync();
    // A contact warning takes the place of the success toast, even if no warning bar is set. The
    // archiveSuccess notice below is posted in both cases.
    if (contactWarning) {
        if (m_prompts.warningBar)
            m_prompts.warningBar(QStringLiteral("已归档，但部分信息未保存"), *contactWarning);
    } else if (m_prompts.successToast) {
        m_prompts.successToast(QStringLiteral("已归档  ·  ") + time);
    }
    const QString name = clusterNoticeName(cluster, summary, QStringLiteral("未知公司"));
    PendingNotice n;
    n.type = QStringLiteral("archiveSuccess");
    n.priority = 2;
    n.title = QStringLiteral("归档成功");
    n.subtitle = name;
    n.actionTarget = name;
    notice(n);
}

void PendingListState::notice(const PendingNotice &n) const
{
    // The slot is looked up at each call, so a handler registered later is still found. With none
    // registered the notice is dropped, and the toasts work without it.
    if (const auto post = ShellRegistry::instance().slot<AreaSlot::pendingNotice>())
        post(n);
}

} // namespace corvana

#include "moc_pending_list_state.cpp"
