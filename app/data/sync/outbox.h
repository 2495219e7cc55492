#pragma once

#include "app/data/local_db/local_tables.h"
#include "app/data/sync/sync_types.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace corvana {

using OutboxRows = std::vector<LocalSyncOutboxData>;

// One push request's worth of rows: one entity type, one row per entity.
struct OutboxGroup
{
    QString entityType;
    OutboxRows rows;
    // Entity id -> the ids of the rows its survivor superseded, for the
    // entities queued more than once; they go when the survivor goes.
    QHash<QString, QStringList> superseded{};
};

// One surviving row per (entity type, entity id): the newest updated_at, on a
// tie the row read later unless it was queued earlier. Types in the order of
// their first survivor, each with the indexes of its rows in snapshot order.
// `superseded`, when given, gets one list per row: the ids of the rows that
// row superseded (empty but for survivors of several rows).
[[nodiscard]] std::vector<std::pair<QString, std::vector<size_t>>>
coalesceOutbox(const OutboxRows &rows, std::vector<QStringList> *superseded = nullptr);

// Child deletes first, then every client row, then child creates and updates,
// so a child never reaches the backend before its client or after its deletion.
// The surviving rows move out of `rows`.
[[nodiscard]] std::vector<OutboxGroup> groupOutboxForPush(OutboxRows &&rows);

// The entity ids of one group whose rows may go after its answer: all of them
// without rejections, none when the rejections do not match the conflict list,
// else all but the conflicted ones.
[[nodiscard]] QSet<QString> idsToClearAfterPush(const PushResult &response, const OutboxRows &pushed);

// Row ids of the group's rows whose entity is in the set, each with the rows
// it superseded. Rows queued after the snapshot are never named.
[[nodiscard]] QStringList outboxRowIdsFor(const OutboxGroup &group, const OutboxRows &rows,
                                          const QSet<QString> &entityIds);

} // namespace corvana
