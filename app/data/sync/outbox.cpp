#include "app/data/sync/outbox.h"

#include <QHash>

#include <algorithm>

namespace corvana {

namespace {

QString keyOf(const LocalSyncOutboxData &row)
{
    return row.get(LocalSyncOutboxTable::entityType) + QChar(u'\0') + row.get(LocalSyncOutboxTable::entityId);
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

std::vector<std::pair<QString, OutboxRows>> coalesceOutbox(const OutboxRows &rows)
{
    QHash<QString, size_t> survivor;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString key = keyOf(rows[i]);
        const auto found = survivor.constFind(key);
        if (found == survivor.constEnd()) {
            survivor.insert(key, i);
            continue;
        }
        const auto &current = rows[*found];
        const auto updated = rows[i].get(LocalSyncOutboxTable::updatedAt);
        const auto currentUpdated = current.get(LocalSyncOutboxTable::updatedAt);
        if (updated > currentUpdated
            || (updated == currentUpdated
                && !(rows[i].get(LocalSyncOutboxTable::createdAt) < current.get(LocalSyncOutboxTable::createdAt))))
            survivor.insert(key, i);
    }
    std::vector<std::pair<QString, OutboxRows>> result;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (survivor.value(keyOf(rows[i])) != i)
            continue;
        const QString type = rows[i].get(LocalSyncOutboxTable::entityType);
        auto it = std::find_if(result.begin(), result.end(), [&](const auto &p) { return p.first == type; });
        if (it == result.end()) {
            result.emplace_back(type, OutboxRows{});
            it = std::prev(result.end());
        }
        it->second.push_back(rows[i]);
    }
    return result;
}

std::vector<OutboxGroup> groupOutboxForPush(const OutboxRows &rows)
{
    auto coalesced = coalesceOutbox(rows);
    std::stable_sort(coalesced.begin(), coalesced.end(),
                     [](const auto &a, const auto &b) { return pushRank(a.first) < pushRank(b.first); });
    // Split each child type once; every row lands in exactly one group and moves there.
    std::vector<OutboxGroup> deletes;
    std::vector<OutboxGroup> writes;
    std::vector<OutboxGroup> clients;
    for (auto &[type, list] : coalesced) {
        if (type == sync_entity::client) {
            clients.push_back(OutboxGroup{type, std::move(list)});
            continue;
        }
        OutboxGroup gone{type, {}};
        OutboxGroup kept{type, {}};
        for (auto &row : list)
            (row.get(LocalSyncOutboxTable::op) == QStringLiteral("delete") ? gone : kept).rows.push_back(std::move(row));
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

QStringList outboxRowIdsFor(const OutboxRows &snapshot, const QString &entityType, const QSet<QString> &entityIds)
{
    QStringList ids;
    for (const auto &row : snapshot)
        if (row.get(LocalSyncOutboxTable::entityType) == entityType
            && entityIds.contains(row.get(LocalSyncOutboxTable::entityId)))
            ids.append(row.get(LocalSyncOutboxTable::id));
    return ids;
}

} // namespace corvana
