/*
 * Keeps a table of the record ids a sync replaced, so an id held from before still leads to its
 * record. Each new replacement rewrites the older entries that end at the replaced id, which lets
 * a lookup answer in one step instead of following a chain. The entries since a given time can be
 * read into a list that then answers without the database.
 */
#include "app/data/sync/replaced_ids.h"

#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <algorithm>

namespace corvana {

namespace {

using IdMap = LocalIdMapTable;

LocalFilter idMapEntry(const QString &entityType, const QString &oldId)
{
    LocalFilter filter;
    filter.where(IdMap::entityType, CompareOp::equal, entityType).where(IdMap::oldId, CompareOp::equal, oldId);
    return filter;
}

} // namespace

QString ReplacedIds::currentOf(const QString &id) const
{
    for (const auto &entry : entries)
        if (entry.oldId == id)
            return entry.newId;
    return id;
}

bool ReplacedIds::replaces(const QString &id) const
{
    return std::any_of(entries.begin(), entries.end(), [&](const ReplacedId &e) { return e.oldId == id; });
}

bool ReplacedIds::touchesClient(const QString &clientId) const
{
    // An empty id matches nothing, not even an entry whose client id is an empty text.
    return !clientId.isEmpty()
        && std::any_of(entries.begin(), entries.end(), [&](const ReplacedId &e) { return e.clientId == clientId; });
}

void recordReplacedId(LocalDbSession &s, const ReplacedId &replaced, const DateTime &at)
{
    if (replaced.oldId.isEmpty() || replaced.newId.isEmpty() || replaced.oldId == replaced.newId)
        return;
    LocalIdMapCompanion onward;
    // Only newId changes: a redirected entry keeps its replacedAt, so idsReplacedSinceIn does not
    // report it as new.
    onward.set(IdMap::newId, replaced.newId);
    LocalFilter leadingHere;
    leadingHere.where(IdMap::entityType, CompareOp::equal, replaced.entityType)
        .where(IdMap::newId, CompareOp::equal, replaced.oldId);
    s.update(onward, leadingHere);
    // The new id is a record's own again: no entry may lead away from it.
    s.remove(IdMap::def, idMapEntry(replaced.entityType, replaced.newId));
    // With A → B stored, recording B → C leaves A → C and B → C. Recording B → A instead first
    // makes the entry A → A, which the removal drops, and only B → A remains.
    LocalIdMapCompanion row;
    row.set(IdMap::entityType, replaced.entityType)
        .set(IdMap::oldId, replaced.oldId)
        .set(IdMap::newId, replaced.newId)
        .set(IdMap::clientId, replaced.clientId)
        .set(IdMap::replacedAt, at);
    s.insert(row, InsertMode::insertOrReplace);
}

QString currentIdIn(LocalDbSession &s, const QString &entityType, const QString &id)
{
    if (id.isEmpty())
        return id;
    LocalQuery query = LocalQuery::of<IdMap>();
    query.setFilter(idMapEntry(entityType, id));
    query.limit(1);
    const auto rows = s.selectRows<IdMap>(query);
    return rows.empty() ? id : rows.front().get(IdMap::newId);
}

std::optional<QString> currentIdIn(LocalDbSession &s, const QString &entityType, const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return id;
    // The dereferenced text picks the QString overload; passing `id` itself would call this
    // function again.
    return currentIdIn(s, entityType, *id);
}

ReplacedIds idsReplacedSinceIn(LocalDbSession &s, const DateTime &since)
{
    LocalQuery query = LocalQuery::of<IdMap>();
    query.where(IdMap::replacedAt, CompareOp::greaterOrEqual, since);
    query.orderByRowid();
    ReplacedIds out;
    for (const auto &row : s.selectRows<IdMap>(query))
        out.entries.push_back({row.get(IdMap::entityType), row.get(IdMap::oldId), row.get(IdMap::newId), row.get(IdMap::clientId)});
    return out;
}

} // namespace corvana
