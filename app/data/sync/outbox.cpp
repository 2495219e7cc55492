#include "app/data/sync/outbox.h"

#include <QHash>

#include <algorithm>

namespace corvana {

namespace {

QString keyOf(const QString &type, const QString &entity)
{
    return type + QChar(u'\0') + entity;
}

QString keyOf(const LocalSyncOutboxData &row)
{
    return keyOf(row.get(LocalSyncOutboxTable::entityType), row.get(LocalSyncOutboxTable::entityId));
}

int pushRank(const QString &type)
{
    static const QStringList order{sync_entity::contact,  sync_entity::project,     sync_entity::followup,
                                   sync_entity::contract, sync_entity::pendingItem, sync_entity::importBatch,
                                   sync_entity::salesAction};
    const auto index = order.indexOf(type);
    return index < 0 ? int(order.size()) : int(index);
}

} // namespace

std::vector<std::pair<QString, std::vector<size_t>>> coalesceOutbox(const OutboxRows &rows)
{
    // Each row's survivor slot, so the second pass builds no key.
    std::vector<size_t> slotOf(rows.size());
    std::vector<size_t> survivors;
    QHash<QString, size_t> slots;
    slots.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        QString key = keyOf(rows[i]);
        const auto found = slots.constFind(key);
        if (found == slots.constEnd()) {
            slotOf[i] = survivors.size();
            slots.insert(std::move(key), survivors.size());
            survivors.push_back(i);
            continue;
        }
        slotOf[i] = *found;
        const auto &current = rows[survivors[*found]];
        const auto updated = rows[i].get(LocalSyncOutboxTable::updatedAt);
        const auto currentUpdated = current.get(LocalSyncOutboxTable::updatedAt);
        if (updated > currentUpdated
            || (updated == currentUpdated
                && !(rows[i].get(LocalSyncOutboxTable::createdAt) < current.get(LocalSyncOutboxTable::createdAt))))
            survivors[*found] = i;
    }
    std::vector<std::pair<QString, std::vector<size_t>>> result;
    for (size_t i = 0; i < rows.size(); ++i) {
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
    auto coalesced = coalesceOutbox(rows);
    std::stable_sort(coalesced.begin(), coalesced.end(),
                     [](const auto &a, const auto &b) { return pushRank(a.first) < pushRank(b.first); });
    // Split each child type once; every surviving row lands in exactly one group and moves there.
    std::vector<OutboxGroup> deletes;
    std::vector<OutboxGroup> writes;
    std::vector<OutboxGroup> clients;
    for (auto &[type, indexes] : coalesced) {
        if (type == sync_entity::client) {
            OutboxGroup all{type, {}};
            all.rows.reserve(indexes.size());
            for (const size_t i : indexes)
                all.rows.push_back(std::move(rows[i]));
            clients.push_back(std::move(all));
            continue;
        }
        OutboxGroup gone{type, {}};
        OutboxGroup kept{type, {}};
        for (const size_t i : indexes)
            (rows[i].get(LocalSyncOutboxTable::op) == QStringLiteral("delete") ? gone : kept)
                .rows.push_back(std::move(rows[i]));
        deletes.push_back(std::move(gone));
        writes.push_back(std::move(kept));
    }
    std::vector<OutboxGroup> groups;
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

OutboxRowIds::OutboxRowIds(const OutboxRows &snapshot)
{
    m_ids.reserve(qsizetype(snapshot.size()));
    for (const auto &row : snapshot)
        m_ids[keyOf(row)].append(row.get(LocalSyncOutboxTable::id));
}

QStringList OutboxRowIds::of(const QString &entityType, const QSet<QString> &entityIds) const
{
    QStringList ids;
    for (const auto &entity : entityIds)
        ids.append(m_ids.value(keyOf(entityType, entity)));
    return ids;
}

} // namespace corvana
