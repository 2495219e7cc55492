#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

class LocalDbSession;

// --- value conversions shared by the readers ---
// Drops C0 controls and DEL, keeps tab, line feed and carriage return.
[[nodiscard]] QString stripControlChars(QString text);
[[nodiscard]] std::optional<QString> stringOrNull(const Json &value);
[[nodiscard]] std::optional<DateTime> parseDateTimeOrNull(const Json &value);
// A text through the ISO-8601 reader; anything else none.
[[nodiscard]] std::optional<DateTime> asDateTime(const Json &value);

// --- readers of the backend's records into row writes (snake_case keys) ---
// Each throws JsonReadError before anything is written (a value of the wrong
// type, a date-time text that does not parse, a required key missing). Keys the
// server left out stay absent in the companion where a rule fills them later.
[[nodiscard]] LocalClientsCompanion clientFromServerJson(const Json &data);
[[nodiscard]] LocalContactsCompanion contactFromServerJson(const Json &data);
// Expects the client under "company_id" (the applier moves it there).
[[nodiscard]] LocalProjectsCompanion projectFromServerJson(const Json &data);
// Expects "company_id" and "customer_id" (the applier moves them there).
[[nodiscard]] LocalFollowupsCompanion followupFromServerJson(const Json &data);
[[nodiscard]] LocalContractsCompanion contractFromServerJson(const Json &data);
[[nodiscard]] LocalSalesActionsCompanion salesActionFromServerJson(const Json &data);
// Nullopt for a map without id text.
[[nodiscard]] std::optional<LocalImportBatchesCompanion> importBatchFromServerJson(const Json &data);

// Pending items: a full payload carries a screenshot id and a parseable created_at.
[[nodiscard]] const QStringList &pendingItemServerKeys();
[[nodiscard]] const QStringList &pendingClearableFields();
[[nodiscard]] bool isFullPendingItemPayload(const Json &data);
[[nodiscard]] LocalPendingItemsCompanion pendingItemFromServerJson(const Json &data);
[[nodiscard]] Json pendingItemToJson(const LocalPendingItem &row);

// --- server-to-local writes: replace the row with the same id, queue nothing ---
// Inside a job on the tenant's worker (one LocalDbSession).
namespace server_upsert {
// Keeps the local email when the server sent none, and the default deal the
// device holds when the server names none (absent or null alike). The
// counters, the default deal's stage and, while the client has follow-ups
// here, its latest activity come from the local rows, whatever the record says.
void client(LocalDbSession &s, LocalClientsCompanion row);
void contact(LocalDbSession &s, const LocalContactsCompanion &row);
// Recounts the deal's client (and the one it left) with the default stage.
void project(LocalDbSession &s, LocalProjectsCompanion row);
// Refreshes the statistics of the follow-up's client, and of the client it
// belonged to before when it moved.
void followup(LocalDbSession &s, const LocalFollowupsCompanion &row);
// A page of follow-ups: each client's figures are recounted once, after its last row.
void followups(LocalDbSession &s, const std::vector<LocalFollowupsCompanion> &rows);
void contract(LocalDbSession &s, const LocalContractsCompanion &row);
void salesAction(LocalDbSession &s, LocalSalesActionsCompanion row);
void importBatch(LocalDbSession &s, LocalImportBatchesCompanion row);
void pendingItem(LocalDbSession &s, const LocalPendingItemsCompanion &row);
// Writes only the columns of the named server keys; false when none is named.
bool pendingItemFields(LocalDbSession &s, const QString &id, const LocalPendingItemsCompanion &item,
                       const QSet<QString> &keys);
} // namespace server_upsert

// --- client counters, recounted from the local tables (never incremented) ---
void refreshClientContactCount(LocalDbSession &s, const QString &clientId);
void refreshClientContractCount(LocalDbSession &s, const QString &clientId);
void refreshClientActiveProjectCount(LocalDbSession &s, const QString &clientId);
// The open-deal count and default_project_stage from the client's default deal
// (left alone while that deal is not here yet).
void refreshClientProjectStats(LocalDbSession &s, const QString &clientId);
void refreshClientFollowupStats(LocalDbSession &s, const QString &clientId);
[[nodiscard]] const QStringList &activeProjectStages();

// Link clearing before a contact or deal is deleted.
void detachContact(LocalDbSession &s, const QString &contactId);
void detachProject(LocalDbSession &s, const QString &projectId);

} // namespace corvana
