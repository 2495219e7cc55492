#include "app/intake/pending_list_state.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_runner.h"
#include "app/intake/local_pending_archive_service.h"
#include "app/intake/pending_api.h"
#include "app/intake/pending_repository.h"
#include "app/shell_api/shell_registry.h"

#include <QDate>
#include <QDateTime>

#include <exception>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("PendingList");
const QString summaryCacheBase = QStringLiteral("corvana_summary_cache_v1");
const QString confirmedIdsBase = QStringLiteral("corvana_confirmed_ids_v1");
const QString archiveTimesBase = QStringLiteral("corvana_archive_times_v1");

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

void clearPendingSummaries()
{
    PreferencesStore &store = PreferencesStore::instance();
    for (const QString &key : store.keys()) {
        for (const QString &base : {summaryCacheBase, confirmedIdsBase, archiveTimesBase}) {
            if (key == base || key.startsWith(base + QLatin1Char('@'))) {
                store.remove(key);
                break;
            }
        }
    }
}

QString clusterNoticeName(const PendingCluster &cluster, const ClusterSummary &summary, const QString &fallback)
{
    if (cluster.company && !cluster.company->isEmpty())
        return *cluster.company;
    if (summary.company && !summary.company->isEmpty())
        return *summary.company;
    return fallback;
}

PendingListState::PendingListState(PendingListPrompts prompts, QObject *parent)
    : QObject(parent)
    , m_prompts(std::move(prompts))
{
}

void PendingListState::start()
{
    restoreSummaryCache();
    auto loading = loadClusters(false);
    Q_UNUSED(loading)
}

void PendingListState::setClusters(std::vector<PendingCluster> clusters)
{
    m_clusters = std::move(clusters);
    Q_EMIT changed();
}

QCoro::Task<> PendingListState::loadClusters(bool silent)
{
    QPointer self(this);
    const quint64 generation = ++m_loadGeneration;
    if (!silent) {
        m_clustersLoading = true;
        m_loadError.reset();
        Q_EMIT changed();
    }
    const QDate today = QDate::currentDate();
    const QString from = DateTime::fromQDateTime(today.startOfDay()).toIso8601String();
    const QString to = DateTime::fromQDateTime(today.endOfDay()).toIso8601String();
    std::optional<std::vector<PendingCluster>> loaded;
    try {
        auto repository = pendingItemRepository();
        auto listing = repository->listClusters(from, to, QString(), QStringLiteral("pending"));
        loaded = co_await listing;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取待确认聚类"));
    }
    if (!self || !m_open || generation != m_loadGeneration)
        co_return;
    m_clustersLoading = false;
    if (!loaded) {
        if (!silent)
            m_loadError = QStringLiteral("加载识别列表失败，请重试");
        Q_EMIT changed();
        co_return;
    }
    m_clusters = std::move(*loaded);
    m_loadError.reset();
    mergeServerSummaries(m_clusters);
    Q_EMIT changed();
}

std::optional<ClusterSummary> PendingListState::summaryFor(const PendingCluster &cluster) const
{
    return clusterSummaryFor(m_summaryCache, cluster.pendingIds);
}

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

void PendingListState::persistSummaryCache()
{
    PreferencesStore &store = PreferencesStore::instance();
    const QString tenant = currentTenantKey();
    try {
        Json cache = Json::object();
        for (const auto &[key, summary] : m_summaryCache.entries())
            cache[json::toStd(key)] = summary.toJson();
        bool ok = store.setString(summaryCacheKeyFor(tenant), json::dump(cache));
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

void PendingListState::mergeServerSummaries(const std::vector<PendingCluster> &clusters)
{
    // Of two cached summaries over the same ids the later key stays.
    QMap<QString, ClusterSummary> byIds;
    QMap<QString, QString> keyOfIds;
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
            m_summaryCache.insert(cluster.key, *known);
            continue;
        }
        if (const ClusterSummary *cached = m_summaryCache.find(cluster.key)) {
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
    co_return std::nullopt;
}

QCoro::Task<> PendingListState::openArchive(PendingCluster cluster, ClusterSummary summary)
{
    QPointer self(this);
    std::optional<Client> existing;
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

    const QString time = archiveTimeText(DateTime::now());
    std::optional<Json> result;
    const bool local = isLocalDataMode();
    try {
        if (local) {
            const bool hasOwn = cluster.clusterClientId && !cluster.clusterClientId->isEmpty();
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
    for (const QString &id : cluster.pendingIds)
        m_confirmedIds.insert(id);
    const QString idsKey = clusterIdsKey(cluster.pendingIds);
    m_archiveTimes.insert(idsKey, time);
    if (companyId && !companyId->isEmpty())
        m_archivedCompanyIds.insert(idsKey, *companyId);
    m_summaryCache.insert(cluster.key, summary);
    Q_EMIT changed();
    persistSummaryCache();
    auto reloading = loadClusters(true);
    Q_UNUSED(reloading)
    if (m_prompts.pendingCountChanged)
        m_prompts.pendingCountChanged();
    requestSync();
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
    if (const auto post = ShellRegistry::instance().slot<AreaSlot::pendingNotice>())
        post(n);
}

} // namespace corvana
