#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// One change a local write owes the backend.
struct OutboxChange
{
    QString entityType{};
    QString entityId{};
    QString op{};
    Json payload = Json::object();
    DateTime updatedAt{};
};

[[nodiscard]] LocalSyncOutboxCompanion newOutboxEntry(const DateTime &createdAt, const QString &dataJson,
                                                      const QString &entityId, const QString &entityType,
                                                      const QString &entryId, const QString &op,
                                                      const DateTime &updatedAt);

// Listed date keys become UTC ISO-8601 text with "Z"; texts that do not parse
// and values of other kinds stay as they are.
Json &normalizeOutboxDates(Json &payload, const QStringList &keys);

// A date-time as the record's JSON holds it (local ISO-8601, no zone), null when unset.
[[nodiscard]] Json dateToJson(const std::optional<DateTime> &value);

[[nodiscard]] Json deleteChangePayload(const QString &id, const DateTime &at);
[[nodiscard]] Json projectChangePayload(const QString &op, const LocalProject &project);
[[nodiscard]] Json contactChangePayload(const LocalContact &contact, const QString &op);
// Every key present (null when unset); "cleared_fields" only when not empty.
[[nodiscard]] Json followupChangePayload(const LocalFollowup &followup, const QString &op,
                                         const QStringList &clearedFields = {});
// "score" and "reason" are the backend's and never sent.
[[nodiscard]] Json salesActionChangePayload(const LocalSalesAction &action, const QString &op);
// A contract row as the record's JSON: its 23 keys in their order, the display
// names null (a row holds none). The change payload is made from it.
[[nodiscard]] Json contractRecordJson(const LocalContract &contract);
[[nodiscard]] Json contractChangePayload(const LocalContract &contract, const QString &op,
                                         const QStringList &clearedFields = {});
// Of amount, signed_date, start_date and end_date: those the update named and
// the contract no longer holds.
[[nodiscard]] QStringList contractClearedFields(const Json &updateInput, const LocalContract &after);
// The value's text, or nullopt for null and the empty text.
[[nodiscard]] std::optional<QString> textOrNull(const Json &value);

// A "project_id" naming the client's default deal becomes "project_ref":
// "default", which the backend resolves to its own default deal.
void rewriteDefaultProjectRef(LocalDbSession &session, Json &payload);
// At push time: a child on a default deal the device made and the backend has
// not named yet (`deviceDeals`, deal id to client id) refers to it as
// "project_ref": "default", however the row was queued; a deal change drops
// the key (the backend defines it for children only). True when it changed.
bool referDeviceDefaultDeal(Json &payload, const QString &entityType, const QHash<QString, QString> &deviceDeals);

// Inserts the change's outbox row inside the caller's transaction (references
// to default deals rewritten first); a failure
// throws so that the row written beside it rolls back too.
void enqueueOutbox(LocalDbSession &session, const OutboxChange &change);

// A local write: the row statements and the outbox entries of the changes the
// job answers, committed together or not at all. An outbox failure rolls the
// row back, is logged as "<prefix>: outbox enqueue failed: …" and answers
// false; a failure of the row statements themselves reaches the caller.
using LocalWriteJob = std::function<std::vector<OutboxChange>(LocalDbSession &)>;
QCoro::Task<bool> writeWithOutbox(std::shared_ptr<LocalDatabase> db, QString repoPrefix, LocalWriteJob job);

} // namespace corvana
