#pragma once

#include "app/core/date_time.h"
#include "app/data/local_db/local_tables.h"
#include "app/data/sync/sync_types.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace corvana {

class LocalDatabase;

// --- single-flight runs (process-wide, UI thread) ---

// Starts a run now unless one is running, in which case exactly one more run
// follows it; completes when the run it started (and its extra run) is over.
QCoro::Task<> syncNow();
// One run; false when it failed (logged, and no automatic run for 30 s).
// After a failed run a retry follows by itself after 30 s, then 60 s,
// 120 s … at most 5 min; so does a run whose push answers left changes out
// below their cap. A clean run ends the retries.
QCoro::Task<bool> runSyncOnce();
// After a local write or at the main window's start: watches the current
// database's outbox and starts a run without waiting for it.
void requestSync();
// The manual run: waits for a run in progress, then runs on its own; its
// errors reach the caller.
QCoro::Task<SyncResult> syncNowGuarded();

// Set when a backup restore begins; no run starts until the restart.
void setSyncRestoreInProgress(bool on);
[[nodiscard]] bool isSyncRestoreInProgress();
[[nodiscard]] bool isSyncRunning();
[[nodiscard]] std::optional<DateTime> lastSyncFailureAt();
// The user's text of the last run's failure while lastSyncFailureAt is set, else empty.
[[nodiscard]] QString lastSyncFailureMessage();
// When the retry waiting to start will start, if one waits.
[[nodiscard]] std::optional<DateTime> nextSyncRetryAt();
// The delay of the retry waiting to start, if one waits.
[[nodiscard]] std::optional<std::chrono::milliseconds> pendingSyncRetry();
// Tests: shorter retry delays (back to 30 s / 5 min at resetSyncStateForTests).
void setSyncRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds max);

// Back to idle with no watched database (tests).
void resetSyncStateForTests();

// Announces the end of every run, automatic or manual, failed or not (the
// status card and the conflicts panel read again), and, just before, the ids
// a run replaced (pages and forms open over those records read them again).
class SyncRunNotifier : public QObject
{
    Q_OBJECT
public:
    static SyncRunNotifier &instance();
    // The report of a finished run: idsReplaced when it replaced any, changesPulled when its
    // pull applied any change, then runEnded.
    void reportRun(const SyncResult &result);
Q_SIGNALS:
    void idsReplaced(const corvana::ReplacedIds &replaced);
    void changesPulled();
    void runEnded();
    // The user settled a conflict (keeping either version): the outbox may hold
    // fewer changes than the last run left.
    void conflictSettled();
};

// Runs a sync a while (3 s) after the last insert into the watched database's
// outbox; updates and deletes of outbox rows never trigger. Within 30 s of a
// failed run an insert starts no run: it goes out on the retry, which it
// schedules for the end of that period when none is waiting.
class SyncAutoTrigger : public QObject
{
    Q_OBJECT
public:
    static SyncAutoTrigger &instance();

    void start();
    // Cancels a pending run only.
    void stop();
    void reset(const LocalDatabase *db);

    [[nodiscard]] bool isWatching(const LocalDatabase *db) const { return m_watched == db && db; }
    [[nodiscard]] bool isPending() const { return m_timer.isActive(); }
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    [[nodiscard]] std::chrono::milliseconds delay() const { return m_delay; }

private:
    SyncAutoTrigger();
    void onOutboxInsert();
    void maybeRun();

    const LocalDatabase *m_watched = nullptr;
    std::weak_ptr<LocalDatabase> m_watchedRef;
    QMetaObject::Connection m_subscription;
    QMetaObject::Connection m_closing;
    QTimer m_timer;
    std::chrono::milliseconds m_delay{3000};
};

// --- settling conflicts ---
enum class ConflictOutcome { accepted, rejected, alreadySettled };

// "以我的为准": the entity's newest outbox row again, forced. With no outbox
// row left the conflict is only dropped (already settled).
QCoro::Task<ConflictOutcome> forcePushConflict(LocalSyncConflictData conflict);
// Whether the conflict's record is still queued as a create: the cloud never
// took it, and "采纳云端" removes the record itself.
QCoro::Task<bool> isNeverSyncedCreate(LocalSyncConflictData conflict);
// "采纳云端": drops this device's pending changes of the entity, then pulls
// that type again from its beginning so the cloud's values replace the
// rejected local ones at once. alreadySettled when no outbox row was left.
QCoro::Task<ConflictOutcome> takeCloudConflict(LocalSyncConflictData conflict);

} // namespace corvana
