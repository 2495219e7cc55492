#include "app/data/sync/client_delete_cascade.h"

#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

#include <QFile>
#include <QSet>

namespace corvana {

namespace {

template<typename Table>
QStringList idsWhere(LocalDbSession &s, const LocalFilter &filter)
{
    LocalQuery q(Table::def);
    q.setFilter(filter);
    q.orderByRowid();
    QStringList ids;
    for (const auto &row : s.selectRows<Table>(q))
        ids.append(row.get(Table::id));
    return ids;
}

template<typename Table>
void deleteEach(LocalDbSession &s, const QStringList &ids, const QString &entity, ClientCascadeResult &out,
                const DateTime &now, bool owesBackend)
{
    for (const auto &id : ids) {
        s.remove(Table::def, byId(Table::id.index, id));
        out.removed.emplace_back(entity, id);
        if (owesBackend)
            out.changes.push_back({entity, id, QStringLiteral("delete"), deleteChangePayload(id, now), now});
    }
}

void nullWhereIn(LocalDbSession &s, const localdb::TableDef &table, int column, const QStringList &ids)
{
    LocalCompanion update(table);
    update.setValue(column, std::monostate{});
    s.update(update, byIds(column, ids));
}

} // namespace

ClientCascadeResult deleteClientCascade(LocalDbSession &s, const QString &clientId, const DateTime &now,
                                        CascadeOrigin origin)
{
    const bool owes = origin == CascadeOrigin::local;
    ClientCascadeResult out;

    const QStringList contacts = idsWhere<LocalContactsTable>(s, byId(LocalContactsTable::clientId.index, clientId));
    // A pulled delete drops what was matched to the contacts, as the backend did.
    if (!owes && !contacts.isEmpty()) {
        const QStringList matched =
            idsWhere<LocalPendingItemsTable>(s, byIds(LocalPendingItemsTable::matchedContactId.index, contacts));
        deleteEach<LocalPendingItemsTable>(s, matched, sync_entity::pendingItem, out, now, false);
    }
    for (const auto &contact : contacts)
        detachContact(s, contact);

    LocalQuery followupQuery = LocalQuery::of<LocalFollowupsTable>();
    followupQuery.setFilter(byId(LocalFollowupsTable::companyId.index, clientId));
    followupQuery.orderByRowid();
    QStringList followups;
    QStringList namedShots;
    for (const auto &row : s.selectRows<LocalFollowupsTable>(followupQuery)) {
        followups.append(row.get(LocalFollowupsTable::id));
        if (const auto shot = row.get(LocalFollowupsTable::screenshotId); shot && !shot->isEmpty())
            namedShots.append(*shot);
    }

    if (!followups.isEmpty()) {
        nullWhereIn(s, LocalSalesActionsTable::def, LocalSalesActionsTable::followupId.index, followups);
        nullWhereIn(s, LocalSalesActionsTable::def, LocalSalesActionsTable::resultFollowupId.index, followups);

        // Screenshots linked from either side: an archive links every shot of
        // its items by followup_id, a follow-up names its first one.
        LocalFilter shotFilter;
        shotFilter.anyOf({byIds(LocalScreenshotsTable::followupId.index, followups),
                          byIds(LocalScreenshotsTable::id.index, namedShots)});
        LocalQuery shotQuery = LocalQuery::of<LocalScreenshotsTable>();
        shotQuery.setFilter(shotFilter);
        QStringList shots = namedShots;
        for (const auto &row : s.selectRows<LocalScreenshotsTable>(shotQuery)) {
            const QString id = row.get(LocalScreenshotsTable::id);
            if (!shots.contains(id))
                shots.append(id);
            out.screenshotFiles.append(row.get(LocalScreenshotsTable::localPath));
            if (const auto thumb = row.get(LocalScreenshotsTable::thumbnailPath); thumb && !thumb->isEmpty())
                out.screenshotFiles.append(*thumb);
        }
        if (!shots.isEmpty()) {
            const QStringList items =
                idsWhere<LocalPendingItemsTable>(s, byIds(LocalPendingItemsTable::screenshotId.index, shots));
            deleteEach<LocalPendingItemsTable>(s, items, sync_entity::pendingItem, out, now, owes);
            s.remove(LocalScreenshotsTable::def, byIds(LocalScreenshotsTable::id.index, shots));
            out.screenshotIds = shots;
        }
    }
    deleteEach<LocalFollowupsTable>(s, followups, sync_entity::followup, out, now, owes);
    deleteEach<LocalContactsTable>(s, contacts, sync_entity::contact, out, now, owes);
    deleteEach<LocalContractsTable>(
        s, idsWhere<LocalContractsTable>(s, byId(LocalContractsTable::clientId.index, clientId)), sync_entity::contract,
        out, now, owes);
    const QStringList projects = idsWhere<LocalProjectsTable>(s, byId(LocalProjectsTable::clientId.index, clientId));
    for (const auto &project : projects)
        detachProject(s, project);
    deleteEach<LocalProjectsTable>(s, projects, sync_entity::project, out, now, owes);

    LocalQuery clientQuery = LocalQuery::of<LocalClientsTable>();
    clientQuery.setFilter(byId(LocalClientsTable::id.index, clientId));
    const auto clientRows = s.selectRows<LocalClientsTable>(clientQuery);
    const QString name = clientRows.empty() ? QStringLiteral("已删除客户") : clientRows.front().get(LocalClientsTable::name);

    // Sales actions keep a name to show and move off the client.
    {
        using A = LocalSalesActionsTable;
        const DateTime t = DateTime::now();
        const QStringList actions = idsWhere<A>(s, byId(A::clientId.index, clientId));
        out.detachedActions = actions;
        if (!actions.isEmpty()) {
            LocalFilter withoutSnapshot = byIds(A::id.index, actions);
            withoutSnapshot.where(A::clientNameSnapshot, CompareOp::isNull);
            LocalSalesActionsCompanion snapshot;
            snapshot.set(A::clientNameSnapshot, std::optional<QString>(name));
            s.update(snapshot, withoutSnapshot);
            LocalSalesActionsCompanion detach;
            detach.set(A::clientId, std::optional<QString>()).set(A::updatedAt, std::optional<DateTime>(t));
            s.update(detach, byIds(A::id.index, actions));
            if (owes) {
                LocalQuery readBack = LocalQuery::of<A>();
                readBack.setFilter(byIds(A::id.index, actions));
                readBack.orderByRowid();
                for (const auto &row : s.selectRows<A>(readBack)) {
                    out.changes.push_back({sync_entity::salesAction, row.get(A::id), QStringLiteral("update"),
                                           salesActionChangePayload(row, QStringLiteral("update")), t});
                }
            }
        }
    }
    {
        using E = LocalScheduleEventsTable;
        LocalFilter withoutSnapshot = byId(E::clientId.index, clientId);
        withoutSnapshot.where(E::clientNameSnapshot, CompareOp::isNull);
        LocalScheduleEventsCompanion snapshot;
        snapshot.set(E::clientNameSnapshot, std::optional<QString>(name));
        s.update(snapshot, withoutSnapshot);
        LocalScheduleEventsCompanion detach;
        detach.set(E::clientId, std::optional<QString>());
        s.update(detach, byId(E::clientId.index, clientId));
    }

    out.deleted = s.remove(LocalClientsTable::def, byId(LocalClientsTable::id.index, clientId)) > 0;
    if (out.deleted)
        out.removed.emplace_back(sync_entity::client, clientId);
    if (out.deleted && owes)
        out.changes.push_back(
            {sync_entity::client, clientId, QStringLiteral("delete"), deleteChangePayload(clientId, now), now});
    return out;
}

QStringList removeUnreferencedScreenshotFiles(LocalDbSession &s, const QStringList &files)
{
    using S = LocalScreenshotsTable;
    QStringList removed;
    QSet<QString> seen;
    for (const auto &file : files) {
        if (file.isEmpty() || seen.contains(file))
            continue;
        seen.insert(file);
        LocalFilter stillUsed;
        stillUsed.anyOf({byId(S::localPath.index, file), byId(S::thumbnailPath.index, file)});
        if (s.count(S::def, stillUsed) > 0)
            continue;
        if (QFile::remove(file))
            removed.append(file);
    }
    return removed;
}

} // namespace corvana
