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
};

// One surviving row per (entity type, entity id): the newest updated_at, on a
// tie the row read later unless it was queued earlier. Types in the order of
// their first survivor, each with the indexes of its rows in snapshot order.
[[nodiscard]] std::vector<std::pair<QString, std::vector<size_t>>> coalesceOutbox(const OutboxRows &rows);

// Child deletes first, then every client row, then child creates and updates,
// so a child never reaches the backend before its client or after its deletion.
// The surviving rows move out of `rows`.
[[nodiscard]] std::vector<OutboxGroup> groupOutboxForPush(OutboxRows &&rows);

// The entity ids of one group whose rows may go after its answer: all of them
// without rejections, none when the rejections do not match the conflict list,
// else all but the conflicted ones.
[[nodiscard]] QSet<QString> idsToClearAfterPush(const PushResult &response, const OutboxRows &pushed);

// The row ids of a snapshot per (entity type, entity id), superseded rows
// included, built once so that each answer's cleanup looks up only its own
// entities. Rows queued after the snapshot are never named.
class OutboxRowIds
{
public:
    explicit OutboxRowIds(const OutboxRows &snapshot);

    // Row ids of the rows of that type whose entity is in the set.
    [[nodiscard]] QStringList of(const QString &entityType, const QSet<QString> &entityIds) const;

private:
    QHash<QString, QStringList> m_ids;
};

} // namespace corvana
