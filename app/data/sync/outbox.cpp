/*
 * Turns a snapshot of the outbox into ordered push requests and, after an answer, works out which
 * queued rows may be removed. Coalescing keeps one row per entity and remembers the ids it beat;
 * grouping then orders the types, splits deletes from writes and moves the rows into groups. After
 * a push, the accepted entity ids are turned back into row ids together with the superseded ones,
 * so an older change does not stay queued once its survivor is gone.
 */
#include "app/data/sync/outbox.h"

#include <QHash>

#include <algorithm>

namespace corvana {

namespace {

QString keyOf(const QString &type, const QString &entity)
{
    // The NUL keeps the parts apart: joined directly, type "ab" with id "c" and type "a" with id
    // "bc" would share one key.
    return type + QChar(u'\0') + entity;
}

QString keyOf(const LocalSyncOutboxData &row)
{
    return keyOf(row.get(LocalSyncOutboxTable::entityType), row.get(LocalSyncOutboxTable::entityId));
}

// Lower ranks go first; a type that is not in the list gets 7, the list's size, and sorts after
// the listed ones.
int pushRank(const QString &type)
{
    static const QStringList order{sync_entity::contact,  sync_entity::project,     sync_entity::followup,
                                   sync_entity::contract, sync_entity::pendingItem, sync_entity::importBatch,
                                   sync_entity::salesAction};
    const auto index = order.indexOf(type);
    return index < 0 ? int(order.size()) : int(index);
}

} // namespace

std::vector<std::pair<QString, std::vector<size_t>>> coalesceOutbox(const OutboxRows &rows,
                                                                    std::vector<QStringList> *superseded)
{
    // Each row's survivor slot, so the second pass builds no key.
    std::vector<size_t> slotOf(rows.size());
    // survivors and losers are both indexed by slot: the row that wins so far, and the ids it has
    // beaten.
    std::vector<size_t> survivors;
    std::vector<QStringList> losers;
    QHash<QString, size_t> slots;
    slots.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        QString key = keyOf(rows[i]);
        const auto found = slots.constFind(key);
        if (found == slots.constEnd()) {
            slotOf[i] = survivors.size();
            slots.insert(std::move(key), survivors.size());
            survivors.push_back(i);
            losers.emplace_back();
            continue;
        }
        slotOf[i] = *found;
        const auto &current = rows[survivors[*found]];
        const auto updated = rows[i].get(LocalSyncOutboxTable::updatedAt);
        const auto currentUpdated = current.get(LocalSyncOutboxTable::updatedAt);
        // Take rows A and B, read in that order with equal updated_at. If both were created at 5,
        // B wins; if B was created at 4, A stays.
        const bool wins = updated > currentUpdated
                          || (updated == currentUpdated
                              && !(rows[i].get(LocalSyncOutboxTable::createdAt) < current.get(LocalSyncOutboxTable::createdAt)));
        // The list belongs to the slot, not to one winner: for versions 1, 3, 2 of an entity, the
        // survivor is 3 and the list holds the ids of 1 and 2.
        losers[*found].append((wins ? current : rows[i]).get(LocalSyncOutboxTable::id));
        if (wins)
            survivors[*found] = i;
    }
    if (superseded) {
        superseded->assign(rows.size(), QStringList());
        for (size_t slot = 0; slot < survivors.size(); ++slot)
            (*superseded)[survivors[slot]] = std::move(losers[slot]);
    }
    std::vector<std::pair<QString, std::vector<size_t>>> result;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Walking the rows again gives snapshot order. With A1, B1, A2 the slots are in the order
        // A, B, but the survivors come out as B1, A2.
        if (survivors[slotOf[i]] != i)
            continue;
        const QString type = rows[i].get(LocalSyncOutboxTable::entityType);
        auto it = std::find_if(result.begin(), result.end(), [&](const auto &p) { return p.first == type; });
        if (it == result.end()) {
            result.emplace_back(type, std::vector<size_t>{});
            it = std::prev(result.end());
        }
        it->second.push_back(i);
    }
    return result;
}

std::vector<OutboxGroup> groupOutboxForPush(OutboxRows &&rows)
{
    std::vector<QStringList> superseded;
    auto coalesced = coalesceOutbox(rows, &superseded);
    // Stable, so types that share the last rank keep the order of their first survivor.
    std::stable_sort(coalesced.begin(), coalesced.end(),
                     [](const auto &a, const auto &b) { return pushRank(a.first) < pushRank(b.first); });
    // Split each child type once; every surviving row lands in exactly one group and moves there.
    std::vector<OutboxGroup> deletes;
    std::vector<OutboxGroup> writes;
    std::vector<OutboxGroup> clients;
    // The entity id is read before the row moves out; after this call rows[i] must not be read
    // again.
    auto moveInto = [&](OutboxGroup &group, size_t i) {
        if (!superseded[i].isEmpty())
            group.superseded.insert(rows[i].get(LocalSyncOutboxTable::entityId), std::move(superseded[i]));
        group.rows.push_back(std::move(rows[i]));
    };
    for (auto &[type, indexes] : coalesced) {
        if (type == sync_entity::client) {
            OutboxGroup all{type, {}};
            all.rows.reserve(indexes.size());
            for (const size_t i : indexes)
                moveInto(all, i);
            clients.push_back(std::move(all));
            continue;
        }
        OutboxGroup gone{type, {}};
        OutboxGroup kept{type, {}};
        // The op is read to choose the group before moveInto empties the row.
        for (const size_t i : indexes)
            moveInto(rows[i].get(LocalSyncOutboxTable::op) == QStringLiteral("delete") ? gone : kept, i);
        deletes.push_back(std::move(gone));
        writes.push_back(std::move(kept));
    }
    std::vector<OutboxGroup> groups;
    // A type with only writes has an empty delete group, which is dropped here.
    for (auto *part : {&deletes, &clients, &writes})
        for (auto &group : *part)
            if (!group.rows.empty())
                groups.push_back(std::move(group));
    return groups;
}

QSet<QString> idsToClearAfterPush(const PushResult &response, const OutboxRows &pushed)
{
    QSet<QString> ids;
    for (const auto &row : pushed)
        ids.insert(row.get(LocalSyncOutboxTable::entityId));
    if (response.rejected <= 0)
        return ids;
    // When the two numbers differ, some rejected row cannot be named, so nothing is cleared. For
    // three pushed rows, 1 rejection with 1 named conflict clears two ids; 2 rejections with 1
    // conflict clear none.
    if (response.rejected != qint64(response.conflicts.size()))
        return {};
    for (const auto &conflict : response.conflicts) {
        if (!conflict.is_object() || !conflict.contains("entity_id") || conflict["entity_id"].is_null())
            continue;
        const QString id = json::textOf(conflict["entity_id"]);
        if (!id.isEmpty())
            ids.remove(id);
    }
    return ids;
}

QStringList outboxRowIdsFor(const OutboxGroup &group, const OutboxRows &rows, const QSet<QString> &entityIds)
{
    QStringList ids;
    for (const auto &row : rows) {
        const QString entity = row.get(LocalSyncOutboxTable::entityId);
        if (!entityIds.contains(entity))
            continue;
        ids.append(row.get(LocalSyncOutboxTable::id));
        // value() gives an empty list for an entity that was queued once, so nothing is added for
        // it.
        if (!group.superseded.isEmpty())
            ids.append(group.superseded.value(entity));
    }
    return ids;
}

} // namespace corvana
