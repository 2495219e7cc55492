/*
 * Serves the pending items in one tenant's local database and pairs each user edit with an outbox
 * entry. The list reads select rows, look up their thumbnail and original paths in the same job,
 * and only then build PendingItem values. remove, update and markConfirmed each hand writeOrRaise
 * a job that changes rows and returns the outbox entries, and writeOrRaise throws if the pair
 * could not be committed. The static steps ending in "In" do the same work in a session the caller
 * already holds and append to the caller's outbox, so several steps can share one transaction.
 * Counting reads work on raw rows and group them by cluster label.
 */
#include "app/intake/local_pending_item_repository.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/local_screenshot_rows.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

#include <QHash>
#include <QSet>

namespace corvana {

namespace {

using P = LocalPendingItemsTable;

const QString repoPrefix = QStringLiteral("local_pending_item_repo");

// Looks up the paths for all rows at once and matches them by item id afterwards, so a long list
// costs two lookups instead of two per row. The result keeps the order of the rows.
std::vector<PendingItem> itemsOf(LocalDbSession &s, const std::vector<LocalPendingItem> &rows)
{
    std::vector<ScreenshotRef> refs;
    refs.reserve(rows.size());
    for (const auto &row : rows)
        refs.push_back({row.get(P::id), row.get(P::screenshotId)});
    const auto thumbnails = thumbnailsForItems(s, refs);
    const auto originals = originalPathsForItems(s, refs);
    std::vector<PendingItem> items;
    items.reserve(rows.size());
    for (const auto &row : rows) {
        const QString id = row.get(P::id);
        std::optional<QString> thumbnail;
        // An item may be found with an empty list, so both cases leave the thumbnail unset. With
        // several paths the first one is shown.
        if (const auto found = thumbnails.find(id); found != thumbnails.end() && !found->second.isEmpty())
            thumbnail = found->second.front();
        std::optional<QString> original;
        if (const auto found = originals.find(id); found != originals.end())
            original = found->second;
        items.push_back(PendingItem::fromRow(row, thumbnail, original));
    }
    return items;
}

QString labelOf(const LocalPendingItem &row)
{
    return clusterLabelOf(row.get(P::company), row.get(P::customerName));
}

// A false answer becomes an exception, so callers read their result flag only after a committed
// write.
QCoro::Task<> writeOrRaise(std::shared_ptr<LocalDatabase> db, LocalWriteJob job)
{
    auto write = writeWithOutbox(std::move(db), repoPrefix, std::move(job));
    if (!co_await write)
        throw LocalWriteError("local_pending_item_repo: outbox enqueue failed, the change was rolled back");
}

// Label → earliest time, for the preset counts.
void keepEarliest(QHash<QString, DateTime> &map, const QString &label, const DateTime &time)
{
    // An equal time keeps the stored one. Times 09:00, 08:00 and 10:00 under one label leave
    // 08:00, and the label counts once.
    const auto found = map.find(label);
    if (found == map.end() || time < *found)
        map.insert(label, time);
}

// The ranges overlap: a label dated today raises both "today" and "last7days". A date after today
// raises none of them.
QMap<QString, qint64> presetCounts(const QHash<QString, DateTime> &earliest, const QDate &today)
{
    // Calendar days in the device's zone, never 24-hour steps: a DST change
    // makes one day 23 or 25 hours long.
    const QDate yesterday = today.addDays(-1);
    // With today the 10th this is the 3rd, and the comparison below includes both ends: the 3rd
    // still counts, the 2nd does not.
    const QDate weekStart = today.addDays(-7);
    // All three keys start at zero, so a reader finds each of them even when there is nothing to
    // count.
    QMap<QString, qint64> counts{{QStringLiteral("today"), 0}, {QStringLiteral("yesterday"), 0},
                                 {QStringLiteral("last7days"), 0}};
    for (const auto &time : earliest) {
        const QDate day = time.toLocal().date();
        if (day == today)
            ++counts[QStringLiteral("today")];
        if (day == yesterday)
            ++counts[QStringLiteral("yesterday")];
        if (day >= weekStart && day <= today)
            ++counts[QStringLiteral("last7days")];
    }
    return counts;
}

} // namespace

LocalPendingItemRepository::LocalPendingItemRepository(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

QCoro::Task<std::vector<PendingItem>> LocalPendingItemRepository::query(PendingListQuery q)
{
    LocalQuery statement = pendingItemsQuery(q.status, q.dateFrom, q.dateTo, q.keyword, q.limit, q.skip.value_or(0));
    // The statement is captured by value, and the select and the path lookups run in this one job.
    std::function<std::vector<PendingItem>(LocalDbSession &)> read = [statement](LocalDbSession &s) {
        return itemsOf(s, s.selectRows<P>(statement));
    };
    auto items = co_await m_db->readValue<std::vector<PendingItem>>(std::move(read));
    co_return items;
}

QCoro::Task<std::optional<std::vector<PendingItem>>> LocalPendingItemRepository::list(PendingListQuery q)
{
    // The optional is always filled here, also for an empty list. A database error passes through
    // as an exception, not as none.
    auto items = co_await query(std::move(q));
    co_return std::optional<std::vector<PendingItem>>(std::move(items));
}

QCoro::Task<std::optional<std::vector<PendingCluster>>> LocalPendingItemRepository::listClusters(QString dateFrom,
                                                                                                 QString dateTo,
                                                                                                 QString keyword,
                                                                                                 QString status)
{
    PendingListQuery q;
    // Copied, not moved like the others: status is compared again after the query has run.
    q.status = status;
    q.dateFrom = std::move(dateFrom);
    q.dateTo = std::move(dateTo);
    q.keyword = std::move(keyword);
    const auto items = co_await query(std::move(q));
    co_return std::optional<std::vector<PendingCluster>>(
        buildPendingClusters(items, status == QStringLiteral("confirmed")));
}

// Counts distinct pairs of label and local calendar day. Two items of one label on the 5th and one
// on the 6th make two keys, so the answer is 2.
QCoro::Task<qint64> LocalPendingItemRepository::count()
{
    auto rows = co_await m_db->selectRows<P>(
        pendingItemsQuery(QStringLiteral("pending"), {}, {}, {}, std::nullopt, 0));
    QSet<QString> keys;
    for (const auto &row : rows)
        keys.insert(labelOf(row) + QLatin1Char('@') + formatDateYmd(row.get(P::createdAt).toLocal()));
    co_return qint64(keys.size());
}

QCoro::Task<PendingPresetCounts> LocalPendingItemRepository::countsByPresets()
{
    auto rows = co_await m_db->selectRows<P>(LocalQuery::of<P>());
    QHash<QString, DateTime> pending;
    QHash<QString, DateTime> confirmed;
    for (const auto &row : rows) {
        const QString status = row.get(P::status);
        // A pending row is dated by its creation, a confirmed one by its confirmation. Rows with
        // another status, or confirmed without a time, enter neither map.
        if (status == QStringLiteral("pending"))
            keepEarliest(pending, labelOf(row), row.get(P::createdAt));
        else if (const auto at = row.get(P::confirmedAt); status == QStringLiteral("confirmed") && at)
            keepEarliest(confirmed, labelOf(row), *at);
    }
    // Taken once, so both maps are measured against the same day even if midnight passes in
    // between.
    const QDate today = DateTime::now().toLocal().date();
    PendingPresetCounts counts;
    counts.pending = presetCounts(pending, today);
    counts.confirmed = presetCounts(confirmed, today);
    co_return counts;
}

QCoro::Task<bool> LocalPendingItemRepository::remove(QString id)
{
    // The job can only return outbox entries, so the answer travels out through this shared flag,
    // which both the job and this coroutine keep alive.
    auto removed = std::make_shared<bool>(false);
    LocalWriteJob job = [id, removed](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *removed = s.remove(P::def, byId(P::id.index, id)) > 0;
        // An id that matched no row leaves the outbox empty: there is no deletion to send.
        if (*removed) {
            const DateTime now = DateTime::now();
            outbox.push_back(outboxChange(pendingDeletePayload(id, now), id, QStringLiteral("delete"), now));
        }
        return outbox;
    };
    co_await writeOrRaise(m_db, std::move(job));
    co_return *removed;
}

QCoro::Task<bool> LocalPendingItemRepository::update(QString id, std::optional<QString> rawText, QString status)
{
    auto changed = std::make_shared<bool>(false);
    LocalWriteJob job = [id, rawText, status, changed](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *changed = updateIn(s, id, rawText, status, outbox);
        return outbox;
    };
    co_await writeOrRaise(m_db, std::move(job));
    co_return *changed;
}

bool LocalPendingItemRepository::updateIn(LocalDbSession &s, const QString &id, const std::optional<QString> &rawText,
                                          const QString &status, std::vector<OutboxChange> &outbox)
{
    // One instant goes into the row, the payload and the outbox entry, so the three agree on when
    // the edit happened.
    const DateTime now = DateTime::now();
    LocalPendingItemsCompanion row;
    row.set(P::rawText, rawText).set(P::status, status).set(P::updatedAt, std::optional<DateTime>(now));
    const bool changed = s.update(row, byId(P::id.index, id)) > 0;
    if (changed)
        outbox.push_back(outboxChange(pendingEditPayload(id, rawText, status, now), id, QStringLiteral("update"), now));
    return changed;
}

QCoro::Task<std::vector<PendingItem>> LocalPendingItemRepository::getByIds(QStringList ids)
{
    // Answers without starting a database job.
    if (ids.isEmpty())
        co_return std::vector<PendingItem>{};
    std::function<std::vector<PendingItem>(LocalDbSession &)> read = [ids](LocalDbSession &s) {
        return getByIdsIn(s, ids);
    };
    auto items = co_await m_db->readValue<std::vector<PendingItem>>(std::move(read));
    co_return items;
}

std::vector<PendingItem> LocalPendingItemRepository::getByIdsIn(LocalDbSession &s, const QStringList &ids)
{
    // Checked here as well, because callers with their own session do not pass through getByIds.
    if (ids.isEmpty())
        return {};
    LocalQuery statement = LocalQuery::of<P>();
    statement.setFilter(byIds(P::id.index, ids));
    return itemsOf(s, s.selectRows<P>(statement));
}

QCoro::Task<> LocalPendingItemRepository::upsertFromServer(PendingItem item)
{
    const LocalPendingItemsCompanion row = item.toRow();
    // A plain transaction without an outbox: the values come from the server, and queueing them
    // would send them back to it.
    std::function<void(LocalDbSession &)> write = [row](LocalDbSession &s) { server_upsert::pendingItem(s, row); };
    co_await m_db->transaction(std::move(write));
}

QCoro::Task<qint64> LocalPendingItemRepository::setAiStatus(QString id, QString aiStatus, std::optional<QString> aiError)
{
    LocalPendingItemsCompanion row;
    // The error is set on each call, so leaving out aiError replaces an earlier error with none.
    row.set(P::aiStatus, aiStatus).set(P::aiError, aiError).set(P::updatedAt, std::optional<DateTime>(DateTime::now()));
    auto changed = co_await m_db->update(std::move(row), byId(P::id.index, id));
    co_return changed;
}

QCoro::Task<qint64> LocalPendingItemRepository::markConfirmed(QStringList ids, PendingConfirmation fields)
{
    if (ids.isEmpty())
        co_return 0;
    auto changed = std::make_shared<qint64>(0);
    LocalWriteJob job = [ids, fields, changed](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *changed = markConfirmedIn(s, ids, fields, outbox);
        return outbox;
    };
    co_await writeOrRaise(m_db, std::move(job));
    co_return *changed;
}

// Confirms all rows with the given ids with the same values. The answer is the number of rows
// updated, while the outbox gets one entry per row found.
qint64 LocalPendingItemRepository::markConfirmedIn(LocalDbSession &s, const QStringList &ids,
                                                   const PendingConfirmation &f, std::vector<OutboxChange> &outbox)
{
    if (ids.isEmpty())
        return 0;
    LocalQuery query = LocalQuery::of<P>();
    query.setFilter(byIds(P::id.index, ids));
    // Must be read before the update: pendingClearedFields below needs each row's old values,
    // which the update overwrites.
    const auto before = s.selectRows<P>(query);
    if (before.empty())
        return 0;
    const DateTime now = DateTime::now();
    LocalPendingItemsCompanion update;
    // The columns are set from the confirmation for all rows alike. Absent needs are stored as the
    // JSON of an empty list, not as a missing value.
    update.set(P::customerName, f.customerName)
        .set(P::company, f.company)
        .set(P::phone, f.phone)
        .set(P::email, f.email)
        .set(P::address, f.address)
        .set(P::companyAddress, f.companyAddress)
        .set(P::amount, f.amount)
        .set(P::notes, f.notes)
        .set(P::needsJson, json::dump(json::fromStringList(f.needs.value_or(QStringList()))))
        .set(P::status, QStringLiteral("confirmed"))
        .set(P::confirmedAt, std::optional<DateTime>(now))
        .set(P::updatedAt, std::optional<DateTime>(now));
    const qint64 changed = s.update(update, byIds(P::id.index, ids));
    // Runs over the rows found, not the ids asked for: three ids of which two exist give two
    // entries. Each payload is built per row, since the cleared fields depend on what that row
    // held.
    for (const auto &row : before) {
        const QString id = row.get(P::id);
        const Json payload = pendingItemOutboxPayload(id, f, now, pendingClearedFields(row, f));
        outbox.push_back(outboxChange(payload, id, QStringLiteral("update"), now));
    }
    return changed;
}

// Fixes the entity type in one place, so entries added by a caller's own job carry the same one as
// those made here.
OutboxChange LocalPendingItemRepository::outboxChange(const Json &payload, const QString &entityId, const QString &op,
                                                      const DateTime &at)
{
    return OutboxChange{sync_entity::pendingItem, entityId, op, payload, at};
}

} // namespace corvana
