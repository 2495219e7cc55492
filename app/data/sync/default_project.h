#pragma once

#include "app/core/date_time.h"
#include "app/data/local_db/local_tables.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// Every client owns one default deal. One made on the device is never queued
// as a deal of its own: it travels as "project_ref": "default" and the backend
// resolves that to its own default deal. Its row carries this sync status so
// that the device can tell it from deals the backend knows.
inline const QString defaultProjectName = QStringLiteral("默认商机");
inline const QString deviceDefaultSyncStatus = QStringLiteral("local_default");

// The row is the client's default candidate: same client, name exactly "默认商机".
[[nodiscard]] bool isDefaultProjectRowOf(const LocalProject &row, const QString &clientId);
[[nodiscard]] bool isDeviceDefaultProject(const LocalProject &row);

// Inside the caller's job: the id of the client's default deal. A stored id
// that names no deal is cleared; the client's "默认商机" row is adopted before
// a new one is made (no outbox entry for either). None without a client row.
std::optional<QString> ensureDefaultProjectIn(LocalDbSession &s, const QString &clientId, const DateTime &now);
// Gives every client without a valid default deal one; answers how many.
qint64 backfillDefaultProjectsIn(LocalDbSession &s);

// The default deal the device holds for the client: the one the client row
// names while that deal exists, else a "默认商机" the device made for it
// (a row whose link a pull once lost). None when neither exists.
[[nodiscard]] std::optional<QString> heldDefaultProjectIn(LocalDbSession &s, const QString &clientId);
// The device-made default deals the backend has not named yet: deal id to client id.
[[nodiscard]] QHash<QString, QString> deviceDefaultProjectsIn(LocalDbSession &s);

// A pulled client naming the backend's default deal while the device still
// holds its own, never-pushed one: the two become one deal under the
// backend's id. The follow-ups, contracts and actions move to it (the backend
// already filed them under its deal); the device's own deal changes, held
// back until now, carry over their values (the stage the user set) and are
// re-queued on the backend's id, as are queued children naming the device's id.
void adoptServerDefaultProject(LocalDbSession &s, const QString &clientId, const QString &serverDefaultId);

// Own transaction; errors reach the caller.
QCoro::Task<std::optional<QString>> ensureDefaultProjectStrict(std::shared_ptr<LocalDatabase> db, QString clientId);
// The best-effort form for client creation: an error is logged
// ("默认商机补建失败（不阻断主流程）: …") and answers none.
QCoro::Task<std::optional<QString>> ensureDefaultProject(std::shared_ptr<LocalDatabase> db, QString clientId);
// One transaction over every client; logs "默认商机存量回填: n / m 个客户补建".
QCoro::Task<qint64> backfillDefaultProjects(std::shared_ptr<LocalDatabase> db);

} // namespace corvana
