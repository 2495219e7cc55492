#pragma once

#include "app/data/local_db/local_tables.h"
#include "app/data/sync/sync_types.h"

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
};

// One surviving row per (entity type, entity id): the newest updated_at, on a
// tie the row read later unless it was queued earlier. Types in the order of
// their first survivor, rows in snapshot order.
[[nodiscard]] std::vector<std::pair<QString, OutboxRows>> coalesceOutbox(const OutboxRows &rows);

// Child deletes first, then every client row, then child creates and updates,
// so a child never reaches the backend before its client or after its deletion.
[[nodiscard]] std::vector<OutboxGroup> groupOutboxForPush(const OutboxRows &rows);

// The entity ids of one group whose rows may go after its answer: all of them
// without rejections, none when the rejections do not match the conflict list,
// else all but the conflicted ones.
[[nodiscard]] QSet<QString> idsToClearAfterPush(const PushResult &response, const OutboxRows &pushed);

// Row ids of the snapshot rows of that type whose entity is in the set
// (superseded rows included). Rows queued after the snapshot are never named.
[[nodiscard]] QStringList outboxRowIdsFor(const OutboxRows &snapshot, const QString &entityType,
                                          const QSet<QString> &entityIds);

} // namespace corvana
